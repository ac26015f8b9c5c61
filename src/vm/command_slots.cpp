/*
 * Handlers for table slots that run no command of their own: an error report, an argument check
 * only, or nothing.
 */
#include "vm/command_slots.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "scriptdata/script_body.h"
#include "vm/arguments.h"

namespace quillo {

int undefinedCommand(Engine& engine) {
  reportError(engine, error::undefinedCommand, 1);
  return -1;
}

int notBuiltCommand(Engine& engine) { return undefinedCommand(engine); }

int checkArgumentsOnlyCommand(Engine& engine) {
  const Machine& vm = engine.vm;
  const ScriptBody& body = *vm.currentTask->body;
  // The catalogue number of the running command, which fetchArguments needs for its fetch kinds
  // and checks.
  const int command = body.commandNumbers[static_cast<size_t>(vm.currentCommand)];
  return fetchArguments(engine, command) != 0 ? -1 : 0;
}

int noOperationCommand(Engine&) { return 0; }

}  // namespace quillo
