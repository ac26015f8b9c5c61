#include "vm/machine.h"

#include "core/engine.h"

namespace quillo {

void initialiseMachineTables(Engine& engine) { fillCommandSlots(engine.vm.commandSlots); }
// The variable store and the dispatcher fill these in.
int createStartupVariables(Engine&) { return 0; }
int startSystemTask(Engine&) { return 0; }

// The dispatcher runs the tasks here.
void runTaskTree(Engine&) {}

bool runningCommandLocation(const Engine& engine, std::string_view& script, int32_t& line) {
  if (!engine.vm.commandRunning) return false;
  script = engine.vm.runningScript;
  line = engine.vm.runningLine;
  return true;
}

}  // namespace quillo
