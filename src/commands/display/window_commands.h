// The window commands: create a window or change any of its properties, hide
// one, and read a property into a variable. docs/windows.md has the rules.
#pragma once

namespace quillo {

struct Engine;

int windowCommand(Engine& engine);
int hideWindowCommand(Engine& engine);
int windowInformationCommand(Engine& engine);

}  // namespace quillo
