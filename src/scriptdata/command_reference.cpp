#include "scriptdata/command_reference.h"

#include <cstdio>
#include <string_view>

#include "scriptdata/command_table.h"

namespace quillo {
namespace {

std::string_view fetchKindName(FetchKind kind) {
  switch (kind) {
    case FetchKind::number:
      return "number";
    case FetchKind::text:
      return "text";
    case FetchKind::raw:
      return "raw";
  }
  return "?";
}

std::string hexadecimal(int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%06llX", static_cast<unsigned long long>(value));
  return text;
}

// "17-20, 30-33, 51" for the slots without a command.
std::string emptySlotRanges() {
  std::string text;
  const auto table = commandTable();
  for (int slot = 0; slot < commandSlotCount; ++slot) {
    if (!table[slot].name.empty()) continue;
    int last = slot;
    while (last + 1 < commandSlotCount && table[last + 1].name.empty()) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(slot);
    if (last > slot) text += "-" + std::to_string(last);
    slot = last;
  }
  return text;
}

// "`movie` (62), `registry` (67)" for the commands this engine does not build yet.
std::string notBuiltCommands() {
  std::string text;
  for (const CommandSpec& command : commandTable()) {
    if (!commandNotBuilt(command.slot)) continue;
    if (!text.empty()) text += ", ";
    text += "`" + std::string(command.name) + "` (" + std::to_string(command.slot) + ")";
  }
  return text;
}

void appendCommand(std::string& out, const CommandSpec& command) {
  out += "\n## " + std::to_string(command.slot) + " `" + std::string(command.name) + "`\n\n";
  out += std::string(commandSummary(command.slot)) + "\n\n";
  if (commandNotBuilt(command.slot)) {
    out += "**Not built yet:** running it stops the game with error 900050.\n\n";
  }
  if (command.arguments.empty()) {
    out += "No arguments.\n";
    return;
  }
  out += "| No. | Argument | Fetch | Check |\n| --- | --- | --- | --- |\n";
  for (const ArgumentSpec& argument : command.arguments) {
    out += "| " + std::to_string(argument.number) + " | `" + std::string(argument.name) + "` | " +
           std::string(fetchKindName(argument.fetch)) + " | ";
    out += argument.check == 0
               ? std::string("-")
               : std::to_string(argument.check) + ": " + rangeCheckText(argument.check);
    out += " |\n";
  }
}

}  // namespace

std::string rangeCheckText(uint8_t code) {
  if (code >= rangeCheckCount) return "unknown";
  const RangeCheck& check = rangeChecks[code];
  switch (check.rule) {
    case RangeRule::none:
      return "-";
    case RangeRule::atLeast:
      return ">= " + std::to_string(check.minimum);
    case RangeRule::lowWord:
    case RangeRule::signedRange:
      return std::to_string(check.minimum) + ".." + std::to_string(check.maximum);
    case RangeRule::colourOrMinusOne:
      return "colour " + hexadecimal(0) + ".." + hexadecimal(check.maximum) + " or -1";
    case RangeRule::colour:
      return "colour " + hexadecimal(check.minimum) + ".." + hexadecimal(check.maximum);
    case RangeRule::belowGameWidth:
      return "0..game width - 1";
    case RangeRule::belowGameHeight:
      return "0..game height - 1";
  }
  return "unknown";
}

std::string commandReferenceMarkdown() {
  std::string out =
      "# Script commands\n"
      "\n"
      "<!-- Generated from src/scriptdata/commands.def; do not edit. -->\n"
      "\n"
      "A command's number in a script body is its slot. Arguments are named, optional and\n"
      "given in any order; the fetch kind says how each reaches the command:\n"
      "\n"
      "- number: evaluated as a number, then range-checked;\n"
      "- text: evaluated as a string;\n"
      "- raw: handed over unevaluated; the command evaluates it itself.\n"
      "\n"
      "A check narrows the numbers the argument accepts; a value outside is reported as a\n"
      "script error. Checks on a range compare the value's low 32 bits as an unsigned\n"
      "number, except `>=` and check 28, which compare the whole signed value. An argument\n"
      "that names a variable the command writes to is fetched as a number; only the\n"
      "variable it names is used.\n"
      "\n"
      "Slots without a command: " +
      emptySlotRanges() +
      ".\n"
      "\n"
      "Commands not built yet (running one stops the game with error 900050): " +
      notBuiltCommands() + ".\n";
  for (const CommandSpec& command : commandTable()) {
    if (!command.name.empty()) appendCommand(out, command);
  }
  return out;
}

}  // namespace quillo
