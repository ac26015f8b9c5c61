/*
 * Reads command and argument names from the catalogue with bounds checks, computes order keys from
 * an operator byte, and writes an empty value into a referenced variable element chosen by the
 * variable's type.
 */
#include "vm/command_helpers.h"

#include "core/engine.h"
#include "vm/arguments.h"
#include "vm/variables.h"

namespace quillo {

std::string_view commandName(const Engine& engine, int command) {
  const auto& commands = engine.data.catalogue.commands;
  // A negative or too large number gives an empty view instead of indexing past the table.
  return command >= 0 && static_cast<size_t>(command) < commands.size()
             ? std::string_view(commands[static_cast<size_t>(command)].name)
             : std::string_view{};
}

std::string_view argumentName(const Engine& engine, int command, int number) {
  const auto& commands = engine.data.catalogue.commands;
  if (command < 0 || static_cast<size_t>(command) >= commands.size()) return {};
  const auto& names = commands[static_cast<size_t>(command)].argumentNames;
  return number >= 0 && static_cast<size_t>(number) < names.size()
             ? std::string_view(names[static_cast<size_t>(number)])
             : std::string_view{};
}

int32_t applyKeyOperator(int64_t currentKey, int64_t value, int32_t operation) {
  // Only the low 32 bits of the current key count, as a signed number: a key of 0x100000005 acts
  // as 5.
  const int64_t key = static_cast<int32_t>(currentKey);
  // Sums and products wrap like the 64-bit registers they are computed in.
  const auto wrap = [](uint64_t bits) { return static_cast<int64_t>(bits); };
  int64_t result = key;
  switch (operation) {
    case 0:
      result = value;
      break;
    case 1:
      result = wrap(static_cast<uint64_t>(key) + static_cast<uint64_t>(value));
      break;
    case 2:
      result = wrap(static_cast<uint64_t>(key) - static_cast<uint64_t>(value));
      break;
    case 3:
      result = wrap(static_cast<uint64_t>(key) * static_cast<uint64_t>(value));
      break;
    case 4:
      if (value != 0) result = key / value;
      break;
    default:
      break;
  }
  // Set and add are not raised. E.g. key 3 minus 5 gives -2, raised to 1; key 7 divided by 8 gives
  // 0, raised to 1.
  if (operation >= 2 && operation <= 4 && result < 1) result = 1;
  // A large sum or a set value beyond 32 bits keeps only its low word.
  return static_cast<int32_t>(result);
}

uint8_t referencedType(const Engine& engine, const FetchedArgument& reference) {
  const auto& table = engine.vm.variables.table;
  const auto number = static_cast<uint32_t>(reference.refVariable);
  return number < table.size() ? table[number].type : uint8_t{noValue};
}

void writeEmptyAnswer(Engine& engine, const FetchedArgument& reference) {
  const auto number = static_cast<uint32_t>(reference.refVariable);
  // noValue and any other type match no case, so nothing is written.
  switch (referencedType(engine, reference)) {
    case integerValue:
      writeNumber(engine, number, reference.refElement, 0);
      break;
    case floatValue:
      writeFloat(engine, number, reference.refElement, 0.0);
      break;
    case stringValue:
      writeString(engine, number, reference.refElement, {});
      break;
    default:
      break;
  }
}

}  // namespace quillo
