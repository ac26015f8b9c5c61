// Binds every slot of the machine's handler table to its command, as the
// handler column of commands.def names it.
#pragma once

#include "vm/command_slots.h"

namespace quillo {

// Every command of commands.def gets its handler; slots without a command hold
// undefinedCommand.
void fillCommandSlots(CommandSlots& slots);

}  // namespace quillo
