// Argument fetching: every command handler starts by evaluating the arguments
// its script command was given, as the command catalogue prescribes (a number, a
// string or the unevaluated expression), and checking them against the
// catalogue's range check. Handlers then read them from engine.vm.args.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scriptdata/expression_code.h"

namespace quillo {

struct Engine;

// Argument numbers a command can have: position[] is indexed by them.
constexpr int maxArgumentNumber = 100;

struct FetchedArgument {
  int32_t number = 0, valueType = 0, extra = 0, length = 0, offset = 0;
  int64_t value = 0;  // fetch kind 0; other kinds leave it as the last fetch set it
  std::string text;   // fetch kind 1; reserved on first use so later fetches do not allocate
  // Fetch kind 2: the unevaluated expression; empty for a jump label resolved at
  // load (its length holds resolvedLabelMarker + the label index instead).
  std::span<const uint8_t> raw;
  ExpressionCode code;                      // the same, translated
  int32_t refVariable = 0, refElement = 0;  // the variable (and element) the expression named
  uint8_t refFlag = 0;                      // 1 when it was written as a reference
  // A call's label named by a constant: its index, found at load, and the
  // name is not evaluated again; otherwise -1.
  int32_t constantLabel = -1;
};

// The fetched arguments of the command being run, overwritten by every fetch.
struct Arguments {
  std::array<uint8_t, maxArgumentNumber> position{};  // of argument number n; 0 = not given
  uint8_t fetchedCount = 0;
  std::array<FetchedArgument, 256> at;  // positions 1..fetchedCount

  bool given(int number) const { return find(number) != nullptr; }
  // The argument's record, or nullptr when the script did not give it.
  const FetchedArgument* find(int number) const {
    if (number < 0 || number >= maxArgumentNumber || position[number] == 0) return nullptr;
    return &at[position[number]];
  }
  int64_t value(int number, int64_t fallback) const {
    const FetchedArgument* argument = find(number);
    return argument ? argument->value : fallback;
  }
  std::string_view text(int number, std::string_view fallback = {}) const {
    const FetchedArgument* argument = find(number);
    return argument ? std::string_view(argument->text) : fallback;
  }
  std::span<const uint8_t> raw(int number) const {
    const FetchedArgument* argument = find(number);
    return argument ? argument->raw : std::span<const uint8_t>{};
  }
};

// Fetches and checks the arguments of engine.vm.currentCommand in the running
// task's body for catalogue command `command`. 0 when all were fetched and
// passed; non-zero after the first failed check or malformed record, which is
// reported with quit (later arguments are not fetched). The handler then returns -1.
int fetchArguments(Engine& engine, int command);
// The same for the call command and its companions: their string arguments are
// evaluated with integer arithmetic whatever the value type says, because the
// call's label record keeps its load-time label index where the value type lies.
int fetchCallArguments(Engine& engine, int command);

}  // namespace quillo
