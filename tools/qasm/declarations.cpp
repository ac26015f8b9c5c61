/*
 * Parses one variable declaration, shared by the project file and scripts: a type, a name,
 * optional bracketed sizes, an optional initial value and the statement's end. The catalogue entry
 * (VariableSource) and the symbol table entry are filled in side by side. A number is taken only
 * after the whole statement has parsed, so a statement that fails earlier uses none. Every error
 * goes through cursor.fail, which reports it and abandons the statement.
 */
#include "qasm/declarations.h"

#include "qasm/expressions.h"

namespace quillo::qasm {

ValueType parseTypeName(TokenCursor& cursor) {
  const Token& token = cursor.next();
  if (token.isWord("int")) return ValueType::integer;
  if (token.isWord("float")) return ValueType::floating;
  if (token.isWord("string")) return ValueType::string;
  // cursor.fail does not return, so an unknown word ends the parse here.
  cursor.fail(token.position,
              "expected a type (int, float or string), found " + TokenCursor::describe(token));
}

VariableSource parseDeclaration(TokenCursor& cursor, SymbolTable& symbols, Scope scope,
                                uint16_t script, VariableNumbering& numbering) {
  Variable variable;
  variable.type = parseTypeName(cursor);
  const Token name = cursor.next();
  if (name.kind != TokenKind::identifier)
    cursor.fail(name.position,
                "expected the variable's name, found " + TokenCursor::describe(name));
  variable.name = name.text;
  variable.declared = name.position;
  variable.scope = scope;
  variable.script = script;

  while (cursor.peek().is("[")) {
    const Token open = cursor.next();
    const Token& size = cursor.next();
    // Each size is checked to lie in 1 to 4000000 before it is cast to 32 bits.
    if (size.kind != TokenKind::integer || size.integer < 1 || size.integer > 4'000'000)
      cursor.fail(size.position, "an array size must be a whole number from 1 to 4000000");
    variable.sizes.push_back(static_cast<uint32_t>(size.integer));  // checked just above
    cursor.expect("]");
    // The ninth dimension is reported at its own '['.
    if (variable.sizes.size() > 8) cursor.fail(open.position, "an array has at most 8 dimensions");
  }
  uint64_t elements = 1;
  // The element count is the product of the sizes: [100][50] gives 5000.
  for (uint32_t size : variable.sizes) elements *= size;
  if (elements > 4'000'000) cursor.fail(name.position, "an array holds at most 4000000 elements");

  VariableSource source;
  source.scope = static_cast<uint8_t>(scope);
  source.script = script;
  source.type = static_cast<uint8_t>(variable.type);
  source.sizes = variable.sizes;
  if (cursor.accept("=")) {
    const Position at = cursor.peek().position;
    // An empty table makes any variable name in an initial value an unknown variable.
    const SymbolTable none;  // initial values are constants
    const Expression value = parseExpression(cursor, none);
    if (variable.type == ValueType::string) {
      if (value.type != ValueType::string) cursor.fail(at, "a string starts with a text");
      // A string's initial value is stored as expression code, not as a folded constant.
      source.initialStringCode = emitCode(cursor, value);
      // The catalogue holds the code's length in 16 bits.
      if (source.initialStringCode.size() > maxInitialStringCode) {
        cursor.fail(at, "the initial text compiles to " +
                            std::to_string(source.initialStringCode.size()) +
                            " bytes of code, at most " + std::to_string(maxInitialStringCode));
      }
    } else {
      const std::optional<Expression> constant = constantValue(value);
      if (!constant || constant->type == ValueType::string)
        cursor.fail(at, "the initial value of a number must be a constant number");
      // An int needs an integer constant, while a float accepts either kind: float x = 3 stores
      // 3.0.
      if (variable.type == ValueType::integer) {
        if (constant->type == ValueType::floating)
          cursor.fail(at, "an int starts with a whole number");
        source.initialInteger = constant->integer;
      } else {
        source.initialFloat = constant->type == ValueType::floating
                                  ? constant->floating
                                  : static_cast<double>(constant->integer);
      }
    }
  }
  cursor.expectStatementEnd();

  // Numbers run from 1000 to 65535, which gives the limit of 64536 variables.
  const std::optional<uint16_t> number = numbering.take();
  if (!number) cursor.fail(name.position, "too many variables (at most 64536)");
  variable.number = *number;
  source.variable = *number;
  // When declare refuses, the statement is abandoned with no further message here, and the number
  // just taken is not handed back.
  if (!symbols.declare(std::move(variable), cursor.diagnostics())) throw StatementAbandoned{};
  return source;
}

}  // namespace quillo::qasm
