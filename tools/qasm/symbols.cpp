/*
 * Builds the engine's system variables once and answers name lookups for them and for declared
 * variables. It includes system_variables.def twice, under different macro definitions: the first
 * pass collects the named entries and the second collects the numbered ranges.
 * buildSystemVariables turns each numbered range into one variable per number, named by its
 * decimal digits. systemVariables keeps the list in a function-local static, so the span and the
 * pointers it hands out stay valid for the rest of the program. A SymbolTable looks in its own map
 * first and then up its parent chain, and declare refuses any name visible anywhere along that
 * chain.
 */
#include "qasm/symbols.h"

#include <vector>

namespace quillo::qasm {

const char* typeName(ValueType type) {
  switch (type) {
    case ValueType::integer:
      return "int";
    case ValueType::floating:
      return "float";
    case ValueType::string:
      return "string";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

namespace {

struct SystemEntry {
  uint16_t number;
  const char* name;
  ValueType type;
  uint32_t size;  // 0 for a scalar
  bool writable;
};

// Named system variables. The input ranges (keys by number) come after these.
constexpr SystemEntry namedEntries[] = {
#define SYSTEM_VARIABLE(number, name, type, elements, writable) \
  {number, #name, ValueType::type, elements, writable},
#define SYSTEM_VARIABLE_RANGE(first, last, type, elements, writable)
#include "scriptdata/system_variables.def"
#undef SYSTEM_VARIABLE
#undef SYSTEM_VARIABLE_RANGE
};

// Input state reached by number only ($137 ...).
struct NumberedRange {
  uint16_t first, last;
  ValueType type;
  uint32_t size;
  bool writable;
};
constexpr NumberedRange numberedRanges[] = {
#define SYSTEM_VARIABLE(number, name, type, elements, writable)
#define SYSTEM_VARIABLE_RANGE(first, last, type, elements, writable) \
  {first, last, ValueType::type, elements, writable},
#include "scriptdata/system_variables.def"
#undef SYSTEM_VARIABLE
#undef SYSTEM_VARIABLE_RANGE
};

std::vector<Variable> buildSystemVariables() {
  std::vector<Variable> all;
  auto add = [&all](uint16_t number, std::string name, ValueType type, uint32_t size,
                    bool writable) {
    Variable v;
    v.name = std::move(name);
    v.number = number;
    v.type = type;
    // A size of 0 leaves sizes empty, which marks a scalar.
    if (size != 0) v.sizes = {size};
    v.system = true;
    v.writable = writable;
    all.push_back(std::move(v));
  };
  for (const SystemEntry& e : namedEntries) add(e.number, e.name, e.type, e.size, e.writable);
  for (const NumberedRange& r : numberedRanges) {
    // n is 32-bit so that a range ending at 65535 cannot wrap around and loop forever; a range
    // with first 137 and last 139 adds variables named "137", "138" and "139".
    for (uint32_t n = r.first; n <= r.last; ++n) {
      add(static_cast<uint16_t>(n), std::to_string(n), r.type, r.size, r.writable);
    }
  }
  return all;
}

}  // namespace

std::span<const Variable> systemVariables() {
  static const std::vector<Variable> all = buildSystemVariables();
  return all;
}

// Linear scan over the static list; the returned pointer points into it and stays valid for the
// program's lifetime.
const Variable* SymbolTable::findSystem(const std::string& name) {
  for (const Variable& v : systemVariables()) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

const Variable* SymbolTable::findSystem(uint32_t number) {
  for (const Variable& v : systemVariables()) {
    if (v.number == number) return &v;
  }
  return nullptr;
}

const Variable* SymbolTable::find(const std::string& name) const {
  if (auto it = names_.find(name); it != names_.end()) return &it->second;
  return parent_ ? parent_->find(name) : nullptr;
}

const Variable* SymbolTable::declare(Variable variable, Diagnostics& diagnostics) {
  // find also searches the parent, so a script variable cannot reuse a global's name; system
  // variable names are not checked here.
  if (const Variable* taken = find(variable.name)) {
    diagnostics.error(variable.declared, "the name '" + excerpt(variable.name) +
                                             "' is already declared (line " +
                                             std::to_string(taken->declared.line) + ")");
    return nullptr;
  }
  const std::string name = variable.name;
  // The pointer stays valid as more names are added because std::map nodes never move; order_
  // keeps the declaration order that the map's sorting loses.
  const Variable* added = &names_.emplace(name, std::move(variable)).first->second;
  order_.push_back(added);
  return added;
}

}  // namespace quillo::qasm
