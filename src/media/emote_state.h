// The motion-model (E-mote) runtime as the rest of the engine asks about it.
#pragma once

namespace quillo {

struct Engine;

// True when the runtime was loaded at start-up.
bool emoteInUse(const Engine& engine);

}  // namespace quillo
