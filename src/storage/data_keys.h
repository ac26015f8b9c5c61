// The keys that unscramble game data: the pack-name byte permutation and the
// script key, built at start from the build constants or the game's own values.
// Building and parsing are pure (data_keys_format.cpp, shared with the tools);
// buildDataKeys is the engine's (data_keys.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/build_constants.h"

namespace quillo {

struct Engine;

struct DataKeys {
  std::array<BytePair, permutationPairCount> pairs = defaultPermutationPairs;
  std::string scriptKeyWord{defaultScriptKeyWord};
  std::array<uint8_t, 256>
      permutationTable{};              // an involution: applying it twice gives the byte back
  std::array<uint8_t, 4> scriptKey{};  // CRC-32 of the word, most significant byte first
};

// The game's own limits from quillo.ini.
struct GameLimits {
  uint64_t variableMemoryLimitMiB = 0;  // 0: not set
  uint64_t mediaMemoryLimitMiB = 0;     // 0: not set
};

// The largest variableMemoryLimit and mediaMemoryLimit: their bytes still fit 64 bits.
constexpr uint64_t maxVariableMemoryLimitMiB = (uint64_t{1} << 44) - 1;

// Pictures and sound buffers may hold this share of physical memory (a
// quarter; the variables have half) unless quillo.ini names a budget.
constexpr uint64_t mediaMemoryShareDivisor = 4;
constexpr uint64_t fallbackMediaMemoryLimit = uint64_t{2} << 30;

// Builds engine.files.keys from the build constants or the game's quillo.ini,
// and takes the variable and media memory budgets from there when it names
// them (the media budget otherwise a share of physical memory); a value
// there that does not fit is shown to the user and fails the start.
int buildDataKeys(Engine& engine);

// The identity with every pair exchanged.
std::array<uint8_t, 256> buildPermutationTable(
    const std::array<BytePair, permutationPairCount>& pairs);
std::array<uint8_t, 4> buildScriptKey(std::string_view word);

// Reads the optional game settings text (quillo.ini in the game folder): lines
// `name = value`, `#` comments. Recognised names: `permutationPairs` (13 pairs
// `aa:bb` of hexadecimal bytes, separated by commas; 26 distinct bytes),
// `scriptKeyWord` (7 ASCII letters) and `variableMemoryLimit` (a whole number
// of MiB from 1 to maxVariableMemoryLimitMiB). Returns false with `problem` set
// for a value that does not fit; unknown names are ignored.
bool parseGameSettings(std::string_view text, DataKeys& keys, GameLimits& limits,
                       std::string& problem);
// The same for the tools, which need only the keys.
bool parseGameSettings(std::string_view text, DataKeys& keys, std::string& problem);

}  // namespace quillo
