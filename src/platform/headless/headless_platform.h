// The deterministic backend: no display, no real time. The clock moves only when
// the engine sleeps, and the calendar with it from a fixed start; input comes
// from a timeline released frame by frame, pictures are kept in memory, audio is
// pulled in lock-step with the clock and may be kept as a WAV file, and dialogs
// (message boxes, text input, the error dialog) are echoed to a stream and
// answered by the timeline. Windows keep their
// geometry, states, stacking and shape in memory by fixed rules (docs/windows.md),
// so every window operation can be checked. Two runs with the same data and
// timeline behave identically.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/timeline.h"
#include "platform/platform.h"

namespace quillo {

class HeadlessPlatform : public Platform {
 public:
  struct WindowState {
    // Title, visibility, outer position, client size and styles as last set.
    WindowDesc desc;
    bool minimised = false;
    bool maximised = false;
    WindowRect normalBounds;  // the outer rectangle a maximised window is restored to
    bool maximizeBox = true;
    int flashCount = 0;  // the last flash request
    int flashInterval = 0;
    std::optional<std::vector<WindowRect>> shape;  // none: the whole window shows
    int pointerX = 0;                              // mouse position in client coordinates
    int pointerY = 0;
    int presentCount = 0;
    std::optional<Picture> presented;
  };

  struct MessageBoxRecord {
    std::string caption;
    std::string text;
    MessageButtons buttons = MessageButtons::ok;
    MessageAnswer answer = MessageAnswer::ok;
    MessageIcon icon = MessageIcon::none;
    uint8_t defaultButton = 0;
  };
  struct TextRecord {
    TextRequest request;
    TextAnswer answer;
  };
  struct ErrorDialogRecord {
    ErrorDialogRequest request;
    int edits = 0;  // how often Edit was pressed before Exit
  };

  // Dialogs are echoed to `messageEcho` (standard error in a real run).
  explicit HeadlessPlatform(std::ostream& messageEcho);
  HeadlessPlatform();
  // Writes the audio capture when audio is still open (see captureAudio).
  ~HeadlessPlatform() override;

  uint32_t millis() override;
  void sleep(uint32_t ms) override;
  void advance(uint32_t ms) { sleep(ms); }
  // The calendar start plus the virtual time slept since the platform was made.
  int64_t wallClockMillis() override;
  // Where the calendar starts, in milliseconds since 1970 UTC; defaultCalendarStart
  // unless set (headless/calendar_start.h reads the form quillo --clock takes).
  void setCalendarStart(int64_t unixMillis) { calendarStart_ = unixMillis; }
  void frameStarted(uint64_t frameNumber) override;

  WindowId createWindow(const WindowDesc& desc) override;
  void destroyWindow(WindowId window) override;
  void showWindow(WindowId window, bool visible) override;
  void setWindowTitle(WindowId window, const std::string& title) override;
  void setWindowResizable(WindowId window, bool resizable) override;
  void present(WindowId window, const uint32_t* pixels, int width, int height, int pitch) override;
  std::optional<Picture> lastPresented(WindowId window) const override;
  // A window asked to draw through the GPU gets it, unless a test refuses it.
  // The device is never lost: the timeline's device-reset line stands in for
  // a loss.
  bool drawsAccelerated(WindowId window) const override;
  void refuseAcceleratedDrawing(bool refuse = true) { refuseAccelerated_ = refuse; }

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
  void placeInZOrder(WindowId window, ZPlace place, WindowId other) override;
  void bringToForeground(WindowId window) override;
  void flashWindow(WindowId window, int count, int intervalMs) override;
  void setWindowShape(WindowId window, std::span<const WindowRect> rectangles) override;
  void setMaximizeBox(WindowId window, bool present) override;
  void setCursorVisible(bool visible) override { cursorVisible_ = visible; }

  // Input extras: the cursor's shape, a warp moves the window's pointer, a
  // drag is recorded (the window does not move), joysticks come from the
  // timeline.
  struct ImageCursor {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels;
  };
  struct WindowDrag {
    WindowId window = noWindow;
    int x = 0;
    int y = 0;
  };
  void setSystemCursor(CursorShape shape) override;
  bool setImageCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY) override;
  void warpMouse(WindowId window, int x, int y) override;
  void beginWindowDrag(WindowId window, int x, int y) override;
  int joystickCount() override;
  bool readJoystick(int index, JoystickReading& reading) override;
  // The system shape shown, or none while an image cursor is.
  std::optional<CursorShape> systemCursor() const { return systemCursor_; }
  const std::optional<ImageCursor>& imageCursor() const { return imageCursor_; }
  const std::vector<WindowDrag>& drags() const { return drags_; }

