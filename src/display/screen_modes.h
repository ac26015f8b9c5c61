// The main window's screen modes: windowed with the game's aspect kept, the
// plain full screen (the window maximised by the system) and the direct full
// screen (borderless over its monitor, in a display mode of the picture's
// aspect where the platform offers one); the fitting of the picture into each,
// the monitor table and the size messages. docs/screen_modes.md tells how each
// mode maps onto the platform.
//
// Threads: the size and move messages run on the main thread; the mode changes
// run on the thread that runs the window command. They share the display
// state through plain stores.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace quillo {

struct Engine;
struct WindowRecord;

// How the picture fills a full screen (the engine setting fullScreenScaling).
enum class FitMode : uint8_t { unscaled = 0, fitInside = 1, fillAndCrop = 2, stretch = 3 };

struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The picture a game of size `game` makes in an area: fit inside keeps the
// aspect and touches the area's sides from the inside, fill and crop from the
// outside (the picture overflows one way and the centring crops it), stretch
// takes the area, unscaled the game size. Except in fill and crop, a picture
// larger than the monitor becomes half the monitor's size.
PictureSize fittedPictureSize(FitMode mode, PictureSize game, PictureSize area,
                              PictureSize monitor);

// Fits the game size into the area with the engine's fit mode (always fit
// inside in the plain full screen) into clientWidth and clientHeight, and
// resizes the presentation buffer when they changed.
void fitPicture(Engine& engine, int32_t gameWidth, int32_t gameHeight, int32_t areaWidth,
                int32_t areaHeight);
// The presentation buffer for a picture of this size. A width above the
// widest picture is shown as too large and reported with quit (no buffer is
// left); a failed allocation is reported with quit. False in both cases.
bool resizePresentBuffer(Engine& engine, int32_t width, int32_t height);

// Rebuilds the monitor table from the platform (one desktop-sized monitor
// when it tells none).
void refreshMonitors(Engine& engine);
// The entry of the monitor table that holds the window: the platform's
// answer, or the first entry of a real size when that one has none.
int monitorOfWindow(const Engine& engine, WindowId window);

// The smallest mode of the monitor's aspect, at least the game size, of the
// given colour depth; none when no mode is.
std::optional<DisplayMode> smallestModeFor(std::span<const DisplayMode> modes, PictureSize monitor,
                                           PictureSize game, int bitsPerPixel);

// The direct full screen on (mode 1) or off (any other mode) for the main
// window: 1 when the screen mode changed, 0 when it already was so. A failed
// change leaves the window windowed, after the message that no display mode
// fits or error 105210 when the system refused.
int setFullScreen(Engine& engine, uint8_t mode);

// The system maximise and restore commands of the main window outside the
// direct full screen: the plain full screen begins, or is to end at the next
// position change.
void enterPlainFullScreen(Engine& engine, WindowRecord& record);
void leavePlainFullScreen(Engine& engine, WindowRecord& record);

// The platform reported a window's new client size: the position change (the
// plain full screen follows the maximised window, or its end puts the saved
// sizes back), then the size message (windowed, the main window keeps the
// game's aspect; the others keep their size).
void clientAreaChanged(Engine& engine, WindowRecord& record, int width, int height);
// The same with the client size the platform tells now, after the engine
// maximised, restored or minimised a window itself.
void windowAreaChanged(Engine& engine, WindowRecord& record);
// The platform reported that a window moved: the main window's monitor is
// tracked.
void windowMoved(Engine& engine, WindowRecord& record);

// The client sizes the windowed main window may be dragged to: from a quarter
// of the game size to the largest picture of its aspect on the monitor.
// Handed to the platform only when they change.
void applySizeLimits(Engine& engine);

}  // namespace quillo
