// The input timeline of the headless backend: a text file that says, frame by
// frame, which keys, mouse actions and window messages a run receives and how
// its message boxes are answered. docs/headless.md describes the format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quillo {

struct TimedEvent {
  uint64_t frame = 0;
  Event event;
};

// What an `answer` line does: presses a message-box button, types a text and
// presses OK, or presses the error dialog's Edit or Exit.
enum class AnswerKind : uint8_t { button, text, edit, exit };

struct TimedAnswer {
  uint64_t frame = 0;
  MessageAnswer answer = MessageAnswer::ok;  // AnswerKind::button
  AnswerKind kind = AnswerKind::button;
  std::string text = {};  // AnswerKind::text: UTF-8, as typed
};

// A joystick's state from a frame on; a joystick that is not connected does
// not answer.
struct TimedJoystick {
  uint64_t frame = 0;
  int index = 0;
  bool connected = true;
  JoystickReading reading;
};

// Every list keeps file order, which is also frame order (frames may not decrease).
struct Timeline {
  std::vector<TimedEvent> events;
  std::vector<TimedAnswer> answers;
  std::vector<TimedJoystick> joysticks;
};

struct TimelineError {
  int line = 0;  // 1-based
  std::string message;
};

// Parses a whole timeline. On failure returns false, fills `error` with the first
// bad line and leaves `timeline` unchanged.
bool parseTimeline(std::string_view text, Timeline& timeline, TimelineError& error);

}  // namespace quillo
