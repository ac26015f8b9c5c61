// The per-key tables that turn each frame's sampled up/down state into a
// signed frame counter and a press count, in one code space: 0 any keyboard
// key, 1/2/4 the mouse buttons (3 sampled like them), 8..226 the keyboard's
// virtual-key codes, 384.. the joysticks.
#pragma once

#include <array>
#include <cstdint>

namespace quillo {

constexpr int keyCodeCount = 1024;

struct KeyTables {
  std::array<uint8_t, keyCodeCount> keyState{};  // sampled this frame; bit 7 = down
  std::array<uint8_t, keyCodeCount> keyPhase{};  // 0 up, 2 down, as the state machine last saw it
  std::array<int64_t, keyCodeCount>
      keyCounter{};  // frames held (1 on the press), or minus frames since release
  std::array<uint64_t, keyCodeCount> pressCount{};  // presses since start
};

// One step of the state machine for `code`, from keyState[code].
void runKey(KeyTables& keys, int code);
// Steps the 117 sampled keyboard codes from their keyState, in sampling
// order, then code 0: down while any of them is.
void runKeyboardKeys(KeyTables& keys);

// The frame the key went down (its counter is 1), and every frame it stays down.
// Codes outside the tables are never pressed.
bool keyJustPressed(const KeyTables& keys, int code);
bool keyHeld(const KeyTables& keys, int code);

}  // namespace quillo
