// The game's configuration, as the compiled configuration file states it. The
// parser is pure (configuration_format.cpp, shared with the tools); the loader
// is the engine's (configuration.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/error_numbers.h"

namespace quillo {

struct Configuration {
  int32_t gameWidth = 640;
  int32_t gameHeight = 480;
  uint8_t showAfterFirstFrame = 1;  // show the main window once the first frame is composed
  int32_t threadedGameLoop = 0;
  uint8_t debugMode = 0;
  uint8_t soundEnabled = 1;
  uint8_t sizingBorder = 0;  // the main window keeps its sizing border
  uint8_t windowFrame = 1;   // 0: borderless pop-up, 1: normal window with caption
  std::string title = " ";   // Shift-JIS
  // Candidate extensions for names without one, in order: image codes 1 ".png",
  // 2 ".bmp", 3 ".jpg", 4 ".gif", 5 ".psb"; sound codes 1 ".ogg", 2 ".wav";
  // other codes leave their position empty.
  std::array<uint8_t, 5> imageExtensionOrder{2, 1, 3, 4, 0};
  std::array<uint8_t, 2> soundExtensionOrder{2, 1};
  // Size of the textures the frame is composed in; 0 = derive from the game size.
  int32_t frameTextureWidth = 0;
  int32_t frameTextureHeight = 0;
  // Chosen by the game's compiler; the engine only keeps them.
  uint8_t storedOption1 = 0;
  uint8_t storedOption2 = 0;
  uint8_t storedOption3 = 0;
  bool operator==(const Configuration&) const = default;
};

struct Engine;

constexpr int32_t minGameWidth = 128;
constexpr int32_t minGameHeight = 16;
constexpr int32_t maxGameSize = 8192;
constexpr size_t maxTitleLength = 128;

// Applies the bytes of a configuration file to `config` (which keeps its frame
// texture size when already set) with every check and derived value. On failure
// `config` is unchanged and `problem` is the error to report: 104010 for a file
// that does not hold what it announces, 901020 for a size or threading value out
// of range, 901000 for a title over 128 bytes. A 0 x 0 game size takes the desktop's.
[[nodiscard]] bool parseConfiguration(std::span<const uint8_t> file, Configuration& config,
                                      ErrorNumber& problem, int32_t desktopWidth,
                                      int32_t desktopHeight);

// Reads qlbin\qlcfg.qbn into engine.config; 0 on success, otherwise reported.
[[nodiscard]] int loadConfiguration(Engine& engine);

}  // namespace quillo
