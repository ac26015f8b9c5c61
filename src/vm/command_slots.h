// The table of command handlers: a command's number in a script body is its
// index here and in the command catalogue. The commands layer fills it from
// commands.def (commands/command_handlers.h); the machine provides the handlers
// that are kinds rather than commands.
#pragma once

#include <array>

#include "scriptdata/command_table.h"

namespace quillo {

struct Engine;

// 0: the task goes on with its next command; other values stop the task for
// this pass (-1 after an error report).
using CommandHandler = int (*)(Engine&);

using CommandSlots = std::array<CommandHandler, commandSlotCount>;

// Reports 900050: the slot holds no command.
int undefinedCommand(Engine& engine);
// Reports 900050 as well: the command is in the catalogue but not built yet.
int notBuiltCommand(Engine& engine);
// Reserved commands: fetch (so evaluate and range-check) the arguments, nothing more.
int checkArgumentsOnlyCommand(Engine& engine);
// Reserved commands that fetch nothing.
int noOperationCommand(Engine& engine);

}  // namespace quillo
