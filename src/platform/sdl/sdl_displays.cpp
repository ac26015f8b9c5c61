// Monitors, display modes and full screen on SDL, and the desktop's other
// settings: its refresh rate and the screen saver.
#include "platform/sdl/sdl_displays.h"

#include <SDL.h>

#include <algorithm>

#include "platform/sdl/sdl_platform.h"

namespace quillo {

// FOURCC formats such as YUV, and an unknown format, are reported as 32. Otherwise storage bytes ×
// 8 is used, so RGB888 in 4 bytes gives 32 and RGB555 in 2 bytes gives 16. Formats reporting 0
// bytes fall back to their bit count.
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
    // A display whose bounds SDL cannot report is skipped, so a result index can differ from SDL's
    // display number.
    if (SDL_GetDisplayBounds(display, &bounds) != 0) continue;
    // x, y, w, h become left, top, right, bottom. For example, 1920×1080 at (1920, 0) becomes
    // 1920, 0, 3840, 1080.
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
    // Keeps SDL's order and only the first entry of each size and depth, so further refresh rates
    // of the same mode are dropped.
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
  }
  return modes;
}

int desktopDisplayDepth() {
  SDL_DisplayMode desktop;
  // Looks only at display 0.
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
    // An exact depth match returns at once. Otherwise the first same-size index is remembered: for
    // example, with 800×600 at depth 32 at index 3 and depth 16 at index 5, asking for 800×600 at
    // depth 24 gives 3.
    if (displayBitDepth(sdlMode.format) == mode.bitsPerPixel) return index;
    if (sameSize < 0) sameSize = index;
  }
  return sameSize;
}

std::vector<WindowRect> SdlPlatform::monitors() const { return displayMonitors(); }

int SdlPlatform::monitorOfWindow(WindowId window) const {
  const WindowSlot* slot = findSlot(window);
  // An unknown window, or SDL's negative failure value, both give monitor 0.
  return slot ? std::max(0, SDL_GetWindowDisplayIndex(slot->window)) : 0;
}

std::vector<DisplayMode> SdlPlatform::displayModes(int monitor) const {
  return monitorDisplayModes(monitor);
}

int SdlPlatform::desktopBitDepth() const { return desktopDisplayDepth(); }

int SdlPlatform::refreshRate() const {
  SDL_DisplayMode mode;
  // SDL reports 0 when the rate is unknown, and negatives are clamped to 0.
  return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? std::max(0, mode.refresh_rate) : 0;
}

void SdlPlatform::setScreenSaverBlocked(bool blocked) {
  blocked ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
}

bool SdlPlatform::setFullScreen(WindowId window, FullScreenKind kind, int monitor,
                                const DisplayMode& mode) {
  WindowSlot* slot = findSlot(window);
  if (!slot) return false;
  if (kind == FullScreenKind::off) return SDL_SetWindowFullscreen(slot->window, 0) == 0;

  SDL_Rect bounds;
  // Reading the bounds before any change lets an invalid monitor fail with the window untouched.
  if (SDL_GetDisplayBounds(monitor, &bounds) != 0) return false;
  uint32_t fullScreenFlag = SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (kind == FullScreenKind::exclusive) {
    SDL_DisplayMode sdlMode;
    const int index = findDisplayMode(monitor, mode);
    // A size the monitor does not offer, or a mode SDL refuses, returns false before the window is
    // moved.
    if (index < 0 || SDL_GetDisplayMode(monitor, index, &sdlMode) != 0 ||
        SDL_SetWindowDisplayMode(slot->window, &sdlMode) != 0) {
      return false;
    }
    fullScreenFlag = SDL_WINDOW_FULLSCREEN;
  }
  // SDL fills the monitor the window is on.
  int oldX = 0;
  int oldY = 0;
  SDL_GetWindowPosition(slot->window, &oldX, &oldY);
  // Moving the window to the monitor's corner decides which monitor SDL fills.
  SDL_SetWindowPosition(slot->window, bounds.x, bounds.y);
  if (SDL_SetWindowFullscreen(slot->window, fullScreenFlag) != 0) {
    lastError_ = SDL_GetError();
    // On failure the window goes back to where it was, and SDL's message is kept in lastError_.
    SDL_SetWindowPosition(slot->window, oldX, oldY);
    return false;
  }
  return true;
}

}  // namespace quillo
