// The player's engine settings and the save folder, read once at start-up from
// the two settings files beside the game (see docs/settings.md).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quillo {

struct Engine;

constexpr int settingsWordCount = 32;
using SettingsWords = std::array<uint32_t, settingsWordCount>;

// The settings that belong to subsystems which keep no record of their own yet
// (movies, the GPU renderer), and what every script may ask about the files.
// Settings with a home elsewhere go straight there: the processor features
// (engine.graphics), multi-core use (engine.threads), the full-screen fit, the
// presentation filter and the caption double click (engine.display).
struct EngineSettings {
  SettingsWords words{};  // the engine settings file as read; 0 where it has none
  uint8_t movieMode = 0;  // 1 plays movies through the system's media framework
  uint8_t windowOption = 1;
  uint8_t scriptFlag = 0;  // returned to scripts as it stands
  // The drawing method: the GPU level 0..3 and whether a GPU device is made
  // and composes. A GPU device makes the windows draw through an accelerated
  // renderer; the layers are always composed on the CPU.
  uint8_t gpuLevel = 1;
  uint8_t gpuDevice = 0;
  uint8_t gpuCompose = 0;
  uint8_t skipPreferredDevice = 0;
  uint8_t texture16 = 0;
  uint8_t textureDither = 0;
  uint8_t desktopCompositionOff = 0;
  // Fixed after reading, for the GPU renderer.
  int32_t largestTileWidth = 512;
  int32_t largestTileHeight = 256;
  uint8_t magFilter = 1;  // linear
  uint8_t minFilter = 1;
  uint8_t mipFilter = 0;

  // The save-folder file's choice 0..3 and the folder it names (Shift-JIS,
  // '\' between components, ending in '\'; relative to the data folder for 0).
  int64_t saveFolderChoice = 0;
  std::string saveFolder = "save\\";
};

// Reads the engine settings file and locates the save folder; 0 on success.
int readEngineSettings(Engine& engine);

// The save folder as a host path, without a trailing separator: an absolute
// folder as it stands, the default one below the data folder (the game folder
// unless one was chosen).
std::filesystem::path hostSaveFolder(const Engine& engine);

}  // namespace quillo
