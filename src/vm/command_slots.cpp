#include "vm/command_slots.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "scriptdata/command_args.h"
#include "vm/control_flow.h"
#include "vm/variable_commands.h"

namespace quillo {

int undefinedCommand(Engine& engine) {
  reportError(engine, error::undefinedCommand, 1);
  return -1;
}

void fillCommandSlots(CommandSlots& slots) {
  slots.fill(undefinedCommand);
  slots[slot::jump] = jumpCommand;
  slots[slot::call] = callCommand;
  slots[slot::return_] = returnCommand;
  slots[slot::if_] = ifCommand;
  slots[slot::elseIf] = elseIfCommand;
  slots[slot::skipBranch] = skipBranchCommand;
  slots[slot::endIf] = endIfCommand;
  slots[slot::exitBranch] = exitBranchCommand;
  slots[slot::restartBranch] = restartBranchCommand;
  slots[slot::loop] = loopCommand;
  slots[slot::endLoop] = endLoopCommand;
  slots[slot::exitLoop] = exitLoopCommand;
  slots[slot::nextLoop] = nextLoopCommand;
  slots[slot::labelExists] = labelExistsCommand;
  slots[slot::quit] = endCommand;
  slots[slot::assign] = assignCommand;
  slots[slot::integerArray] = integerArrayCommand;
  slots[slot::floatArray] = floatArrayCommand;
  slots[slot::stringArray] = stringArrayCommand;
  slots[slot::variableOperation] = variableOperationCommand;
  slots[slot::variableInformation] = variableInformationCommand;
}

}  // namespace quillo
