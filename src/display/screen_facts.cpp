#include "display/screen_facts.h"

#include "core/engine.h"

namespace quillo {

int64_t desktopBitDepth(const Engine& engine) { return engine.display.desktopBitsPerPixel; }
int64_t monitorWidth(const Engine& engine) { return engine.display.monitorWidth; }
int64_t monitorHeight(const Engine& engine) { return engine.display.monitorHeight; }
// Only the CPU composes so far.
int64_t gpuCompositionOn(const Engine&) { return 0; }

}  // namespace quillo
