// The file command: writes a layer to an image file, preloads files into the
// memory cache, makes folders, copies and deletes files, and opens files or
// starts programs once the player agrees. docs/file-commands.md.
#pragma once

namespace quillo {

struct Engine;

int fileCommand(Engine& engine);

}  // namespace quillo
