/*
 * Translates argument byte code into runs of ExpressionStep held by a TranslatedCode. translate
 * walks the records and checks each header and payload size. Along the way it parses constants,
 * unescapes text literals into the reused texts_ pool and reads variable numbers. After each step
 * it tries to merge the newest steps into a constant-index read or an operator-with-constant step.
 * A malformed record ends translation with a malformed step that stays in the range.
 */
#include "scriptdata/expression_code.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "common/sjis.h"

namespace quillo {

namespace {

constexpr size_t recordHeaderSize = 3;
constexpr size_t variablePayloadSize = 3;  // marker byte, u16 variable number

template <typename T>
T loadLittle(const uint8_t* bytes) {
  using Unsigned = std::make_unsigned_t<T>;
  // Bytes are assembled in unsigned arithmetic and cast at the end, so bytes FE FF read as int16_t
  // give 0xFFFE and then -2.
  Unsigned value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= Unsigned(Unsigned{bytes[i]} << (8 * i));
  return static_cast<T>(value);
}

uint8_t sigilOf(uint8_t marker) { return marker == '`' ? 1 : marker == '#' ? 2 : 0; }

// The kinds of the opcodes that carry no payload the evaluator reads.
constexpr StepKind plainKind(uint8_t opcode, bool& known) {
  // known is set up front and cleared only by the default case.
  known = true;
  switch (static_cast<Opcode>(opcode)) {
    case Opcode::closeIndexList:
      return StepKind::closeIndexList;
    case Opcode::negate:
      return StepKind::negate;
    case Opcode::toString:
      return StepKind::toString;
    case Opcode::toNumber:
      return StepKind::toNumber;
    case Opcode::add:
      return StepKind::add;
    case Opcode::subtract:
      return StepKind::subtract;
    case Opcode::multiply:
      return StepKind::multiply;
    case Opcode::divide:
      return StepKind::divide;
    case Opcode::remainder:
      return StepKind::remainder;
    case Opcode::equal:
      return StepKind::equal;
    case Opcode::notEqual:
      return StepKind::notEqual;
    case Opcode::less:
      return StepKind::less;
    case Opcode::greater:
      return StepKind::greater;
    case Opcode::lessOrEqual:
      return StepKind::lessOrEqual;
    case Opcode::greaterOrEqual:
      return StepKind::greaterOrEqual;
    case Opcode::logicalAnd:
      return StepKind::logicalAnd;
    case Opcode::logicalOr:
      return StepKind::logicalOr;
    case Opcode::bitAnd:
      return StepKind::bitAnd;
    case Opcode::bitOr:
      return StepKind::bitOr;
    case Opcode::bitXor:
      return StepKind::bitXor;
    case Opcode::nothing:
      return StepKind::nothing;
    default:
      known = false;
      return StepKind::malformed;
  }
}

template <typename Constant>
bool readConstant(const uint8_t* payload, size_t length, ExpressionStep& step) {
  // Payload bytes past the constant's size are ignored; fewer make the record malformed.
  if (length < sizeof(Constant)) return false;
  step.kind = StepKind::pushNumber;
  if constexpr (std::is_same_v<Constant, double>) {
    // The double is rebuilt from its little-endian bit pattern whatever the host's byte order; its
    // integer form is truncated, so 2.9 gives 2 and -2.9 gives -2.
    const uint64_t bits = loadLittle<uint64_t>(payload);
    std::memcpy(&step.floating, &bits, sizeof step.floating);
    step.integer = truncateToInteger(step.floating);
  } else {
    step.integer = loadLittle<Constant>(payload);
    step.floating = static_cast<double>(step.integer);
  }
  return true;
}

}  // namespace

int64_t truncateToInteger(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // NaN fails both comparisons; e.g. 1e19 and NaN give INT64_MIN, while -2^63 itself converts
  // exactly.
  if (value >= -limit && value < limit) return static_cast<int64_t>(value);
  return std::numeric_limits<int64_t>::min();
}

void TranslatedCode::clear() {
  steps_.clear();
  textCount_ = 0;
}

// Delimiter, text, delimiter; the escapes \n, \t and \<byte>. Double-byte
// characters are copied whole so that their second byte is never taken for the
// delimiter or a backslash. The text is cut at maxStringLength bytes and, since
// texts are C strings to the commands that take them, at a NUL.
uint32_t TranslatedCode::addText(const uint8_t* payload, size_t length, bool& wellFormed) {
  // A new slot is appended only when every existing one is in use; otherwise a string from before
  // clear is overwritten and keeps its capacity.
  if (textCount_ == texts_.size()) texts_.emplace_back();
  const auto index = static_cast<uint32_t>(textCount_++);
  std::string& text = texts_[index];
  text.clear();
  const auto put = [&text](uint8_t byte) {
    if (text.size() < maxStringLength) text.push_back(static_cast<char>(byte));
  };
  // wellFormed stays false on every early return, which happens when the payload ends before the
  // closing delimiter or inside an escape or double-byte character; the slot is still taken and
  // its index returned.
  wellFormed = false;
  if (length < 2) return index;
  const uint8_t delimiter = payload[0];
  size_t at = 1;
  for (;;) {
    if (at >= length) return index;
    const uint8_t byte = payload[at];
    // Bytes after the closing delimiter are ignored.
    if (byte == delimiter) break;
    if (byte == '\\') {
      if (++at >= length) return index;
      const uint8_t escaped = payload[at];
      if (escaped == 'n') {
        put('\n');
      } else if (escaped == 't') {
        put('\t');
      } else if (isLeadByte(escaped)) {
        if (at + 1 >= length) return index;
        put(escaped);
        put(payload[++at]);
      } else {
        put(escaped);
      }
      ++at;
    } else if (isLeadByte(byte)) {
      if (at + 1 >= length) return index;
      put(byte);
      put(payload[at + 1]);
      at += 2;
    } else {
      put(byte);
      ++at;
    }
  }
  // A NUL from the payload, raw or escaped, ends the kept text here.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  wellFormed = true;
  return index;
}

// Turns the last three steps into one when they select an element by a
// constant index.
void TranslatedCode::fuseConstantIndex(StepRange& range) {
  // This runs right after a closeIndexList step is appended; needing three steps in this range
  // keeps an earlier expression's steps out of the fusion.
  if (range.count < 3) return;
  const size_t open = steps_.size() - 3;
  // e.g. a[i] has readScalar in the middle, and a two-index list has a constant three steps back,
  // so neither is fused.
  if (steps_[open].kind != StepKind::openIndexList || steps_[open + 1].kind != StepKind::pushNumber)
    return;
  // The fused step keeps the open step's variable and sigil, takes the close step's opcode for
  // reports, and takes the constant's opcode and both number forms.
  ExpressionStep fused = steps_[open];
  fused.kind = StepKind::readConstantIndex;
  fused.opcode = steps_[open + 2].opcode;
  fused.indexOpcode = steps_[open + 1].opcode;
  fused.integer = steps_[open + 1].integer;
  fused.floating = steps_[open + 1].floating;
  steps_.resize(open);
  steps_.push_back(fused);
  range.count -= 2;
}

namespace {

// The step of an operator taking the constant before it, or `nothing` for an
// operator that has none.
StepKind withConstantOperand(StepKind kind) {
  switch (kind) {
    case StepKind::add:
      return StepKind::addConstant;
    case StepKind::subtract:
      return StepKind::subtractConstant;
    case StepKind::multiply:
      return StepKind::multiplyConstant;
    case StepKind::divide:
      return StepKind::divideConstant;
    case StepKind::remainder:
      return StepKind::remainderConstant;
    case StepKind::equal:
      return StepKind::equalConstant;
    case StepKind::notEqual:
      return StepKind::notEqualConstant;
    case StepKind::less:
      return StepKind::lessConstant;
    case StepKind::greater:
      return StepKind::greaterConstant;
    case StepKind::lessOrEqual:
      return StepKind::lessOrEqualConstant;
    case StepKind::greaterOrEqual:
      return StepKind::greaterOrEqualConstant;
    default:
      return StepKind::nothing;
  }
}

}  // namespace

// Turns the last two steps into one when they are a constant and a binary
// operator that has a form taking it.
void TranslatedCode::fuseConstantOperand(StepRange& range) {
  if (range.count < 2) return;
  const size_t constant = steps_.size() - 2;
  const StepKind fused = withConstantOperand(steps_[constant + 1].kind);
  // Example: x - 1 arrives as readScalar, push 1, subtract, and the last two become one
  // subtractConstant holding 1; 1 - x ends in readScalar, subtract and is left as it is.
  if (steps_[constant].kind != StepKind::pushNumber || fused == StepKind::nothing) return;
  ExpressionStep& step = steps_[constant];
  step.kind = fused;
  // The constant's opcode moves to indexOpcode so that opcode can name the operator in reports.
  step.indexOpcode = step.opcode;
  step.opcode = steps_[constant + 1].opcode;
  steps_.pop_back();
  range.count -= 1;
}

StepRange TranslatedCode::translate(std::span<const uint8_t> code) {
  StepRange range{static_cast<uint32_t>(steps_.size()), 0};
  const uint8_t* cursor = code.data();
  const uint8_t* const end = cursor + code.size();
  while (cursor != end) {
    ExpressionStep& step = steps_.emplace_back();
    ++range.count;
    step.opcode = cursor[0];
    // Each step starts as malformed, so a break before its kind is set leaves a malformed step
    // counted in the range.
    step.kind = StepKind::malformed;
    // A header is the opcode byte and a u16 little-endian payload length; fewer than three bytes
    // left, or a length past the end, ends translation.
    if (end - cursor < static_cast<ptrdiff_t>(recordHeaderSize)) break;
    const size_t length = loadLittle<uint16_t>(cursor + 1);
    const uint8_t* payload = cursor + recordHeaderSize;
    if (length > static_cast<size_t>(end - payload)) break;
    // The cursor moves past the payload before decoding, so the next record always starts right
    // after it.
    cursor = payload + length;

    bool wellFormed = true;
    switch (static_cast<Opcode>(step.opcode)) {
      case Opcode::int8:
        wellFormed = readConstant<int8_t>(payload, length, step);
        break;
      case Opcode::int16:
        wellFormed = readConstant<int16_t>(payload, length, step);
        break;
      case Opcode::int32:
        wellFormed = readConstant<int32_t>(payload, length, step);
        break;
      case Opcode::int64:
        wellFormed = readConstant<int64_t>(payload, length, step);
        break;
      case Opcode::float64:
        wellFormed = readConstant<double>(payload, length, step);
        break;
      case Opcode::text:
        step.text = addText(payload, length, wellFormed);
        // A badly formed text leaves the step malformed, but its text slot is already taken.
        if (wellFormed) step.kind = StepKind::pushText;
        break;
      case Opcode::readVariable:
      case Opcode::openIndexList:
      case Opcode::reference:
        if (length < variablePayloadSize) {
          step.kind = StepKind::malformedVariable;
          wellFormed = false;
          break;
        }
        // The three variable opcodes share one payload of marker byte and u16 variable number and
        // differ only in kind.
        step.kind = step.opcode == static_cast<uint8_t>(Opcode::readVariable) ? StepKind::readScalar
                    : step.opcode == static_cast<uint8_t>(Opcode::openIndexList)
                        ? StepKind::openIndexList
                        : StepKind::reference;
        step.sigil = sigilOf(payload[0]);
        step.variable = loadLittle<uint16_t>(payload + 1);
        break;
      default:
        step.kind = plainKind(step.opcode, wellFormed);
        break;
    }
    if (!wellFormed) break;
    // Index fusion comes first; a readConstantIndex step is neither a constant nor an operator, so
    // operand fusion then leaves it alone.
    if (step.kind == StepKind::closeIndexList) fuseConstantIndex(range);
    fuseConstantOperand(range);
  }
  return range;
}

}  // namespace quillo
