// The file query command and the registry command. docs/file-commands.md.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/confined_paths.h"

namespace quillo {

struct Engine;

// The folders a script's file and folder paths stay within: the game folder
// and the save folder, as the host names them.
ConfinedRoots scriptFileRoots(Engine& engine);

// A script's path (Shift-JIS, '\' or '/' between components) as the confined
// file operations take it: ASCII letters lower-cased (the trail byte of a
// double-byte character is left alone), '\' turned into '/', in UTF-8. The
// text ends at its first NUL, as the engine's texts do.
std::string hostPathOfScriptPath(std::string_view sjisPath);

// fileInformation folderPath | dataPath | imagePath | soundPath,
//                 exists | size | program, result
int fileInformationCommand(Engine& engine);
// registry key, valueName, result
int registryCommand(Engine& engine);

}  // namespace quillo
