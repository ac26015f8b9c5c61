// The table of command handlers: a command's number in a script body is its
// index here and in the command catalogue.
#pragma once

#include <array>

#include "scriptdata/command_table.h"

namespace quillo {

struct Engine;

// 0: the task goes on with its next command; other values stop the task for
// this pass (-1 after an error report).
using CommandHandler = int (*)(Engine&);

using CommandSlots = std::array<CommandHandler, commandSlotCount>;

// Reports 900050: the command has no handler.
int undefinedCommand(Engine& engine);

// Every slot with its handler; slots whose command does not exist yet, and
// slots without a command, hold undefinedCommand.
void fillCommandSlots(CommandSlots& slots);

}  // namespace quillo
