// The expression evaluator: one operation per opcode byte, looked up in a table
// that belongs to the arithmetic in force (integer or float), so the loop makes
// one indirect call per record and the operators never test the arithmetic.
#include "vm/expressions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "scriptdata/script_body.h"
#include "vm/variables.h"

namespace quillo {

namespace {

// Code that would leave the value stack (an operator short of operands, a push
// past the stack or the string pool, a ')' without its 'V', index lists nested
// past 255, fewer indices than the array has dimensions) is reported like an
// unknown opcode, as the translation reports records cut short: the compiler
// never writes such code, and the number for malformed byte code says so
// without reading or writing out of bounds.

constexpr uint8_t maxNesting = 255;

// Declared ahead because Operation takes it by reference.
struct Evaluation;
using Operation = int (*)(Evaluation&, const ExpressionStep&);
using OperationTable = std::array<Operation, stepKindCount>;

// The context for one run. `operations` is swapped to `indexOperations` when an index list opens,
// and back to `outerOperations` when the outermost list closes. At that point `outerInteger`
// restores the arithmetic flag.
struct Evaluation {
  Engine& engine;
  ExpressionState& state;
  const OperationTable* operations;       // for the arithmetic in force
  const OperationTable* outerOperations;  // outside index lists
  const OperationTable* indexOperations;  // inside index lists: integer arithmetic
  bool outerInteger;
  // pushText copies entries from here by the step's text index.
  const std::string* texts;  // of the code being run
};

// Returns 1 so that run stops at this step and marks the evaluation failed.
int fail(Evaluation& ev, ErrorNumber number, ErrorArgs args = {}) {
  reportError(ev.engine, number, 1, args);
  return 1;
}

// The step's opcode byte is reported as the offending value.
int malformed(Evaluation& ev, const ExpressionStep& step) {
  return fail(ev, error::malformedCode, {int{step.opcode}});
}

// Integer arithmetic wraps like the machine does rather than being undefined.
int64_t wrap(uint64_t value) { return static_cast<int64_t>(value); }

// A fresh, empty pool string; 0 when none can be had (already reported, or the
// quit flag set when its buffer cannot be allocated).
uint16_t newString(Evaluation& ev, const ExpressionStep& step) {
  // Pool index 0 means "not a string" in a slot, so run starts nextString at 1. Running out of
  // pool is reported as malformed code.
  ExpressionState& s = ev.state;
  if (s.nextString >= stringPoolSize) {
    malformed(ev, step);
    return 0;
  }
  std::string& text = s.pool[s.nextString];
  // Each pool string keeps room for maxStringLength across runs, so later appends up to that
  // length reuse the buffer.
  if (text.capacity() < maxStringLength) {
    try {
      text.reserve(maxStringLength);
    } catch (const std::bad_alloc&) {
      ev.engine.loop.quitFlag = 1;
      return 0;
    }
  }
  text.clear();
  return s.nextString++;
}

// Appends only what fits under maxStringLength. For example, with 10 bytes of room left, a 25-byte
// string adds its first 10. This holds while `text` itself starts within the limit.
void appendCut(std::string& text, std::string_view more) {
  text.append(more.substr(0, maxStringLength - text.size()));
}

// Stores `text` in a new pool string held by `slot`; non-zero on failure.
int storeString(Evaluation& ev, const ExpressionStep& step, ValueSlot& slot,
                std::string_view text) {
  const uint16_t index = newString(ev, step);
  if (index == 0) return 1;
  appendCut(ev.state.pool[index], text);
  // The number fields are zeroed, which the arithmetic operators rely on when a string slot takes
  // part.
  slot = {0, 0, index};
  return 0;
}

// Stores into the field of the arithmetic in force. A zero string index marks the slot as a
// number.
template <bool integer>
void storeNumber(ValueSlot& slot, int64_t value) {
  if constexpr (integer)
    slot.integer = value;
  else
    slot.floating = static_cast<double>(value);
  slot.string = 0;
}

// Under integer arithmetic a double goes through truncateToInteger.
template <bool integer>
void storeNumber(ValueSlot& slot, double value) {
  if constexpr (integer)
    slot.integer = truncateToInteger(value);
  else
    slot.floating = value;
  slot.string = 0;
}

// Truth is stored as 1 or 0 in the field of the arithmetic in force.
template <bool integer>
void storeTruth(ValueSlot& slot, bool truth) {
  if constexpr (integer)
    slot.integer = truth;
  else
    slot.floating = truth;
  slot.string = 0;
}

template <bool integer>
bool isNonZero(const ValueSlot& slot) {
  if constexpr (integer)
    return slot.integer != 0;
  else
    return slot.floating != 0;
}

// Reads element `element` of variable `number` into `slot` in the given
// arithmetic; the variable must exist when it is a user variable.
template <bool integer>
int readElement(Evaluation& ev, const ExpressionStep& step, uint32_t number, int64_t element,
                ValueSlot& slot) {
  // The variable and element are recorded before anything can fail, so they name the last read
  // that was tried.
  const auto& table = ev.engine.vm.variables.table;
  ev.state.lastVariable = static_cast<uint16_t>(number);
  ev.state.lastElement = element;
  // Numbers past the table below firstUserVariable are read through readInteger. At or above it,
  // the variable must exist and is reported missing.
  if (number >= table.size()) {
    if (number >= firstUserVariable) return fail(ev, error::missingVariable, {number});
    storeNumber<integer>(slot, readInteger(ev.engine, number, element));
    return 0;
  }
  const Variable& variable = table[number];
  // The common case, a user's integer, is read here without the store's calls.
  if (number >= firstUserVariable && variable.type == integerValue) {
    // On this path an element outside the count or the stored integers reads as 0 rather than
    // failing.
    const bool held = element >= 0 && element < variable.elementCount &&
                      static_cast<uint64_t>(element) < variable.integers.size();
    storeNumber<integer>(slot, held ? variable.integers[static_cast<size_t>(element)] : 0);
    return 0;
  }
  uint8_t type = variable.type;
  // A variable below firstUserVariable with no type yet is read as an integer.
  if (type == noValue && number < firstUserVariable) type = integerValue;
  switch (type) {
    case integerValue:
      storeNumber<integer>(slot, readInteger(ev.engine, number, element));
      return 0;
    case floatValue:
      storeNumber<integer>(slot, readFloat(ev.engine, number, element));
      return 0;
    case stringValue: {
      const std::string* text = readString(ev.engine, number, element);
      // A missing string reads as an empty string.
      return storeString(ev, step, slot, text ? std::string_view(*text) : std::string_view());
    }
    default:
      return fail(ev, error::missingVariable, {number});
  }
}

// ---- Operands ----

template <bool integer>
int pushNumber(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  // Each push checks for room first. A full stack is reported as malformed code.
  if (s.top >= valueStackSize) return malformed(ev, step);
  ValueSlot& slot = s.stack[s.top++];
  if constexpr (integer)
    slot.integer = step.integer;
  else
    slot.floating = step.floating;
  slot.string = 0;
  return 0;
}

// Copies the literal into a fresh pool string, so that concatenation can later append to it in
// place without touching the code's texts.
int pushText(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.top >= valueStackSize) return malformed(ev, step);
  const uint16_t index = newString(ev, step);
  if (index == 0) return 1;
  s.pool[index].assign(ev.texts[step.text]);
  s.stack[s.top++] = {0, 0, index};
  return 0;
}

template <bool integer>
int readScalar(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  // In reference-only mode at the outer level, the variable is only recorded as lastVariable,
  // element 0, and nothing is pushed.
  s.lastSigil = step.sigil;
  s.lastIsReference = 0;
  if (s.referenceOnly && s.nesting == 0) {
    s.lastVariable = step.variable;
    s.lastElement = 0;
    return 0;
  }
  if (s.top >= valueStackSize) return malformed(ev, step);
  if (readElement<integer>(ev, step, step.variable, 0, s.stack[s.top]) != 0) return 1;
  ++s.top;
  return 0;
}

// Pushes a placeholder slot at level.start, and the indices follow it. closeIndexList later
// replaces the placeholder and indices with the element read.
int openIndexList(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.nesting == maxNesting || s.top >= valueStackSize) return malformed(ev, step);
  IndexLevel& level = s.levels[s.nesting++];
  level.start = s.top;
  level.variable = step.variable;
  level.sigil = step.sigil;
  s.stack[s.top++] = {};
  // Indices are integers whatever the result mode.
  s.integerArithmetic = true;
  ev.operations = ev.indexOperations;
  return 0;
}

