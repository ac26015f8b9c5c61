#include "vm/machine.h"

#include "core/engine.h"
#include "objects/object_tree.h"
#include "platform/platform.h"
#include "vm/dispatch.h"

namespace quillo {

void initialiseMachineTables(Engine& engine) {
  engine.vm.random.seed(engine.platform.millis());
  engine.vm.runtimeRandom.seed(engine.platform.millis());
}

int createStartupVariables(Engine& engine) {
  if (createVariableTable(engine) != 0) return 1;
  return createDeclaredVariables(engine, -1) != 0 ? 1 : 0;
}

void runTaskTree(Engine& engine) {
  ObjectTree& tasks = engine.objects.tasks;
  if (!tasks.root) return;
  runTaskGroup(engine, *tasks.root);
  // Ending a task only unlinks its node, as the task's own handler may be the
  // one ending it. With the pass over, no handler runs and the dispatcher holds
  // no node, so the ended tasks go, and the machine forgets one it last ran.
  Machine& vm = engine.vm;
  if (vm.currentTaskNode && !isInTree(tasks, *vm.currentTaskNode)) {
    vm.currentTaskNode = nullptr;
    vm.currentTask = nullptr;
  }
  freeDetachedNodes(tasks);
}

bool runningCommandLocation(const Engine& engine, std::string_view& script, int32_t& line) {
  const Machine& vm = engine.vm;
  if (!vm.commandRunning) return false;
  const ScriptTask* task = vm.currentTask;
  const auto& names = engine.data.scripts.scriptNames;
  if (task && task->body && task->scriptNumber < names.size()) {
    script = names[task->scriptNumber];
    line = static_cast<int32_t>(task->body->line(static_cast<uint32_t>(vm.currentCommand)));
    return true;
  }
  script = engine.vm.runningScript;
  line = engine.vm.runningLine;
  return true;
}

}  // namespace quillo
