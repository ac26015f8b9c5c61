#include "files/settings_state.h"

namespace quillo {

// Reading the settings and save-folder files fills these in; until then every
// setting is 0 and no save folder is chosen.
int64_t engineSettingsWord(const Engine&, int) { return 0; }
int64_t saveFolderChoice(const Engine&) { return 0; }
std::string_view saveDataFolder(const Engine&) { return {}; }

}  // namespace quillo