// Folds the indices above the level's placeholder into one element number, then reads that
// element, or only records it in reference-only mode.
int closeIndexList(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.nesting == 0) return malformed(ev, step);
  // Copied by value, because nesting is decremented below before its fields are used.
  const IndexLevel level = s.levels[s.nesting - 1];
  // An operator inside the list may have consumed the placeholder.
  if (s.top <= level.start) return malformed(ev, step);
  const auto& table = ev.engine.vm.variables.table;
  const uint32_t number = level.variable;
  if (number >= table.size()) return fail(ev, error::missingVariable, {number});
  const Variable& variable = table[number];
  // Only the outermost list of a reference-only evaluation skips the read; a nested list is always
  // read, since its value is an index.
  const bool referenceOnly = s.referenceOnly && s.nesting == 1;
  if (variable.type == noValue && number >= firstUserVariable && !referenceOnly)
    return fail(ev, error::missingVariable, {number});

  // The indices start just past the placeholder. For example, level.start 3 and top 6 give two
  // indices, in slots 4 and 5.
  const ValueSlot* indices = &s.stack[level.start + 1];
  const size_t indexCount = s.top - level.start - 1u;
  for (size_t k = 0; k < indexCount; ++k)
    if (indices[k].string != 0) return fail(ev, error::stringWithNumber);
  // Indices beyond the array's dimensions are ignored; fewer than its dimensions are malformed.
  const size_t dimensions = std::min<size_t>(variable.dimensionCount, maxDimensions);
  if (indexCount < dimensions) return malformed(ev, step);
  int64_t element = 0;
  // Row-major order. For dimensions 3 by 4 with indices 2 and 1, the element is (0*3+2)*4+1 = 9.
  for (size_t k = 0; k < dimensions; ++k) {
    const uint64_t size = variable.dimensionSize[k];
    const int64_t index = indices[k].integer;
    // A negative index becomes a huge unsigned number, so it fails this same range check.
    if (static_cast<uint64_t>(index) >= size)
      return fail(ev, error::indexOutOfRange, {number, index, int64_t(size)});
    element = wrap(static_cast<uint64_t>(element) * size + static_cast<uint64_t>(index));
  }

  // Drops the placeholder and indices; the element's value takes the placeholder's slot.
  s.top = level.start;
  // Only the outermost close brings back the outer table and arithmetic. A nested close stays in
  // integer arithmetic.
  if (--s.nesting == 0) {
    ev.operations = ev.outerOperations;
    s.integerArithmetic = ev.outerInteger;
  }
  s.lastSigil = level.sigil;
  s.lastIsReference = 0;
  if (referenceOnly) {
    s.lastVariable = static_cast<uint16_t>(number);
    s.lastElement = element;
    return 0;
  }
  ValueSlot& slot = s.stack[s.top];
  // Inside an outer list this reads the element as an integer, because the element is itself an
  // index.
  const int failed = s.integerArithmetic ? readElement<true>(ev, step, number, element, slot)
                                         : readElement<false>(ev, step, number, element, slot);
  if (failed) return 1;
  ++s.top;
  return 0;
}

