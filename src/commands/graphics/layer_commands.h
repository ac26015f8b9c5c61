// The layer commands: create a layer or layer set and set any of its
// properties, delete one with everything below it, and read one property into
// a variable. docs/script-language.md ("Layers") shows them in use.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;

int layerCommand(Engine& engine);
int deleteLayerCommand(Engine& engine);
int layerInformationCommand(Engine& engine);

// How the layer command applies an argument's operator (0 set, 1 add,
// 2 subtract, 3 multiply, 4 divide) to a property's current value, in signed
// 64-bit arithmetic that wraps around and divides toward zero. A set value is
// taken as it is (the argument's range check has seen it); dividing by 0 and
// an unknown operator leave the current value.

// No bounds: positions, scales, angles, user values.
int64_t applyFreeOperator(int64_t current, int64_t value, int32_t operation);
// Within [low, high]: a sum is capped at `high`, a difference held at `low`, a
// product or quotient clamped to both (fade, transition, E-mote, tone).
int64_t applyBoundedOperator(int64_t current, int64_t value, int32_t operation, int64_t low,
                             int64_t high);
// Not below `low`: a difference, product or quotient is raised to `low`, a sum
// is left as it comes (the order key, with low = 1).
int64_t applyAtLeastOperator(int64_t current, int64_t value, int32_t operation, int64_t low);

}  // namespace quillo
