// The merged index of the game's pack archives.
#pragma once

namespace quillo {

struct Engine;

// The byte permutation of pack entry names and the script key.
void buildPermutationAndKey(Engine& engine);
// Reads the directories of every pack archive; 0 on success.
int buildPackIndex(Engine& engine);

}  // namespace quillo
