#include "display/input_state.h"

namespace quillo {

// Input sampling fills the key, button and joystick tables in; until then
// nothing is held down.
int64_t inputStateVariable(const Engine&, uint32_t, int64_t) { return 0; }

}  // namespace quillo
