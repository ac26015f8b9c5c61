// The translated form of argument expressions. The compiler writes each
// argument's value as postfix byte code (records of opcode, u16 payload length
// and payload); a script body translates all of it once, when it is loaded, into
// steps the evaluator runs directly: constants already parsed, text literals
// already unescaped, variable numbers and markers already read. Record headers
// and payload sizes are checked here, once, so the evaluator's hot path never
// looks at a length again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillo {

// The opcode bytes: the character each record starts with.
enum class Opcode : uint8_t {
  int8 = 'B',
  int16 = 'W',
  int32 = 'I',
  int64 = 'L',
  float64 = 'F',
  text = 'M',            // delimiter, text, delimiter
  readVariable = 'H',    // marker, u16 variable: element 0
  openIndexList = 'V',   // marker, u16 variable; one index per dimension follows
  closeIndexList = ')',  // pushes the selected element
  reference = 'v',       // marker, u16 variable: names it, pushes 0
  negate = 'R',
  toString = 's',
  toNumber = 'i',
  add = '+',
  subtract = '-',
  multiply = '*',
  divide = '/',
  remainder = '%',
  equal = '=',
  notEqual = '!',
  less = '<',
  greater = '>',
  lessOrEqual = 'S',
  greaterOrEqual = 'Z',
  logicalAnd = '&',
  logicalOr = '|',
  bitAnd = 'A',
  bitOr = 'O',
  bitXor = '^',
  nothing = ',',
};

// The longest text a value holds; longer results are cut.
constexpr size_t maxStringLength = 4095;

// What a step does. The evaluator keeps one operation table per arithmetic,
// indexed by it.
enum class StepKind : uint8_t {
  pushNumber,      // `integer` in integer arithmetic, `floating` in float arithmetic
  pushText,        // texts[text]
  readScalar,      // element 0 of `variable`
  openIndexList,   // of `variable`; its indices follow
  closeIndexList,  // pushes the selected element
  reference,       // names `variable`, pushes 0
  negate,
  toString,
  toNumber,
  add,
  subtract,
  multiply,
  divide,
  remainder,
  equal,
  notEqual,
  less,
  greater,
  lessOrEqual,
  greaterOrEqual,
  logicalAnd,
  logicalOr,
  bitAnd,
  bitOr,
  bitXor,
  nothing,
  // An element selected by one constant index, `name[3]`: the records
  // openIndexList, a constant and closeIndexList taken together. It runs exactly
  // as they would, with the common case (a one-dimensional array, the index in
  // range) done in one step.
  readConstantIndex,
  // A constant and the binary operator after it, `x - 1`, taken together: the
  // operator with the constant as its right operand. Like readConstantIndex,
  // each runs the two records whenever it is not the plain case (two numbers).
  addConstant,
  subtractConstant,
  multiplyConstant,
  divideConstant,
  remainderConstant,
  equalConstant,
  notEqualConstant,
  lessConstant,
  greaterConstant,
  lessOrEqualConstant,
  greaterOrEqualConstant,
  // A record the compiler never writes (unknown opcode, cut short, a payload
  // too small for its opcode): running it reports malformed code with `opcode`.
  // Translation ends with it, since the evaluation stops there.
  malformed,
  // A variable record whose payload is too small. Constant evaluation stops at
  // any variable record before looking at its payload, so it is told apart.
  malformedVariable,
};
constexpr size_t stepKindCount = static_cast<size_t>(StepKind::malformedVariable) + 1;

struct ExpressionStep {
  StepKind kind = StepKind::nothing;
  uint8_t opcode = 0;       // the record's opcode byte, for reports
  uint8_t sigil = 0;        // variable marker: 1 for '`', 2 for '#'
  uint8_t indexOpcode = 0;  // readConstantIndex, ...Constant: the constant's opcode byte
  uint16_t variable = 0;
  uint32_t text = 0;  // index into the code's texts
  int64_t integer = 0;
  double floating = 0;
};

// A translated expression: a run of steps and the texts they name. A view; the
// steps belong to a TranslatedCode.
struct ExpressionCode {
  const ExpressionStep* steps = nullptr;
  uint32_t count = 0;
  const std::string* texts = nullptr;
};

// Truncation toward zero, as a constant's and a float result's integer form;
// values with no 64-bit form give the x86 "integer indefinite" value, as the
// hardware conversion does, instead of undefined behaviour.
int64_t truncateToInteger(double value);

// Where one expression's steps lie in a TranslatedCode.
struct StepRange {
  uint32_t first = 0;
  uint32_t count = 0;
};

// Steps and texts of any number of expressions, translated one after another.
class TranslatedCode {
 public:
  // Forgets every expression but keeps the storage, so that translating again
  // allocates nothing once it has held as much.
  void clear();
  // Appends the steps of one expression's byte code.
  [[nodiscard]] StepRange translate(std::span<const uint8_t> code);
  // The view of a range; valid until the next translate or clear.
  ExpressionCode view(StepRange range) const {
    return {steps_.data() + range.first, range.count, texts_.data()};
  }

 private:
  uint32_t addText(const uint8_t* payload, size_t length, bool& wellFormed);
  void fuseConstantIndex(StepRange& range);
  void fuseConstantOperand(StepRange& range);

  std::vector<ExpressionStep> steps_;
  std::vector<std::string> texts_;  // only the first textCount_ are in use
  size_t textCount_ = 0;
};

}  // namespace quillo
