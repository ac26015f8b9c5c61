// Switches the system commands set and other parts of the engine read: the
// input sampling, the cursor requests and the per-command missing-object switch.
#pragma once

#include <array>
#include <cstdint>

#include "scriptdata/command_table.h"

namespace quillo {

// Switches scripts set and other parts of the engine read.
struct SwitchState {
  // Read by the per-frame input step.
  uint8_t keyboardSampling = 1;
  uint8_t joystickSampling = 0;
  uint8_t mouseSampling = 1;
  uint8_t cursorRequest = 0;  // 1 show, 2 hide the cursor at the next input step; 0 none
  uint8_t cursorShown = 1;    // whether the engine has the cursor shown
  // One per command number: 0 lets the layer command pass over a missing layer
  // it cannot create instead of reporting it.
  std::array<uint8_t, commandSlotCount + 1> missingObjectErrors = allOn();

 private:
  static constexpr std::array<uint8_t, commandSlotCount + 1> allOn() {
    std::array<uint8_t, commandSlotCount + 1> on{};
    on.fill(1);
    return on;
  }
};

}  // namespace quillo
