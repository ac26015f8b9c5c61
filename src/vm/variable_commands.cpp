/*
 * Runs the script commands that assign to variables, declare arrays, change a variable's text or
 * vector shape, and report facts about a variable. assignCommand reads its target and value from
 * the decoded arguments of the current command. The other commands first call fetchArguments and
 * then read engine.vm.args. Values come from the expression evaluator in engine.vm.expressions:
 * its failed flag is checked after each evaluation, and its lastVariable and lastElement give the
 * variable an evaluated reference named. Writes go through writeString, writeNumber and
 * writeFloat, or straight into a record's vectors. Variables numbered below firstUserVariable are
 * sent to the subsystems that hold them.
 */
#include "vm/variable_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "common/sjis.h"
#include "common/sjis_text.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "graphics/message_text.h"
#include "objects/object_tree_state.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "vm/arguments.h"
#include "vm/expressions.h"
#include "vm/system_variables.h"
#include "vm/variables.h"

namespace quillo {
namespace {

// The assignment operators, the extra byte of the target's record.
enum : int { storeOp, addOp, subtractOp, multiplyOp, divideOp, remainderOp, andOp, orOp, xorOp };

// Returned by truncated for doubles that have no 64-bit integer counterpart.
constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();

// Gives null for a number past the end of the table. Callers that evaluate an expression after
// this lookup fetch the record again, as the array declaration and the numeric assignments do.
Variable* variableRecord(Engine& engine, uint32_t number) {
  auto& table = engine.vm.variables.table;
  return number < table.size() ? &table[number] : nullptr;
}

// True only for 0 <= element < elementCount. The size of the storage vectors is not checked here,
// so assignCommand checks it separately.
bool holdsElement(const Variable& variable, int64_t element) {
  return element >= 0 && element < variable.elementCount;
}

// Truncation toward zero; values without a 64-bit counterpart give the lowest integer.
int64_t truncated(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // The negated test also rejects NaN, because every comparison with NaN is false. -2^63 passes
  // and converts exactly, but 2^63 and above do not fit. For example, 1e19 gives int64Min and -3.7
  // gives -3.
  if (!(value >= -limit && value < limit)) return int64Min;
  return static_cast<int64_t>(value);
}

// Integer arithmetic wraps at 64 bits; a division or remainder by zero keeps `target`.
int64_t combineIntegers(int op, int64_t target, int64_t value) {
  // The arithmetic runs on unsigned copies so that overflow wraps instead of being undefined.
  // Casting back gives the two's-complement result, e.g. INT64_MAX + 1 yields INT64_MIN.
  const auto wrap = [](uint64_t bits) { return static_cast<int64_t>(bits); };
  const uint64_t left = static_cast<uint64_t>(target), right = static_cast<uint64_t>(value);
  switch (op) {
    case storeOp:
      return value;
    case addOp:
      return wrap(left + right);
    case subtractOp:
      return wrap(left - right);
    case multiplyOp:
      return wrap(left * right);
    case divideOp:
      if (value == 0) return target;
      return value == -1 ? wrap(0 - left) : target / value;  // the lowest integer over -1 wraps
    case remainderOp:
      if (value == 0) return target;
      // Any integer modulo -1 is 0. Handling that case apart avoids INT64_MIN % -1, which C++
      // leaves undefined.
      return value == -1 ? 0 : target % value;
    case andOp:
      return target & value;
    case orOp:
      return target | value;
    case xorOp:
      return target ^ value;
    // Operator values outside 0-8 leave the target unchanged.
    default:
      return target;
  }
}

// Remainder and the bitwise operators work on the truncated integers.
double combineFloats(int op, double target, double value) {
  switch (op) {
    case storeOp:
      return value;
    case addOp:
      return target + value;
    case subtractOp:
      return target - value;
    case multiplyOp:
      return target * value;
    case divideOp:
      // Dividing by 0.0 keeps the target instead of producing an infinity or a NaN.
      return value == 0.0 ? target : target / value;
    case remainderOp:
    case andOp:
    case orOp:
    case xorOp: {
      // The zero check uses the truncated divisor, so 5.5 % 0.4 keeps 5.5. Otherwise 7.9 % 2.2
      // becomes 7 % 2 = 1, and 6.7 & 3.2 becomes 6 & 3 = 2.
      if (op == remainderOp && truncated(value) == 0) return target;
      return static_cast<double>(combineIntegers(op, truncated(target), truncated(value)));
    }
    default:
      return target;
  }
}

// System variables a script may assign to (store only): the engine states
// other subsystems own.
bool writableSystemInteger(uint32_t number) {
  // Only these numbers accept an assignment. assignCommand reports every other number below
  // firstUserVariable as read-only, unless writableSystemString accepts it.
  return number == 15 || (number >= 107 && number <= 110) || number == 122 ||
         (number >= 134 && number <= 404);
}
// The string-valued counterpart, listing the same four numbers that storeSystemString handles.
bool writableSystemString(uint32_t number) {
  return number == 112 || number == 113 || number == 118 || number == 121;
}

// The current paths and the message text buffers are kept in zero-terminated
// buffers: a text ends at its first NUL byte.
void storeSystemString(Engine& engine, uint32_t number, std::string_view text) {
  constexpr uint32_t messageTextNumber = 112;
  constexpr uint32_t messageCodesNumber = 113;
  constexpr uint32_t currentLayerPathNumber = 118;
  constexpr uint32_t currentMenuPathNumber = 121;
  // Cutting at the first NUL makes the stored text match what a zero-terminated reader would see,
  // e.g. "ab\0cd" stores "ab".
  text = text.substr(0, text.find('\0'));
  // The message text goes to buffer 0 of setMessageWindowText and its codes go to buffer 1.
  if (number == messageTextNumber) setMessageWindowText(engine, 0, text);
  if (number == messageCodesNumber) setMessageWindowText(engine, 1, text);
  if (number == currentLayerPathNumber) setCurrentLayerPath(engine, text);
  if (number == currentMenuPathNumber) setCurrentMenuPath(engine, text);
}

// Reports the malformed-code error with the command's number and returns -1, the failure status
// the commands here return.
int malformedCommand(Engine& engine, int command) {
  reportError(engine, error::malformedCode, 1, {command});
  return -1;
}

// Keeps at most maxStringLength bytes. Shorter text is returned unchanged.
std::string cutToStringLimit(std::string text) {
  if (text.size() > maxStringLength) text.resize(maxStringLength);
  return text;
}

// ---- Array declarations ----

struct Declaration {
  // The variable number the declaration names.
  uint32_t variable = 0;
  // One size per index expression, in order. It is empty for a plain variable, which declares a
  // single element.
  std::vector<int64_t> sizes;
};

// The variable a dimensioned reference names and its index values, read from
// the code without touching the variable: its current shape neither limits nor
// checks the new sizes.
bool readDeclaration(Engine& engine, std::span<const uint8_t> code, Declaration& out) {
  constexpr size_t header = 3;  // opcode, u16 payload length
  ExpressionState& state = engine.vm.expressions;
  // An index list needs its header plus a 16-bit variable number, which is read little-endian from
  // bytes 4 and 5.
  if (code.size() >= header + 3 && code[0] == static_cast<uint8_t>(Opcode::openIndexList)) {
    out.variable = code[header + 1] | code[header + 2] << 8;
    // The list's own ')' closes it: the records between are the index expressions.
    int depth = 0;
    size_t cursor = 0, close = 0;
    // Each record is skipped by its own payload length. depth counts nested lists, so an index
    // expression that itself indexes an array does not end the scan early.
    while (cursor + header <= code.size()) {
      const size_t length = code[cursor + 1] | code[cursor + 2] << 8;
      if (code[cursor] == static_cast<uint8_t>(Opcode::openIndexList)) ++depth;
      if (code[cursor] == static_cast<uint8_t>(Opcode::closeIndexList) && --depth == 0) {
        close = cursor;
        break;
      }
      cursor += header + length;
    }
    // The index expressions start after the list record's own payload.
    const size_t firstIndex = header + (code[1] | code[2] << 8);
    // close stays 0 when no matching ')' is found. The first index must also start at or before
    // it.
    if (close == 0 || firstIndex > close) {
      reportError(engine, error::malformedCode, 1, {int{'V'}});
      return false;
    }
    // The loop below takes every value this evaluation leaves on the stack as a size, in order.
    evaluateInteger(engine, code.subspan(firstIndex, close - firstIndex));
    if (state.failed) return false;
    for (uint16_t k = 0; k < state.top; ++k) {
      // A nonzero string field marks a text value, which cannot be a size.
      if (state.stack[k].string != 0) {
        reportError(engine, error::stringWithNumber, 1);
        return false;
      }
      out.sizes.push_back(state.stack[k].integer);
    }
    return true;
  }
  // A plain variable: a single element.
  state.referenceOnly = 1;
  evaluateInteger(engine, code);
  state.referenceOnly = 0;
  out.variable = state.lastVariable;
  return !state.failed;
}

int declareArray(Engine& engine, int command, uint8_t type) {
  if (fetchArguments(engine, command) != 0) return -1;
  const Arguments& args = engine.vm.args;
  // Argument 1 is the dimensioned reference. Argument 2, the initial value, is optional.
  if (args.fetchedCount < 1) return malformedCommand(engine, command);

  Declaration declaration;
  if (!readDeclaration(engine, args.at[1].raw, declaration)) return -1;
  Variable* variable = variableRecord(engine, declaration.variable);
  if (!variable) {
    reportError(engine, error::missingVariable, 1, {declaration.variable});
    return -1;
  }
  // This check runs before the record is changed, so too many sizes leave the old shape in place.
  if (declaration.sizes.size() > maxDimensions) return malformedCommand(engine, command);
  variable->dimensionCount = static_cast<uint8_t>(declaration.sizes.size());
  // Unused dimensions are zeroed so that a lower rank keeps no sizes from the previous shape.
  variable->dimensionSize = {};
  for (size_t k = 0; k < declaration.sizes.size(); ++k)
    variable->dimensionSize[k] = static_cast<uint32_t>(declaration.sizes[k]);

  // Without argument 2, the default-constructed InitialValue is passed on.
  InitialValue initial;
  std::string text;
  if (args.fetchedCount >= 2) {
    const FetchedArgument& value = args.at[2];
    const auto valueType = static_cast<uint8_t>(value.valueType);
    // The value is evaluated in the array's own kind. The default branch covers strings and any
    // other type.
    switch (type) {
      case integerValue:
        initial.integer = evaluateIntegerOfType(engine, valueType, value.code);
        break;
      case floatValue:
        initial.floating = evaluateFloatOfType(engine, valueType, value.code);
        break;
      default:
        evaluateString(engine, value.code, text);
        initial.text = text;
        break;
    }
    if (engine.vm.expressions.failed) return -1;
  }
  // The evaluation above may have read the variable, so it is looked up again.
  variableRecord(engine, declaration.variable)->type = type;
  // createVariable returns 0 on success. Any other status becomes -1.
  return createVariable(engine, declaration.variable, initial) == 0 ? 0 : -1;
}

// ---- Variable operation ----

struct Reference {
  // The variable number and element an argument refers to. Both are 0 when the argument is absent.
  uint32_t variable = 0;
  int64_t element = 0;
};

// Uses the reference recorded when the arguments were fetched, not the argument's value.
Reference referenceOf(const Arguments& args, int number) {
  const FetchedArgument* argument = args.find(number);
  if (!argument) return {};
  return {static_cast<uint32_t>(argument->refVariable), argument->refElement};
}

// Returns noValue for a number outside the table, so type checks treat it like an unset variable.
uint8_t typeOf(Engine& engine, uint32_t number) {
  const Variable* variable = variableRecord(engine, number);
  return variable ? variable->type : uint8_t{noValue};
}

// An element that cannot be read counts as empty text.
std::string textOf(Engine& engine, const Reference& reference) {
  const std::string* text = readString(engine, reference.variable, reference.element);
  return text ? *text : std::string();
}

int notAString(Engine& engine) {
  reportError(engine, error::notAStringVariable, 1);
  return -1;
}

// A write without a report (an element outside the variable) is ignored; one
// that was reported ends the command.
int written(Engine& engine, int status) { return status == 0 || !engine.loop.quitFlag ? 0 : -1; }

// The text is cut to maxStringLength before writeString receives it.
int storeText(Engine& engine, const Reference& target, std::string text) {
  return written(engine, writeString(engine, target.variable, target.element,
                                     cutToStringLimit(std::move(text))));
}

// Converts only between a string and a number. Two numeric types, or two equal types, are reported
// as an error.
int convertValue(Engine& engine, const Reference& target, const Reference& source) {
  const uint8_t targetType = typeOf(engine, target.variable);
  const uint8_t sourceType = typeOf(engine, source.variable);
  const auto numeric = [](uint8_t type) { return type == integerValue || type == floatValue; };
  if ((numeric(targetType) && numeric(sourceType)) || targetType == sourceType) {
    reportError(engine, error::conversionOfLikeValues, 1);
    return -1;
  }
  if (sourceType == stringValue) {
    const std::string text = textOf(engine, source);
    if (targetType == integerValue) {
      // A text with a decimal point is written with writeFloat even into an integer target.
      // Without a point, e.g. "42", writeNumber stores the integer.
      const NumberText number = readNumberText(text);
      if (number.status == NumberText::Status::notANumber) {
        reportError(engine, error::textNotANumber, 1, {text});
        return -1;
      }
      // A bad hexadecimal text writes nothing and is not treated as an error.
      if (number.status == NumberText::Status::badHexadecimal) return 0;
      if (number.hasPoint) {
        writeFloat(engine, target.variable, target.element, number.floating);
      } else {
        writeNumber(engine, target.variable, target.element, number.integer);
      }
    } else if (targetType == floatValue) {
      // strtod parses a leading number and gives 0 for text that has none, so a float target never
      // reports an error.
      writeFloat(engine, target.variable, target.element, std::strtod(text.c_str(), nullptr));
    }
    return 0;
  }
  // From here on, the source is not a string, and only a string target receives a value.
  if (targetType != stringValue) return 0;
  if (sourceType == integerValue)
    return storeText(engine, target,
                     std::to_string(readInteger(engine, source.variable, source.element)));
  if (sourceType == floatValue) {
    char buffer[400];
    // %f prints six decimals, so 2.5 becomes "2.500000". The 400-byte buffer holds even the
    // largest double's digits.
    std::snprintf(buffer, sizeof buffer, "%f", readFloat(engine, source.variable, source.element));
    return storeText(engine, target, buffer);
  }
  // Other type pairs, such as a source with no value, write nothing.
  return 0;
}

// Selects whether cutText keeps the span or keeps the text around it.
enum class Cut : uint8_t { extract, remove };

// Selectors 3 and 2: the span of characters from argument 4 (1-based), argument
// 5 characters long (the rest of the text when omitted).
int cutText(Engine& engine, Cut cut) {
  const Arguments& args = engine.vm.args;
  namespace a = arg::variableOperation;
  const Reference source = referenceOf(args, a::variable);
  if (typeOf(engine, source.variable) != stringValue) return notAString(engine);
  if (args.given(a::second) && typeOf(engine, referenceOf(args, a::second).variable) != stringValue)
    return notAString(engine);

  const std::string text = textOf(engine, source);
  const int64_t characters = static_cast<int64_t>(countCharacters(text));
  // The start is 1-based and raised to at least 1, then made 0-based, so start 0 and start 1 both
  // give first = 0.
  const int64_t first = std::max<int64_t>(args.value(a::start, 1), 1) - 1;
  // Without a count, the span runs to the end of the text.
  const int64_t count = args.value(a::count, characters - first);
  // first may equal characters, which selects an empty span at the end.
  if (first > characters) {
    reportError(
        engine,
        cut == Cut::extract ? error::substringStartBeyondText : error::removeStartBeyondText, 1);
    return -1;
  }
  // A count of zero or less is not checked against the end and selects an empty span: extraction
  // stores "", and removal keeps the whole text. On a 5-character text, start 2 with count 4 fits
  // (first 1, 4 left), but count 5 is reported.
  if (count > 0 && count > characters - first) {
    reportError(engine, cut == Cut::extract ? error::substringPastEnd : error::removePastEnd, 1);
    return -1;
  }
  // Character positions become byte offsets here, because Shift-JIS characters take one or two
  // bytes.
  const size_t from = characterOffset(text, static_cast<size_t>(first));
  const size_t to = count > 0 ? characterOffset(text, static_cast<size_t>(first + count)) : from;
  std::string result =
      cut == Cut::extract ? text.substr(from, to - from) : text.substr(0, from) + text.substr(to);
  // Without a second variable, the result replaces the source text.
  const Reference target = args.given(a::second) ? referenceOf(args, a::second) : source;
  return storeText(engine, target, std::move(result));
}

// Selectors 7-12: argument 0's text changed by `change`, stored in `target`.
int changeText(Engine& engine, const Reference& source, const Reference& target,
               std::string (*change)(std::string_view)) {
  // Both sides must be string variables. They may be the same variable.
  if (typeOf(engine, source.variable) != stringValue ||
      typeOf(engine, target.variable) != stringValue)
    return notAString(engine);
  return storeText(engine, target, change(textOf(engine, source)));
}

// Converts the UTF-8 literals below to Shift-JIS before showMessage receives them.
void showPlainMessage(Engine& engine, std::string_view utf8) {
  showMessage(engine, "", sjisFromUtf8(utf8));
}

// The vector operations need a one-dimensional array; otherwise `message`.
Variable* vectorOf(Engine& engine, uint32_t number, std::string_view message) {
  // A missing variable, or any rank other than 1, shows the message and stops the operation.
  Variable* variable = variableRecord(engine, number);
  if (!variable || variable->dimensionCount != 1) {
    showPlainMessage(engine, message);
    return nullptr;
  }
  return variable;
}

// Moves element `from` to `to` (within one vector of any type).
void moveElement(Variable& variable, int64_t from, int64_t to) {
  // Strings are moved. The insert and delete loops overwrite or clear each moved-from element
  // afterwards. Types other than the three listed do nothing.
  switch (variable.type) {
    case integerValue:
      variable.integers[to] = variable.integers[from];
      break;
    case floatValue:
      variable.floats[to] = variable.floats[from];
      break;
    case stringValue:
      variable.strings[to] = std::move(variable.strings[from]);
      break;
    default:
      break;
  }
}

// Resets the element to 0 or to empty text. Records of any other type are left as they are.
void clearElement(Variable& variable, int64_t element) {
  switch (variable.type) {
    case integerValue:
      variable.integers[element] = 0;
      break;
    case floatValue:
      variable.floats[element] = 0;
      break;
    case stringValue:
      variable.strings[element].clear();
      break;
    default:
      break;
  }
}

// The element count the record's storage really holds, guarding against a
// record whose count and vectors disagree.
int64_t storedElements(const Variable& variable) {
  switch (variable.type) {
    case integerValue:
      return std::min<int64_t>(variable.elementCount, variable.integers.size());
    case floatValue:
      return std::min<int64_t>(variable.elementCount, variable.floats.size());
    case stringValue:
      return std::min<int64_t>(variable.elementCount, variable.strings.size());
    default:
      // A record with no value type holds no elements, so insert and delete do nothing on it.
      return 0;
  }
}

int resizeArray(Engine& engine, uint32_t number) {
  const FetchedArgument* resize = engine.vm.args.find(arg::variableOperation::resize);
  Variable* variable = vectorOf(
      engine, number, "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。");
  if (!variable) return -1;
  const int64_t current = variable->elementCount;
  // The new size is the current size combined with the argument by its operator. With a current
  // size of 10, add 5 gives 15 and store 5 gives 5.
  int64_t size = combineIntegers(resize->extra, current, resize->value);
  // Remainder and the bitwise operators do not apply. The size stays the same, and the equality
  // test below returns 0.
  if (resize->extra > divideOp) size = current;
  // Sizes below 1 are refused. A division by zero keeps the current size and therefore passes.
  if (size < 1) {
    showPlainMessage(engine, "変更後の配列サイズが不正です。");
    return -1;
  }
  if (size == current) return 0;
  return resizeVector(engine, number, size) == 0 ? 0 : -1;
}

int insertElement(Engine& engine, uint32_t number, int64_t index) {
  Variable* variable = vectorOf(
      engine, number, "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。");
  if (!variable) return -1;
  const int64_t size = storedElements(*variable);
  // An index outside the stored elements is ignored without an error.
  if (index < 0 || index >= size) return 0;
  // Elements shift up from the end, so each is copied before it is overwritten, and the last
  // element drops off: [1,2,3] with an insert at 0 gives [0,1,2].
  for (int64_t k = size - 1; k > index; --k) moveElement(*variable, k - 1, k);
  clearElement(*variable, index);
  return 0;
}

int deleteElement(Engine& engine, uint32_t number, int64_t index) {
  Variable* variable = vectorOf(
      engine, number, "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。");
  if (!variable) return -1;
  const int64_t size = storedElements(*variable);
  if (index < 0 || index >= size) return 0;
  // Elements shift down from the index and the last slot is cleared, so the size stays the same:
  // [1,2,3] with a delete at 0 gives [2,3,0].
  for (int64_t k = index; k < size - 1; ++k) moveElement(*variable, k + 1, k);
  clearElement(*variable, size - 1);
  return 0;
}

// ---- Variable information ----

// The dimension (0-7) whose size the first given size selector asks for, or -1.
int givenDimension(const Arguments& args) {
  for (int k = 0; k < maxDimensions; ++k)
    if (args.given(arg::variableInformation::dimensionSize1 + k)) return k;
  // -1 means no size selector was given, so the command goes on to the next selectors.
  return -1;
}

// Selector 14: the first element from `start` on equal to the sought value, -1 if none.
int64_t findElement(Engine& engine, uint32_t number) {
  const Arguments& args = engine.vm.args;
  namespace a = arg::variableInformation;
  const Variable* variable = variableRecord(engine, number);
  // A missing variable gives 0, not -1.
  if (!variable) return 0;
  // A negative start searches from the first element.
  const int64_t start = std::max<int64_t>(args.value(a::findFrom, 0), 0);
  // The end is the smaller of the first dimension's size and the element count, so a start at or
  // past it gives -1.
  const int64_t end = std::min<int64_t>(variable->dimensionSize[0], variable->elementCount);
  const uint8_t type = variable->type;
  if (type != integerValue && type != floatValue && type != stringValue) return 0;
  // All three sought values are read up front. Only the one that matches the variable's type is
  // compared.
  const int64_t wantedInteger = args.value(a::findInteger, 0);
  const double wantedFloat = static_cast<double>(args.value(a::findFloat, 0));
  const std::string wantedText(args.text(a::findText));
  for (int64_t k = start; k < end; ++k) {
    switch (type) {
      case integerValue:
        if (readInteger(engine, number, k) == wantedInteger) return k;
        break;
      case floatValue:
        if (readFloat(engine, number, k) == wantedFloat) return k;
        break;
      default: {
        const std::string* text = readString(engine, number, k);
        if (text && *text == wantedText) return k;
        break;
      }
    }
  }
  return -1;
}

// The target of most assignments is a user variable written by name, without
// an index: its element 0 is meant, and evaluating the target, which would only
// read that element, can be skipped. nullopt for every other target.
std::optional<uint32_t> plainUserVariable(const Engine& engine, const DecodedArgument& target) {
  const ExpressionCode& code = target.code;
  // A single readScalar step is a bare variable read. Any other target, such as an indexed or
  // computed one, goes through the evaluator.
  if (code.count != 1 || code.steps[0].kind != StepKind::readScalar) return std::nullopt;
  const uint8_t valueType = target.record.valueType;
  // Only the argument value types from integer through floatingText qualify.
  if (valueType < static_cast<uint8_t>(ArgumentValueType::integer) ||
      valueType > static_cast<uint8_t>(ArgumentValueType::floatingText))
    return std::nullopt;
  const uint32_t number = code.steps[0].variable;
  const auto& table = engine.vm.variables.table;
  // System variables and unset or unknown numbers take the evaluator path instead, where they are
  // routed or reported.
  if (number < firstUserVariable || number >= table.size() || table[number].type == noValue)
    return std::nullopt;
  return number;
}

}  // namespace

// assign target = value: stores the value into the target element, or combines
// it with the element by the operator in the target's extra byte.
int assignCommand(Engine& engine) {
  const ScriptTask* task = engine.vm.currentTask;
  const ScriptBody* body = task ? task->body : nullptr;
  const int32_t current = engine.vm.currentCommand;
  // The command must lie within the task's body and have at least the target and value arguments.
  if (!body || current < 0 || static_cast<uint32_t>(current) >= body->commandCount ||
      body->argumentCounts[current] < 2)
    return malformedCommand(engine, slot::assign);
  const DecodedArgument& target = body->arguments(static_cast<uint32_t>(current))[0];
  const DecodedArgument& source = body->arguments(static_cast<uint32_t>(current))[1];
  if (!target.fits || !source.fits) return malformedCommand(engine, slot::assign);
  const ArgumentRecord& targetRecord = target.record;
  const ArgumentRecord& valueRecord = source.record;
  const ExpressionCode& valueCode = source.code;

  ExpressionState& state = engine.vm.expressions;
  uint32_t number = 0;
  int64_t element = 0;
  // The fast path keeps element 0. Otherwise, evaluating a target such as a[3] leaves a's number
  // in lastVariable and 3 in lastElement.
  if (const std::optional<uint32_t> plain = plainUserVariable(engine, target)) {
    number = *plain;
  } else {
    evaluateIntegerOfType(engine, targetRecord.valueType, target.code);
    if (state.failed) return -1;
    number = state.lastVariable;
    element = state.lastElement;
  }
  // The operator is a value 0-8 from the enum at the top. Any other value leaves numeric elements
  // unchanged.
  const int op = targetRecord.extra;
  Variable* variable = variableRecord(engine, number);
  if (!variable) {
    reportError(engine, error::missingVariable, 1, {number});
    return -1;
  }

  // assignedText is reused from one assignment to the next, so it is cleared first.
  std::string& text = engine.vm.assignedText;
  text.clear();
  if (number < firstUserVariable) {
    // These are states of other subsystems (window requests, input, paths,
    // message text). The value is evaluated, so its errors are reported, and
    // stored where its subsystem keeps it. The operator does not apply.
    if (writableSystemInteger(number)) {
      const int64_t value = evaluateIntegerOfType(engine, valueRecord.valueType, valueCode);
      if (!state.failed) storeSystemInteger(engine, number, element, value);
    } else if (writableSystemString(number)) {
      evaluateStringOfType(engine, valueRecord.valueType, valueCode, text);
      if (!state.failed) storeSystemString(engine, number, text);
    } else {
      reportError(engine, error::readOnlySystemVariable, 1, {number});
      return -1;
    }
    return state.failed ? -1 : 0;
  }

  switch (variable->type) {
    case integerValue: {
      const int64_t value = evaluateIntegerOfType(engine, valueRecord.valueType, valueCode);
      if (state.failed) return -1;
      // The record is fetched again after evaluation. The element is written only when both
      // elementCount and the integer vector hold it; otherwise the command still returns 0.
      variable = variableRecord(engine, number);
      if (holdsElement(*variable, element) && element < std::ssize(variable->integers))
        variable->integers[element] = combineIntegers(op, variable->integers[element], value);
      return 0;
    }
    case floatValue: {
      // With op remainderOp, an element holding 7.9 and a value of 2.2 become 1.0 through
      // combineFloats.
      const double value = evaluateFloat(engine, valueCode);
      if (state.failed) return -1;
      variable = variableRecord(engine, number);
      if (holdsElement(*variable, element) && element < std::ssize(variable->floats))
        variable->floats[element] = combineFloats(op, variable->floats[element], value);
      return 0;
    }
    case stringValue: {
      // Strings accept only store and add. Any other operator falls through to the wrong-kind
      // error below.
      if (op != storeOp && op != addOp) break;
      evaluateStringOfType(engine, valueRecord.valueType, valueCode, text);
      if (state.failed) return -1;
      // add prepends the old text, so "ab" add "cd" stores "abcd". If the old element cannot be
      // read, nothing is stored.
      if (op == addOp) {
        const std::string* old = readString(engine, number, element);
        if (!old) return 0;
        text.insert(0, *old);
      }
      // The length limit is applied after joining the two texts.
      if (text.size() > maxStringLength) text.resize(maxStringLength);
      return written(engine, writeString(engine, number, element, text));
    }
    default:
      break;
  }
  // Reached for a record with no value type, and for a string with an operator other than store or
  // add.
  reportError(engine, error::wrongKind, 1);
  return -1;
}

// integerArray name[sizes...] = value: (re)creates an integer array, every element the value.
int integerArrayCommand(Engine& engine) {
  return declareArray(engine, slot::integerArray, integerValue);
}

// floatArray name[sizes...] = value: (re)creates a float array, every element the value.
int floatArrayCommand(Engine& engine) { return declareArray(engine, slot::floatArray, floatValue); }

// stringArray name[sizes...] = text: (re)creates a string array, every element the text.
int stringArrayCommand(Engine& engine) {
  return declareArray(engine, slot::stringArray, stringValue);
}

// variableOperation variable second convert|substring|remove|toFullWidth|toHalfWidth|
// upperCase|upperCaseWide|lowerCase|lowerCaseWide start count, resize insertAt deleteAt:
// one string or conversion operation, then the vector operations given.
int variableOperationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::variableOperation) != 0) return -1;
  const Arguments& args = engine.vm.args;
  namespace a = arg::variableOperation;
  const Reference first = referenceOf(args, a::variable);
  // second falls back to the first variable, so the case changes work in place when no second
  // variable is given.
  const Reference second = args.given(a::second) ? referenceOf(args, a::second) : first;

  // Only the first selector given, tested in this order, runs.
  int result = 0;
  if (args.given(a::convert)) {
    // The first variable receives the converted value of the second argument's variable.
    result = convertValue(engine, first, referenceOf(args, a::second));
  } else if (args.given(a::substring)) {
    result = cutText(engine, Cut::extract);
  } else if (args.given(a::remove)) {
    result = cutText(engine, Cut::remove);
  } else if (args.given(a::toFullWidth)) {
    // The width changes always read and write the first variable; the second argument is not used.
    result = changeText(engine, first, first, widenCharacters);
  } else if (args.given(a::toHalfWidth)) {
    result = changeText(engine, first, first, narrowCharacters);
  } else if (args.given(a::upperCase)) {
    result = changeText(engine, first, second, upperAscii);
  } else if (args.given(a::upperCaseWide)) {
    result = changeText(engine, first, second, upperWide);
  } else if (args.given(a::lowerCase)) {
    result = changeText(engine, first, second, lowerAscii);
  } else if (args.given(a::lowerCaseWide)) {
    result = changeText(engine, first, second, lowerWide);
  }
  // A failed text operation skips the vector operations.
  if (result != 0) return result;

  // The vector operations run in the order resize, insert, delete, each on the first variable, so
  // an insert index refers to the resized array.
  if (args.given(a::resize) && resizeArray(engine, first.variable) != 0) return -1;
  if (args.given(a::insertAt) &&
      insertElement(engine, first.variable, args.value(a::insertAt, 0)) != 0)
    return -1;
  if (args.given(a::deleteAt) &&
      deleteElement(engine, first.variable, args.value(a::deleteAt, 0)) != 0)
    return -1;
  return 0;
}

