/*
 * Advances the per-key tables by one frame: runKeyboardKeys steps each sampled keyboard code
 * through runKey and then derives code 0 from them, and the two queries read the counters that
 * result. Call it once per frame, after keyState is filled.
 */
#include "display/key_tables.h"

#include <cstddef>

namespace quillo {

namespace {

// The keyboard's virtual-key codes the tables sample, in sampling order.
constexpr auto sampledKeyboardCodes = [] {
  // The 13 ranges below hold exactly 117 codes (2+1+4+1+9+14+26+40+2+6+7+4+1), so every slot of
  // the array is filled.
  std::array<uint8_t, 117> codes{};
  constexpr uint8_t ranges[][2] = {{8, 9},     {13, 13},   {16, 19},  {27, 27},   {32, 40},
                                   {44, 57},   {65, 90},   {96, 135}, {144, 145}, {160, 165},
                                   {186, 192}, {219, 222}, {226, 226}};
  std::size_t n = 0;
  for (const auto& range : ranges) {
    for (int code = range[0]; code <= range[1]; ++code) codes[n++] = static_cast<uint8_t>(code);
  }
  return codes;
}();

}  // namespace

void runKey(KeyTables& keys, int code) {
  const bool down = (keys.keyState[code] & 0x80) != 0;
  // Example: a key held for three frames reads 1, 2, 3, then -1, -2 after release. A key never
  // pressed counts down from 0.
  if (keys.keyPhase[code] == 0) {
    if (down) {
      keys.keyCounter[code] = 1;
      keys.keyPhase[code] = 2;
      ++keys.pressCount[code];
    } else {
      --keys.keyCounter[code];
    }
  } else if (down) {
    ++keys.keyCounter[code];
  } else {
    keys.keyCounter[code] = -1;
    keys.keyPhase[code] = 0;
  }
}

void runKeyboardKeys(KeyTables& keys) {
  bool anyDown = false;
  for (const uint8_t code : sampledKeyboardCodes) {
    anyDown = anyDown || (keys.keyState[code] & 0x80) != 0;
    runKey(keys, code);
  }
  // Code 0 is written only after the loop, so it is stepped from this frame's samples of every
  // sampled code.
  keys.keyState[0] = anyDown ? 0x80 : 0;
  runKey(keys, 0);
}

bool keyJustPressed(const KeyTables& keys, int code) {
  return code >= 0 && code < keyCodeCount && keys.keyCounter[code] == 1;
}

bool keyHeld(const KeyTables& keys, int code) {
  return code >= 0 && code < keyCodeCount && keys.keyCounter[code] > 0;
}

}  // namespace quillo
