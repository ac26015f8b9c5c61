#include "files/settings_tool.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/settings_files.h"
#include "platform/host/file_replace.h"

namespace quillo {

namespace {

// A name or value echoed in a message is cut to this many bytes, with "..."
// after it: a mistyped argument of any length gives a message of a few lines.
constexpr size_t echoLimit = 64;

// `text` as it is echoed: at most echoLimit bytes, "..." marking a cut.
std::string echoed(std::string_view text) {
  if (text.size() <= echoLimit) return std::string(text);
  return std::string(text.substr(0, echoLimit)) + "...";
}

constexpr int exitDone = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

enum SettingsFile { engineFile, saveFolderFile, settingsFileCount };

// A setting as the tool names it: the file and word that hold it, and the names
// of the word's values 0, 1, ... in order.
struct NamedSetting {
  std::string_view name;
  SettingsFile file;
  int word;
  std::span<const std::string_view> values;
};

constexpr std::string_view offOn[] = {"off", "on"};
constexpr std::string_view onOff[] = {"on", "off"};  // the window option is stored inverted
constexpr std::string_view movieModes[] = {"simple", "system"};
constexpr std::string_view fullScreenFits[] = {"fit", "fill", "stretch", "unscaled"};
constexpr std::string_view drawingMethods[] = {"gpu-full", "gpu", "cpu-smooth", "cpu-sharp"};
constexpr std::string_view captionDoubleClicks[] = {"maximise", "fullscreen"};
constexpr std::string_view flagValues[] = {"0", "1"};
constexpr std::string_view saveFolders[] = {"game", "appdata", "documents", "mygames"};

// In the order the tool prints them. The names and values are the tool's
// interface: docs/settings.md lists them.
constexpr NamedSetting namedSettings[] = {
    {"movieMode", engineFile, 0, movieModes},
    {"sse", engineFile, 2, offOn},
    {"sse2", engineFile, 3, offOn},
    {"multiCore", engineFile, 4, offOn},
    {"windowOption", engineFile, 6, onOff},
    {"fullScreenFit", engineFile, 7, fullScreenFits},
    {"drawing", engineFile, 8, drawingMethods},
    {"captionDoubleClick", engineFile, 9, captionDoubleClicks},
    {"scriptFlag", engineFile, 10, flagValues},
    {"skipPreferredDevice", engineFile, 12, offOn},
    {"texture16", engineFile, 13, offOn},
    {"textureDither", engineFile, 14, offOn},
    {"desktopCompositionOff", engineFile, 22, offOn},
    {"saveFolder", saveFolderFile, saveFolderWord, saveFolders},
};

constexpr std::string_view fileNames[settingsFileCount] = {engineSettingsFileName,
                                                           saveFolderFileName};

// One settings file: its words as they stand and the value in effect of every
// word that holds a named setting (the default where the file does not set it).
struct FileState {
  std::optional<SettingsWords> stored;
  SettingsWords effective{};
};

std::array<FileState, settingsFileCount> readFiles(const std::filesystem::path& gameFolder) {
  std::array<FileState, settingsFileCount> files;
  for (int i = 0; i < settingsFileCount; ++i) {
    files[i].stored = readSettingsFile(gameFolder / fileNames[i]);
  }
  SettingValues values;
  if (files[engineFile].stored) applySettingsWords(*files[engineFile].stored, values);
  files[engineFile].effective = settingsWordsFor(values);
  std::optional<SaveFolderChoice> choice;
  if (files[saveFolderFile].stored) choice = saveFolderChoiceOf(*files[saveFolderFile].stored);
  files[saveFolderFile].effective[saveFolderWord] = choice.value_or(saveInGameFolder);
  return files;
}

void printList(std::FILE* stream, std::span<const std::string_view> names) {
  for (size_t i = 0; i < names.size(); ++i) {
    std::fprintf(stream, "%s%.*s", i == 0 ? "" : ", ", static_cast<int>(names[i].size()),
                 names[i].data());
  }
  std::fputc('\n', stream);
}

void printSettingNames(std::FILE* stream) {
  std::vector<std::string_view> names;
  for (const NamedSetting& setting : namedSettings) names.push_back(setting.name);
  std::fputs("the settings are: ", stream);
  printList(stream, names);
}

const NamedSetting* findSetting(std::string_view name) {
  for (const NamedSetting& setting : namedSettings) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

// Applies one NAME=VALUE to the effective words; false (with a message) when
// the name or the value is unknown.
bool assign(std::string_view assignment, std::array<FileState, settingsFileCount>& files,
            std::array<bool, settingsFileCount>& changed, std::FILE* err) {
  const size_t equals = assignment.find('=');
  const std::string_view name = assignment.substr(0, equals);
  const NamedSetting* setting = findSetting(name);
  if (equals == std::string_view::npos) {
    std::fprintf(err, "quillo: \"%s\" is not NAME=VALUE; ", echoed(assignment).c_str());
    printSettingNames(err);
    return false;
  }
  if (setting == nullptr) {
    std::fprintf(err, "quillo: no setting named \"%s\"; ", echoed(name).c_str());
    printSettingNames(err);
    return false;
  }
  const std::string_view value = assignment.substr(equals + 1);
  const auto& values = setting->values;
  const auto found = std::find(values.begin(), values.end(), value);
  if (found == values.end()) {
    std::fprintf(err,
                 "quillo: %.*s cannot be \"%s\"; its values are: ", static_cast<int>(name.size()),
                 name.data(), echoed(value).c_str());
    printList(err, values);
    return false;
  }
  files[setting->file].effective[setting->word] = static_cast<uint32_t>(found - values.begin());
  changed[setting->file] = true;
  return true;
}

// The file's words with every named setting at its value in effect; the words
// that hold none keep what the file had.
SettingsWords wordsToWrite(SettingsFile file, const FileState& state) {
  SettingsWords words = state.stored.value_or(SettingsWords{});
  for (const NamedSetting& setting : namedSettings) {
    if (setting.file == file) words[setting.word] = state.effective[setting.word];
  }
  return words;
}

}  // namespace

int runSettingsTool(const std::filesystem::path& gameFolder,
                    std::span<const std::string> assignments, std::FILE* out, std::FILE* err) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(gameFolder, ignored)) {
    std::fprintf(err, "quillo: no game folder %s\n", gameFolder.c_str());
    return exitFailure;
  }
  std::array<FileState, settingsFileCount> files = readFiles(gameFolder);

  if (assignments.empty()) {
    for (const NamedSetting& setting : namedSettings) {
      const std::string_view value = setting.values[files[setting.file].effective[setting.word]];
      std::fprintf(out, "%.*s=%.*s\n", static_cast<int>(setting.name.size()), setting.name.data(),
                   static_cast<int>(value.size()), value.data());
    }
    return exitDone;
  }

  std::array<bool, settingsFileCount> changed{};
  for (const std::string& assignment : assignments) {
    if (!assign(assignment, files, changed, err)) return exitUsage;
  }
  for (int file = 0; file < settingsFileCount; ++file) {
    if (!changed[file]) continue;
    const std::filesystem::path path = gameFolder / fileNames[file];
    const auto bytes =
        settingsFileBytes(wordsToWrite(static_cast<SettingsFile>(file), files[file]));
    if (const int error = host::replaceFileAtomically(path, bytes); error != 0) {
      std::fprintf(err, "quillo: cannot write %s: %s\n", path.c_str(), std::strerror(error));
      return exitFailure;
    }
  }
  return exitDone;
}

}  // namespace quillo
