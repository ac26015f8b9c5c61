// Variable declarations, shared by the project file (globals) and scripts
// (script-local variables): TYPE name[size]... [= initial value].
#pragma once

#include <cstdint>
#include <optional>

#include "qasm/symbols.h"
#include "qasm/token_cursor.h"
#include "writers/data_writers.h"

namespace quillo::qasm {

// Hands out variable numbers: the game's own variables start at 1000.
class VariableNumbering {
 public:
  static constexpr uint32_t first = 1000;
  std::optional<uint16_t> take() {
    if (next_ > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(next_++);
  }
  // The highest number handed out (999 when none was).
  uint32_t highest() const { return next_ - 1; }

 private:
  uint32_t next_ = first;
};

// Parses the declaration after its keyword, declares the name and returns its
// catalogue entry. Reports and abandons the statement on an error.
VariableSource parseDeclaration(TokenCursor& cursor, SymbolTable& symbols, Scope scope,
                                uint16_t script, VariableNumbering& numbering);

// int, float or string; reports anything else.
ValueType parseTypeName(TokenCursor& cursor);

}  // namespace quillo::qasm
