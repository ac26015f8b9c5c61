#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <utility>

#include "common/png_encode.h"

namespace quillo {
namespace {

// Virtual-key codes that the keyboard snapshot uses for the mouse buttons, as
// Windows reports them: left, right, middle.
constexpr int mouseButtonKeys[3] = {0x01, 0x02, 0x04};

bool answerFits(MessageAnswer answer, MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::ok:
      return answer == MessageAnswer::ok;
    case MessageButtons::okCancel:
      return answer == MessageAnswer::ok || answer == MessageAnswer::cancel;
    case MessageButtons::yesNo:
      return answer == MessageAnswer::yes || answer == MessageAnswer::no;
    case MessageButtons::yesNoCancel:
      return answer != MessageAnswer::ok;
  }
  return false;
}

MessageAnswer firstButton(MessageButtons buttons) {
  return buttons == MessageButtons::ok || buttons == MessageButtons::okCancel ? MessageAnswer::ok
                                                                              : MessageAnswer::yes;
}

}  // namespace

HeadlessPlatform::HeadlessPlatform(std::ostream& messageEcho) : messageEcho_(messageEcho) {}

HeadlessPlatform::HeadlessPlatform() : HeadlessPlatform(std::cerr) {}

uint32_t HeadlessPlatform::millis() { return clock_.load(std::memory_order_relaxed); }

void HeadlessPlatform::sleep(uint32_t ms) { clock_.fetch_add(ms, std::memory_order_relaxed); }

void HeadlessPlatform::frameStarted(uint64_t frameNumber) {
  releasedThroughFrame_ =
      frameNumber == std::numeric_limits<uint64_t>::max() ? frameNumber : frameNumber + 1;
}

WindowId HeadlessPlatform::createWindow(const WindowDesc& desc) {
  WindowState& state = windows_.emplace_back(WindowState{}).value();
  state.desc = desc;
  return static_cast<WindowId>(windows_.size() - 1);
}

void HeadlessPlatform::destroyWindow(WindowId window) {
  if (findWindow(window) != nullptr) windows_[window].reset();
}

void HeadlessPlatform::showWindow(WindowId window, bool visible) {
  if (WindowState* state = findWindow(window)) state->desc.visible = visible;
}

void HeadlessPlatform::setWindowTitle(WindowId window, const std::string& title) {
  if (WindowState* state = findWindow(window)) state->desc.title = title;
}

void HeadlessPlatform::setWindowResizable(WindowId window, bool resizable) {
  if (WindowState* state = findWindow(window)) state->desc.resizable = resizable;
}

void HeadlessPlatform::present(WindowId window, const uint32_t* pixels, int width, int height,
                               int pitch) {
  WindowState* state = findWindow(window);
  if (state == nullptr || width < 0 || height < 0 || pitch < width) return;
  if (pixels == nullptr && width > 0 && height > 0) return;

  // The stored picture is reused frame after frame; its buffer only grows.
  Picture& picture = state->presented ? *state->presented : state->presented.emplace();
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    const uint32_t* source = pixels + static_cast<size_t>(row) * pitch;
    std::copy(source, source + width, picture.pixels.begin() + static_cast<size_t>(row) * width);
  }
  ++state->presentCount;
}

std::optional<Picture> HeadlessPlatform::lastPresented(WindowId window) const {
  const WindowState* state = this->window(window);
  return state != nullptr ? state->presented : std::nullopt;
}

bool HeadlessPlatform::pollEvent(Event& event) {
  if (!pushedEvents_.empty()) {
    event = std::move(pushedEvents_.front());
    pushedEvents_.pop_front();
    deliver(event, false);
    return true;
  }
  if (nextTimelineEvent_ < timeline_.events.size() &&
      isReleased(timeline_.events[nextTimelineEvent_].frame)) {
    event = timeline_.events[nextTimelineEvent_++].event;
    deliver(event, true);
    return true;
  }
  return false;
}