// `name[constant]`. A one-dimensional array with the index in range, on a stack
// with room for the list, is read here; anything else runs the three records
// it stands for, so that every report stays theirs.
int readConstantIndex(Evaluation& ev, const ExpressionStep& step) {
  // The fallback needs two stack slots, the placeholder and the index, hence the check on s.top +
  // 1.
  ExpressionState& s = ev.state;
  const auto& table = ev.engine.vm.variables.table;
  const uint32_t number = step.variable;
  const bool referenceOnly = s.referenceOnly && s.nesting == 0;
  const Variable* variable = number < table.size() ? &table[number] : nullptr;
  if (s.nesting == maxNesting || s.top + 1 >= valueStackSize || !variable ||
      variable->dimensionCount != 1 ||
      static_cast<uint64_t>(step.integer) >= variable->dimensionSize[0] ||
      (variable->type == noValue && number >= firstUserVariable && !referenceOnly)) {
    // The three synthesized records carry the original opcodes, so reports from the slow path name
    // the same bytes.
    const ExpressionStep open{.kind = StepKind::openIndexList,
                              .opcode = static_cast<uint8_t>(Opcode::openIndexList),
                              .sigil = step.sigil,
                              .variable = step.variable};
    const ExpressionStep index{.kind = StepKind::pushNumber,
                               .opcode = step.indexOpcode,
                               .integer = step.integer,
                               .floating = step.floating};
    const ExpressionStep close{.kind = StepKind::closeIndexList, .opcode = step.opcode};
    // The || chain stops at the first step that returns non-zero.
    return openIndexList(ev, open) || pushNumber<true>(ev, index) || closeIndexList(ev, close);
  }
  s.lastSigil = step.sigil;
  s.lastIsReference = 0;
  if (referenceOnly) {
    s.lastVariable = static_cast<uint16_t>(number);
    // For one dimension the element number is the index itself.
    s.lastElement = step.integer;
    return 0;
  }
  ValueSlot& slot = s.stack[s.top];
  const int failed = s.integerArithmetic ? readElement<true>(ev, step, number, step.integer, slot)
                                         : readElement<false>(ev, step, number, step.integer, slot);
  if (failed) return 1;
  ++s.top;
  return 0;
}

// Pushes an empty slot so the stack holds as many values as if the variable had been read, and
// marks lastIsReference.
int referenceVariable(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.top >= valueStackSize) return malformed(ev, step);
  s.lastVariable = step.variable;
  s.lastElement = 0;
  s.lastIsReference = 1;
  s.lastSigil = step.sigil;
  s.stack[s.top++] = {};
  return 0;
}

// In constant mode any variable sets notConstant and ends the run as a failure, without a report.
int variableInConstantMode(Evaluation& ev, const ExpressionStep&) {
  ev.state.notConstant = 1;
  return 1;
}

int malformedStep(Evaluation& ev, const ExpressionStep& step) { return malformed(ev, step); }

