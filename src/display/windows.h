// The engine's windows: their records, creation, the window procedure (the
// engine's reactions to what the platform reports) and closing. docs/windows.md
// describes the rules and what each backend can do of them.
//
// Threads: everything here, the window procedure included, runs on the frame
// thread. With a game thread the platform's events reach the window procedure
// there too (the main thread only runs the platform's own calls), so the
// records and request fields have one owner and need no lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/input_state.h"
#include "display/key_tables.h"
#include "pixels/pixel_buffer.h"
#include "platform/platform.h"

namespace quillo {

struct Engine;
struct ObjectNode;

constexpr int windowCount = 4;
// Bytes of text a window title keeps.
constexpr size_t maxWindowTitleBytes = 262;
// The item start-up puts first in the main window's system menu: back to the game size.
constexpr int resetWindowSizeCommand = 30001;
// Monitors the monitor table keeps.
constexpr int maxMonitors = 16;

struct WindowRecord {
  int32_t index = 0;
  int32_t x = 0;  // outer top-left corner on the desktop, as last set or queried
  int32_t y = 0;
  int32_t width = 0;  // the picture size as the script sees it; window 0: the game size
  int32_t height = 0;
  int32_t alpha = 256;  // stored and reported only (docs/windows.md)
  uint8_t visible = 1;
  uint8_t classRegistered = 0;
  uint8_t closeMode = 1;  // 0 ask the script, 1 ask the user, 2 quit, 3 close this window alone
  uint8_t allowMaximize = 0;
  uint8_t allowMinimize = 1;
  std::string title;                    // Shift-JIS, at most maxWindowTitleBytes
  std::string menuPath;                 // absolute path of the menu bar's menu; empty = none
  std::array<int32_t, 4> clientRect{};  // left, top, right, bottom of the picture
  WindowId handle = noWindow;
  uint8_t active = 0;
  uint8_t composedLastFrame = 0;  // the window showed a frame; cleared once it is painted black
  int32_t mouseX = 0;             // window 0: in game pixels; the others: in client pixels
  int32_t mouseY = 0;
  uint8_t outsidePicture = 0;  // the mouse is outside the picture
  uint8_t outsideWindow = 0;   // ... or outside the client area, or there is no system window
  // Window 0 only: what shows a hidden cursor again, and the auto-hide clock.
  uint8_t wakeOnMove = 1;
  uint8_t wakeOnButton = 1;
  uint8_t wakeOnWheel = 1;
  uint8_t idleArmed = 0;
  uint32_t idleStart = 0;
  ObjectNode* rootLayerSet = nullptr;  // the layer set shown in the window
  PixelBuffer clientPicture;           // windows 1..3: the client area as last presented
};

// What the window procedure leaves for the script (system variables 107-110);
// each holds the window number + 1, 0 for none, and is cleared by writing 0.
struct WindowRequests {
  int64_t maximize = 0;
  int64_t minimize = 0;
  int64_t close = 0;  // 1 for every window
  int64_t fullScreen = 0;
};

// At most this many files of one drop are kept.
constexpr size_t maxDroppedFiles = 65536;
// Bytes of one dropped path, separator included.
constexpr size_t maxDroppedPathBytes = 520;

// The files of the last drop, full paths in Shift-JIS; a folder's path ends
// with "/". Guarded by the engine lock.
struct DroppedFiles {
  std::vector<std::string> paths;
  int64_t count = 0;  // the script may lower it (system variable 15)
};

struct Display {
  std::array<WindowRecord, windowCount> windows;
  std::array<int8_t, windowCount> windowExists{-1, -1, -1, -1};
  int32_t desktopWidth = 1920;
  int32_t desktopHeight = 1080;
  KeyTables keys;  // the per-key state machines, stepped once a frame
  InputState input;

  WindowRequests requests;
  int64_t menuCommand = 0;  // identifier of the last menu or system-menu command
  DroppedFiles dropped;
  // The main window's shape (window command), kept until the next shape or
  // until the window goes; none while the whole window shows.
  std::optional<std::vector<WindowRect>> mainWindowShape;
  // Absolute path of the layer that drags a borderless main window; empty = none.
  std::string dragLayerPath;
  uint8_t dragEnabled = 0;
  // Engine setting: a double click on the caption asks the script for full
  // screen (fullScreenRequest) instead of maximising.
  uint8_t captionDoubleClickFullScreen = 0;
  // The system screen saver may not start while the game runs (the system
  // settings command); a screen-saver build never blocks it.
  uint8_t blockScreenSaver = 1;

