#include "scriptdata/command_table.h"

#include <cstddef>
#include <iterator>

#include "scriptdata/command_args.h"

namespace quillo {
namespace {

// commands.def spells a C++ keyword with a trailing underscore; scripts do not.
constexpr std::string_view scriptName(std::string_view identifier) {
  if (!identifier.empty() && identifier.back() == '_') identifier.remove_suffix(1);
  return identifier;
}

struct DefinedCommand {
  uint8_t slot;
  std::string_view name;
  std::string_view summary;
  bool notBuilt;  // its handler is notBuiltCommand
};

constexpr DefinedCommand definedCommands[] = {
#define COMMAND(slotNumber, name, handler, summary) \
  {slotNumber, scriptName(#name), summary, #handler == std::string_view("notBuiltCommand")},
#define ARG(command, number, name, fetchKind, check)
#include "scriptdata/commands.def"
#undef COMMAND
#undef ARG
};

// All arguments in definition order, and beside them the slot of their command.
constexpr ArgumentSpec definedArguments[] = {
#define COMMAND(slotNumber, name, handler, summary)
#define ARG(command, number, name, fetchKind, check) \
  {number, scriptName(#name), FetchKind::fetchKind, check},
#include "scriptdata/commands.def"
#undef COMMAND
#undef ARG
};

constexpr uint8_t definedArgumentSlots[] = {
#define COMMAND(slotNumber, name, handler, summary)
#define ARG(command, number, name, fetchKind, check) slot::command,
#include "scriptdata/commands.def"
#undef COMMAND
#undef ARG
};

constexpr size_t definedArgumentCount = std::size(definedArguments);

// Each command's arguments follow it in commands.def, so they form one run of
// definedArguments; the runs are taken in command order.
constexpr std::array<CommandSpec, commandSlotCount> buildTable() {
  std::array<CommandSpec, commandSlotCount> table{};
  for (int index = 0; index < commandSlotCount; ++index) {
    table[index] = {static_cast<uint8_t>(index), "", {}};
  }
  size_t next = 0;
  for (const DefinedCommand& command : definedCommands) {
    const size_t first = next;
    while (next < definedArgumentCount && definedArgumentSlots[next] == command.slot) ++next;
    table[command.slot] = {command.slot, command.name,
                           std::span<const ArgumentSpec>(definedArguments + first, next - first)};
  }
  return table;
}

// The rules of commands.def that a wrong line would break: slots ascending and
// below 110, every argument right after its own command, argument numbers
// dense from 0 and below 100, check codes known.
constexpr bool definitionIsWellFormed() {
  int previousSlot = -1;
  size_t next = 0;
  for (const DefinedCommand& command : definedCommands) {
    if (command.slot <= previousSlot || command.slot >= commandSlotCount) return false;
    previousSlot = command.slot;
    for (int number = 0; next < definedArgumentCount && definedArgumentSlots[next] == command.slot;
         ++number, ++next) {
      const ArgumentSpec& argument = definedArguments[next];
      if (argument.number != number || argument.number >= 100) return false;
      if (argument.check >= rangeCheckCount) return false;
    }
  }
  return next == definedArgumentCount;
}

static_assert(definitionIsWellFormed(), "commands.def breaks its own rules");

constexpr std::array<CommandSpec, commandSlotCount> table = buildTable();

constexpr std::array<std::string_view, commandSlotCount> buildSummaries() {
  std::array<std::string_view, commandSlotCount> summaries{};
  for (const DefinedCommand& command : definedCommands) summaries[command.slot] = command.summary;
  return summaries;
}

constexpr std::array<std::string_view, commandSlotCount> summaries = buildSummaries();

constexpr std::array<bool, commandSlotCount> buildNotBuilt() {
  std::array<bool, commandSlotCount> notBuilt{};
  for (const DefinedCommand& command : definedCommands) notBuilt[command.slot] = command.notBuilt;
  return notBuilt;
}

constexpr std::array<bool, commandSlotCount> notBuilt = buildNotBuilt();

}  // namespace

std::span<const CommandSpec, commandSlotCount> commandTable() { return table; }

std::string_view commandSummary(int slot) {
  return slot >= 0 && slot < commandSlotCount ? summaries[slot] : std::string_view{};
}

bool commandNotBuilt(int slot) { return slot >= 0 && slot < commandSlotCount && notBuilt[slot]; }

}  // namespace quillo
