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
  return "?";
}

namespace {

// Call and task parameters are numbered from 1, so their arrays have 17 elements.
constexpr uint32_t parameterSlots = 17;

struct SystemEntry {
  uint16_t number;
  const char* name;
  ValueType type;
  uint32_t size;  // 0 for a scalar
  bool writable;
};

constexpr ValueType I = ValueType::integer;
constexpr ValueType F = ValueType::floating;
constexpr ValueType S = ValueType::string;

// Named system variables. The input ranges (keys by number) come after these.
constexpr SystemEntry namedEntries[] = {
    {0, "dateTime", I, 16, false},
    {1, "timer", I, 5, false},
    {2, "osCode", I, 0, false},
    {3, "graphicsLevel", I, 0, false},
    {4, "soundEnabled", I, 0, false},
    {5, "totalMemory", I, 0, false},
    {6, "memoryLoad", I, 0, false},
    {7, "availableMemory", I, 0, false},
    {9, "readOnlyData", I, 0, false},
    {10, "pi", F, 0, false},
    {11, "debugMode", I, 0, false},
    {12, "commandLine", S, 9, false},
    {13, "commandLineCount", I, 0, false},
    {14, "droppedFile", S, 65536, false},
    {15, "droppedFileCount", I, 0, true},
    {48, "loopIteration", I, 0, false},
    {49, "nineHundredNinetyNine", I, 0, false},
    {50, "callInteger", I, parameterSlots, false},
    {51, "callFloat", F, parameterSlots, false},
    {52, "callString", S, parameterSlots, false},
    {53, "callGiven", I, parameterSlots, false},
    {54, "returnedInteger", I, parameterSlots, false},
    {55, "returnedFloat", F, parameterSlots, false},
    {56, "returnedString", S, parameterSlots, false},
    {57, "returnedGiven", I, parameterSlots, false},
    {58, "taskInteger", I, parameterSlots, false},
    {59, "taskFloat", F, parameterSlots, false},
    {60, "taskString", S, parameterSlots, false},
    {93, "exeFolder", S, 0, false},
    {94, "dataFolder", S, 0, false},
    {95, "saveFolder", S, 0, false},
    {96, "appDataFolder", S, 0, false},
    {97, "documentsFolder", S, 0, false},
    {98, "dataFormatVersion", I, 0, false},
    {99, "frameCounter", I, 0, false},
    {100, "passCounter", I, 0, false},
    {101, "timer1", I, 0, false},
    {102, "saveFolderChoice", I, 0, false},
    {103, "gpuComposition", I, 0, false},
    {104, "desktopBitDepth", I, 0, false},
    {105, "monitorWidth", I, 0, false},
    {106, "monitorHeight", I, 0, false},
    {107, "maximizeRequest", I, 0, true},
    {108, "minimizeRequest", I, 0, true},
    {109, "closeRequest", I, 0, true},
    {110, "fullScreenRequest", I, 0, true},
    {111, "engineSettingsWord", I, 0, false},
    {112, "messageText", S, 0, true},
    {113, "messageCodes", S, 0, true},
    {114, "systemCount", I, 0, false},
    {115, "taskName", S, 0, false},
    {116, "taskCount", I, 0, false},
    {117, "character", S, 256, false},
    {118, "layerPath", S, 0, true},
    {119, "soundPath", S, 0, false},
    {120, "taskPath", S, 0, false},
    {121, "menuPath", S, 0, true},
    {122, "menuCommand", I, 0, true},
    {123, "mouseX", I, 0, false},
    {124, "mouseXWindow0", I, 0, false},
    {125, "mouseXWindow1", I, 0, false},
    {126, "mouseXWindow2", I, 0, false},
    {127, "mouseXWindow3", I, 0, false},
    {128, "mouseY", I, 0, false},
    {129, "mouseYWindow0", I, 0, false},
    {130, "mouseYWindow1", I, 0, false},
    {131, "mouseYWindow2", I, 0, false},
    {132, "mouseYWindow3", I, 0, false},
    {134, "keyCounter", I, 256, true},
    {135, "lastKey", I, 0, true},
    {136, "mouseClick", I, 0, true},
};

// Input state reached by number only ($137 ...): first, last, size, writable.
struct NumberedRange {
  uint16_t first, last;
  uint32_t size;
  bool writable;
};
constexpr NumberedRange numberedRanges[] = {
    {137, 265, 0, true},    // key counters by key
    {266, 269, 16, true},   // joystick directions, per joystick
    {270, 270, 512, true},  // joystick buttons, 32 per joystick
    {271, 398, 0, true},    // press counts by key
    {399, 399, 0, true},   {400, 403, 16, true},  {404, 404, 512, true},
    {405, 532, 0, false},  {533, 536, 16, false}, {537, 537, 512, false},
};

std::vector<Variable> buildSystemVariables() {
  std::vector<Variable> all;
  auto add = [&all](uint16_t number, std::string name, ValueType type, uint32_t size,
                    bool writable) {
    Variable v;
    v.name = std::move(name);
    v.number = number;
    v.type = type;
    if (size != 0) v.sizes = {size};
    v.system = true;
    v.writable = writable;
    all.push_back(std::move(v));
  };
  for (const SystemEntry& e : namedEntries) add(e.number, e.name, e.type, e.size, e.writable);
  for (const NumberedRange& r : numberedRanges) {
    for (uint32_t n = r.first; n <= r.last; ++n) {
      add(static_cast<uint16_t>(n), std::to_string(n), I, r.size, r.writable);
    }
  }
  return all;
}

}  // namespace

std::span<const Variable> systemVariables() {
  static const std::vector<Variable> all = buildSystemVariables();
  return all;
}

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
  if (const Variable* taken = find(variable.name)) {
    diagnostics.error(variable.declared, "the name '" + excerpt(variable.name) +
                                             "' is already declared (line " +
                                             std::to_string(taken->declared.line) + ")");
    return nullptr;
  }
  const std::string name = variable.name;
  const Variable* added = &names_.emplace(name, std::move(variable)).first->second;
  order_.push_back(added);
  return added;
}

}  // namespace quillo::qasm
