// Loading the game's compiled data at start.
#pragma once

namespace quillo {

struct Engine;

// Error texts, command catalogue, script list, variable catalogue, labels, and the
// "SYSTEM" task pointed at "SYSTEM_START"; 0 on success.
int loadCompiledData(Engine& engine);

}  // namespace quillo
