// The message text display: the script queues story characters (each with the
// text style in force when it was queued), ends a block, and the engine draws
// the queue into the message layer character by character with delays,
// Japanese line breaking, click waits, newlines and page clears, then lets the
// script go on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "text/glyph_cell.h"

namespace quillo {

struct Engine;
struct ObjectNode;

// Entries of the queue, and bytes of its text.
constexpr int32_t messageQueueSize = 8192;

// Queue codes.
namespace messageCode {
constexpr uint8_t singleByte = '1';
constexpr uint8_t doubleByte = '2';
constexpr uint8_t clickWait = 'C';
constexpr uint8_t newline = 'R';
constexpr uint8_t newlineAlternate = 'r';
constexpr uint8_t clearPage = 'P';
constexpr uint8_t clearPageAlternate = 'p';
constexpr uint8_t blockEnd = 'E';
}  // namespace messageCode

// Fixed arrays allocated once with the engine: queuing and drawing allocate nothing.
struct MessageQueue {
  std::array<uint8_t, messageQueueSize> text{};  // Shift-JIS, zero after the last byte
  std::array<uint8_t, messageQueueSize> code{};  // per entry; zero after the last one
  // Per entry, copied from the style when the entry is queued.
  std::array<uint16_t, messageQueueSize> charSize{};
  std::array<uint16_t, messageQueueSize> charHeight{};
  std::array<uint16_t, messageQueueSize> delay{};
  std::array<int32_t, messageQueueSize> textColour{};
  std::array<int32_t, messageQueueSize> secondColour{};
  std::array<uint8_t, messageQueueSize> gradientDirection{};
  std::array<uint8_t, messageQueueSize> glyphRotation{};
  std::array<uint8_t, messageQueueSize> bold{};
};

struct TextState {
  ObjectNode* target = nullptr;  // the message layer (its Layer has isTextTarget = 1)
  int32_t charDelay = 0;         // ms before a double-byte character; single-byte ones wait half
  int32_t autoNewline = 0;       // codes the block end appends in message mode
  int32_t autoPageClear = 0;
  int32_t autoClickWait = 0;
  int32_t penX = 0;
  int32_t penY = 0;
  uint8_t messageMode = 0;  // 1: keys are honoured and block ends append their codes
  // Font slot 0's style, mirrored by the text style command; queued entries copy
  // it, and smooth and drawOver are read from here when a character is drawn.
  GlyphStyle style;
  uint8_t waitingForClick = 0;
  uint8_t blockFinished = 0;  // the queue is cleared when the engine next releases the script
  // The next character takes the current time as its reference. Set from the
  // start, as after every cleared queue: otherwise the run's first block would
  // measure its delays from time 0 and appear all at once.
  uint8_t restartTiming = 1;
  // Key codes; 1023 = none.
  std::array<int32_t, 4> advanceKeys{1, 13, 1023, 1023};
  std::array<int32_t, 4> skipKeys{17, 1023, 1023, 1023};
  uint8_t fastForward = 0;    // characters are drawn without delay
  uint32_t lastCharTime = 0;  // ms
  int32_t textLength = 0;
  int32_t opCount = 0;
  int32_t textPos = 0;
  int32_t opPos = 0;
  // On the heap: the engine record stays small enough for a stack.
  std::unique_ptr<MessageQueue> queue = std::make_unique<MessageQueue>();
};

// System variables 112 and 113: the queued text bytes (buffer 0) and the codes
// (buffer 1), up to their first zero.
std::string_view messageWindowText(const Engine& engine, int buffer);
// Writing them copies the string over the buffer (cut to fit, zero-terminated);
// the queue's lengths stay as they are.
void setMessageWindowText(Engine& engine, int buffer, std::string_view text);

// Queues the characters of `text` (Shift-JIS), one entry each with the current
// style and delay. False, queuing nothing, when the text bytes or the entries
// would not fit with their terminating zeros.
bool queueMessageText(TextState& state, std::span<const uint8_t> text);
// Queues a control code; a newline or page clear carries the current charSize
// and charHeight (`sized`). False when the entries are full.
bool queueMessageCode(TextState& state, uint8_t code, bool sized);
// Empties the queue (every array zero-filled) and drops a pending block
// finish; the next character takes the time it is shown at as its reference.
void clearMessageQueue(TextState& state);

// What the player does to the story text this frame, read from the keyboard by
// the input side (display/input_state.h): one of the skip keys held, one of the
// advance keys just pressed.
struct MessageKeys {
  bool skipHeld = false;
  bool advancePressed = false;
};

// The message hook: called for the suspended task that owns the message window
// every time it is visited, before its commands run. True once the block has
// been shown: the task's suspension ends.
bool runMessageText(Engine& engine, MessageKeys keys);

}  // namespace quillo