int noOperation(Evaluation&, const ExpressionStep&) { return 0; }

// ---- Unary operators ----

template <bool integer>
int negate(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.top < 1) return malformed(ev, step);
  ValueSlot& slot = s.stack[s.top - 1];
  if constexpr (integer)
    slot.integer = wrap(0 - static_cast<uint64_t>(slot.integer));
  else
    slot.floating = -slot.floating;
  slot.string = 0;
  return 0;
}

template <bool integer>
int numberToString(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.top < 1) return malformed(ev, step);
  ValueSlot& slot = s.stack[s.top - 1];
  if (slot.string != 0) return 0;
  char digits[400];  // "%f" of the largest double needs 317
  std::to_chars_result written;
  if constexpr (integer)
    written = std::to_chars(digits, std::end(digits), slot.integer);
  else
    written = std::to_chars(digits, std::end(digits), slot.floating, std::chars_format::fixed, 6);
  return storeString(ev, step, slot, std::string_view(digits, written.ptr - digits));
}

template <bool integer>
int stringToNumber(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.top < 1) return malformed(ev, step);
  ValueSlot& slot = s.stack[s.top - 1];
  if (slot.string == 0) return 0;
  const std::string& text = s.pool[slot.string];
  const NumberText number = readNumberText(text);
  switch (number.status) {
    case NumberText::Status::badHexadecimal:
      // Returns failure without reporting; run still marks the evaluation failed.
      return 1;  // no report for malformed hexadecimal text
    case NumberText::Status::notANumber:
      return fail(ev, error::textNotANumber, {text});
    case NumberText::Status::number:
      break;
  }
  // Text with a point yields the float reading, otherwise the integer reading, each converted into
  // the arithmetic in force.
  if (number.hasPoint)
    storeNumber<integer>(slot, number.floating);
  else
    storeNumber<integer>(slot, number.integer);
  return 0;
}

// ---- Binary operators: R is popped, the result replaces L ----

struct Add {
  // Integer operations go through uint64_t and wrap, so INT64_MAX + 1 gives INT64_MIN.
  static int64_t apply(int64_t l, int64_t r) { return wrap(uint64_t(l) + uint64_t(r)); }
  static double apply(double l, double r) { return l + r; }
};
struct Subtract {
  static int64_t apply(int64_t l, int64_t r) { return wrap(uint64_t(l) - uint64_t(r)); }
  static double apply(double l, double r) { return l - r; }
};
struct Multiply {
  static int64_t apply(int64_t l, int64_t r) { return wrap(uint64_t(l) * uint64_t(r)); }
  static double apply(double l, double r) { return l * r; }
};
// Division by zero gives 0; the one quotient that overflows wraps.
struct Divide {
  static int64_t apply(int64_t l, int64_t r) {
    if (r == 0) return 0;
    // Dividing by -1 is negation through unsigned arithmetic, so INT64_MIN / -1 gives INT64_MIN
    // instead of overflowing.
    if (r == -1) return wrap(0 - uint64_t(l));
    return l / r;
  }
  static double apply(double l, double r) { return r == 0 ? 0 : l / r; }
};
struct Remainder {
  // A divisor of -1 always leaves remainder 0, and taking that case here keeps INT64_MIN % -1 out
  // of the machine's division.
  static int64_t apply(int64_t l, int64_t r) { return r == 0 || r == -1 ? 0 : l % r; }
};
struct BitAnd {
  static int64_t apply(int64_t l, int64_t r) { return l & r; }
};
struct BitOr {
  static int64_t apply(int64_t l, int64_t r) { return l | r; }
};
struct BitXor {
  static int64_t apply(int64_t l, int64_t r) { return l ^ r; }
};
// The comparisons take any operand type: int64_t, double, or string_view for equality on strings.
struct Less {
  static bool apply(auto l, auto r) { return l < r; }
};
struct Greater {
  static bool apply(auto l, auto r) { return l > r; }
};
struct LessOrEqual {
  static bool apply(auto l, auto r) { return l <= r; }
};
struct GreaterOrEqual {
  static bool apply(auto l, auto r) { return l >= r; }
};
struct Equal {
  static bool apply(auto l, auto r) { return l == r; }
};
struct NotEqual {
  static bool apply(auto l, auto r) { return l != r; }
};

// Pops R; the operands, or null when fewer than two are on the stack.
inline ValueSlot* popOperands(ExpressionState& s) {
  // Returns L. R stays readable at left[1], just past the new top, until the next push overwrites
  // it.
  if (s.top < 2) return nullptr;
  --s.top;
  return &s.stack[s.top - 1];
}

// A string slot takes part with its number field, which holds zero.
template <bool integer, typename Op>
int arithmetic(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  ValueSlot* left = popOperands(s);
  if (!left) return malformed(ev, step);
  const ValueSlot& right = left[1];
  if constexpr (integer)
    left->integer = Op::apply(left->integer, right.integer);
  else
    left->floating = Op::apply(left->floating, right.floating);
  // The result is always a number, even when a string slot took part.
  left->string = 0;
  return 0;
}

