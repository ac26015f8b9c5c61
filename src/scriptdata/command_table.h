// The command set, defined once: for each of the 110 command slots its
// script-level name, and for each argument its number, name, fetch kind and
// range check. The compiler writes the command catalogue from it, handlers take
// their argument numbers from it, and docs/commands.md is generated from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillo {

constexpr int commandSlotCount = 110;

// How the argument fetcher hands an argument to its handler.
enum class FetchKind : uint8_t { number = 0, text = 1, raw = 2 };

struct ArgumentSpec {
  uint8_t number;  // dense from 0: the argument's index in its command
  std::string_view name;
  FetchKind fetch;
  uint8_t check;  // range check code 0..28
};

struct CommandSpec {
  uint8_t slot;
  std::string_view name;  // script-level name; "" for a slot without a command
  std::span<const ArgumentSpec> arguments;
};

// All 110 slots in slot order.
std::span<const CommandSpec, commandSlotCount> commandTable();

// One line on what the command in `slot` does; "" for a slot without a command.
std::string_view commandSummary(int slot);

// Whether the command in `slot` is in the catalogue but not built yet: running
// it stops the game with 900050.
bool commandNotBuilt(int slot);

// What the range check codes of the catalogue accept, applied by the argument
// fetcher to an evaluated number.
enum class RangeRule : uint8_t {
  none,
  atLeast,           // value >= minimum, signed 64-bit
  lowWord,           // low 32 bits, unsigned, in minimum..maximum
  colourOrMinusOne,  // low 32 bits + 1 (wrapping) <= 0x1000000
  colour,            // low 32 bits <= 0xFFFFFF
  belowGameWidth,    // low 32 bits <= game width - 1
  belowGameHeight,   // low 32 bits <= game height - 1
  signedRange,       // minimum <= value <= maximum, signed 64-bit
};

struct RangeCheck {
  RangeRule rule;
  int64_t minimum;
  int64_t maximum;
};

constexpr int rangeCheckCount = 29;

// Indexed by check code.
inline constexpr std::array<RangeCheck, rangeCheckCount> rangeChecks{{
    {RangeRule::none, 0, 0},                      // 0
    {RangeRule::atLeast, 0, 0},                   // 1
    {RangeRule::atLeast, 1, 0},                   // 2
    {RangeRule::lowWord, 0, 1},                   // 3
    {RangeRule::lowWord, 0, 2},                   // 4
    {RangeRule::lowWord, 0, 3},                   // 5
    {RangeRule::lowWord, 1, 3},                   // 6
    {RangeRule::lowWord, 0, 4},                   // 7
    {RangeRule::lowWord, 0, 8},                   // 8
    {RangeRule::lowWord, 1, 8},                   // 9
    {RangeRule::lowWord, 0, 15},                  // 10
    {RangeRule::lowWord, 0, 18},                  // 11
    {RangeRule::lowWord, 0, 256},                 // 12
    {RangeRule::lowWord, 1, 256},                 // 13
    {RangeRule::lowWord, 0, 512},                 // 14
    {RangeRule::lowWord, 0, 1024},                // 15
    {RangeRule::lowWord, 1, 1024},                // 16
    {RangeRule::lowWord, 128, 1024},              // 17
    {RangeRule::lowWord, 0, 2048},                // 18
    {RangeRule::lowWord, 1, 2048},                // 19
    {RangeRule::lowWord, 0, 8192},                // 20
    {RangeRule::lowWord, 1, 8192},                // 21
    {RangeRule::lowWord, 16, 8192},               // 22
    {RangeRule::lowWord, 128, 8192},              // 23
    {RangeRule::colourOrMinusOne, -1, 0xFFFFFF},  // 24
    {RangeRule::colour, 0, 0xFFFFFF},             // 25
    {RangeRule::belowGameWidth, 0, 0},            // 26
    {RangeRule::belowGameHeight, 0, 0},           // 27
    {RangeRule::signedRange, 0, 3},               // 28
}};

}  // namespace quillo
