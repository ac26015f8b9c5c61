// The input tables as scripts read them: keyboard, mouse buttons, joysticks,
// the last key and the last click.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;

// The value of input-state system variable `number` (134-537) at `element`;
// 0 for the numbers and elements that hold nothing.
int64_t inputStateVariable(const Engine& engine, uint32_t number, int64_t element);

}  // namespace quillo
