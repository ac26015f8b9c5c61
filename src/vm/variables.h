// The variable store: numbered, typed, up to 8-dimensional variables. Numbers
// below 1000 are system variables computed on every read; numbers from 1000 up
// hold their elements here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

struct Engine;

constexpr uint32_t firstUserVariable = 1000;
constexpr int maxDimensions = 8;
constexpr int64_t maxElementCount = 4'000'000;

enum : uint8_t { noValue = 0, integerValue = 1, floatValue = 2, stringValue = 3 };

struct Variable {
  uint8_t type = noValue;  // 0 until created
  uint8_t dimensionCount = 0;
  std::array<uint32_t, maxDimensions> dimensionSize{};
  int64_t elementCount = 1;
  std::vector<int64_t> integers;
  std::vector<double> floats;
  std::vector<std::string> strings;
  uint64_t storageBytes = 0;  // what the elements hold, as the memory budget counts it
};

struct VariableStore {
  std::vector<Variable> table;  // highest variable number + 1 records
  // Calendar time of the engine's start in milliseconds since 1970 (UTC), for
  // the start-time fields of the date system variable.
  int64_t startCalendarMillis = 0;
  // The budget for all variables' elements, in bytes: the game's quillo.ini
  // sets it; left 0, the first variable that needs memory makes it half of
  // physical memory. Every creation, resize and text store that would pass it
  // is refused with 100010.
  uint64_t memoryLimit = 0;
  uint64_t memoryUsed = 0;  // the sum of the records' storageBytes
};

// The budget when the system cannot tell its physical memory.
constexpr uint64_t fallbackVariableMemoryLimit = uint64_t{4} << 30;

// Variable numbers are 16-bit in every file and in the expression code, so the
// table never needs more records, whatever a (possibly corrupt) format
// descriptor announces.
constexpr uint32_t maxVariableTableSize = 65536;

// An initial value for createVariable, of the variable's own type.
struct InitialValue {
  int64_t integer = 0;
  double floating = 0;
  std::string_view text{};
};

// The table for the format descriptor's highest variable number; 100010 when it
// cannot be had.
int createVariableTable(Engine& engine);

// (Re)creates a variable whose type, dimension count and sizes are already set
// in its record: every element takes the initial value. 0 on success; 101100 /
// 101110 / 100010 (no memory, or past the budget) reported otherwise.
int createVariable(Engine& engine, uint32_t number, const InitialValue& value);

// Gives variable `number` a type and shape (at most 8 dimension sizes) and
// creates it with the initial value; -1 for a number beyond the table or too
// many dimensions, otherwise as createVariable.
int declareVariable(Engine& engine, uint32_t number, uint8_t type, std::span<const uint32_t> sizes,
                    const InitialValue& value);

// Creates the variables the catalogue declares: for the whole game with
// script -1 (scopes 1 and 3), else the script-local ones of that script.
int createDeclaredVariables(Engine& engine, int32_t script);

// Reads: 0 / 0.0 / null when the element is out of range or the variable is not
// of the kind; numbers below 1000 are computed.
int64_t readInteger(Engine& engine, uint32_t number, int64_t element);
double readFloat(Engine& engine, uint32_t number, int64_t element);
const std::string* readString(Engine& engine, uint32_t number, int64_t element);

// Writes: -1 silently for an element out of range; 101140 (and -1) for a write
// of the wrong kind; 100010 (and -1) for a text past the budget, which keeps
// the old text; 0 on success.
int writeNumber(Engine& engine, uint32_t number, int64_t element, int64_t value);
int writeFloat(Engine& engine, uint32_t number, int64_t element, double value);
int writeString(Engine& engine, uint32_t number, int64_t element, std::string_view text);

// Makes the variable one-dimensional with `count` elements, keeping the first
// min(old, new); new elements are 0 or empty strings. A growth past the budget
// is refused with 100010 and leaves the variable as it was.
int resizeVector(Engine& engine, uint32_t number, int64_t count);

}  // namespace quillo