void HeadlessPlatform::deliver(Event& event, bool fromTimeline) {
  WindowState* state = findWindow(event.window);
  switch (event.kind) {
    case EventKind::keyDown:
    case EventKind::keyUp:
      if (event.key >= 0 && event.key < 256) {
        keys_[event.key] = event.kind == EventKind::keyDown ? 0x80 : 0;
      }
      break;
    case EventKind::mouseDown:
    case EventKind::mouseUp:
      if (event.button >= 0 && event.button < 3) {
        keys_[mouseButtonKeys[event.button]] = event.kind == EventKind::mouseDown ? 0x80 : 0;
      }
      [[fallthrough]];
    case EventKind::wheel:
      // A scripted click or wheel notch happens where the pointer last moved.
      if (fromTimeline && state != nullptr) {
        event.x = state->pointerX;
        event.y = state->pointerY;
      }
      break;
    case EventKind::mouseMove:
      if (state != nullptr) {
        state->pointerX = event.x;
        state->pointerY = event.y;
      }
      break;
    case EventKind::minimise:
    case EventKind::restore:
      if (state != nullptr) state->minimised = event.kind == EventKind::minimise;
      break;
    case EventKind::resize:
      if (state != nullptr) {
        state->desc.clientWidth = event.x;
        state->desc.clientHeight = event.y;
      }
      break;
    default:
      break;
  }
}

void HeadlessPlatform::keyboardState(uint8_t keys[256]) { std::copy_n(keys_, 256, keys); }

void HeadlessPlatform::mousePosition(WindowId window, int& x, int& y) {
  const WindowState* state = findWindow(window);
  x = state != nullptr ? state->pointerX : 0;
  y = state != nullptr ? state->pointerY : 0;
}

MessageAnswer HeadlessPlatform::messageBox(const std::string& caption, const std::string& text,
                                           MessageButtons buttons) {
  messageEcho_ << "[message] " << caption << '\n' << text << "\n\n" << std::flush;

  MessageAnswer answer = firstButton(buttons);
  auto& answers = timeline_.answers;
  auto scripted = std::find_if(answers.begin(), answers.end(), [&](const TimedAnswer& entry) {
    return isReleased(entry.frame) && answerFits(entry.answer, buttons);
  });
  if (scripted != answers.end()) {
    answer = scripted->answer;
    answers.erase(scripted);
  }
  messageBoxes.push_back({caption, text, buttons, answer});
  return answer;
}

bool HeadlessPlatform::loadTimeline(const std::filesystem::path& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path.string() + ": cannot be read";
    return false;
  }
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) {
    error = path.string() + ": cannot be read";
    return false;
  }
  Timeline parsed;
  TimelineError parseError;
  if (!parseTimeline(contents.str(), parsed, parseError)) {
    error = path.string() + ":" + std::to_string(parseError.line) + ": " + parseError.message;
    return false;
  }
  timeline_ = std::move(parsed);
  nextTimelineEvent_ = 0;
  return true;
}

bool HeadlessPlatform::loadTimelineText(std::string_view text, std::string& error) {
  Timeline parsed;
  TimelineError parseError;
  if (!parseTimeline(text, parsed, parseError)) {
    error = "line " + std::to_string(parseError.line) + ": " + parseError.message;
    return false;
  }
  timeline_ = std::move(parsed);
  nextTimelineEvent_ = 0;
  return true;
}

void HeadlessPlatform::pushEvent(Event event) { pushedEvents_.push_back(std::move(event)); }

const HeadlessPlatform::WindowState* HeadlessPlatform::window(WindowId window) const {
  if (window < 0 || static_cast<size_t>(window) >= windows_.size() || !windows_[window]) {
    return nullptr;
  }
  return &*windows_[window];
}

HeadlessPlatform::WindowState* HeadlessPlatform::findWindow(WindowId window) {
  return const_cast<WindowState*>(std::as_const(*this).window(window));
}

int HeadlessPlatform::presentCount(WindowId window) const {
  const WindowState* state = this->window(window);
  return state != nullptr ? state->presentCount : 0;
}

bool HeadlessPlatform::saveLastPresentedPng(WindowId window,
                                            const std::filesystem::path& file) const {
  const WindowState* state = this->window(window);
  if (state == nullptr || !state->presented) return false;
  const Picture& picture = *state->presented;
  std::vector<uint8_t> png =
      encodePng(picture.pixels.data(), picture.width, picture.height, picture.width, false);
  if (png.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace quillo
