// The platform's input: the event queue, the keyboard snapshot, the mouse and
// joysticks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_types.h"

namespace quillo {

// One path of a drop, as the host names it (UTF-8, no trailing separator).
struct DroppedPath {
  std::string path;
  bool folder = false;
  bool operator==(const DroppedPath&) const = default;
};

enum class EventKind : uint8_t {
  close,       // the user asked to close a window
  activate,    // a window gained input focus
  deactivate,  // a window lost input focus
  minimise,    // the window was minimised (by the user or the system)
  maximise,    // the window was maximised
  restore,     // the window came back from minimised or maximised
  keyDown,     // key: virtual-key code
  keyUp,
  mouseMove,  // x, y: client coordinates
  mouseDown,  // button: 0 left, 1 right, 2 middle
  mouseUp,
  wheel,               // delta: +120 per notch away from the user
  drop,                // dropped: every file and folder of one drop
  resize,              // x, y: new client size
  move,                // x, y: new outer top-left corner
  expose,              // the window's picture must be drawn again
  captionDoubleClick,  // the caption was double-clicked (where the backend can tell)
  systemMenu,          // key: identifier of the system-menu item chosen
  // The drawing device was lost and reset, and with it the backend's copies of
  // the pictures: every window must be presented anew (window: the main window).
  deviceReset,
};

struct Event {
  EventKind kind = EventKind::close;
  WindowId window = 0;
  int key = 0;
  int button = 0;
  int x = 0;
  int y = 0;
  int delta = 0;
  std::string text;
  std::vector<DroppedPath> dropped;
};

// One joystick as the system reports it: each axis 0..65535 with 32767 the
// exact centre, and buttons 1..32 as bits 0..31.
struct JoystickReading {
  uint32_t x = 32767;
  uint32_t y = 32767;
  uint32_t buttons = 0;
  bool operator==(const JoystickReading&) const = default;
};

class InputSource {
 public:
  virtual ~InputSource() = default;

  // The engine calls this when a frame begins, before sampling input; a
  // scripted backend uses it to release the events of that frame.
  virtual void frameStarted(uint64_t frameNumber) { (void)frameNumber; }

  virtual bool pollEvent(Event& event) = 0;
  // Keeps the windows answering the system (moved, redrawn, the desktop's
  // "not responding" check) without taking events off the queue: the main
  // thread calls it while a game thread runs the frames.
  virtual void pumpEvents() {}
  // 256 entries indexed by virtual-key code; bit 0x80 set while the key is down.
  virtual void keyboardState(uint8_t keys[256]) = 0;
  // Mouse position in the window's client coordinates.
  virtual void mousePosition(WindowId window, int& x, int& y) = 0;
  // Mouse position on the desktop; (0, 0) where there is none.
  virtual void screenMousePosition(int& x, int& y) { x = y = 0; }
  // Joysticks and game controllers found at start (at most 16), and one's
  // state now; false when it does not answer (unplugged).
  virtual int joystickCount() { return 0; }
  virtual bool readJoystick(int /*index*/, JoystickReading& /*reading*/) { return false; }
};

}  // namespace quillo
