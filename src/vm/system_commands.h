// Small system commands: the wait, the system settings (screen-saver block,
// running while inactive, game size, script timers), the input switches, the
// per-command switches, and the slots that only check their arguments or do
// nothing at all.
#pragma once

#include <array>
#include <cstdint>

#include "scriptdata/command_table.h"

namespace quillo {

struct Engine;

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

int waitCommand(Engine& engine);
int systemSettingsCommand(Engine& engine);
int inputSwitchesCommand(Engine& engine);
int commandSwitchesCommand(Engine& engine);
// Reserved slots: fetch (so evaluate and range-check) the arguments, nothing more.
int checkArgumentsOnlyCommand(Engine& engine);
// Reserved slots that fetch nothing.
int noOperationCommand(Engine& engine);

}  // namespace quillo
