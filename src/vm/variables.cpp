#include "vm/variables.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "platform/platform.h"
#include "vm/expressions.h"
#include "vm/system_variables.h"

namespace quillo {
namespace {

constexpr std::string_view variableCatalogueFile = "qlbin\\qlv.qbn";

Variable* findVariable(Engine& engine, uint32_t number) {
  auto& table = engine.vm.variables.table;
  return number < table.size() ? &table[number] : nullptr;
}

bool inRange(const Variable& variable, int64_t element) {
  return element >= 0 && element < variable.elementCount;
}

// The element's storage, or null; guards the store even if a record's count and
// its elements ever disagree.
template <typename T>
T* elementOf(std::vector<T>& values, int64_t element) {
  return element >= 0 && static_cast<uint64_t>(element) < values.size() ? &values[element]
                                                                        : nullptr;
}

// Elements are kept as NUL-terminated texts, so a text ends at its first NUL.
std::string_view untilNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// ---- The memory budget ----
//
// A variable's storage is its element vector's capacity and, for texts, each
// buffer a text keeps beyond the room inside its record (a text keeps its
// buffer when it shrinks, so the buffer, not the length, is what counts).

const size_t inlineTextCapacity = std::string().capacity();

uint64_t textBuffer(const std::string& text) {
  return text.capacity() > inlineTextCapacity ? text.capacity() + 1 : 0;
}

// What a copy of `text` holds beyond its record: a copy's buffer fits its length.
uint64_t copiedTextBuffer(std::string_view text) {
  return text.size() > inlineTextCapacity ? text.size() + 1 : 0;
}

template <typename T>
uint64_t vectorBytes(const std::vector<T>& values) {
  return values.capacity() * sizeof(T);
}

uint64_t storageOf(const Variable& variable) {
  uint64_t bytes =
      vectorBytes(variable.integers) + vectorBytes(variable.floats) + vectorBytes(variable.strings);
  for (const std::string& text : variable.strings) bytes += textBuffer(text);
  return bytes;
}

// Moves a variable's count (and the store's) from `before` to `after` bytes.
void changeStorage(VariableStore& store, Variable& variable, uint64_t before, uint64_t after) {
  variable.storageBytes = variable.storageBytes - before + after;
  store.memoryUsed = store.memoryUsed - before + after;
}

uint64_t memoryLimit(Engine& engine) {
  uint64_t& limit = engine.vm.variables.memoryLimit;
  if (limit == 0) {
    const uint64_t physical = engine.platform.memoryStatus().totalBytes;
    limit = physical != 0 ? physical / 2 : fallbackVariableMemoryLimit;
  }
  return limit;
}

// True when `bytes` more fit the budget; otherwise 100010 is reported. Texts
// moved between elements outside the store (the vector operations) may free
// buffers it still counts, so a refusal is decided on a fresh count.
bool fitsBudget(Engine& engine, uint64_t bytes) {
  VariableStore& store = engine.vm.variables;
  const uint64_t limit = memoryLimit(engine);
  const auto fits = [&] { return bytes <= limit && store.memoryUsed <= limit - bytes; };
  if (fits()) return true;
  store.memoryUsed = 0;
  for (Variable& variable : store.table) {
    variable.storageBytes = storageOf(variable);
    store.memoryUsed += variable.storageBytes;
  }
  if (fits()) return true;
  reportError(engine, error::outOfMemory, 1);
  return false;
}

// ---- Elements ----

void releaseElements(VariableStore& store, Variable& variable) {
  std::vector<int64_t>().swap(variable.integers);
  std::vector<double>().swap(variable.floats);
  std::vector<std::string>().swap(variable.strings);
  variable.elementCount = 0;
  store.memoryUsed -= variable.storageBytes;
  variable.storageBytes = 0;
}

// What creating `count` elements of the variable's type, each a copy of
// `text` for a string, will hold.
uint64_t creationBytes(uint8_t type, int64_t count, std::string_view text) {
  const auto elements = static_cast<uint64_t>(count);
  switch (type) {
    case integerValue:
      return elements * sizeof(int64_t);
    case floatValue:
      return elements * sizeof(double);
    default:
      return elements * (sizeof(std::string) + copiedTextBuffer(text));
  }
}

// Resizes one element vector. Growth keeps the vector's doubling, so that a
// vector grown one element at a time stays cheap, but the capacity is chosen
// here so that the budget is asked for what will be allocated.
template <typename T>
int resizeElements(Engine& engine, Variable& variable, std::vector<T>& values, int64_t count) {
  const auto size = static_cast<size_t>(count);
  size_t capacity = values.capacity();
  if (size > capacity) {
    capacity = std::max(size, std::min(2 * capacity, static_cast<size_t>(maxElementCount)));
    if (!fitsBudget(engine, (capacity - values.capacity()) * sizeof(T))) return -1;
  }
  uint64_t before = vectorBytes(values);
  if constexpr (std::is_same_v<T, std::string>) {
    for (size_t k = size; k < values.size(); ++k) before += textBuffer(values[k]);
  }
  try {
    values.reserve(capacity);
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
  values.resize(size);  // within the capacity: allocates nothing
  changeStorage(engine.vm.variables, variable, before, vectorBytes(values));
  return 0;
}

// The product of the used dimension sizes, each taken as a signed 32-bit number
// and multiplied as a signed 64-bit one; computed unsigned so that a product
// that overflows wraps as the signed one would, without undefined behaviour.
int64_t countElements(const Variable& variable) {
  uint64_t product = 1;
  const int dimensions = std::min<int>(variable.dimensionCount, maxDimensions);
  for (int i = 0; i < dimensions; ++i) {
    product *= static_cast<uint64_t>(int64_t{static_cast<int32_t>(variable.dimensionSize[i])});
  }
  return static_cast<int64_t>(product);
}

// 0 when `count` is a valid element count, else reported and -1.
int checkElementCount(Engine& engine, int64_t count) {
  if (count > maxElementCount) {
    reportError(engine, error::tooManyElements, 1, {maxElementCount});
    return -1;
  }
  if (count <= 0) {
    reportError(engine, error::noElements, 1);
    return -1;
  }
  return 0;
}

int wrongKindWrite(Engine& engine) {
  reportError(engine, error::wrongKind, 1);
  return -1;
}

}  // namespace

int createVariableTable(Engine& engine) {
  VariableStore& store = engine.vm.variables;
  const uint32_t sinceStart = engine.platform.millis() - engine.startup.startTime;
  store.startCalendarMillis = engine.platform.wallClockMillis() - sinceStart;

  // Variable numbers are 16-bit wherever the data names them, so records past
  // that could never be reached.
  const uint64_t size =
      std::min<uint64_t>(uint64_t{engine.data.format.highestVariable} + 1, maxVariableTableSize);
  try {
    std::vector<Variable>(size).swap(store.table);
    store.memoryUsed = 0;
  } catch (const std::bad_alloc&) {
    reportErrorPlain(engine, error::outOfMemory, 1);
    return -1;
  } catch (const std::length_error&) {
    reportErrorPlain(engine, error::outOfMemory, 1);
    return -1;
  }
  return 0;
}

int createVariable(Engine& engine, uint32_t number, const InitialValue& value) {
  Variable* variable = findVariable(engine, number);
  if (!variable) return -1;
  if (variable->type < integerValue || variable->type > stringValue) return 0;  // holds no value

  // The old elements go first, so a refused creation leaves a variable without
  // elements rather than elements of another type, and a re-creation is
  // measured against the budget without its own old elements.
  VariableStore& store = engine.vm.variables;
  releaseElements(store, *variable);
  const int64_t count = countElements(*variable);
  if (checkElementCount(engine, count) != 0) return -1;
  const std::string_view text = untilNul(value.text);
  if (!fitsBudget(engine, creationBytes(variable->type, count, text))) return -1;
  try {
    switch (variable->type) {
      case integerValue:
        variable->integers.assign(count, value.integer);
        break;
      case floatValue:
        variable->floats.assign(count, value.floating);
        break;
      default:
        variable->strings.assign(count, std::string(text));
        break;
    }
  } catch (const std::bad_alloc&) {
    releaseElements(store, *variable);
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
  variable->elementCount = count;
  // Every element is a copy of the same text, so one stands for all.
  const uint64_t texts = variable->strings.empty()
                             ? 0
                             : variable->strings.size() * textBuffer(variable->strings.front());
  changeStorage(store, *variable, 0,
                vectorBytes(variable->integers) + vectorBytes(variable->floats) +
                    vectorBytes(variable->strings) + texts);
  return 0;
}

int declareVariable(Engine& engine, uint32_t number, uint8_t type, std::span<const uint32_t> sizes,
                    const InitialValue& value) {
  Variable* variable = findVariable(engine, number);
  if (!variable || sizes.size() > maxDimensions) return -1;
  variable->type = type;
  variable->dimensionCount = static_cast<uint8_t>(sizes.size());
  variable->dimensionSize = {};
  std::copy(sizes.begin(), sizes.end(), variable->dimensionSize.begin());
  return createVariable(engine, number, value);
}

int createDeclaredVariables(Engine& engine, int32_t script) {
  const auto& table = engine.vm.variables.table;
  std::string text;
  for (const VariableDeclaration& declaration : engine.data.variables.declarations) {
    if (declaration.variable >= table.size()) {
      reportError(engine, error::variableBeyondTable, 1);
      return -1;
    }
    // A record has room for eight sizes; a catalogue that declares more is broken.
    if (declaration.sizes.size() > maxDimensions) {
      reportError(engine, error::fileUnreadable, 1, {variableCatalogueFile});
      return -1;
    }
    const auto scope = static_cast<VariableScope>(declaration.scope);
    const bool applies =
        script < 0 ? scope == VariableScope::global || scope == VariableScope::secondGlobal
                   : scope == VariableScope::scriptLocal &&
                         declaration.script == static_cast<uint32_t>(script);
    if (!applies) continue;

    InitialValue initial{
        .integer = declaration.initialInteger, .floating = declaration.initialFloat, .text = {}};
    if (declaration.type == stringValue) {
      text.clear();
      evaluateString(engine, declaration.initialStringCode, text);
      if (text.size() > maxStringLength) text.resize(maxStringLength);
      initial.text = text;
    }
    if (declareVariable(engine, declaration.variable, declaration.type, declaration.sizes,
                        initial) != 0) {
      return -1;
    }
  }
  return 0;
}

int64_t readInteger(Engine& engine, uint32_t number, int64_t element) {
  Variable* variable = findVariable(engine, number);
  if (!variable || !inRange(*variable, element)) return 0;
  if (number < firstUserVariable) return systemInteger(engine, number, element);
  const int64_t* value = elementOf(variable->integers, element);
  return value ? *value : 0;
}

double readFloat(Engine& engine, uint32_t number, int64_t element) {
  Variable* variable = findVariable(engine, number);
  if (!variable || !inRange(*variable, element)) return 0;
  if (number < firstUserVariable) return systemFloat(engine, number, element);
  const double* value = elementOf(variable->floats, element);
  return value ? *value : 0;
}

const std::string* readString(Engine& engine, uint32_t number, int64_t element) {
  Variable* variable = findVariable(engine, number);
  if (!variable || variable->type != stringValue || !inRange(*variable, element)) return nullptr;
  std::string* text = elementOf(variable->strings, element);
  if (!text) return nullptr;
  // A system text is kept in the element so that it outlives the read.
  if (number < firstUserVariable) {
    const uint64_t before = textBuffer(*text);
    const bool computed = systemString(engine, number, element, *text);
    changeStorage(engine.vm.variables, *variable, before, textBuffer(*text));
    if (!computed) return nullptr;
  }
  return text;
}

int writeNumber(Engine& engine, uint32_t number, int64_t element, int64_t value) {
  Variable* variable = findVariable(engine, number);
  if (!variable || !inRange(*variable, element)) return -1;
  switch (variable->type) {
    case integerValue:
      if (int64_t* target = elementOf(variable->integers, element)) *target = value;
      return 0;
    case floatValue:
      if (double* target = elementOf(variable->floats, element)) {
        *target = static_cast<double>(value);
      }
      return 0;
    default:
      return wrongKindWrite(engine);
  }
}

int writeFloat(Engine& engine, uint32_t number, int64_t element, double value) {
  Variable* variable = findVariable(engine, number);
  if (!variable || !inRange(*variable, element)) return -1;
  switch (variable->type) {
    case integerValue:
      if (int64_t* target = elementOf(variable->integers, element)) {
        *target = truncateToInteger(value);
      }
      return 0;
    case floatValue:
      if (double* target = elementOf(variable->floats, element)) *target = value;
      return 0;
    default:
      return wrongKindWrite(engine);
  }
}

int writeString(Engine& engine, uint32_t number, int64_t element, std::string_view text) {
  Variable* variable = findVariable(engine, number);
  if (!variable || !inRange(*variable, element)) return -1;
  if (variable->type != stringValue) return wrongKindWrite(engine);
  std::string* target = elementOf(variable->strings, element);
  if (!target) return -1;
  text = untilNul(text);
  const uint64_t before = textBuffer(*target);
  try {
    if (text.size() <= target->capacity()) {
      target->assign(text);  // reuses the element's buffer
    } else {
      // A new buffer made to the text's size, so that the budget is asked for
      // exactly what is allocated.
      if (!fitsBudget(engine, copiedTextBuffer(text) - before)) return -1;
      *target = std::string(text);
    }
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
  changeStorage(engine.vm.variables, *variable, before, textBuffer(*target));
  return 0;
}

int resizeVector(Engine& engine, uint32_t number, int64_t count) {
  Variable* variable = findVariable(engine, number);
  if (!variable) return -1;
  if (checkElementCount(engine, count) != 0) return -1;
  int resized = 0;
  switch (variable->type) {
    case integerValue:
      resized = resizeElements(engine, *variable, variable->integers, count);
      break;
    case floatValue:
      resized = resizeElements(engine, *variable, variable->floats, count);
      break;
    case stringValue:
      resized = resizeElements(engine, *variable, variable->strings, count);
      break;
    default:
      break;
  }
  if (resized != 0) return -1;
  variable->dimensionCount = 1;
  variable->dimensionSize = {};
  variable->dimensionSize[0] = static_cast<uint32_t>(count);
  variable->elementCount = count;
  return 0;
}

}  // namespace quillo