// Remainder and the bitwise operators exist only for integers; under float
// arithmetic R is dropped and L stays as it was.
template <bool integer, typename Op>
int integerOnly(Evaluation& ev, const ExpressionStep& step) {
  // Under float arithmetic R is still popped, so the stack depth matches the integer case.
  if constexpr (integer) {
    return arithmetic<true, Op>(ev, step);
  } else {
    return popOperands(ev.state) ? 0 : malformed(ev, step);
  }
}

template <bool integer>
int add(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.top < 2) return malformed(ev, step);
  const ValueSlot& right = s.stack[s.top - 1];
  ValueSlot& left = s.stack[s.top - 2];
  if (left.string == 0 && right.string == 0) return arithmetic<integer, Add>(ev, step);
  if (left.string == 0 || right.string == 0) return fail(ev, error::stringWithNumber);
  // R's text is appended to L's pool string in place. L keeps its pool index, and R's pool string
  // stays unused until the next run resets the pool.
  appendCut(s.pool[left.string], s.pool[right.string]);
  --s.top;
  return 0;
}

template <bool integer, typename Op>
int compare(Evaluation& ev, const ExpressionStep& step) {
  ValueSlot* left = popOperands(ev.state);
  if (!left) return malformed(ev, step);
  const ValueSlot& right = left[1];
  if constexpr (integer)
    storeTruth<integer>(*left, Op::apply(left->integer, right.integer));
  else
    storeTruth<integer>(*left, Op::apply(left->floating, right.floating));
  return 0;
}

// Equality also compares two strings byte by byte.
template <bool integer, typename Op>
int compareEquality(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  if (s.top < 2) return malformed(ev, step);
  const ValueSlot& right = s.stack[s.top - 1];
  ValueSlot& left = s.stack[s.top - 2];
  if (left.string == 0 && right.string == 0) return compare<integer, Op>(ev, step);
  if (left.string == 0 || right.string == 0) return fail(ev, error::stringWithNumber);
  // Byte-by-byte comparison of the two pool strings, with lengths counted, so "ab" and "abc"
  // differ.
  const bool truth = Op::apply(std::string_view(s.pool[left.string]), s.pool[right.string]);
  storeTruth<integer>(left, truth);
  --s.top;
  return 0;
}

template <bool integer>
int logicalAnd(Evaluation& ev, const ExpressionStep& step) {
  ValueSlot* left = popOperands(ev.state);
  if (!left) return malformed(ev, step);
  storeTruth<integer>(*left, isNonZero<integer>(*left) && isNonZero<integer>(left[1]));
  return 0;
}

template <bool integer>
int logicalOr(Evaluation& ev, const ExpressionStep& step) {
  ValueSlot* left = popOperands(ev.state);
  if (!left) return malformed(ev, step);
  storeTruth<integer>(*left, isNonZero<integer>(*left) || isNonZero<integer>(left[1]));
  return 0;
}

// ---- A constant right operand ----

// `x - 1`: the constant and the operator as one step. Two numbers are worked
// out here; anything else (a string on the left, no left operand, no room for
// the constant) runs the two records it stands for, so every report stays theirs.
template <bool integer, StepKind kind, typename Op>
int operateOnConstant(Evaluation& ev, const ExpressionStep& step) {
  ExpressionState& s = ev.state;
  // Falls back when there is no left operand, no room to push the constant, or a string on the
  // left.
  if (s.top == 0 || s.top >= valueStackSize || s.stack[s.top - 1].string != 0) {
    const ExpressionStep constant{.kind = StepKind::pushNumber,
                                  .opcode = step.indexOpcode,
                                  .integer = step.integer,
                                  .floating = step.floating};
    const ExpressionStep operation{.kind = kind, .opcode = step.opcode};
    // The fallback uses the table in force, so the synthesized operation follows the current
    // arithmetic and index nesting.
    return pushNumber<integer>(ev, constant) ||
           (*ev.operations)[static_cast<size_t>(kind)](ev, operation);
  }
  ValueSlot& left = s.stack[s.top - 1];
  // This relies on the comparison kinds lying together in StepKind, from equal to greaterOrEqual.
  constexpr bool comparison = kind >= StepKind::equal && kind <= StepKind::greaterOrEqual;
  if constexpr (comparison) {
    if constexpr (integer)
      storeTruth<integer>(left, Op::apply(left.integer, step.integer));
    else
      storeTruth<integer>(left, Op::apply(left.floating, step.floating));
  } else if constexpr (kind == StepKind::remainder && !integer) {
    // Under float arithmetic the remainder drops its right operand.
  } else if constexpr (integer) {
    left.integer = Op::apply(left.integer, step.integer);
  } else {
    left.floating = Op::apply(left.floating, step.floating);
  }
  return 0;
}

