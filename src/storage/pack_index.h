// The merged index of the game's pack archives.
#pragma once

namespace quillo {

struct Engine;

// Reads the directories of every pack archive; 0 on success.
int buildPackIndex(Engine& engine);

}  // namespace quillo
