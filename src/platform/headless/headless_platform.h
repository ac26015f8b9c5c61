// The deterministic backend: no display, no real time. The clock moves only when
// the engine sleeps, input comes from a timeline released frame by frame, pictures
// are kept in memory, and message boxes are echoed to a stream and answered by the
// timeline. Two runs with the same data and timeline behave identically.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/timeline.h"
#include "platform/platform.h"

namespace quillo {

class HeadlessPlatform : public Platform {
 public:
  struct WindowState {
    WindowDesc desc;  // title, visibility, size and resizability as last set
    bool minimised = false;
    int pointerX = 0;  // mouse position in client coordinates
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

  // Null for an id never created or already destroyed.
  const WindowState* window(WindowId window) const;
  int presentCount(WindowId window) const;
  // Writes the last picture of a window as an RGB PNG; false when there is none
  // or the file cannot be written.
  bool saveLastPresentedPng(WindowId window, const std::filesystem::path& file) const;

  std::vector<MessageBoxRecord> messageBoxes;

 private:
  WindowState* findWindow(WindowId window);
  bool isReleased(uint64_t frame) const { return frame <= releasedThroughFrame_; }
  void deliver(Event& event, bool fromTimeline);

  std::ostream& messageEcho_;
  std::atomic<uint32_t> clock_{0};
  // Timeline entries of frames up to this one may be delivered: the frame the
  // engine last announced plus one, so 1 before the first announcement.
  uint64_t releasedThroughFrame_ = 1;

  std::vector<std::optional<WindowState>> windows_;  // indexed by id; ids are not reused
  uint8_t keys_[256] = {};

  Timeline timeline_;
  size_t nextTimelineEvent_ = 0;
  std::deque<Event> pushedEvents_;
};

}  // namespace quillo
