// Small system commands: the wait, the system settings (screen-saver block,
// running while inactive, game size, script timers), the input switches and the
// per-command switches (vm/switch_state.h holds what they set).
#pragma once

namespace quillo {

struct Engine;

int waitCommand(Engine& engine);
int systemSettingsCommand(Engine& engine);
int inputSwitchesCommand(Engine& engine);
int commandSwitchesCommand(Engine& engine);

}  // namespace quillo
