// The platform on SDL2: real windows, keyboard, mouse, joysticks, cursors,
// monitors and full screen, message boxes, audio output.
//
// Client areas and client coordinates are the window's pixels, which on a
// high-density screen are finer than the points SDL places windows and reports
// the mouse in (pixel_density.h converts); positions on the desktop (outer
// rectangles, moves, monitors, the work area) are in the desktop's own units.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/pixel_density.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_cursors.h"
#include "platform/sdl/sdl_joysticks.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace quillo {

class SdlDialogs;
namespace ui {
class DialogView;
}

class SdlPlatform : public Platform {
 public:
  // Starts SDL's video, events and timer; null with SDL's reason in `error`
  // when there is no usable video driver. Joysticks are opened too, when SDL
  // can reach them; without them the platform reports none.
  static std::unique_ptr<SdlPlatform> create(std::string& error);
  ~SdlPlatform() override;

  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  uint32_t millis() override;
  void sleep(uint32_t ms) override;
  // The calendar is the host's real time (HostServices::wallClockMillis).

  // Returns noWindow when SDL cannot make the window; lastError() tells why.
  WindowId createWindow(const WindowDesc& desc) override;
  void destroyWindow(WindowId window) override;
  void showWindow(WindowId window, bool visible) override;
  void setWindowTitle(WindowId window, const std::string& title) override;
  void setWindowResizable(WindowId window, bool resizable) override;
  void present(WindowId window, const uint32_t* pixels, int width, int height, int pitch) override;
  std::optional<Picture> lastPresented(WindowId window) const override;
  // An accelerated SDL renderer was asked for and made; otherwise SDL's
  // software renderer draws. A lost device (SDL's render reset events) is
  // reported as EventKind::deviceReset, and its textures are made anew.
  bool drawsAccelerated(WindowId window) const override;

