// The player's engine settings and the save folder.
#pragma once

namespace quillo {

struct Engine;

// Reads the engine settings file and locates the save folder; 0 on success.
int readEngineSettings(Engine& engine);

}  // namespace quillo