  // How window 0's picture reaches its client area.
  uint8_t presentFilter = 1;  // 1 bilinear, 0 nearest neighbour
  uint8_t wideScaler = 1;     // the bilinear scaler runs on the worker pool
  int32_t clientWidth = 0;    // the presented picture of window 0
  int32_t clientHeight = 0;
  int32_t screenWidth = 0;  // window 0's client area (larger in full screen)
  int32_t screenHeight = 0;
  uint8_t fullScreenDirect = 0;
  uint8_t fullScreenPlain = 0;
  // Engine setting: how the picture fills a full screen (FitMode in
  // display/screen_modes.h): 0 unscaled, 1 fit inside, 2 fill and crop, 3 stretch.
  uint8_t fullScreenScaling = 1;
  int32_t presentOffsetX = 0;
  int32_t presentOffsetY = 0;
  PixelBuffer presentBuffer;  // client-sized: the scaled frame, or the frame placed 1:1

  // The screen modes (display/screen_modes.h). The monitors of the desktop, as
  // left, top, right, bottom, and the one that holds the main window.
  std::array<WindowRect, maxMonitors> monitorTable{};
  int32_t monitorCount = 0;
  int32_t monitorIndex = 0;
  int32_t monitorWidth = 1920;  // size of that monitor
  int32_t monitorHeight = 1080;
  int32_t desktopBitsPerPixel = 32;
  int32_t refreshRate = -1;  // the desktop's, in hertz; -1 below 60 or when unknown
  // Engine setting: direct full screen switches the display to a mode of the
  // picture's aspect; 0 keeps the monitor's own resolution. It also decides
  // whether screen-mode changes ask for a GPU device reset.
  uint8_t changeDisplayMode = 1;
  // The plain full screen: the sizes it saved at its start, and whether it
  // gave the window a sizing border to be taken away again.
  int32_t savedScreenWidth = 0;
  int32_t savedScreenHeight = 0;
  int32_t savedClientWidth = 0;
  int32_t savedClientHeight = 0;
  uint8_t maximizeBorder = 0;
  uint8_t restorePending = 0;       // the plain full screen ends at the next position change
  uint8_t mainWindowMinimised = 0;  // by the player or the window command, until restored
  // The platform lost its copies of the pictures (a reset drawing device), or
  // the display changed under them: the next drawn frame presents every
  // window whole.
  uint8_t deviceResetPending = 0;
  // The sizing border changed: the next size message keeps the client area in
  // place with the frame size it had.
  uint8_t recentrePending = 0;
  int32_t oldFrameWidth = 0;
  int32_t oldFrameHeight = 0;
  // The client sizes the main window may be dragged to, as last handed to the
  // platform: minimum width, height, maximum width, height; all 0 for none.
  std::array<int32_t, 4> sizeLimits{};

  std::optional<Picture> finalPicture;  // the main window's last picture, kept at shutdown
};

// Fills the four records with their start values; false when one cannot be made.
bool createWindowRecords(Engine& engine);
// The values a record starts with when its window is created.
void initialiseWindowRecord(WindowRecord& record, std::string_view title);
// The title a text makes: its leading whole characters within maxWindowTitleBytes.
std::string windowTitleFrom(std::string_view text);
// The leading bytes of a Shift-JIS text that fit `limit`, never half a character.
std::string_view leadingWholeCharacters(std::string_view text, size_t limit);
// Creates the system window of record `index` with the given class name: framed
// or borderless, centred on the work area where the rules say so, shown now
// when `show`. False on failure.
bool createWindow(Engine& engine, int index, const std::string& className, bool show = false);
// The extra width and height the window's frame adds to its client area.
struct FrameExtent {
  int32_t width = 0;
  int32_t height = 0;
};
FrameExtent frameSize(const Engine& engine, int index);

// The engine-side reactions to a platform event.
void windowProcedure(Engine& engine, const Event& event);
// The close message: the window is gone (windowExists -1) and destroyed; unless
// its close mode is 3 the run ends (the quit message is posted). False when
// the window did not exist.
bool closeWindow(Engine& engine, int index);
// Reactions to the system's maximise and restore commands for a window; true
// when the system is to carry them out.
bool systemMaximise(Engine& engine, WindowRecord& record);
bool systemRestore(Engine& engine, WindowRecord& record);
// Every window still open goes, the main window's last picture kept; nothing is posted.
void destroyWindows(Engine& engine);

}  // namespace quillo
