// The game's configuration, as the compiled configuration file states it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
};

struct Engine;

// Reads qlbin\qlcfg.qbn into engine.config; 0 on success.
int loadConfiguration(Engine& engine);

}  // namespace quillo
