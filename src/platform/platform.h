// What the engine asks of an operating system, and nothing more.
//
// Two backends implement it: sdl/ (real windows) and headless/ (virtual clock,
// scripted input, captured frames). Engine code reaches the OS only through this
// interface. Texts crossing it are UTF-8; the engine converts its Shift-JIS
// strings at the call site.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo {

using WindowId = int;
constexpr WindowId noWindow = -1;

// A rectangle in pixels: left and top lie inside, right and bottom just outside.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const WindowRect&) const = default;
};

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
  SystemMenuItem systemMenuItem;
};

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

// Where placeInZOrder puts a window among the others.
enum class ZPlace : uint8_t { top, bottom, behind };

// A picture as the windows show it: 32-bit pixels, bytes blue, green, red, alpha.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width * height, rows top to bottom
};

// One joystick as the system reports it: each axis 0..65535 with 32767 the
// exact centre, and buttons 1..32 as bits 0..31.
struct JoystickReading {
  uint32_t x = 32767;
  uint32_t y = 32767;
  uint32_t buttons = 0;
  bool operator==(const JoystickReading&) const = default;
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

enum class MessageButtons : uint8_t { ok, okCancel, yesNo, yesNoCancel };
enum class MessageAnswer : uint8_t { ok, cancel, yes, no };

struct ExecutableImage {
  uint32_t builtSize = 0;  // size of the image as linked; 0 when it cannot be told
  uint64_t fileSize = 0;
  std::vector<uint8_t> appendedHeader;  // up to 16 bytes found at builtSize
};

// Physical memory as the system reports it; all zero when it cannot be told.
struct MemoryStatus {
  uint64_t totalBytes = 0;
  uint64_t availableBytes = 0;
  uint32_t loadPercent = 0;  // share of physical memory in use
};

// A held named lock; releasing it (destruction) lets the next instance in.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// A program we started and watch. Dropping it while the program still runs ends
// the program, so that an abandoned child never lingers.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // True once the program has ended; never blocks.
  virtual bool hasEnded() = 0;
  // Waits up to `ms` milliseconds of real time, returning early when the program
  // ends; true when it has ended.
  virtual bool waitForEnd(uint32_t ms) = 0;
};

// What the audio output plays: the engine's mix as interleaved 16-bit stereo
// frames (left, right, …).
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Fills all of `stereo`, silence where there is nothing to play. Runs on the
  // output's own thread (SDL) or in frameStarted (headless): it must not block
  // for long or allocate.
  virtual void pull(std::span<int16_t> stereo) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Clock: milliseconds since an arbitrary start, wrapping at 2^32.
  virtual uint32_t millis() = 0;
  virtual void sleep(uint32_t ms) = 0;

  // The engine calls this when a frame begins, before sampling input; a
  // scripted backend uses it to release the events of that frame.
  virtual void frameStarted(uint64_t frameNumber) { (void)frameNumber; }

  // Windows.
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
  // Puts the window over the whole of `monitor` or back: `mode` is the display
  // mode of an exclusive full screen. False when the system refuses; the
  // window is then as it was.
  virtual bool setFullScreen(WindowId /*window*/, FullScreenKind /*kind*/, int /*monitor*/,
                             const DisplayMode& /*mode*/) {
    return false;
  }

  // Input.
  virtual bool pollEvent(Event& event) = 0;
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

  // Modal message box; without a display the text goes to stderr and the first
  // button answers.
  virtual MessageAnswer messageBox(const std::string& caption, const std::string& text,
                                   MessageButtons buttons) = 0;

  // A line of diagnostic text for the user (UTF-8), e.g. a numbered error report.
  virtual void diagnostic(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
  }

  // Raises the main window of another running instance whose window class is
  // className, restoring it when minimised; does nothing where not possible.
  virtual void bringExistingForward(const std::string& className) { (void)className; }

  // Host services shared by every backend (POSIX implementations in host/).
  virtual std::filesystem::path executablePath();
  // Our own executable file: its size as linked and the block that may follow it.
  virtual ExecutableImage inspectExecutable();
  virtual std::filesystem::path dataHomeFolder();   // XDG data folder
  virtual std::filesystem::path documentsFolder();  // the user's documents folder
  virtual bool setCurrentFolder(const std::filesystem::path& folder);
  // A named lock across processes; null when another holder has it (or it cannot be made).
  virtual std::unique_ptr<InstanceLock> acquireInstanceLock(const std::string& name);
  // Starts a program with an argument vector (never through a shell), not waiting.
  virtual bool spawnProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& args);
  // Starts a program to watch, with an argument vector (never through a shell).
  // `environment` entries ("NAME=value") are added for the child alone. Null when
  // the program cannot be started.
  virtual std::unique_ptr<ChildProcess> startProcess(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args,
                                                     const std::vector<std::string>& environment);
  virtual MemoryStatus memoryStatus();
  // Puts `bytes` in place of the file at `path` so that a crash, a kill or a full
  // disk at any moment leaves either the old file or the new one, never a mix:
  // the bytes go to a file beside it, reach the disk, and are renamed over it.
  // 0 on success, else the C library's error number (the old file untouched).
  virtual int replaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

  // The system clipboard's plain text (UTF-8). False, or nothing, where the
  // system has no clipboard or it cannot be had.
  virtual bool setClipboardText(const std::string& text) {
    (void)text;
    return false;
  }
  virtual std::optional<std::string> clipboardText() { return std::nullopt; }

  // Audio output: pulls stereo 16-bit frames at `sampleRate` from `source` until
  // closeAudio. False where there is no output (the game then runs silent).
  virtual bool openAudio(uint32_t sampleRate, AudioSource& source) {
    (void)sampleRate;
    (void)source;
    return false;
  }
  // After it returns the source is no longer pulled.
  virtual void closeAudio() {}
  // True for a backend whose clock moves only when the engine sleeps: the engine
  // then runs its sound service itself, on the frame thread, once per frame
  // after frameStarted (which pulls the audio of the time the clock moved), in
  // place of a sound thread.
  virtual bool soundInLockStep() const { return false; }
};

}  // namespace quillo