// ---- The tables ----

template <bool integer>
constexpr OperationTable makeOperations() {
  // Built at compile time; each kind gets the instance for this table's arithmetic.
  OperationTable table{};
  const auto set = [&table](StepKind kind, Operation operation) {
    table[static_cast<size_t>(kind)] = operation;
  };
  set(StepKind::pushNumber, &pushNumber<integer>);
  set(StepKind::pushText, &pushText);
  set(StepKind::readScalar, &readScalar<integer>);
  set(StepKind::openIndexList, &openIndexList);
  set(StepKind::closeIndexList, &closeIndexList);
  set(StepKind::reference, &referenceVariable);
  set(StepKind::negate, &negate<integer>);
  set(StepKind::toString, &numberToString<integer>);
  set(StepKind::toNumber, &stringToNumber<integer>);
  set(StepKind::add, &add<integer>);
  set(StepKind::subtract, &arithmetic<integer, Subtract>);
  set(StepKind::multiply, &arithmetic<integer, Multiply>);
  set(StepKind::divide, &arithmetic<integer, Divide>);
  set(StepKind::remainder, &integerOnly<integer, Remainder>);
  set(StepKind::equal, &compareEquality<integer, Equal>);
  set(StepKind::notEqual, &compareEquality<integer, NotEqual>);
  set(StepKind::less, &compare<integer, Less>);
  set(StepKind::greater, &compare<integer, Greater>);
  set(StepKind::lessOrEqual, &compare<integer, LessOrEqual>);
  set(StepKind::greaterOrEqual, &compare<integer, GreaterOrEqual>);
  set(StepKind::logicalAnd, &logicalAnd<integer>);
  set(StepKind::logicalOr, &logicalOr<integer>);
  set(StepKind::bitAnd, &integerOnly<integer, BitAnd>);
  set(StepKind::bitOr, &integerOnly<integer, BitOr>);
  set(StepKind::bitXor, &integerOnly<integer, BitXor>);
  set(StepKind::nothing, &noOperation);
  set(StepKind::readConstantIndex, &readConstantIndex);
  set(StepKind::addConstant, &operateOnConstant<integer, StepKind::add, Add>);
  set(StepKind::subtractConstant, &operateOnConstant<integer, StepKind::subtract, Subtract>);
  set(StepKind::multiplyConstant, &operateOnConstant<integer, StepKind::multiply, Multiply>);
  set(StepKind::divideConstant, &operateOnConstant<integer, StepKind::divide, Divide>);
  set(StepKind::remainderConstant, &operateOnConstant<integer, StepKind::remainder, Remainder>);
  set(StepKind::equalConstant, &operateOnConstant<integer, StepKind::equal, Equal>);
  set(StepKind::notEqualConstant, &operateOnConstant<integer, StepKind::notEqual, NotEqual>);
  set(StepKind::lessConstant, &operateOnConstant<integer, StepKind::less, Less>);
  set(StepKind::greaterConstant, &operateOnConstant<integer, StepKind::greater, Greater>);
  set(StepKind::lessOrEqualConstant,
      &operateOnConstant<integer, StepKind::lessOrEqual, LessOrEqual>);
  set(StepKind::greaterOrEqualConstant,
      &operateOnConstant<integer, StepKind::greaterOrEqual, GreaterOrEqual>);
  set(StepKind::malformed, &malformedStep);
  set(StepKind::malformedVariable, &malformedStep);
  return table;
}

// Constant evaluation stops at the first variable record, whatever its payload.
constexpr OperationTable withoutVariables(OperationTable table) {
  // Replaces every kind that reads or names a variable, so constant evaluation fails on the first
  // such record.
  for (const StepKind kind : {StepKind::readScalar, StepKind::openIndexList, StepKind::reference,
                              StepKind::readConstantIndex, StepKind::malformedVariable})
    table[static_cast<size_t>(kind)] = &variableInConstantMode;
  return table;
}

// The four tables are fixed at compile time; run picks one by constant mode and arithmetic.
constexpr OperationTable integerOperations = makeOperations<true>();
constexpr OperationTable floatOperations = makeOperations<false>();
constexpr OperationTable constantIntegerOperations = withoutVariables(integerOperations);
constexpr OperationTable constantFloatOperations = withoutVariables(floatOperations);