  // Monitors and screen modes: one 1920 x 1080 monitor at 32 bits with a list
  // of common modes, unless a test sets others. Full screen puts the window,
  // without a frame, over its monitor at the monitor's size (borderless) or
  // the mode's (exclusive; only a listed mode, and none while mode changes are
  // refused) and queues the resize a real system would send; leaving puts the
  // window's position, size and frame back and queues the resize as well.
  struct SizeLimits {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    bool operator==(const SizeLimits&) const = default;
  };
  struct ScreenState {
    FullScreenKind fullScreen = FullScreenKind::off;
    int monitor = 0;
    DisplayMode mode;  // exclusive full screen only
    std::optional<SizeLimits> sizeLimits;
  };
  std::vector<WindowRect> monitors() const override { return monitors_; }
  int monitorOfWindow(WindowId window) const override;
  std::vector<DisplayMode> displayModes(int monitor) const override;
  int desktopBitDepth() const override { return desktopBitDepth_; }
  // 60 Hz unless a test sets another rate.
  int refreshRate() const override { return refreshRate_; }
  void setRefreshRate(int hertz) { refreshRate_ = hertz; }
  bool setFullScreen(WindowId window, FullScreenKind kind, int monitor,
                     const DisplayMode& mode) override;
  void setSizeLimits(WindowId window, int minWidth, int minHeight, int maxWidth,
                     int maxHeight) override;
  void setMonitors(std::vector<WindowRect> monitors) { monitors_ = std::move(monitors); }
  void setDisplayModes(std::vector<DisplayMode> modes) { displayModes_ = std::move(modes); }
  void setDesktopBitDepth(int bits) { desktopBitDepth_ = bits; }
  void refuseModeChanges(bool refuse = true) { refuseModeChanges_ = refuse; }
  // What the screen-mode calls left for a window; the defaults for one they never touched.
  ScreenState screenState(WindowId window) const;

  bool pollEvent(Event& event) override;
  void keyboardState(uint8_t keys[256]) override;
  void mousePosition(WindowId window, int& x, int& y) override;

  MessageAnswer messageBox(const std::string& caption, const std::string& text,
                           MessageButtons buttons) override;
  // Dialogs answered by the timeline (docs/headless.md). Without an answer
  // waiting: the default button of a message box, OK with the initial text
  // for a text, Exit for the error dialog (so that a run never starts an
  // editor nor waits on its own); the echo says so. A text is cut to the
  // request's character limit, as if typed.
  std::optional<MessageAnswer> showMessageBox(const MessageBoxRequest& request) override;
  std::optional<TextAnswer> askText(const TextRequest& request) override;
  void showErrorDialog(const ErrorDialogRequest& request,
                       const std::function<void()>& edit) override;
  // Makes the script dialogs (showMessageBox, askText) impossible, as on a
  // system that cannot make them: they answer nothing.
  void refuseDialogs(bool refuse = true) { refuseDialogs_ = refuse; }
  // A yes/no box answered by the timeline; no without an answer.
  bool askPermission(const std::string& caption, const std::string& text) override;

  // A clipboard of this process alone; it starts empty (no text on it).
  bool setClipboardText(const std::string& text) override;
  std::optional<std::string> clipboardText() override { return clipboard_; }

  // Audio in lock-step with the clock: every frameStarted pulls the frames of
  // the virtual time since opening that were not pulled yet (elapsed ms × rate
  // / 1000, rounded down), in pieces of at most 1024 frames, so the same run
  // always pulls the same frames in the same pieces.
  bool openAudio(uint32_t sampleRate, AudioSource& source) override;
  // Pulls what is due up to now, then no more.
  void closeAudio() override;
  bool soundInLockStep() const override { return true; }

  // Keeps every frame pulled from now on; without it they are dropped. With a
  // path, the frames kept are written there as a 16-bit stereo WAV file when
  // audio closes, or when the platform ends with audio still open. The file
  // is also written at once, with no frames, so that a run that never opens
  // audio still leaves one: false when that fails. A later failure is reported
  // through diagnostic().
  bool captureAudio(std::filesystem::path wavPath = {});
  // The interleaved stereo samples kept since captureAudio.
  std::span<const int16_t> capturedAudio() const { return capturedAudio_; }

  // Replaces the scripted input. On a malformed file returns false, keeps the
  // previous timeline and sets `error` to "<path>:<line>: <reason>".
  bool loadTimeline(const std::filesystem::path& path, std::string& error);
  // The same from text in memory; `error` reads "line <n>: <reason>".
  bool loadTimelineText(std::string_view text, std::string& error);

  // Queues an event for the next pollEvent, ahead of timeline events.
  void pushEvent(Event event);

