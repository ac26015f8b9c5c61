// Monitors and display modes as SDL reports them. sdl_displays.cpp also holds
// SdlPlatform's monitor, mode, full-screen and screen-saver members.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace quillo {

// The colour depth Windows reports for a display format (an SDL_PixelFormatEnum
// value): the bits a pixel is stored in, so that SDL's 24-bit RGB888, kept in
// 32 bits, is the desktop's 32 and RGB555 is 16; formats below a byte keep
// their bit count.
int displayBitDepth(uint32_t sdlFormat);

// The desktop's monitors in SDL's order, in desktop coordinates.
std::vector<WindowRect> displayMonitors();
// The modes of a monitor, largest first, each size and depth once whatever
// its refresh rates.
std::vector<DisplayMode> monitorDisplayModes(int monitor);
// The depth of the first monitor's desktop mode; 32 when SDL cannot tell.
int desktopDisplayDepth();
// SDL's number of the monitor's mode matching `mode` in size and depth, its
// fastest refresh first; any depth of that size when none matches; -1 when
// the size is not offered.
int findDisplayMode(int monitor, const DisplayMode& mode);

}  // namespace quillo
