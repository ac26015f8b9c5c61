/*
 * Answers the scripts' settings queries by reading the engine's settings fields directly,
 * returning the flag and the save-folder choice as int64_t.
 */
#include "files/settings_state.h"

#include "core/engine.h"

namespace quillo {

int64_t settingsScriptFlag(const Engine& engine) { return engine.settings.scriptFlag; }
int64_t saveFolderChoice(const Engine& engine) { return engine.settings.saveFolderChoice; }
std::string_view saveDataFolder(const Engine& engine) { return engine.settings.saveFolder; }

}  // namespace quillo