  // The desktop's usable area that windows are centred and maximised in.
  void setWorkArea(WindowRect area) { workArea_ = area; }
  // Live windows from the top of the stacking order down; topmost ones first.
  std::vector<WindowId> stackingOrder() const;
  WindowId foreground() const { return foreground_; }
  bool cursorVisible() const { return cursorVisible_; }
  // The screen saver starts unblocked, as on a system no program holds back.
  void setScreenSaverBlocked(bool blocked) override { screenSaverBlocked_ = blocked; }
  bool screenSaverBlocked() const { return screenSaverBlocked_; }

  // Null for an id never created or already destroyed.
  const WindowState* window(WindowId window) const;
  int presentCount(WindowId window) const;
  // Writes the last picture of a window as an RGB PNG; false when there is none
  // or the file cannot be written.
  bool saveLastPresentedPng(WindowId window, const std::filesystem::path& file) const;

  std::vector<MessageBoxRecord> messageBoxes;  // plain and script message boxes
  std::vector<TextRecord> texts;
  std::vector<ErrorDialogRecord> errorDialogs;
  // Called as each frame starts, before its events are released (frame 1 first).
  std::function<void(uint64_t frameNumber)> onFrameStarted;

 private:
  // Echoes a message box and answers it from the timeline, else `unanswered`.
  MessageAnswer answerBox(const std::string& caption, const std::string& text,
                          MessageButtons buttons, MessageAnswer unanswered);
  // Takes the first answer that is due and that `fits`, in timeline order.
  std::optional<TimedAnswer> takeAnswer(const std::function<bool(const TimedAnswer&)>& fits);

  WindowState* findWindow(WindowId window);
  bool isReleased(uint64_t frame) const { return frame <= releasedThroughFrame_; }
  // Applies a delivered event to the window state; false when the event is
  // swallowed (a drop on a window that does not accept drops).
  bool deliver(Event& event, bool fromTimeline);

  void pullDueAudio();
  // Writes the frames kept to the capture path, when there is one; a failure
  // is reported through diagnostic().
  void writeCapturedAudio();

  std::ostream& messageEcho_;
  // Virtual milliseconds slept; millis() is its low 32 bits, so it wraps as a
  // real millisecond clock does while the calendar keeps counting.
  std::atomic<uint64_t> clock_{0};
  int64_t calendarStart_;
  // Timeline entries of frames up to this one may be delivered: the frame the
  // engine last announced plus one, so 1 before the first announcement.
  uint64_t releasedThroughFrame_ = 1;

  std::vector<std::optional<WindowState>> windows_;  // indexed by id; ids are not reused
  std::vector<WindowId> zOrder_;                     // top first, topmost or not
  WindowId foreground_ = noWindow;
  WindowRect workArea_{0, 0, 1920, 1040};
  bool cursorVisible_ = true;
  bool screenSaverBlocked_ = false;
  bool refuseAccelerated_ = false;
  bool refuseDialogs_ = false;
  std::optional<std::string> clipboard_;
  std::optional<CursorShape> systemCursor_ = CursorShape::arrow;
  std::optional<ImageCursor> imageCursor_;
  std::vector<WindowDrag> drags_;
  uint64_t currentFrame_ = 0;  // the frame the engine last announced
  size_t nextJoystickEntry_ = 0;
  struct JoystickState {
    bool connected = false;
    JoystickReading reading;
  };
  std::vector<JoystickState> joysticks_;  // sized by the highest joystick the timeline names
  uint8_t keys_[256] = {};

  Timeline timeline_;
  size_t nextTimelineEvent_ = 0;
  std::deque<Event> pushedEvents_;

  // Monitors and screen modes.
  struct WindowScreen {
    ScreenState state;
    WindowDesc windowed;  // the window as it was before full screen
  };
  WindowScreen& screenOf(WindowId window);
  std::vector<WindowRect> monitors_{{0, 0, 1920, 1080}};
  std::vector<DisplayMode> displayModes_{{640, 480, 32},  {800, 600, 32},  {1024, 576, 32},
                                         {1024, 768, 32}, {1280, 720, 32}, {1280, 1024, 32},
                                         {1920, 1080, 32}};
  int desktopBitDepth_ = 32;
  int refreshRate_ = 60;
  bool refuseModeChanges_ = false;
  std::vector<WindowScreen> screens_;  // indexed by window id, grown as windows are touched

  // Audio output (headless_audio.cpp).
  AudioSource* audioSource_ = nullptr;  // null while audio is closed
  uint32_t audioRate_ = 44100;          // also the rate of a capture that never opened
  uint32_t audioClock_ = 0;             // the clock at the last pull
  uint64_t audioElapsedMs_ = 0;         // virtual time since opening
  uint64_t audioFramesPulled_ = 0;      // since opening
  std::vector<int16_t> audioScratch_;   // one piece, sized once at opening
  bool capturingAudio_ = false;
  std::filesystem::path audioCapturePath_;
  std::vector<int16_t> capturedAudio_;
};

}  // namespace quillo
