// What the engine asks of an operating system, and nothing more.
//
// Two backends implement it: sdl/ (real windows) and headless/ (virtual clock,
// scripted input, captured frames). Engine code reaches the OS only through this
// interface. Texts crossing it are UTF-8; the engine converts its Shift-JIS
// strings at the call site.
//
// A backend is the composition of the facets below, one header each; code that
// needs one facet alone may take it by itself (a HostServices& for a tool that
// starts programs), while the engine holds the whole Platform.
#pragma once

#include "platform/audio_output.h"
#include "platform/dialogs.h"
#include "platform/host_services.h"
#include "platform/input_source.h"
#include "platform/platform_types.h"
#include "platform/window_video.h"

namespace quillo {

class Platform : public HostServices,
                 public WindowVideo,
                 public InputSource,
                 public Dialogs,
                 public AudioOutput {
 public:
  ~Platform() override = default;
};

}  // namespace quillo
