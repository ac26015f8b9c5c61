/*
 * Fills the machine's handler table from commands.def: every slot first gets undefinedCommand,
 * then each COMMAND entry stores its handler in its slot number.
 */
#include "commands/command_handlers.h"

#include "commands/display/input_command.h"
#include "commands/display/window_commands.h"
#include "commands/files/clipboard_commands.h"
#include "commands/files/file_command.h"
#include "commands/files/file_query_commands.h"
#include "commands/files/save_commands.h"
#include "commands/graphics/emote_commands.h"
#include "commands/graphics/image_container_commands.h"
#include "commands/graphics/image_operation_command.h"
#include "commands/graphics/layer_commands.h"
#include "commands/graphics/message_commands.h"
#include "commands/graphics/text_style_commands.h"
#include "commands/menus/menu_commands.h"
#include "commands/sound/sound_commands.h"
#include "commands/system/dialog_commands.h"
#include "commands/system/math_commands.h"
#include "commands/system/system_commands.h"
#include "vm/control_flow.h"
#include "vm/task_commands.h"
#include "vm/variable_commands.h"

namespace quillo {

void fillCommandSlots(CommandSlots& slots) {
  // Because of this fill, a slot that commands.def never names still holds undefinedCommand. If
  // two entries share a slot number, the later one wins.
  slots.fill(undefinedCommand);
  // A handler named in commands.def but declared nowhere fails to compile here.
#define COMMAND(slotNumber, name, handler, summary) slots[slotNumber] = handler;
// ARG entries describe arguments, not handlers, so they expand to nothing here.
#define ARG(command, number, name, fetchKind, check)
#include "scriptdata/commands.def"
#undef COMMAND
#undef ARG
}

}  // namespace quillo
