#include "vm/machine.h"

#include "core/engine.h"

namespace quillo {

// The dispatcher and the expression evaluator fill these in.
void initialiseMachineTables(Engine&) {}
void runTaskTree(Engine&) {}

bool runningCommandLocation(const Engine& engine, std::string_view& script, int32_t& line) {
  if (!engine.vm.commandRunning) return false;
  script = engine.vm.runningScript;
  line = engine.vm.runningLine;
  return true;
}

}  // namespace quillo