  // Outer rectangles count the borders SDL reports; where the window manager
  // does not tell them (or before a window is shown) the frame counts as 0.
  WindowRect outerRect(WindowId window) const override;
  WindowRect clientRect(WindowId window) const override;
  WindowRect frameMargins(WindowId window) const override;
  bool workArea(WindowRect& area) const override;
  void moveWindow(WindowId window, int x, int y) override;
  void setClientSize(WindowId window, int width, int height) override;
  void minimiseWindow(WindowId window) override;
  void maximiseWindow(WindowId window) override;
  void restoreWindow(WindowId window) override;
  bool isMinimised(WindowId window) const override;
  void setTopmost(WindowId window, bool topmost) override;
  // SDL cannot restack a window without activating it: this does nothing.
  void placeInZOrder(WindowId window, ZPlace place, WindowId other) override;
  void bringToForeground(WindowId window) override;
  // SDL flashes once briefly; count and interval are not its to choose.
  void flashWindow(WindowId window, int count, int intervalMs) override;
  // Kept and reported only: SDL shapes only windows created shaped.
  void setWindowShape(WindowId window, std::span<const WindowRect> rectangles) override;
  // Does nothing: SDL has no maximise box of its own to switch.
  void setMaximizeBox(WindowId window, bool present) override;
  void setCursorVisible(bool visible) override;
  void setSystemCursor(CursorShape shape) override;
  bool setImageCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY) override;
  void warpMouse(WindowId window, int x, int y) override;
  // SDL has no call that starts a caption drag, and the engine decides after
  // the click: pollEvent moves the window after the mouse while the left
  // button stays down.
  void beginWindowDrag(WindowId window, int x, int y) override;
  // Rounded up to whole points.
  void setSizeLimits(WindowId window, int minWidth, int minHeight, int maxWidth,
                     int maxHeight) override;

  // Modes of one size and depth are listed once, whatever their refresh
  // rates; depths as Windows counts them (sdl_displays.h). Full screen moves
  // the window to the monitor: borderless fills it in the desktop's mode,
  // exclusive switches to the mode of that size (of that depth when offered).
  std::vector<WindowRect> monitors() const override;
  int monitorOfWindow(WindowId window) const override;
  std::vector<DisplayMode> displayModes(int monitor) const override;
  int desktopBitDepth() const override;
  // The first display's desktop mode's rate; 0 where SDL cannot tell it.
  int refreshRate() const override;
  bool setFullScreen(WindowId window, FullScreenKind kind, int monitor,
                     const DisplayMode& mode) override;
  // SDL_DisableScreenSaver / SDL_EnableScreenSaver. Until the first call the
  // system's own state stands (SDL would block it as its video starts).
  void setScreenSaverBlocked(bool blocked) override;

  bool pollEvent(Event& event) override;
  void pumpEvents() override;
  void keyboardState(uint8_t keys[256]) override;
  void mousePosition(WindowId window, int& x, int& y) override;
  void screenMousePosition(int& x, int& y) override;
  int joystickCount() override;
  bool readJoystick(int index, JoystickReading& reading) override;

  // Dialogs are windows the engine draws itself (sdl_dialogs.h), modal over
  // the main window and readable in Japanese on any display; SDL's own message
  // box stands in only where no such window can be made, and without that
  // the text goes to stderr.
  MessageAnswer messageBox(const std::string& caption, const std::string& text,
                           MessageButtons buttons) override;
  std::optional<MessageAnswer> showMessageBox(const MessageBoxRequest& request) override;
  // The typed text comes back only with OK.
  std::optional<TextAnswer> askText(const TextRequest& request) override;
  void showErrorDialog(const ErrorDialogRequest& request,
                       const std::function<void()>& edit) override;
  bool askPermission(const std::string& caption, const std::string& text) override;

  void bringExistingForward(const std::string& className) override;

  bool setClipboardText(const std::string& text) override;
  std::optional<std::string> clipboardText() override;

  // The default audio device, pulled on SDL's audio thread; a failure leaves
  // SDL's reason in lastError().
  bool openAudio(uint32_t sampleRate, AudioSource& source) override;
  void closeAudio() override;

  // The SDL window behind a window id, or null; for features SDL offers
  // directly (icons, full screen) and for tests.
  SDL_Window* sdlWindow(WindowId window) const;
  const std::string& lastError() const { return lastError_; }
  // The shape last asked for a window; none when it was never shaped.
  std::optional<std::vector<WindowRect>> requestedShape(WindowId window) const;
  // Whether a drag begun with beginWindowDrag is still following the mouse.
  bool isDragging() const { return drag_.has_value(); }

 private:
  // Runs one of the engine's dialogs over the main window; false when no
  // dialog window can be made.
  bool runDialog(ui::DialogView& view, const std::function<void()>& edit = {});
  // The message box as the engine's dialog, else as SDL's; none when neither
  // can be shown.
  std::optional<MessageAnswer> anyMessageBox(const MessageBoxRequest& request);
  // SDL's message box with these buttons: the index of the one chosen
  // (Escape and the close box choose `escapeButton`); none when SDL cannot
  // show it.
  std::optional<int> systemBox(const std::string& caption, const std::string& text,
                               const std::vector<const char*>& labels, int returnButton,
                               int escapeButton, uint32_t iconFlag);
  // The window dialogs are modal for: the main window while it is on screen.
  SDL_Window* dialogOwner() const;
  // Draws a window of ours again from its last picture (uncovered by a dialog).
  void repaintWindow(uint32_t sdlWindowId);

  struct WindowSlot {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool accelerated = false;        // the renderer draws through the GPU
    SDL_Texture* texture = nullptr;  // sized as the last picture presented
    int textureWidth = 0;
    int textureHeight = 0;
    std::string className;
    std::optional<Picture> lastPicture;
    int mouseX = 0;  // last position seen in a mouse event
    int mouseY = 0;
    bool acceptsDrops = false;
    std::optional<std::vector<WindowRect>> shape;
    bool maximiseReported = false;  // the engine was told; SDL's own report is then dropped
  };

  // A window following the mouse: the client point grabbed, in points.
  struct WindowDrag {
    WindowId window = noWindow;
    int grabX = 0;
    int grabY = 0;
  };

  // The files of a drop in progress, collected until SDL says it is complete.
  struct PendingDrop {
    WindowId window = noWindow;
    std::vector<DroppedPath> paths;
  };

  explicit SdlPlatform(uint32_t initialisedSubsystems);

  WindowSlot* findSlot(WindowId window);
  const WindowSlot* findSlot(WindowId window) const;
  // The window id of an SDL window id; noWindow for windows not ours.
  WindowId windowOfSdlId(uint32_t sdlWindowId) const;
  PixelDensity density(const WindowSlot& slot) const;
  void followWindowDrag();
  bool translate(const SDL_Event& sdlEvent, Event& event);
  bool translateWindowEvent(const SDL_Event& sdlEvent, Event& event);
  bool translateDrop(const SDL_Event& sdlEvent, Event& event);
  void serviceRaiseRequests();
  static void releaseSlot(WindowSlot& slot);

  uint32_t initialisedSubsystems_;
  std::map<WindowId, WindowSlot> windows_;
  WindowId nextWindowId_ = 0;
  std::optional<uint32_t> lastRaiseCheck_;  // unset until the first check
  std::optional<PendingDrop> pendingDrop_;
  // Translated events waiting for the next pollEvent, ahead of SDL's queue.
  std::deque<Event> heldEvents_;
  std::optional<WindowDrag> drag_;
  // Made once SDL runs and ended before it stops, in the constructor and
  // destructor: both hold SDL objects that die with it.
  std::optional<SdlJoysticks> joysticks_;
  std::optional<SdlCursors> cursors_;
  SdlAudio audio_;                       // closed in the destructor, before SDL stops
  std::unique_ptr<SdlDialogs> dialogs_;  // made with the first dialog
  std::string lastError_;
};

}  // namespace quillo
