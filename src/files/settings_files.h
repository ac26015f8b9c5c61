// The two settings files beside a game, as bytes and as settings: the engine
// settings file (qlcfg.dat) and the save-folder file (qlsfs.dat). Both are 32
// little-endian 32-bit words. The engine reads them at start-up; the settings
// tool (files/settings_tool.h) reads and writes them through the same mapping.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/engine_settings.h"

namespace quillo {

constexpr size_t settingsFileSize = settingsWordCount * 4;
constexpr std::string_view engineSettingsFileName = "qlcfg.dat";
constexpr std::string_view saveFolderFileName = "qlsfs.dat";

// The words of a settings file's bytes. Only the first 128 bytes count; the
// words a short file does not reach are 0 (a word cut short keeps the bytes it has).
SettingsWords settingsWordsFromBytes(std::span<const uint8_t> bytes);
std::array<uint8_t, settingsFileSize> settingsFileBytes(const SettingsWords& words);

// The words of the settings file at `path`; nothing when it is missing or
// cannot be read.
[[nodiscard]] std::optional<SettingsWords> readSettingsFile(const std::filesystem::path& path);

// What the engine settings file decides, in the form the engine keeps it. The
// defaults are the engine's own, for a game without the file.
struct SettingValues {
  uint8_t movieMode = 0;  // 1 plays movies through the system's media framework
  uint8_t sseAllowed = 1;
  uint8_t sse2Allowed = 1;
  uint8_t multiCore = 1;
  uint8_t windowOption = 1;
  uint8_t fullScreenScaling = 1;  // 0 unscaled, 1 fit inside, 2 fill and crop, 3 stretch
  // The drawing method.
  uint8_t gpuLevel = 1;
  uint8_t presentFilter = 1;  // 1 bilinear, 0 nearest neighbour
  uint8_t gpuDevice = 0;
  uint8_t gpuCompose = 0;
  uint8_t captionDoubleClickFullScreen = 0;
  uint8_t scriptFlag = 0;
  uint8_t skipPreferredDevice = 0;
  uint8_t texture16 = 0;
  uint8_t textureDither = 0;
  uint8_t desktopCompositionOff = 0;

  bool operator==(const SettingValues&) const = default;
};

// The engine settings file's words applied to `values`. A word changes its
// setting only for the values it defines; any other value leaves it as it was.
void applySettingsWords(const SettingsWords& words, SettingValues& values);

// The words that give `values` through applySettingsWords, for every word that
// carries a setting; the other words are 0.
SettingsWords settingsWordsFor(const SettingValues& values);

// The save-folder file: its word 21 chooses where saves go.
constexpr int saveFolderWord = 21;
enum SaveFolderChoice : int64_t {
  saveInGameFolder = 0,  // "save\" below the data folder
  saveInAppData = 1,
  saveInDocuments = 2,
  saveInMyGames = 3,  // "My Games" in the documents folder
};
constexpr int saveFolderChoiceCount = 4;

// The choice the save-folder file's words name; nothing for a value it does not define.
std::optional<SaveFolderChoice> saveFolderChoiceOf(const SettingsWords& words);

// The two words of the save pattern "\<company>_SaveData\<title>\save\"
// (Shift-JIS).
struct SavePatternWords {
  std::string company;
  std::string title;
};
// The words this engine was built with (QUILLO_SAVE_COMPANY, QUILLO_SAVE_TITLE).
SavePatternWords builtSavePatternWords();

// The save folder a choice names, in the engine's path form (Shift-JIS, '\'
// between components, ending in '\'), from the user's application-data and
// documents folders in that form.
std::string saveFolderFor(SaveFolderChoice choice, const SavePatternWords& pattern,
                          std::string_view appDataFolder, std::string_view documentsFolder);

}  // namespace quillo
