// What names stand for: variables (the game's own and the engine's system
// variables), resolved to the numbers of the variable catalogue.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "qasm/diagnostics.h"

namespace quillo::qasm {

// Matches the variable types of the catalogue.
enum class ValueType : uint8_t { integer = 1, floating = 2, string = 3 };

const char* typeName(ValueType type);

enum class Scope : uint8_t { global = 1, script = 2, secondGlobal = 3 };

struct Variable {
  std::string name;  // UTF-8, as written
  uint16_t number = 0;
  ValueType type = ValueType::integer;
  std::vector<uint32_t> sizes{};  // empty for a scalar
  Scope scope = Scope::global;
  uint16_t script = 0;  // the owning script of a script-local variable
  bool system = false;
  bool writable = true;  // system variables: whether scripts may assign to them
  Position declared{};
};

// The engine's system variables (numbers below 1000), each with the shape the
// compiler declares for it in the catalogue.
std::span<const Variable> systemVariables();

// Names and the variables they stand for. A script's table sees its own
// variables and, through its parent, the globals.
class SymbolTable {
 public:
  explicit SymbolTable(const SymbolTable* parent = nullptr) : parent_(parent) {}

  // nullptr when the name is not declared.
  const Variable* find(const std::string& name) const;
  // The system variable of a name or number, or nullptr.
  static const Variable* findSystem(const std::string& name);
  static const Variable* findSystem(uint32_t number);

  // Declares a variable, or reports that the name is taken and returns nullptr.
  const Variable* declare(Variable variable, Diagnostics& diagnostics);

  // This table's own variables in the order they were declared.
  const std::vector<const Variable*>& ownVariables() const { return order_; }

 private:
  const SymbolTable* parent_;
  std::map<std::string, Variable> names_;  // nodes stay put, so pointers into it hold
  std::vector<const Variable*> order_;
};

}  // namespace quillo::qasm
