// Evaluates arbitrary bytes as expression byte code in every result mode and
// through the per-type evaluators, against a few variables. The first byte picks
// reference-only mode (bit 0), constant mode (bit 1) and a value type (bits 2-5).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "vm/expressions.h"
#include "vm/variables.h"

namespace {

// The stream handed to the headless platform. It is kept at namespace scope so it outlives the
// function-static platform.
std::ostringstream messageSink;

class QuietPlatform : public quillo::HeadlessPlatform {
 public:
  QuietPlatform() : HeadlessPlatform(messageSink) {}
  // Drops diagnostics, so repeated inputs write nothing.
  void diagnostic(const std::string&) override {}
};

void declare(quillo::Engine& engine, uint32_t number, uint8_t type,
             std::initializer_list<uint32_t> sizes, const quillo::InitialValue& value) {
  quillo::declareVariable(engine, number, type, std::vector<uint32_t>(sizes), value);
}

// Builds the engine once and reuses it across inputs, so every input sees the same variables 1000
// to 1005. highestVariable is set to 1009 before the table is created, and the table is created
// before any declaration.
quillo::Engine& fuzzEngine() {
  static QuietPlatform platform;
  static quillo::Engine engine(platform);
  static bool ready = false;
  if (!ready) {
    ready = true;
    engine.errors.dialogEnabled = 0;
    engine.data.format.highestVariable = 1009;
    quillo::createVariableTable(engine);
    declare(engine, 1000, quillo::integerValue, {}, {.integer = 7});
    declare(engine, 1001, quillo::floatValue, {}, {.floating = 2.5});
    declare(engine, 1002, quillo::stringValue, {}, {.text = "xyz"});
    declare(engine, 1003, quillo::integerValue, {3, 4}, {.integer = 11});
    declare(engine, 1004, quillo::floatValue, {2, 2, 2}, {.floating = -0.5});
    declare(engine, 1005, quillo::stringValue, {3}, {.text = "w"});
  }
  return engine;
}

// Run after each evaluation. The stack top and the next string index must stay within their pools.
// Each stacked value's string index must point at a pool entry already handed out, no longer than
// maxStringLength.
void check(const quillo::ExpressionState& state) {
  if (state.top > quillo::valueStackSize || state.nextString > quillo::stringPoolSize)
    __builtin_trap();
  for (uint16_t i = 0; i < state.top; ++i) {
    const uint16_t string = state.stack[i].string;
    if (string >= state.nextString || state.pool[string].size() > quillo::maxStringLength)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  quillo::Engine& engine = fuzzEngine();
  quillo::ExpressionState& state = engine.vm.expressions;
  const uint8_t flags = data[0];
  const std::span<const uint8_t> code(data + 1, size - 1);
  state.referenceOnly = flags & 1;
  quillo::setConstantMode(engine, flags & 2);
  // Bits 2 to 5 give 0 to 15. For example, a first byte of 0x2D gives type 11, with reference-only
  // on and constant mode off.
  const uint8_t valueType = (flags >> 2) & 15;

  std::string out;
  quillo::evaluateInteger(engine, code);
  check(state);
  quillo::evaluateFloat(engine, code);
  check(state);
  if (quillo::evaluateString(engine, code, out) > quillo::maxStringLength) __builtin_trap();
  check(state);
  if (quillo::evaluateStringFloat(engine, code, out) > quillo::maxStringLength) __builtin_trap();
  check(state);
  quillo::evaluateIntegerOfType(engine, valueType, code);
  quillo::evaluateFloatOfType(engine, valueType, code);
  quillo::evaluateStringOfType(engine, valueType, code, out);
  check(state);
  // Clears any quit request an input raised, since the engine carries over into the next input.
  engine.loop.quitFlag = 0;
  return 0;
}
