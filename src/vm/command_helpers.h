// Small pieces several command families share: the catalogue names of a
// command and its arguments for error reports, the order-key operators of the
// task and menu commands, and the empty answer of a query whose object does
// not exist.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {

struct Engine;
struct FetchedArgument;

// The command's name from the catalogue; empty for a number it does not hold.
std::string_view commandName(const Engine& engine, int command);
// The name of the command's argument `number`; empty when the catalogue has none.
std::string_view argumentName(const Engine& engine, int command, int number);

// The order key an operator byte makes of a node's key (taken as a signed
// 32-bit number): 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (by 0:
// unchanged); a difference, product or quotient below 1 becomes 1. The result
// is cut to a signed 32-bit number.
int32_t applyKeyOperator(int64_t currentKey, int64_t value, int32_t operation);

// The type of the variable an argument names (integerValue, floatValue,
// stringValue), or noValue for a number outside the table.
uint8_t referencedType(const Engine& engine, const FetchedArgument& reference);

// Writes 0, 0.0 or the empty string into the element the argument names,
// according to the variable's type; an element outside it is left alone.
void writeEmptyAnswer(Engine& engine, const FetchedArgument& reference);

}  // namespace quillo
