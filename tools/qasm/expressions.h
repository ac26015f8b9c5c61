// Infix expressions: parsed into a typed tree, then written as the engine's
// postfix expression code.
//
// The engine computes a whole expression in one arithmetic: integer, or float
// as soon as a float value takes part anywhere outside an array index list
// (index lists always compute in integers). The compiler picks the arithmetic
// from the types and records it in the argument's value type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qasm/symbols.h"
#include "qasm/token_cursor.h"
#include "scriptdata/script_body.h"

namespace quillo::qasm {

struct Expression {
  enum class Kind : uint8_t {
    integer,    // integer literal
    floating,   // float literal
    string,     // string literal (text holds Shift-JIS)
    variable,   // a variable read whole (element 0)
    element,    // an array element: operands are the indices
    reference,  // &name: names a variable without reading it
    unary,      // text: "-" or "!"
    binary,     // text: the operator as written
    toText,     // str(x)
    toNumber,   // num(x)
  };
  Kind kind = Kind::integer;
  ValueType type = ValueType::integer;
  Position position{};
  int64_t integer = 0;
  double floating = 0;
  std::string text{};
  const Variable* variable = nullptr;
  uint8_t marker = 0;  // 0, '`' or '#'
  std::vector<Expression> operands{};

  bool isTarget() const { return kind == Kind::variable || kind == Kind::element; }
};

// Parses one expression; reports and abandons the statement on an error.
Expression parseExpression(TokenCursor& cursor, const SymbolTable& symbols);

// Converts UTF-8 source text to Shift-JIS; a character without a Shift-JIS form
// is reported at its own column (counted from `at`) and abandons the statement.
std::string toShiftJis(TokenCursor& cursor, const std::string& utf8, Position at);

// Whether the expression computes in float arithmetic.
bool usesFloatArithmetic(const Expression& expression);

// The argument value type the engine selects its evaluator by.
ArgumentValueType valueTypeOf(const Expression& expression);

// The expression code. Reports (and abandons the statement) an operator that
// the arithmetic in force would silently skip.
std::vector<uint8_t> emitCode(TokenCursor& cursor, const Expression& expression);

// The value of a literal, possibly negated; nothing for anything else.
std::optional<Expression> constantValue(const Expression& expression);

}  // namespace quillo::qasm
