// The platform's windows: making them and showing pictures in them, their
// geometry, states and stacking, the cursor over them, monitors, display modes
// and full screen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform_types.h"

namespace quillo {

// An item the backend places first in a window's system menu; choosing it
// arrives as a systemMenu event with its identifier.
struct SystemMenuItem {
  int id = 0;
  std::string text;  // UTF-8; empty = no item
};

struct WindowDesc {
  std::string className;  // identifies the game's main window to a second instance
  std::string title;      // UTF-8
  int x = 0;              // outer top-left corner on the desktop
  int y = 0;
  int clientWidth = 640;
  int clientHeight = 480;
  bool framed = true;  // caption and border; false = borderless pop-up
  bool resizable = false;
  bool visible = false;
  bool topmost = false;
  bool taskbarButton = true;  // false: a tool window that keeps out of the task bar
  bool acceptsDrops = false;  // drops on a window that does not accept them are ignored
  // Draw the window's pictures through the GPU. A backend that cannot keeps
  // drawing in software (drawsAccelerated tells which it got).
  bool accelerated = false;
  SystemMenuItem systemMenuItem;
};

// Where placeInZOrder puts a window among the others.
enum class ZPlace : uint8_t { top, bottom, behind };

// A picture as the windows show it: 32-bit pixels, bytes blue, green, red, alpha.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height, rows top to bottom
};

// The system's mouse cursor shapes.
enum class CursorShape : uint8_t {
  arrow,
  textBeam,
  wait,
  cross,
  upArrow,
  resizeNwse,  // diagonal: north-west to south-east
  resizeNesw,  // diagonal: north-east to south-west
  resizeWe,
  resizeNs,
  move,
  notAllowed,
  hand,
  working,  // the arrow with a busy sign
  help,
};

// A mode the display can be switched to.
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  bool operator==(const DisplayMode&) const = default;
};

// How a window covers its monitor.
enum class FullScreenKind : uint8_t {
  off,         // a normal window again, the monitor in its own mode
  borderless,  // a borderless window of the monitor's size, its mode untouched
  exclusive,   // the monitor switched to a display mode the window fills
};

class WindowVideo {
 public:
  virtual ~WindowVideo() = default;

  virtual WindowId createWindow(const WindowDesc& desc) = 0;
  virtual void destroyWindow(WindowId window) = 0;
  virtual void showWindow(WindowId window, bool visible) = 0;
  virtual void setWindowTitle(WindowId window, const std::string& title) = 0;
  // Adds or removes the sizing border; the client area keeps its size.
  virtual void setWindowResizable(WindowId window, bool resizable) = 0;
  // Shows a width x height BGRA picture (pitch in pixels) scaled to the client area.
  virtual void present(WindowId window, const uint32_t* pixels, int width, int height,
                       int pitch) = 0;
  // The last picture presented in a window, as it was handed to present().
  virtual std::optional<Picture> lastPresented(WindowId window) const = 0;
  // Whether the window's pictures go through the GPU (asked with
  // WindowDesc::accelerated and granted); false for software drawing. A
  // backend whose device is lost and reset reports EventKind::deviceReset.
  virtual bool drawsAccelerated(WindowId /*window*/) const { return false; }

  // Window geometry in desktop pixels. A backend that cannot do one of these
  // keeps the default: nothing happens, and a query answers an empty rectangle.
  // The outer rectangle includes the frame; the client rectangle is
  // (0, 0, width, height); the margins are the frame's thickness on each side.
  // Client sizes and client coordinates (mouse positions included) count the
  // window's own pixels: on a high-density screen, device pixels, not points.
  virtual WindowRect outerRect(WindowId /*window*/) const { return {}; }
  virtual WindowRect clientRect(WindowId /*window*/) const { return {}; }
  virtual WindowRect frameMargins(WindowId /*window*/) const { return {}; }
  // The desktop without its task bars; false when it cannot be told.
  virtual bool workArea(WindowRect& /*area*/) const { return false; }
  // Moves the outer top-left corner, keeping the size.
  virtual void moveWindow(WindowId /*window*/, int /*x*/, int /*y*/) {}
  // Gives the client area a new size, keeping the outer top-left corner.
  virtual void setClientSize(WindowId /*window*/, int /*width*/, int /*height*/) {}

