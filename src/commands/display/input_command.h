// The input command: the mouse cursor's mode, hiding delay and wake-up
// switches, a warp of the cursor, and its shape (a system shape or a cursor
// made from a layer).
#pragma once

namespace quillo {

struct Engine;

int inputCommand(Engine& engine);

}  // namespace quillo