// variableInformation variable result type|characterWidth|dimensionCount|dimensionSize1-8|
// characterCount|find (findInteger findFloat findText findFrom): writes one fact
// about the variable into the result element.
int variableInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::variableInformation) != 0) return -1;
  const Arguments& args = engine.vm.args;
  namespace a = arg::variableInformation;
  const Reference asked = referenceOf(args, a::variable);
  const Reference result = referenceOf(args, a::result);
  const Variable* variable = variableRecord(engine, asked.variable);
  // A missing variable writes nothing and is not an error.
  if (!variable) return 0;

  std::optional<int64_t> value;
  if (args.given(a::type)) {
    value = variable->type;
  } else if (args.given(a::characterWidth)) {
    const std::string text = textOf(engine, asked);
    // The error names the command and argument from the catalogue when the catalogue holds them;
    // otherwise the names stay empty.
    if (text.empty()) {
      const auto& commands = engine.data.catalogue.commands;
      std::string_view commandName, argumentName;
      if (slot::variableInformation < commands.size()) {
        const CatalogueCommand& command = commands[slot::variableInformation];
        commandName = command.name;
        if (a::characterWidth < command.argumentNames.size())
          argumentName = command.argumentNames[a::characterWidth];
      }
      reportError(engine, error::widthOfEmptyText, 1, {commandName, argumentName});
      return -1;
    }
    // The width is judged from the first byte only: a Shift-JIS lead byte means a 2-byte
    // character.
    value = isLeadByte(static_cast<unsigned char>(text[0])) ? 2 : 1;
  } else if (args.given(a::dimensionCount)) {
    value = variable->dimensionCount;
  } else if (const int dimension = givenDimension(args); dimension >= 0) {
    value = static_cast<int32_t>(variable->dimensionSize[dimension]);
  } else if (args.given(a::characterCount)) {
    // Unlike the width selector, the character count first rejects a variable that is not a
    // string.
    if (variable->type != stringValue) return notAString(engine);
    value = static_cast<int64_t>(countCharacters(textOf(engine, asked)));
  } else if (args.given(a::find)) {
    value = findElement(engine, asked.variable);
  }
  // When no selector is given, nothing is written and the command succeeds.
  if (!value) return 0;
  return written(engine, writeNumber(engine, result.variable, result.element, *value));
}

}  // namespace quillo
