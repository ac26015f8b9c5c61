/*
 * Reads the two settings files beside the game at start-up and spreads their values over the
 * engine's records, then turns the chosen save folder into a host path on request. The engine
 * settings pass through a SettingValues snapshot: currentSettingValues gathers the present values
 * from settings, graphics, threads and display, applySettingsWords changes them from the file's
 * words, and storeSettingValues writes each back where it came from. hostSaveFolder reads the
 * folder that readEngineSettings chose, so it only sees a chosen folder after that call.
 */
#include "files/engine_settings.h"

#include "core/engine.h"
#include "files/settings_files.h"
#include "storage/host_files.h"

namespace quillo {

namespace {

// The settings as the engine holds them now, spread over the subsystems' records.
SettingValues currentSettingValues(const Engine& engine) {
  // Must list the same fields as storeSettingValues: a field read here but never stored back would
  // lose what the file set for it.
  const EngineSettings& settings = engine.settings;
  SettingValues values;
  values.movieMode = settings.movieMode;
  values.sseAllowed = engine.graphics.sseAllowed;
  values.sse2Allowed = engine.graphics.sse2Allowed;
  values.multiCore = engine.threads.multiCore;
  values.windowOption = settings.windowOption;
  values.fullScreenScaling = engine.display.fullScreenScaling;
  values.gpuLevel = settings.gpuLevel;
  values.presentFilter = engine.display.presentFilter;
  values.gpuDevice = settings.gpuDevice;
  values.gpuCompose = settings.gpuCompose;
  values.captionDoubleClickFullScreen = engine.display.captionDoubleClickFullScreen;
  values.scriptFlag = settings.scriptFlag;
  values.skipPreferredDevice = settings.skipPreferredDevice;
  values.texture16 = settings.texture16;
  values.textureDither = settings.textureDither;
  values.desktopCompositionOff = settings.desktopCompositionOff;
  return values;
}

// The mirror of currentSettingValues, field for field; each value returns to the record it was
// read from.
void storeSettingValues(Engine& engine, const SettingValues& values) {
  EngineSettings& settings = engine.settings;
  settings.movieMode = values.movieMode;
  engine.graphics.sseAllowed = values.sseAllowed;
  engine.graphics.sse2Allowed = values.sse2Allowed;
  engine.threads.multiCore = values.multiCore;
  settings.windowOption = values.windowOption;
  engine.display.fullScreenScaling = values.fullScreenScaling;
  settings.gpuLevel = values.gpuLevel;
  engine.display.presentFilter = values.presentFilter;
  settings.gpuDevice = values.gpuDevice;
  settings.gpuCompose = values.gpuCompose;
  engine.display.captionDoubleClickFullScreen = values.captionDoubleClickFullScreen;
  settings.scriptFlag = values.scriptFlag;
  settings.skipPreferredDevice = values.skipPreferredDevice;
  settings.texture16 = values.texture16;
  settings.textureDither = values.textureDither;
  settings.desktopCompositionOff = values.desktopCompositionOff;
}

}  // namespace

int readEngineSettings(Engine& engine) {
  const Startup& startup = engine.startup;
  EngineSettings& settings = engine.settings;

  // Missing or unreadable files are not errors: the game runs with the defaults.
  if (auto words = readSettingsFile(startup.hostGameFolder / engineSettingsFileName)) {
    // The raw words are kept as read, beside the decoded values.
    settings.words = *words;
    // The current values are the base that applySettingsWords changes.
    SettingValues values = currentSettingValues(engine);
    applySettingsWords(*words, values);
    storeSettingValues(engine, values);
  }
  // These are set after the file is applied, so no word in the file changes the GPU renderer's
  // tile size or filters.
  settings.largestTileWidth = 512;
  settings.largestTileHeight = 256;
  settings.magFilter = 1;
  settings.minFilter = 1;
  settings.mipFilter = 0;

  std::optional<SaveFolderChoice> choice;
  if (auto words = readSettingsFile(startup.hostGameFolder / saveFolderFileName)) {
    choice = saveFolderChoiceOf(*words);
  }
  // Without a readable save-folder file, or when saveFolderChoiceOf yields nothing, choice 0 and
  // the folder "save\" stay.
  if (choice) {
    settings.saveFolderChoice = *choice;
    settings.saveFolder = saveFolderFor(*choice, builtSavePatternWords(), startup.appDataFolder,
                                        startup.documentsFolder);
  }
  // Always 0: a missing or broken settings file never stops start-up.
  return 0;
}

std::filesystem::path hostSaveFolder(const Engine& engine) {
  const Startup& startup = engine.startup;
  const std::string& folder = engine.settings.saveFolder;
  std::filesystem::path path;
  // A folder starting with '\' is converted on its own. Any other folder is resolved below the
  // data folder, which is the game folder when none was set.
  if (!folder.empty() && folder.front() == '\\') {
    path = hostFormOfPath(engine, folder);
  } else {
    const std::filesystem::path dataFolder = startup.dataFolder.empty()
                                                 ? startup.hostGameFolder
                                                 : hostFormOfPath(engine, startup.dataFolder);
    path = dataFolder / hostFormOfPath(engine, folder);
  }
  // When the path ends in a separator, lexically_normal leaves an empty filename. Taking
  // parent_path drops it: ".../save/" becomes ".../save". A bare root path is kept as it is.
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

}  // namespace quillo
