// Facts about the screen the game runs on, as scripts read them.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;

int64_t desktopBitDepth(const Engine& engine);
// Size of the monitor that holds the main window.
int64_t monitorWidth(const Engine& engine);
int64_t monitorHeight(const Engine& engine);
// 1 while the layers are composed on the GPU.
int64_t gpuCompositionOn(const Engine& engine);

}  // namespace quillo
