#include "vm/command_slots.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "scriptdata/command_args.h"
#include "vm/clipboard_commands.h"
#include "vm/control_flow.h"
#include "vm/image_operation_command.h"
#include "vm/input_command.h"
#include "vm/layer_commands.h"
#include "vm/math_commands.h"
#include "vm/menu_commands.h"
#include "vm/message_commands.h"
#include "vm/save_commands.h"
#include "vm/sound_commands.h"
#include "vm/system_commands.h"
#include "vm/task_commands.h"
#include "vm/text_style_commands.h"
#include "vm/variable_commands.h"
#include "vm/window_commands.h"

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
  slots[slot::task] = taskCommand;
  slots[slot::endTask] = endTaskCommand;
  slots[slot::taskInformation] = taskInformationCommand;
  slots[slot::scriptInformation] = scriptInformationCommand;
  slots[slot::mathFunction] = mathFunctionCommand;
  slots[slot::scaledPlacement] = scaledPlacementCommand;
  slots[slot::wait] = waitCommand;
  slots[slot::systemSettings] = systemSettingsCommand;
  slots[slot::inputSwitches] = inputSwitchesCommand;
  slots[slot::input] = inputCommand;
  slots[slot::commandSwitches] = commandSwitchesCommand;
  slots[slot::menuItem] = menuItemCommand;
  slots[slot::deleteMenuItem] = deleteMenuItemCommand;
  slots[slot::menuItemInformation] = menuItemInformationCommand;
  slots[slot::layer] = layerCommand;
  slots[slot::imageOperation] = imageOperationCommand;
  slots[slot::deleteLayer] = deleteLayerCommand;
  slots[slot::layerInformation] = layerInformationCommand;
  slots[slot::textStyle] = textStyleCommand;
  slots[slot::textInformation] = textInformationCommand;
  slots[slot::text] = textCommand;
  slots[slot::valueText] = valueTextCommand;
  slots[slot::endMessage] = endMessageCommand;
  slots[slot::messageSettings] = messageSettingsCommand;
  slots[slot::messageInformation] = messageInformationCommand;
  slots[slot::window] = windowCommand;
  slots[slot::hideWindow] = hideWindowCommand;
  slots[slot::windowInformation] = windowInformationCommand;
  slots[slot::copyToClipboard] = copyToClipboardCommand;
  slots[slot::pasteFromClipboard] = pasteFromClipboardCommand;
  slots[slot::fieldFile] = fieldFileCommand;
  slots[slot::frameRate] = frameRateCommand;
  slots[slot::saveData] = saveDataCommand;
  slots[slot::discardSaveData] = discardSaveDataCommand;
  slots[slot::loadData] = loadDataCommand;
  slots[slot::sound] = soundCommand;
  slots[slot::deleteSound] = deleteSoundCommand;
  slots[slot::soundInformation] = soundInformationCommand;
  for (const int reserved :
       {slot::reserved0, slot::reserved7, slot::reserved16, slot::reserved58, slot::reserved59,
        slot::reserved60, slot::reserved77, slot::reserved90}) {
    slots[reserved] = checkArgumentsOnlyCommand;
  }
  for (const int reserved : {slot::reserved9, slot::reserved43, slot::reserved66, slot::reserved69,
                             slot::reserved71, slot::reserved72, slot::reserved73}) {
    slots[reserved] = noOperationCommand;
  }
}

}  // namespace quillo
