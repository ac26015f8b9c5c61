#include "display/screen_facts.h"

#include "core/engine.h"

namespace quillo {

// The display probe and the monitor table take these over. Until they exist the
// desktop found at start stands for the monitor; depth and GPU composition are
// not known and read as 0.
int64_t desktopBitDepth(const Engine&) { return 0; }
int64_t monitorWidth(const Engine& engine) { return engine.display.desktopWidth; }
int64_t monitorHeight(const Engine& engine) { return engine.display.desktopHeight; }
int64_t gpuCompositionOn(const Engine&) { return 0; }

}  // namespace quillo
