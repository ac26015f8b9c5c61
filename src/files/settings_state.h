// The engine settings and the save folder as scripts read them.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {

struct Engine;

// The flag that word 10 of the engine settings file sets.
int64_t settingsScriptFlag(const Engine& engine);
// Where save data goes: the choice 0-3 of the save-folder file and the folder it
// names (Shift-JIS, ending in '\').
int64_t saveFolderChoice(const Engine& engine);
std::string_view saveDataFolder(const Engine& engine);

}  // namespace quillo