  // Window states and stacking. Only bringToForeground activates the window;
  // restoreWindow also shows a hidden one.
  virtual void minimiseWindow(WindowId /*window*/) {}
  virtual void maximiseWindow(WindowId /*window*/) {}
  virtual void restoreWindow(WindowId /*window*/) {}
  virtual bool isMinimised(WindowId /*window*/) const { return false; }
  virtual void setTopmost(WindowId /*window*/, bool /*topmost*/) {}
  // `other` is the window to go behind (ZPlace::behind only).
  virtual void placeInZOrder(WindowId /*window*/, ZPlace /*place*/, WindowId /*other*/) {}
  virtual void bringToForeground(WindowId /*window*/) {}
  // Flashes the task-bar button `count` times, `intervalMs` apart (0: the
  // system's pace); a count of 0 stops the flashing.
  virtual void flashWindow(WindowId /*window*/, int /*count*/, int /*intervalMs*/) {}
  // The window shows only the union of the rectangles (client coordinates); an
  // empty list leaves nothing of it shown.
  virtual void setWindowShape(WindowId /*window*/, std::span<const WindowRect> /*rectangles*/) {}
  virtual void setMaximizeBox(WindowId /*window*/, bool /*present*/) {}
  virtual void setCursorVisible(bool /*visible*/) {}
  // The cursor shown over the engine's windows: a system shape, or a picture
  // (top-down BGRA rows with alpha, width × height) with its hot spot; false
  // when the picture cannot be made a cursor (the previous one stays).
  virtual void setSystemCursor(CursorShape /*shape*/) {}
  virtual bool setImageCursor(const uint32_t* /*pixels*/, int /*width*/, int /*height*/,
                              int /*hotX*/, int /*hotY*/) {
    return false;
  }
  // Moves the mouse cursor to a client point of the window.
  virtual void warpMouse(WindowId /*window*/, int /*x*/, int /*y*/) {}
  // The user grabbed the window at this client point with the left button:
  // the window follows the mouse until the button is released, as if its
  // caption had been grabbed.
  virtual void beginWindowDrag(WindowId /*window*/, int /*x*/, int /*y*/) {}
  // The smallest and largest client size the user may drag the window to.
  virtual void setSizeLimits(WindowId /*window*/, int /*minWidth*/, int /*minHeight*/,
                             int /*maxWidth*/, int /*maxHeight*/) {}

  // Monitors and display modes. The monitors of the desktop in the system's
  // order (empty when it cannot be told); the one holding most of a window;
  // the modes a monitor can be switched to; the desktop's colour depth.
  virtual std::vector<WindowRect> monitors() const { return {}; }
  virtual int monitorOfWindow(WindowId /*window*/) const { return 0; }
  virtual std::vector<DisplayMode> displayModes(int /*monitor*/) const { return {}; }
  virtual int desktopBitDepth() const { return 32; }
  // The desktop's vertical refresh rate in hertz; 0 when it cannot be told.
  virtual int refreshRate() const { return 0; }
  // Puts the window over the whole of `monitor` or back: `mode` is the display
  // mode of an exclusive full screen. False when the system refuses; the
  // window is then as it was.
  virtual bool setFullScreen(WindowId /*window*/, FullScreenKind /*kind*/, int /*monitor*/,
                             const DisplayMode& /*mode*/) {
    return false;
  }

  // Keeps the system's screen saver (and display power saving) from starting
  // while the program runs, or lets it start again.
  virtual void setScreenSaverBlocked(bool /*blocked*/) {}

  // Raises the main window of another running instance whose window class is
  // className, restoring it when minimised; does nothing where not possible.
  virtual void bringExistingForward(const std::string& className) { (void)className; }
};

}  // namespace quillo