// Runs the steps; false when an operation failed.
bool run(Engine& engine, const ExpressionCode& code, bool integer) {
  // The state is shared by every evaluation and reset at the start of each run.
  ExpressionState& s = engine.vm.expressions;
  s.top = 0;
  // Restarting at 1 reuses the whole pool, so a string from an earlier evaluation is gone once the
  // next run begins.
  s.nextString = 1;
  s.nesting = 0;
  s.integerArithmetic = integer;
  s.lastVariable = 0;
  s.lastElement = 0;
  s.lastIsReference = 0;
  s.lastSigil = 0;
  s.notConstant = 0;
  s.failed = false;
  // Slot 0 is cleared, so a run with no steps yields 0 and no string.
  s.stack[0] = {};

  const OperationTable* outer =
      s.constantMode ? (integer ? &constantIntegerOperations : &constantFloatOperations)
                     : (integer ? &integerOperations : &floatOperations);
  // Index lists always use integerOperations. In constant mode openIndexList is replaced by
  // variableInConstantMode, so they never open.
  Evaluation ev{engine, s, outer, outer, &integerOperations, integer, code.texts};
  const ExpressionStep* const end = code.steps + code.count;
  for (const ExpressionStep* step = code.steps; step != end; ++step) {
    // Stops at the first non-zero result. Slot 0 then holds whatever the earlier steps left in it.
    if ((*ev.operations)[static_cast<size_t>(step->kind)](ev, *step) != 0) {
      s.failed = true;
      return false;
    }
  }
  return true;
}

// Returns 0 and leaves `out` untouched when the result is a number; an empty string also returns
// 0.
size_t copyStringResult(Engine& engine, std::string& out) {
  const ExpressionState& s = engine.vm.expressions;
  const uint16_t index = s.stack[0].string;
  if (index == 0) return 0;
  out.assign(s.pool[index]);
  return out.size();
}

int64_t integerOfFloatEvaluation(Engine& engine, const ExpressionCode& code) {
  return truncateToInteger(evaluateFloat(engine, code));
}

double floatOfIntegerEvaluation(Engine& engine, const ExpressionCode& code) {
  return static_cast<double>(evaluateInteger(engine, code));
}

using IntegerEvaluator = int64_t (*)(Engine&, const ExpressionCode&);
using FloatEvaluator = double (*)(Engine&, const ExpressionCode&);
using StringEvaluator = size_t (*)(Engine&, const ExpressionCode&, std::string&);

// Indexed by the argument's value type; an empty entry is a type the compiler
// never writes for that kind of argument.
constexpr std::array<IntegerEvaluator, 5> integerEvaluators = {
    nullptr, &evaluateInteger, &integerOfFloatEvaluation, &evaluateInteger,
    &integerOfFloatEvaluation};
// Indexed by the argument's value type; a null entry is reported as malformed code by
// evaluatorFor.
constexpr std::array<FloatEvaluator, 10> floatEvaluators = {
    nullptr,        &floatOfIntegerEvaluation,
    &evaluateFloat, &floatOfIntegerEvaluation,
    &evaluateFloat, nullptr,
    &evaluateFloat, &evaluateFloat,
    &evaluateFloat, &evaluateFloat};
constexpr std::array<StringEvaluator, 5> stringEvaluators = {
    nullptr, &evaluateString, &evaluateString, &evaluateString, &evaluateStringFloat};

// A value type without an evaluator would have called through an empty table
// entry; it is malformed byte code instead.
template <typename Table>
auto evaluatorFor(Engine& engine, const Table& table, uint8_t valueType) {
  // A type past the end of the table is treated like an empty entry.
  const auto evaluator = valueType < table.size() ? table[valueType] : nullptr;
  if (!evaluator) {
    reportError(engine, error::malformedCode, 1, {int{valueType}});
    engine.vm.expressions.failed = true;
  }
  return evaluator;
}

// Byte code handed over as it lies in the body, translated into the evaluator's
// own scratch code. Every body's arguments come translated at load; this serves
// the commands that build or keep byte code of their own.
ExpressionCode translated(Engine& engine, std::span<const uint8_t> code) {
  // The scratch code is cleared on every call, so the returned view lasts only until the next
  // translation.
  TranslatedCode& scratch = engine.vm.expressions.scratch;
  scratch.clear();
  return scratch.view(scratch.translate(code));
}

}  // namespace

// Callers learn of a failure through expressions.failed; the value is then whatever slot 0 holds.
int64_t evaluateInteger(Engine& engine, const ExpressionCode& code) {
  run(engine, code, true);
  return engine.vm.expressions.stack[0].integer;
}

double evaluateFloat(Engine& engine, const ExpressionCode& code) {
  run(engine, code, false);
  return engine.vm.expressions.stack[0].floating;
}

size_t evaluateString(Engine& engine, const ExpressionCode& code, std::string& out) {
  // Strings are evaluated under integer arithmetic here, and under float arithmetic by
  // evaluateStringFloat.
  run(engine, code, true);
  return copyStringResult(engine, out);
}

size_t evaluateStringFloat(Engine& engine, const ExpressionCode& code, std::string& out) {
  run(engine, code, false);
  return copyStringResult(engine, out);
}

