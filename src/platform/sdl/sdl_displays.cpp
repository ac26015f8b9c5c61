#include "platform/sdl/sdl_displays.h"

#include <SDL.h>

#include <algorithm>

namespace quillo {

int displayBitDepth(uint32_t sdlFormat) {
  if (sdlFormat == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_FOURCC(sdlFormat)) return 32;
  const int bytes = SDL_BYTESPERPIXEL(sdlFormat);
  return bytes > 0 ? bytes * 8 : static_cast<int>(SDL_BITSPERPIXEL(sdlFormat));
}

std::vector<WindowRect> displayMonitors() {
  std::vector<WindowRect> found;
  const int count = SDL_GetNumVideoDisplays();
  for (int display = 0; display < count; ++display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0) continue;
    found.push_back({bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h});
  }
  return found;
}

std::vector<DisplayMode> monitorDisplayModes(int monitor) {
  std::vector<DisplayMode> modes;
  const int count = SDL_GetNumDisplayModes(monitor);
  for (int index = 0; index < count; ++index) {
    SDL_DisplayMode sdlMode;
    // Drivers without modes of their own list an empty one.
    if (SDL_GetDisplayMode(monitor, index, &sdlMode) != 0 || sdlMode.w <= 0 || sdlMode.h <= 0) {
      continue;
    }
    const DisplayMode mode{sdlMode.w, sdlMode.h, displayBitDepth(sdlMode.format)};
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
  }
  return modes;
}

int desktopDisplayDepth() {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 32;
  return displayBitDepth(desktop.format);
}

int findDisplayMode(int monitor, const DisplayMode& mode) {
  // SDL lists the modes of one size and depth fastest refresh first.
  int sameSize = -1;
  const int count = SDL_GetNumDisplayModes(monitor);
  for (int index = 0; index < count; ++index) {
    SDL_DisplayMode sdlMode;
    if (SDL_GetDisplayMode(monitor, index, &sdlMode) != 0) continue;
    if (sdlMode.w != mode.width || sdlMode.h != mode.height) continue;
    if (displayBitDepth(sdlMode.format) == mode.bitsPerPixel) return index;
    if (sameSize < 0) sameSize = index;
  }
  return sameSize;
}

}  // namespace quillo
