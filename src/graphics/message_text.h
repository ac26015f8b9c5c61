// The message window's text as scripts read it.
#pragma once

#include <string_view>

namespace quillo {

struct Engine;

// One of the message window's two text buffers (0 or 1), Shift-JIS.
std::string_view messageWindowText(const Engine& engine, int buffer);

// Moves the message window's wait state on; called for the task that owns the
// window before its commands run.
void advanceMessageWindow(Engine& engine);

}  // namespace quillo
