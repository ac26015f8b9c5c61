// The save-data commands: pack a variable or a layer into a pending block and
// write the pending blocks into a save file, discard them, and load one block
// back into a variable or a layer.
#pragma once

namespace quillo {

struct Engine;

int saveDataCommand(Engine& engine);
int discardSaveDataCommand(Engine& engine);
int loadDataCommand(Engine& engine);

}  // namespace quillo
