// The motion-model (E-mote) runtime as the rest of the engine asks about it.
#pragma once

namespace quillo {

struct Engine;

// True when the runtime was loaded at start-up. This platform has no E-mote
// runtime, so it is always false: a model file loads as an empty 2 × 2 layer
// (graphics/layer_images.h) and the E-mote commands drive nothing
// (commands/graphics/emote_commands.h).
bool emoteInUse(const Engine& engine);

}  // namespace quillo
