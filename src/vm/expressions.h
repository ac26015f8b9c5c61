// The expression evaluator: runs argument values, translated from the
// compiler's postfix byte code (vm/expression_code.h). Results come in
// four modes: integer, float, string with integer arithmetic and string with
// float arithmetic. The evaluator is not re-entrant; every evaluation resets it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "scriptdata/expression_code.h"

namespace quillo {

struct Engine;

constexpr int valueStackSize = 1024;
constexpr int stringPoolSize = 1024;

struct ValueSlot {
  int64_t integer = 0;
  double floating = 0;
  uint16_t string = 0;  // pool index; 0: the slot holds a number
};

struct IndexLevel {
  uint16_t start = 0;  // stack index of the level's placeholder
  uint16_t variable = 0;
  uint8_t sigil = 0;
};

// Evaluator state; its storage is fixed so that evaluations allocate nothing
// once each pool string has been used.
struct ExpressionState {
  std::array<ValueSlot, valueStackSize> stack{};
  std::array<std::string, stringPoolSize> pool;  // reserved to maxStringLength on first use
  uint16_t top = 0;
  uint16_t nextString = 1;
  bool integerArithmetic = true;
  uint8_t nesting = 0;
  std::array<IndexLevel, 256> levels{};

  // Outputs of the last evaluation.
  uint16_t lastVariable = 0;
  int64_t lastElement = 0;
  uint8_t lastIsReference = 0;
  uint8_t lastSigil = 0;  // 1 for '`', 2 for '#'
  uint8_t notConstant = 0;
  bool failed = false;  // an operation stopped the evaluation (reported unless noted)

  bool constantMode = false;
  uint8_t referenceOnly = 0;

  TranslatedCode scratch;  // byte code handed over untranslated, translated here
};

// Each evaluator runs translated code (a body's arguments come translated) or
// byte code, which it translates first.
int64_t evaluateInteger(Engine& engine, const ExpressionCode& code);
double evaluateFloat(Engine& engine, const ExpressionCode& code);
size_t evaluateString(Engine& engine, const ExpressionCode& code, std::string& out);
size_t evaluateStringFloat(Engine& engine, const ExpressionCode& code, std::string& out);
int64_t evaluateIntegerOfType(Engine& engine, uint8_t valueType, const ExpressionCode& code);
double evaluateFloatOfType(Engine& engine, uint8_t valueType, const ExpressionCode& code);
size_t evaluateStringOfType(Engine& engine, uint8_t valueType, const ExpressionCode& code,
                            std::string& out);

int64_t evaluateInteger(Engine& engine, std::span<const uint8_t> code);
double evaluateFloat(Engine& engine, std::span<const uint8_t> code);
// Modes 3 and 4: the string result (with its length); `out` unchanged and 0
// returned when the result is not a string.
size_t evaluateString(Engine& engine, std::span<const uint8_t> code, std::string& out);
size_t evaluateStringFloat(Engine& engine, std::span<const uint8_t> code, std::string& out);

// The per-type evaluators of argument fetching, indexed by the argument's value type.
int64_t evaluateIntegerOfType(Engine& engine, uint8_t valueType, std::span<const uint8_t> code);
double evaluateFloatOfType(Engine& engine, uint8_t valueType, std::span<const uint8_t> code);
size_t evaluateStringOfType(Engine& engine, uint8_t valueType, std::span<const uint8_t> code,
                            std::string& out);

// Constant mode: a variable opcode marks the evaluation non-constant and stops it.
void setConstantMode(Engine& engine, bool on);

// The text-to-number conversion of the `i` opcode, shared with the convert
// command: "0x" and 1-16 hexadecimal digits, otherwise digits, '.' and '-' only.
struct NumberText {
  enum class Status : uint8_t { number, badHexadecimal, notANumber } status = Status::number;
  bool hasPoint = false;  // read as a decimal floating number into `floating`
  int64_t integer = 0;
  double floating = 0;
  size_t badOffset = 0;  // of the first byte that is not a digit, '.' or '-'
};
NumberText readNumberText(std::string_view text);

}  // namespace quillo
