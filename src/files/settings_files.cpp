#include "files/settings_files.h"

#include <algorithm>
#include <vector>

#include "common/byte_reader.h"
#include "common/sjis.h"
#include "storage/host_files.h"

#ifndef QUILLO_SAVE_COMPANY
#define QUILLO_SAVE_COMPANY "Quillo"
#endif
#ifndef QUILLO_SAVE_TITLE
#define QUILLO_SAVE_TITLE "Game"
#endif

namespace quillo {

namespace {

// The words of the engine settings file that carry a setting.
namespace word {
constexpr int movieMode = 0;
constexpr int sse = 2;
constexpr int sse2 = 3;
constexpr int multiCore = 4;
constexpr int windowOption = 6;
constexpr int fullScreenFit = 7;
constexpr int drawingMethod = 8;
constexpr int captionDoubleClick = 9;
constexpr int scriptFlag = 10;
constexpr int skipPreferredDevice = 12;
constexpr int texture16 = 13;
constexpr int textureDither = 14;
constexpr int desktopCompositionOff = 22;
}  // namespace word

// A word that is an on/off switch: 0 or 1 set it, anything else leaves it.
void applySwitch(uint32_t value, uint8_t& setting) {
  if (value <= 1) setting = static_cast<uint8_t>(value);
}

// The file stores the full-screen fit modes 1, 2, 3, 0 as 0, 1, 2, 3.
constexpr uint32_t storedFitCount = 4;
uint8_t fitModeOfStored(uint32_t stored) { return static_cast<uint8_t>((stored + 1) % 4); }
uint32_t storedOfFitMode(uint8_t mode) { return (mode + 3u) % 4; }

// The drawing methods, in the order the file numbers them: from the GPU doing
// everything down to the CPU with nearest-neighbour presentation. The level
// alone tells them apart.
void applyDrawingMethod(uint32_t method, SettingValues& values) {
  if (method > 3) return;
  values.gpuLevel = static_cast<uint8_t>(3 - method);
  values.presentFilter = method == 3 ? 0 : 1;
  values.gpuDevice = method <= 1 ? 1 : 0;
  if (method >= 2) values.gpuCompose = 0;
}

// True when the last character of a Shift-JIS text is the separator '\' (not
// the second byte of a double-byte character).
bool endsWithSeparator(std::string_view sjis) {
  size_t last = sjis.size();
  for (size_t i = 0; i < sjis.size(); ++i) {
    last = i;
    if (isLeadByte(static_cast<unsigned char>(sjis[i]))) ++i;
  }
  return last + 1 == sjis.size() && sjis[last] == '\\';
}

// `folder` followed by `rest`, which starts with '\', with one '\' between them.
std::string joinFolder(std::string_view folder, std::string_view rest) {
  if (endsWithSeparator(folder)) rest.remove_prefix(1);
  std::string joined(folder);
  joined += rest;
  return joined;
}

}  // namespace

SettingsWords settingsWordsFromBytes(std::span<const uint8_t> bytes) {
  std::array<uint8_t, settingsFileSize> file{};
  const size_t used = std::min(bytes.size(), file.size());
  std::copy_n(bytes.begin(), used, file.begin());
  ByteReader reader(file);
  SettingsWords words{};
  for (uint32_t& value : words) value = reader.u32();
  return words;
}

std::array<uint8_t, settingsFileSize> settingsFileBytes(const SettingsWords& words) {
  std::array<uint8_t, settingsFileSize> file{};
  for (size_t i = 0; i < file.size(); ++i) {
    file[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  }
  return file;
}

std::optional<SettingsWords> readSettingsFile(const std::filesystem::path& path) {
  // Only the first bytes count, so only those are read. A folder of that name
  // fails to read and counts as no file.
  std::vector<uint8_t> bytes;
  if (host::readHostFile(path, bytes, settingsFileSize, host::BeyondLimit::ignore).status !=
      host::HostReadStatus::ok) {
    return std::nullopt;
  }
  return settingsWordsFromBytes(bytes);
}

void applySettingsWords(const SettingsWords& words, SettingValues& values) {
  applySwitch(words[word::movieMode], values.movieMode);
  applySwitch(words[word::sse], values.sseAllowed);
  applySwitch(words[word::sse2], values.sse2Allowed);
  if (words[word::multiCore] == 0) values.multiCore = 0;  // only "off" is stored
  if (words[word::windowOption] <= 1) values.windowOption = words[word::windowOption] == 0 ? 1 : 0;
  if (words[word::fullScreenFit] < storedFitCount) {
    values.fullScreenScaling = fitModeOfStored(words[word::fullScreenFit]);
  }
  applyDrawingMethod(words[word::drawingMethod], values);
  applySwitch(words[word::captionDoubleClick], values.captionDoubleClickFullScreen);
  applySwitch(words[word::scriptFlag], values.scriptFlag);
  applySwitch(words[word::skipPreferredDevice], values.skipPreferredDevice);
  applySwitch(words[word::texture16], values.texture16);
  applySwitch(words[word::textureDither], values.textureDither);
  applySwitch(words[word::desktopCompositionOff], values.desktopCompositionOff);
}

SettingsWords settingsWordsFor(const SettingValues& values) {
  SettingsWords words{};
  words[word::movieMode] = values.movieMode;
  words[word::sse] = values.sseAllowed;
  words[word::sse2] = values.sse2Allowed;
  words[word::multiCore] = values.multiCore != 0 ? 1 : 0;
  words[word::windowOption] = values.windowOption != 0 ? 0 : 1;
  words[word::fullScreenFit] = storedOfFitMode(values.fullScreenScaling);
  words[word::drawingMethod] = 3u - std::min<uint32_t>(values.gpuLevel, 3);
  words[word::captionDoubleClick] = values.captionDoubleClickFullScreen;
  words[word::scriptFlag] = values.scriptFlag;
  words[word::skipPreferredDevice] = values.skipPreferredDevice;
  words[word::texture16] = values.texture16;
  words[word::textureDither] = values.textureDither;
  words[word::desktopCompositionOff] = values.desktopCompositionOff;
  return words;
}

std::optional<SaveFolderChoice> saveFolderChoiceOf(const SettingsWords& words) {
  const uint32_t choice = words[saveFolderWord];
  if (choice >= saveFolderChoiceCount) return std::nullopt;
  return static_cast<SaveFolderChoice>(choice);
}

SavePatternWords builtSavePatternWords() {
  return {sjisFromUtf8(QUILLO_SAVE_COMPANY), sjisFromUtf8(QUILLO_SAVE_TITLE)};
}

std::string saveFolderFor(SaveFolderChoice choice, const SavePatternWords& pattern,
                          std::string_view appDataFolder, std::string_view documentsFolder) {
  const std::string saves = "\\" + pattern.company + "_SaveData\\" + pattern.title + "\\save\\";
  switch (choice) {
    case saveInAppData:
      return joinFolder(appDataFolder, saves);
    case saveInDocuments:
      return joinFolder(documentsFolder, saves);
    case saveInMyGames:
      return joinFolder(joinFolder(documentsFolder, "\\My Games"), saves);
    case saveInGameFolder:
      break;
  }
  return "save\\";
}

}  // namespace quillo
