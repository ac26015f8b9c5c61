// The commands that open dialogs: the message box and text input, and the
// system command with its comment dialog.
#pragma once

namespace quillo {

struct Engine;

int messageBoxCommand(Engine& engine);
int systemCallCommand(Engine& engine);

}  // namespace quillo
