// The mathematical-functions command (trigonometry, powers, logarithms, random
// integers, CRC-32) and the scaled placement over an integer and a float array.
#pragma once

namespace quillo {

struct Engine;

int mathFunctionCommand(Engine& engine);
int scaledPlacementCommand(Engine& engine);

}  // namespace quillo