int64_t evaluateIntegerOfType(Engine& engine, uint8_t valueType, const ExpressionCode& code) {
  // Most arguments are integers: they skip the look-up.
  if (valueType == static_cast<uint8_t>(ArgumentValueType::integer)) {
    run(engine, code, true);
    return engine.vm.expressions.stack[0].integer;
  }
  // Other types go through the table, which may first convert from the float evaluation.
  const auto evaluator = evaluatorFor(engine, integerEvaluators, valueType);
  return evaluator ? evaluator(engine, code) : 0;
}

double evaluateFloatOfType(Engine& engine, uint8_t valueType, const ExpressionCode& code) {
  const auto evaluator = evaluatorFor(engine, floatEvaluators, valueType);
  return evaluator ? evaluator(engine, code) : 0;
}

size_t evaluateStringOfType(Engine& engine, uint8_t valueType, const ExpressionCode& code,
                            std::string& out) {
  const auto evaluator = evaluatorFor(engine, stringEvaluators, valueType);
  return evaluator ? evaluator(engine, code, out) : 0;
}

// Each byte-code overload translates into the shared scratch code, then calls the overload of the
// same name.
int64_t evaluateInteger(Engine& engine, std::span<const uint8_t> code) {
  return evaluateInteger(engine, translated(engine, code));
}

double evaluateFloat(Engine& engine, std::span<const uint8_t> code) {
  return evaluateFloat(engine, translated(engine, code));
}

size_t evaluateString(Engine& engine, std::span<const uint8_t> code, std::string& out) {
  return evaluateString(engine, translated(engine, code), out);
}

size_t evaluateStringFloat(Engine& engine, std::span<const uint8_t> code, std::string& out) {
  return evaluateStringFloat(engine, translated(engine, code), out);
}

int64_t evaluateIntegerOfType(Engine& engine, uint8_t valueType, std::span<const uint8_t> code) {
  return evaluateIntegerOfType(engine, valueType, translated(engine, code));
}

double evaluateFloatOfType(Engine& engine, uint8_t valueType, std::span<const uint8_t> code) {
  return evaluateFloatOfType(engine, valueType, translated(engine, code));
}

size_t evaluateStringOfType(Engine& engine, uint8_t valueType, std::span<const uint8_t> code,
                            std::string& out) {
  return evaluateStringOfType(engine, valueType, translated(engine, code), out);
}

// Takes effect at the next run, which picks the table that fails on variables.
void setConstantMode(Engine& engine, bool on) { engine.vm.expressions.constantMode = on; }

NumberText readNumberText(std::string_view text) {
  NumberText result;
  // Only a lowercase "0x" prefix counts. Up to 16 hex digits must make up the whole rest, so
  // "0xFFFFFFFFFFFFFFFF" reads as -1 and "0x" alone is bad.
  if (text.starts_with("0x")) {
    const std::string_view digits = text.substr(2);
    uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || digits.size() > 16 || error != std::errc() ||
        end != digits.data() + digits.size()) {
      result.status = NumberText::Status::badHexadecimal;
      return result;
    }
    result.integer = static_cast<int64_t>(value);
    result.floating = static_cast<double>(result.integer);
    return result;
  }
  // Only digits, '.' and '-' pass, in any place. badOffset gives the first other byte, so "12a"
  // fails at 2. An empty text passes and reads as 0.
  for (size_t at = 0; at < text.size(); ++at) {
    const char byte = text[at];
    if (byte == '.') {
      result.hasPoint = true;
    } else if (byte != '-' && (byte < '0' || byte > '9')) {
      result.status = NumberText::Status::notANumber;
      result.badOffset = at;
      return result;
    }
  }
  // Like the C library's readers, the longest prefix that is a number counts:
  // "1.2.3" reads 1.2 and "5-3" reads 5.
  const char* first = text.data();
  const char* last = first + text.size();
  if (result.hasPoint) {
    const auto [end, error] = std::from_chars(first, last, result.floating);
    if (error == std::errc::result_out_of_range) {
      // Without an exponent only a long integer part overflows; the rest underflows.
      const bool negative = *first == '-';
      // Only the part before the point decides. "-" followed by 400 nines and ".5" gives
      // -HUGE_VAL, while "0.000…1" with 400 zeros gives 0.
      const std::string_view whole = text.substr(negative, text.find('.') - negative);
      const bool overflow = whole.find_first_not_of('0') != std::string_view::npos;
      result.floating = overflow ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
    } else if (error != std::errc()) {
      result.floating = 0;
    }
    result.integer = truncateToInteger(result.floating);
  } else {
    // Integer overflow saturates, so "99999999999999999999" reads as INT64_MAX; a lone "-" fails
    // to parse and reads as 0.
    const auto [end, error] = std::from_chars(first, last, result.integer);
    if (error == std::errc::result_out_of_range)
      result.integer =
          *first == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else if (error != std::errc())
      result.integer = 0;
    result.floating = static_cast<double>(result.integer);
  }
  return result;
}

}  // namespace quillo
