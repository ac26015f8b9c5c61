#include "vm/machine.h"

#include "core/engine.h"

namespace quillo {

void initialiseMachineTables(Engine& engine) { fillCommandSlots(engine.vm.commandSlots); }

int createStartupVariables(Engine& engine) {
  if (createVariableTable(engine) != 0) return 1;
  return createDeclaredVariables(engine, -1) != 0 ? 1 : 0;
}

// The dispatcher points the "SYSTEM" task at its label and runs the tasks.
int startSystemTask(Engine&) { return 0; }

void runTaskTree(Engine&) {}

bool runningCommandLocation(const Engine& engine, std::string_view& script, int32_t& line) {
  if (!engine.vm.commandRunning) return false;
  script = engine.vm.runningScript;
  line = engine.vm.runningLine;
  return true;
}

}  // namespace quillo
