#include "graphics/message_text.h"

#include <algorithm>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "graphics/font_slots.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "pixels/primitives.h"

namespace quillo {

namespace {

// The message text is drawn with font slot 0's font.
constexpr int32_t messageFontSlot = 0;
// The pen keeps this far from the right and bottom edges of the layer.
constexpr int32_t edgeMargin = 2;

// Shift-JIS codes of the characters the line breaking treats specially.
constexpr uint16_t exclamationMark = 0x8149;  // ！
constexpr uint16_t questionMark = 0x8148;     // ？
// Small kana, closing punctuation and closing brackets: these may not begin a
// line, so with room for one character they hang at the end of the line.
constexpr uint16_t lineEndOnly[] = {
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7,  // ぁ ぃ ぅ ぇ ぉ
    0x82E1, 0x82E3, 0x82E5, 0x82C1,          // ゃ ゅ ょ っ
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348,  // ァ ィ ゥ ェ ォ
    0x8383, 0x8385, 0x8387, 0x8362,          // ャ ュ ョ ッ
    0x8142, 0x8141, 0x8176, 0x8178, 0x816A,  // 。 、 」 』 ）
};
// Opening brackets move to the next line rather than end this one, so that
// they begin the line with their contents.
constexpr uint16_t openingBrackets[] = {0x8175, 0x8177, 0x8169};  // 「 『 （

bool isOneOf(uint16_t character, std::span<const uint16_t> set) {
  return std::find(set.begin(), set.end(), character) != set.end();
}

bool isCharacterCode(uint8_t code) {
  return code == messageCode::singleByte || code == messageCode::doubleByte;
}

void leaveClickWait(TextState& state) {
  state.waitingForClick = 0;
  state.restartTiming = 1;
  ++state.opPos;
}

// The picture the text goes into; null when there is no message layer.
Layer* targetLayer(const TextState& state) { return state.target ? state.target->layer : nullptr; }

// The queued text from textPos on is dropped: its characters show nothing.
void dropRestOfText(TextState& state) { state.textPos = state.textLength; }

// The entry's style as queued, with the smoothing and the writing mode in force now.
GlyphStyle entryStyle(const TextState& state, int32_t entry) {
  const MessageQueue& queue = *state.queue;
  GlyphStyle style;
  style.charSize = queue.charSize[entry];
  style.charHeight = queue.charHeight[entry];
  style.bold = queue.bold[entry];
  style.textColour = queue.textColour[entry];
  style.secondColour = queue.secondColour[entry];
  style.gradientDirection = queue.gradientDirection[entry];
  style.glyphRotation = queue.glyphRotation[entry];
  style.smooth = state.style.smooth;
  style.drawOver = state.style.drawOver;
  return style;
}

// Draws the character at textPos at the pen, moves the pen by its advance and
// textPos past it.
void drawAtPen(Engine& engine, int32_t bytes, const GlyphStyle& style) {
  TextState& state = engine.message;
  const auto* text = reinterpret_cast<const char*>(state.queue->text.data() + state.textPos);
  state.penX += drawGlyph(engine, std::string_view(text, static_cast<size_t>(bytes)),
                          messageFontSlot, style, state.penX, state.penY, 0, *state.target);
  state.textPos += bytes;
  engine.graphics.redrawNeeded = 1;
}

enum class Shown : uint8_t { done, waiting };

// One character entry at opPos: waits for its time, breaks the line as the
// Japanese rules ask, and draws it (with a following "？" when the rules pair
// them, consuming that entry too).
Shown showCharacter(Engine& engine) {
  TextState& state = engine.message;
  const MessageQueue& queue = *state.queue;
  const int32_t entry = state.opPos;
  // Text dropped below the last line (or for want of a message layer, whose
  // size then counts as 0 × 0) shows nothing more, and without waiting.
  if (state.textPos >= state.textLength) return Shown::done;
  if (!state.fastForward && entry != 0) {
    if (engine.platform.millis() - state.lastCharTime < queue.delay[entry]) return Shown::waiting;
    state.lastCharTime += queue.delay[entry];
  }

  const Layer* layer = targetLayer(state);
  const int32_t width = layer ? layer->width : 0;
  const int32_t height = layer ? layer->height : 0;
  const int32_t cell = queue.charSize[entry];
  const int32_t nextHeight = entry + 1 < messageQueueSize ? queue.charHeight[entry + 1] : 0;
  const auto belowLastLine = [&] { return state.penY + nextHeight + edgeMargin >= height; };
  if (belowLastLine()) {
    dropRestOfText(state);
    return Shown::done;
  }

  const bool doubleByte = queue.code[entry] == messageCode::doubleByte;
  const int32_t bytes = doubleByte ? 2 : 1;
  const auto characterAt = [&](int32_t at) {
    return static_cast<uint16_t>(queue.text[at] << 8 | queue.text[at + 1]);
  };
  const uint16_t character = doubleByte ? characterAt(state.textPos) : queue.text[state.textPos];
  const int32_t room = width - (state.penX + edgeMargin);
  bool wrap = false;
  bool pairWithQuestionMark = false;
  if (room <= cell) {
    wrap = true;
  } else if (room <= 2 * cell) {
    wrap = !(doubleByte && isOneOf(character, lineEndOnly));
  } else if (room <= 4 * cell && doubleByte) {
    wrap = isOneOf(character, openingBrackets);
    pairWithQuestionMark = character == exclamationMark && state.textPos + 4 <= state.textLength &&
                           queue.code[entry + 1] == messageCode::doubleByte &&
                           characterAt(state.textPos + 2) == questionMark;
  }
  if (wrap) {
    state.penX = 0;
    state.penY += queue.charHeight[entry];
    if (belowLastLine()) {
      dropRestOfText(state);
      return Shown::done;
    }
  }

  const GlyphStyle style = entryStyle(state, entry);
  drawAtPen(engine, bytes, style);
  if (pairWithQuestionMark) {
    drawAtPen(engine, 2, style);
    ++state.opPos;
  }
  return Shown::done;
}

// The page clear: the whole picture becomes transparent black and the pen
// goes home.
void clearPage(Engine& engine) {
  TextState& state = engine.message;
  state.penX = 0;
  state.penY = 0;
  Layer* layer = targetLayer(state);
  if (!layer || layer->pixels.empty()) return;
  PixelBuffer& picture = layer->pixels;
  fillBytes(picture.bytes.data(), picture.stride() * static_cast<size_t>(picture.height), 0);
  invalidateInParents(engine, *state.target);
  engine.graphics.redrawNeeded = 1;
}

// Shows queued entries from opPos on until one must wait (a character's time,
// a click wait) or the queue is exhausted.
void showQueue(Engine& engine) {
  TextState& state = engine.message;
  const MessageQueue& queue = *state.queue;
  while (state.opPos < state.opCount) {
    if (state.restartTiming) {
      state.restartTiming = 0;
      state.lastCharTime = engine.platform.millis();
    }
    const uint8_t code = queue.code[state.opPos];
    if (isCharacterCode(code)) {
      if (showCharacter(engine) == Shown::waiting) return;
    } else if (code == messageCode::clickWait) {
      state.waitingForClick = 1;
      state.fastForward = 0;
      return;
    } else if (code == messageCode::clearPage || code == messageCode::clearPageAlternate) {
      clearPage(engine);
    } else if (code == messageCode::newline || code == messageCode::newlineAlternate) {
      state.penX = 0;
      state.penY += queue.charHeight[state.opPos];
    } else if (code != messageCode::blockEnd) {
      reportError(engine, error::unknownMessageCode, 1);
      return;
    }
    ++state.opPos;
  }
  state.fastForward = 0;
}

// Room for `entries` more codes with the zero after the last one.
bool roomForEntries(const TextState& state, int32_t entries) {
  return state.opCount + entries < messageQueueSize;
}

}  // namespace

std::string_view messageWindowText(const Engine& engine, int buffer) {
  const MessageQueue& queue = *engine.message.queue;
  const auto& bytes = buffer == 0 ? queue.text : queue.code;
  const auto* start = reinterpret_cast<const char*>(bytes.data());
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return {start, static_cast<size_t>(end - bytes.begin())};
}

void setMessageWindowText(Engine& engine, int buffer, std::string_view text) {
  MessageQueue& queue = *engine.message.queue;
  auto& bytes = buffer == 0 ? queue.text : queue.code;
  const size_t length = std::min(text.size(), bytes.size() - 1);
  std::copy_n(text.begin(), length, bytes.begin());
  bytes[length] = 0;
}

bool queueMessageText(TextState& state, std::span<const uint8_t> text) {
  int32_t characters = 0;
  for (size_t at = 0; at < text.size(); ++characters) {
    at += isLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
  }
  if (state.textLength + std::ssize(text) >= messageQueueSize || !roomForEntries(state, characters))
    return false;
  MessageQueue& queue = *state.queue;
  const GlyphStyle& style = state.style;
  for (size_t at = 0; at < text.size();) {
    // A lead byte at the very end has no second byte: it stands alone.
    const bool doubleByte = isLeadByte(text[at]) && at + 1 < text.size();
    const int32_t entry = state.opCount++;
    queue.code[entry] = doubleByte ? messageCode::doubleByte : messageCode::singleByte;
    queue.charSize[entry] = static_cast<uint16_t>(style.charSize);
    queue.charHeight[entry] = static_cast<uint16_t>(style.charHeight);
    queue.delay[entry] = static_cast<uint16_t>(doubleByte ? state.charDelay : state.charDelay / 2);
    queue.textColour[entry] = style.textColour;
    queue.secondColour[entry] = style.secondColour;
    queue.gradientDirection[entry] = style.gradientDirection;
    queue.glyphRotation[entry] = style.glyphRotation;
    queue.bold[entry] = style.bold;
    at += doubleByte ? 2 : 1;
  }
  std::copy(text.begin(), text.end(), queue.text.begin() + state.textLength);
  state.textLength += static_cast<int32_t>(text.size());
  queue.text[state.textLength] = 0;
  queue.code[state.opCount] = 0;
  return true;
}

bool queueMessageCode(TextState& state, uint8_t code, bool sized) {
  if (!roomForEntries(state, 1)) return false;
  MessageQueue& queue = *state.queue;
  const int32_t entry = state.opCount++;
  queue.code[entry] = code;
  queue.charSize[entry] = static_cast<uint16_t>(sized ? state.style.charSize : 0);
  queue.charHeight[entry] = static_cast<uint16_t>(sized ? state.style.charHeight : 0);
  queue.code[state.opCount] = 0;
  return true;
}

void clearMessageQueue(TextState& state) {
  state.textLength = 0;
  state.opCount = 0;
  state.textPos = 0;
  state.opPos = 0;
  MessageQueue& queue = *state.queue;
  const auto zero = [](auto& array) { std::fill(array.begin(), array.end(), 0); };
  zero(queue.text);
  zero(queue.code);
  zero(queue.charSize);
  zero(queue.charHeight);
  zero(queue.delay);
  zero(queue.textColour);
  zero(queue.secondColour);
  zero(queue.gradientDirection);
  zero(queue.glyphRotation);
  zero(queue.bold);
  state.restartTiming = 1;
  state.blockFinished = 0;
}

bool runMessageText(Engine& engine, MessageKeys keys) {
  TextState& state = engine.message;
  const bool skipping = keys.skipHeld;
  if (state.messageMode == 1 && skipping) {
    if (state.waitingForClick) {
      leaveClickWait(state);
    } else {
      state.fastForward = 1;
    }
  }

  showQueue(engine);

  if (state.opCount > 0) {
    if (skipping || keys.advancePressed) {
      if (state.waitingForClick) {
        leaveClickWait(state);
      } else if (state.opPos < state.opCount) {
        state.fastForward = 1;
      }
    }
    if (state.opPos < state.opCount) return false;
    // Every entry has been shown: the block is done, whether or not a key
    // acted on its last frame. (Keeping the queue when one did would let a
    // player who skips or clicks through the story grow it block after block
    // until it overflows.)
    state.blockFinished = 1;
  }
  if (state.blockFinished) clearMessageQueue(state);
  return true;
}

}  // namespace quillo
