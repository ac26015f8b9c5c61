#include "display/screen_modes.h"

#include <algorithm>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "display/presentation.h"
#include "display/screen_facts.h"
#include "pixels/pixel_buffer.h"

namespace quillo {

namespace {

// What lifting the size limits hands the platform as the largest client size:
// no window system makes a larger window.
constexpr int unboundedClientSize = 32767;
// Frames after leaving the direct full screen during which the window keeps
// the sizing border that came back with its frame, and size messages are
// not taken (the platform is still settling the window).
constexpr int32_t frameSettlingFrames = 20;

// The window's client area and picture sizes, kept across a change that may fail.
struct ScreenSizes {
  PictureSize screen;
  PictureSize client;
};

ScreenSizes sizesOf(const Display& display) {
  return {{display.screenWidth, display.screenHeight}, {display.clientWidth, display.clientHeight}};
}

void putSizes(Display& display, const ScreenSizes& sizes) {
  display.screenWidth = sizes.screen.width;
  display.screenHeight = sizes.screen.height;
  display.clientWidth = sizes.client.width;
  display.clientHeight = sizes.client.height;
}

bool fullScreen(const Display& display) {
  return display.fullScreenDirect || display.fullScreenPlain;
}

// The game's aspect, width to height; square for a game without a size.
// Sides scale in whole numbers, so that 4:3 at 960 high is 1280 wide exactly.
struct Aspect {
  int64_t width = 1;
  int64_t height = 1;
  int64_t widthAt(int64_t height) const { return height * width / this->height; }
  int64_t heightAt(int64_t width) const { return width * height / this->width; }
  // The same, rounded to the nearest pixel.
  int64_t roundedWidthAt(int64_t height) const {
    return (2 * height * width + this->height) / (2 * this->height);
  }
  int64_t roundedHeightAt(int64_t width) const {
    return (2 * width * height + this->width) / (2 * this->width);
  }
};

Aspect aspectOf(const WindowRecord& record) {
  if (record.width <= 0 || record.height <= 0) return {};
  return {record.width, record.height};
}

PictureSize clientSizeOf(const Engine& engine, const WindowRecord& record) {
  const WindowRect client = engine.platform.clientRect(record.handle);
  return {client.width(), client.height()};
}

// A change of the main window's client area makes the GPU device start over
// (once there is one), when the setting asks for it.
void requestDeviceReset(Engine& engine) {
  if (gpuCompositionOn(engine) && engine.display.changeDisplayMode) {
    engine.display.deviceResetPending = 1;
  }
}

FitMode fitModeOf(uint8_t setting) {
  return setting <= static_cast<uint8_t>(FitMode::stretch) ? static_cast<FitMode>(setting)
                                                           : FitMode::fitInside;
}

// The monitor of entry `index` becomes the main window's monitor size.
void takeMonitorSize(Display& display, int index) {
  const WindowRect& monitor = display.monitorTable[static_cast<size_t>(index)];
  display.monitorWidth = monitor.width();
  display.monitorHeight = monitor.height();
}

// The platform's client area follows the size the engine decided on.
void matchClientSize(Engine& engine, const WindowRecord& record, PictureSize size) {
  if (size.width <= 0 || size.height <= 0 || clientSizeOf(engine, record) == size) return;
  engine.platform.setClientSize(record.handle, size.width, size.height);
}

// The mouse cursor goes to the centre of a monitor (in the window's client coordinates).
void warpToMonitorCentre(Engine& engine, const WindowRecord& record, int monitor) {
  const WindowRect& area = engine.display.monitorTable[static_cast<size_t>(monitor)];
  const WindowRect outer = engine.platform.outerRect(record.handle);
  const WindowRect margins = engine.platform.frameMargins(record.handle);
  engine.platform.warpMouse(record.handle,
                            area.left + area.width() / 2 - (outer.left + margins.left),
                            area.top + area.height() / 2 - (outer.top + margins.top));
}

// The window of the game size centred on the work area, as at its creation.
void centreOnWorkArea(Engine& engine, const WindowRecord& record) {
  WindowRect area;
  if (!engine.platform.workArea(area)) {
    engine.platform.moveWindow(record.handle, 0, 0);
    return;
  }
  engine.platform.moveWindow(record.handle, area.left + area.width() / 2 - record.width / 2,
                             area.top + area.height() / 2 - record.height / 2);
}

// While the main window is full screen it may take any size.
void liftSizeLimits(Engine& engine) {
  Display& display = engine.display;
  if (display.sizeLimits == std::array<int32_t, 4>{}) return;
  display.sizeLimits = {};
  engine.platform.setSizeLimits(display.windows[0].handle, 1, 1, unboundedClientSize,
                                unboundedClientSize);
}

// The end of the plain full screen: the sizes saved at its start come back,
// and the window's client area with them (a platform restores the outer
// rectangle, whose client area a frame change may have made smaller).
void finishPlainRestore(Engine& engine, WindowRecord& record) {
  Display& display = engine.display;
  display.restorePending = 0;
  display.fullScreenPlain = 0;
  if (display.savedClientWidth > 0 && display.savedClientHeight > 0) {
    putSizes(display, {{display.savedScreenWidth, display.savedScreenHeight},
                       {display.savedClientWidth, display.savedClientHeight}});
  }
  display.savedScreenWidth = display.savedScreenHeight = 0;
  display.savedClientWidth = display.savedClientHeight = 0;
  resizePresentBuffer(engine, display.clientWidth, display.clientHeight);
  requestDeviceReset(engine);
  matchClientSize(engine, record, {display.screenWidth, display.screenHeight});
}

// The frame and placement of a window again: the platform gives the window
// back its frame, position and size. On Win32 a display-mode change also
// moves the other applications' windows, and the menu bar comes off for the
// full screen; the platforms here move no other window, and the menu bar is
// the menu code's.
void restoreWindowedState(Engine& engine, WindowRecord& record) {
  Platform& platform = engine.platform;
  Display& display = engine.display;
  platform.setFullScreen(record.handle, FullScreenKind::off, display.monitorIndex, {});
  if (!engine.loop.quitFlag) {
    // The frame comes back with a sizing border; the frame loop takes it away
    // again after the settling frames unless the game keeps one.
    platform.setWindowResizable(record.handle, true);
    engine.loop.styleCountdown = frameSettlingFrames;
  }
  if (display.fullScreenPlain) {
    // The system restore that ends the plain full screen, carried out at once.
    leavePlainFullScreen(engine, record);
    platform.restoreWindow(record.handle);
    centreOnWorkArea(engine, record);
    finishPlainRestore(engine, record);
  }
}

// Entering the direct full screen failed: the window stays as it was.
void abandonDirectFullScreen(Engine& engine, WindowRecord& record, const ScreenSizes& before) {
  Display& display = engine.display;
  if (gpuCompositionOn(engine)) display.deviceResetPending = 0;
  display.fullScreenDirect = 0;
  putSizes(display, before);
  restoreWindowedState(engine, record);
  resizePresentBuffer(engine, display.clientWidth, display.clientHeight);
  matchClientSize(engine, record, {display.screenWidth, display.screenHeight});
  applySizeLimits(engine);
}

// The main window covers its monitor: in the smallest display mode of the
// monitor's aspect that holds the game, or, with the setting off or without
// modes to choose from, borderless at the monitor's own size.
void enterDirectFullScreen(Engine& engine, WindowRecord& record) {
  Display& display = engine.display;
  Platform& platform = engine.platform;
  refreshMonitors(engine);
  const int monitor = monitorOfWindow(engine, record.handle);
  takeMonitorSize(display, monitor);
  const ScreenSizes before = sizesOf(display);

  const PictureSize monitorSize{display.monitorWidth, display.monitorHeight};
  const std::vector<DisplayMode> modes = platform.displayModes(monitor);
  const bool changeMode = display.changeDisplayMode && !modes.empty();
  PictureSize screen = monitorSize;
  if (changeMode) {
    if (const std::optional<DisplayMode> mode = smallestModeFor(
            modes, monitorSize, {record.width, record.height}, display.desktopBitsPerPixel)) {
      screen = {mode->width, mode->height};
    }
  }
  display.screenWidth = screen.width;
  display.screenHeight = screen.height;
  fitPicture(engine, record.width, record.height, screen.width, screen.height);
  liftSizeLimits(engine);

  const DisplayMode wanted{screen.width, screen.height, display.desktopBitsPerPixel};
  bool changed = false;
  if (changeMode) {
    requestDeviceReset(engine);
    if (std::ranges::find(modes, wanted) == modes.end()) {
      abandonDirectFullScreen(engine, record, before);
      showMessage(engine, "",
                  sjisFromUtf8("PC環境が %d x %d 解像度でのフルスクリーンに対応していません。"),
                  {screen.width, screen.height});
      return;
    }
    changed = platform.setFullScreen(record.handle, FullScreenKind::exclusive, monitor, wanted);
  } else {
    changed = platform.setFullScreen(record.handle, FullScreenKind::borderless, monitor, wanted);
  }
  if (!changed) {
    abandonDirectFullScreen(engine, record, before);
    reportError(engine, error::displayModeRefused, 0);
    return;
  }
  // The platform put the window over the monitor; the size message that
  // follows confirms the size.
  platform.warpMouse(record.handle, screen.width / 2, screen.height / 2);
  display.maximizeBorder = 0;
}

void leaveDirectFullScreen(Engine& engine, WindowRecord& record) {
  Display& display = engine.display;
  putSizes(display, {{record.width, record.height}, {record.width, record.height}});
  restoreWindowedState(engine, record);
  requestDeviceReset(engine);
  resizePresentBuffer(engine, display.clientWidth, display.clientHeight);
  matchClientSize(engine, record, {display.screenWidth, display.screenHeight});
  refreshMonitors(engine);
  const int monitor = monitorOfWindow(engine, record.handle);
  takeMonitorSize(display, monitor);
  warpToMonitorCentre(engine, record, monitor);
}

// The position change of the main window: the plain full screen follows the
// maximised client area, or its end puts the saved sizes back. The direct
// full screen ignores it. Returns the client size that now holds.
PictureSize positionChanged(Engine& engine, WindowRecord& record, PictureSize client) {
  Display& display = engine.display;
  if (record.index != 0 || display.fullScreenDirect) return client;
  if (display.restorePending) {
    finishPlainRestore(engine, record);
    return clientSizeOf(engine, record);
  }
  const bool positive = client.width > 0 && client.height > 0;
  if (display.fullScreenPlain && positive &&
      client != PictureSize{display.screenWidth, display.screenHeight}) {
    display.screenWidth = client.width;
    display.screenHeight = client.height;
    fitPicture(engine, record.width, record.height, client.width, client.height);
    repaintWindow(engine, record);
  }
  return client;
}

// The windowed main window keeps the game's aspect: the side the new client
// area has too much of is cut back (never beyond the monitor), and the window
// is sized to the picture.
void keepAspect(Engine& engine, WindowRecord& record, PictureSize client) {
  Display& display = engine.display;
  const Aspect aspect = aspectOf(record);
  const int32_t availableWidth = std::min(client.width, display.monitorWidth);
  const int32_t availableHeight = std::min(client.height, display.monitorHeight);
  PictureSize picture{availableWidth, availableHeight};
  if (availableWidth * aspect.height <= availableHeight * aspect.width) {
    picture.height = static_cast<int32_t>(aspect.roundedHeightAt(availableWidth));
  } else {
    picture.width = static_cast<int32_t>(aspect.roundedWidthAt(availableHeight));
  }
  if (picture.width <= 0 || picture.height <= 0) return;
  if (picture != client) {
    engine.platform.setClientSize(record.handle, picture.width, picture.height);
  }
  const ScreenSizes now = sizesOf(display);
  if (now.screen != picture || now.client != picture) {
    putSizes(display, {picture, picture});
    resizePresentBuffer(engine, picture.width, picture.height);
    repaintWindow(engine, record);
  }
  // The embedded media windows would follow the picture here; there are none yet.
  applySizeLimits(engine);
}

// The size message. The windowed main window keeps its aspect; in full
// screen the main window keeps the screen size, and the other windows their
// own size. A client size of nothing (a minimised window) is no size.
void sizeMessage(Engine& engine, WindowRecord& record, PictureSize client) {
  Display& display = engine.display;
  if (!display.fullScreenDirect && engine.loop.styleCountdown != 0) return;
  if (client.width <= 0 || client.height <= 0) return;
  const bool main = record.index == 0;
  if (main && !fullScreen(display) && !display.recentrePending) {
    keepAspect(engine, record, client);
    return;
  }
  if (main && display.recentrePending) {
    // The sizing border came or went: the window moves so that its client
    // area stays where it was.
    display.recentrePending = 0;
    const FrameExtent frame = frameSize(engine, 0);
    const WindowRect outer = engine.platform.outerRect(record.handle);
    engine.platform.moveWindow(record.handle,
                               outer.left + (display.oldFrameWidth - frame.width) / 2,
                               outer.top + (display.oldFrameHeight - frame.height) / 2);
  }
  if (main && display.fullScreenDirect &&
      client != PictureSize{display.screenWidth, display.screenHeight}) {
    // A full-screen window cannot be sized: the client area the platform gave
    // it (in device pixels on a high-density screen) is the screen.
    display.screenWidth = client.width;
    display.screenHeight = client.height;
    fitPicture(engine, record.width, record.height, client.width, client.height);
    repaintWindow(engine, record);
    return;
  }
  const PictureSize wanted = main ? PictureSize{display.screenWidth, display.screenHeight}
                                  : PictureSize{record.width, record.height};
  if (wanted.width > 0 && wanted.height > 0 && client != wanted) {
    engine.platform.setClientSize(record.handle, wanted.width, wanted.height);
    repaintWindow(engine, record);
  }
}

}  // namespace

PictureSize fittedPictureSize(FitMode mode, PictureSize game, PictureSize area,
                              PictureSize monitor) {
  if (game.width <= 0 || game.height <= 0) return area;
  const int64_t gameWidth = game.width;
  const int64_t gameHeight = game.height;
  // The game scaled to the area's width, and to its height; the area is
  // taller than the game when the game at the area's width leaves room below.
  const auto heightAtAreaWidth = static_cast<int32_t>(gameHeight * area.width / gameWidth);
  const auto widthAtAreaHeight = static_cast<int32_t>(gameWidth * area.height / gameHeight);
  const bool tallerArea = area.height * gameWidth > gameHeight * area.width;
  PictureSize picture;
  switch (mode) {
    case FitMode::fitInside:
      picture = tallerArea ? PictureSize{area.width, heightAtAreaWidth}
                           : PictureSize{widthAtAreaHeight, area.height};
      break;
    case FitMode::fillAndCrop:
      picture = tallerArea ? PictureSize{widthAtAreaHeight, area.height}
                           : PictureSize{area.width, heightAtAreaWidth};
      break;
    case FitMode::stretch:
      picture = area;
      break;
    case FitMode::unscaled:
      picture = game;
      break;
  }
  if (mode != FitMode::fillAndCrop &&
      (picture.width > monitor.width || picture.height > monitor.height)) {
    picture = {monitor.width / 2, monitor.height / 2};
  }
  return picture;
}

void fitPicture(Engine& engine, int32_t gameWidth, int32_t gameHeight, int32_t areaWidth,
                int32_t areaHeight) {
  Display& display = engine.display;
  const FitMode mode = display.fullScreenPlain && !display.fullScreenDirect
                           ? FitMode::fitInside
                           : fitModeOf(display.fullScreenScaling);
  const PictureSize picture =
      fittedPictureSize(mode, {gameWidth, gameHeight}, {areaWidth, areaHeight},
                        {display.monitorWidth, display.monitorHeight});
  if (picture == PictureSize{display.clientWidth, display.clientHeight}) return;
  display.clientWidth = picture.width;
  display.clientHeight = picture.height;
  resizePresentBuffer(engine, picture.width, picture.height);
}

bool resizePresentBuffer(Engine& engine, int32_t width, int32_t height) {
  PixelBuffer& buffer = engine.display.presentBuffer;
  if (width > maxPixelWidth) {
    showMessage(engine, "", sjisFromUtf8("ＣＧサイズが大きすぎます。X=%d, Y=%d"), {width, height});
    reportError(engine, error::outOfMemory, 1);
    buffer = PixelBuffer{};
    return false;
  }
  if (width <= 0 || height <= 0) return true;
  if (allocatePixels(buffer, width, height) != PixelStatus::ok) {
    reportError(engine, error::fileOutOfMemory, 1, {""});
    return false;
  }
  return true;
}

void refreshMonitors(Engine& engine) {
  Display& display = engine.display;
  const std::vector<WindowRect> monitors = engine.platform.monitors();
  const size_t count = std::min(monitors.size(), static_cast<size_t>(maxMonitors));
  display.monitorTable = {};
  std::copy_n(monitors.begin(), count, display.monitorTable.begin());
  display.monitorCount = static_cast<int32_t>(count);
  if (count == 0) {
    display.monitorTable[0] = {0, 0, display.desktopWidth, display.desktopHeight};
    display.monitorCount = 1;
  }
}

int monitorOfWindow(const Engine& engine, WindowId window) {
  const auto& table = engine.display.monitorTable;
  int index = engine.platform.monitorOfWindow(window);
  if (index < 0 || index >= maxMonitors) index = 0;
  const auto hasArea = [](const WindowRect& area) {
    return area.width() != 0 && area.height() != 0;
  };
  if (hasArea(table[static_cast<size_t>(index)])) return index;
  const auto first = std::ranges::find_if(table, hasArea);
  return first != table.end() ? static_cast<int>(first - table.begin()) : index;
}

std::optional<DisplayMode> smallestModeFor(std::span<const DisplayMode> modes, PictureSize monitor,
                                           PictureSize game, int bitsPerPixel) {
  if (monitor.height <= 0) return std::nullopt;
  // Aspects compare as width per thousand of height, as the display reports them.
  const int64_t aspect = int64_t{monitor.width} * 1000 / monitor.height;
  std::optional<DisplayMode> smallest;
  for (const DisplayMode& mode : modes) {
    if (mode.height <= 0 || int64_t{mode.width} * 1000 / mode.height != aspect) continue;
    if (mode.width < game.width || mode.height < game.height) continue;
    if (mode.bitsPerPixel != bitsPerPixel) continue;
    if (smallest && (mode.width >= smallest->width || mode.height >= smallest->height)) continue;
    smallest = mode;
  }
  return smallest;
}

int setFullScreen(Engine& engine, uint8_t mode) {
  Display& display = engine.display;
  // Any value but 1 asks for the windowed state.
  const uint8_t direct = mode == 1 ? 1 : 0;
  if (direct == display.fullScreenDirect) return 0;
  WindowRecord& main = display.windows[0];
  if (direct) {
    display.fullScreenDirect = 1;
    enterDirectFullScreen(engine, main);  // a failure has cleared fullScreenDirect again
    return 1;
  }
  leaveDirectFullScreen(engine, main);
  display.fullScreenDirect = 0;
  display.fullScreenPlain = 0;
  applySizeLimits(engine);
  return 1;
}

void enterPlainFullScreen(Engine& engine, WindowRecord& record) {
  Display& display = engine.display;
  // A platform may report the maximise the engine asked for once more.
  if (display.fullScreenPlain) return;
  engine.platform.setWindowResizable(record.handle, true);
  display.maximizeBorder = 1;
  display.fullScreenPlain = 1;
  display.savedScreenWidth = display.screenWidth;
  display.savedScreenHeight = display.screenHeight;
  display.savedClientWidth = display.clientWidth;
  display.savedClientHeight = display.clientHeight;
  requestDeviceReset(engine);
  liftSizeLimits(engine);
}

void leavePlainFullScreen(Engine& engine, WindowRecord& record) {
  Display& display = engine.display;
  if (display.maximizeBorder && !engine.config.sizingBorder) {
    engine.platform.setWindowResizable(record.handle, false);
  }
  display.maximizeBorder = 0;
  // A minimised window comes back as it was: maximised, still in full screen.
  const bool minimised = display.mainWindowMinimised || engine.platform.isMinimised(record.handle);
  if (display.fullScreenPlain && !minimised) display.restorePending = 1;
}

void clientAreaChanged(Engine& engine, WindowRecord& record, int width, int height) {
  sizeMessage(engine, record, positionChanged(engine, record, {width, height}));
}

void windowAreaChanged(Engine& engine, WindowRecord& record) {
  if (engine.display.windowExists[record.index] != 1) return;
  const PictureSize client = clientSizeOf(engine, record);
  clientAreaChanged(engine, record, client.width, client.height);
}

void windowMoved(Engine& engine, WindowRecord& record) {
  if (record.index != 0) return;
  Display& display = engine.display;
  refreshMonitors(engine);
  const int monitor = monitorOfWindow(engine, record.handle);
  if (monitor != display.monitorIndex) {
    display.monitorIndex = monitor;
    if (!fullScreen(display)) requestDeviceReset(engine);
  }
  takeMonitorSize(display, monitor);
  applySizeLimits(engine);
}

void applySizeLimits(Engine& engine) {
  Display& display = engine.display;
  const WindowRecord& main = display.windows[0];
  if (display.windowExists[0] != 1 || fullScreen(display)) return;
  if (display.clientWidth == 0 || display.clientHeight == 0) return;
  // Heights bound the limits, widths follow the aspect: at most the smaller
  // side of the largest picture of the game's aspect on the monitor (which
  // keeps a tall game's window narrower than the monitor allows), at least a
  // quarter of the game's smaller side.
  const Aspect aspect = aspectOf(main);
  int64_t fitWidth = display.monitorWidth;
  int64_t fitHeight = aspect.heightAt(display.monitorWidth);
  if (display.monitorHeight * aspect.width < display.monitorWidth * aspect.height) {
    fitWidth = aspect.widthAt(display.monitorHeight);
    fitHeight = display.monitorHeight;
  }
  const int64_t largest = std::min(fitWidth, fitHeight);
  const int64_t smallest = std::min(main.width, main.height) / 4;
  const std::array<int32_t, 4> limits{
      static_cast<int32_t>(aspect.widthAt(smallest)), static_cast<int32_t>(smallest),
      static_cast<int32_t>(aspect.widthAt(largest)), static_cast<int32_t>(largest)};
  if (limits == display.sizeLimits) return;
  display.sizeLimits = limits;
  engine.platform.setSizeLimits(main.handle, limits[0], limits[1], limits[2], limits[3]);
  // Dragging the frame then never allocates: the buffer has room for the
  // largest picture, and smaller ones reuse it.
  if (resizePresentBuffer(engine, limits[2], limits[3])) {
    resizePresentBuffer(engine, display.clientWidth, display.clientHeight);
  }
}

}  // namespace quillo
