// The development run: compiling the game's scripts before it starts.
#pragma once

namespace quillo {

struct Engine;

// Compiles the scripts and sets the data folder; 0 on success.
int runCompilerLink(Engine& engine);

}  // namespace quillo
