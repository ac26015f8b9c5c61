// The deterministic backend: no display, no real time. The clock moves only when
// the engine sleeps, input comes from a timeline released frame by frame, pictures
// are kept in memory, and message boxes are echoed to a stream and answered by the
// timeline. Windows keep their geometry, states, stacking and shape in memory by
// fixed rules (docs/windows.md), so every window operation can be checked. Two
// runs with the same data and timeline behave identically.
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
  };

  // Message boxes are echoed to `messageEcho` (standard error in a real run).
  explicit HeadlessPlatform(std::ostream& messageEcho);
  HeadlessPlatform();

  uint32_t millis() override;
  void sleep(uint32_t ms) override;
  void advance(uint32_t ms) { sleep(ms); }
  void frameStarted(uint64_t frameNumber) override;

  WindowId createWindow(const WindowDesc& desc) override;
  void destroyWindow(WindowId window) override;
  void showWindow(WindowId window, bool visible) override;
  void setWindowTitle(WindowId window, const std::string& title) override;
  void setWindowResizable(WindowId window, bool resizable) override;
  void present(WindowId window, const uint32_t* pixels, int width, int height, int pitch) override;
  std::optional<Picture> lastPresented(WindowId window) const override;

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

  bool pollEvent(Event& event) override;
  void keyboardState(uint8_t keys[256]) override;
  void mousePosition(WindowId window, int& x, int& y) override;

  MessageAnswer messageBox(const std::string& caption, const std::string& text,
                           MessageButtons buttons) override;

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

  // Null for an id never created or already destroyed.
  const WindowState* window(WindowId window) const;
  int presentCount(WindowId window) const;
  // Writes the last picture of a window as an RGB PNG; false when there is none
  // or the file cannot be written.
  bool saveLastPresentedPng(WindowId window, const std::filesystem::path& file) const;

  std::vector<MessageBoxRecord> messageBoxes;
  // Called as each frame starts, before its events are released (frame 1 first).
  std::function<void(uint64_t frameNumber)> onFrameStarted;

 private:
  WindowState* findWindow(WindowId window);
  bool isReleased(uint64_t frame) const { return frame <= releasedThroughFrame_; }
  // Applies a delivered event to the window state; false when the event is
  // swallowed (a drop on a window that does not accept drops).
  bool deliver(Event& event, bool fromTimeline);

  std::ostream& messageEcho_;
  std::atomic<uint32_t> clock_{0};
  // Timeline entries of frames up to this one may be delivered: the frame the
  // engine last announced plus one, so 1 before the first announcement.
  uint64_t releasedThroughFrame_ = 1;

  std::vector<std::optional<WindowState>> windows_;  // indexed by id; ids are not reused
  std::vector<WindowId> zOrder_;                     // top first, topmost or not
  WindowId foreground_ = noWindow;
  WindowRect workArea_{0, 0, 1920, 1040};
  bool cursorVisible_ = true;
  uint8_t keys_[256] = {};

  Timeline timeline_;
  size_t nextTimelineEvent_ = 0;
  std::deque<Event> pushedEvents_;
};

}  // namespace quillo
