#include "display/display_setup.h"

#include "core/engine.h"

namespace quillo {

void probeDisplay(Engine& engine) {
  // No system here is older than the engine's oldest supported one.
  engine.startup.osCode = 255;
}

bool applyStartupScreenMode(Engine&) { return false; }
void leaveFullScreen(Engine&) {}
void enableJoysticks(Engine&) {}

// Only the CPU renderer exists so far.
bool gpuRendererSelected(const Engine&) { return false; }
int createGpuDevice(Engine&) { return 1; }
void releaseGpuDevice(Engine&) {}
void releaseDisplay(Engine&) {}

void sampleInput(Engine& engine) {
  engine.platform.keyboardState(engine.display.keyboard.data());
  sampleKeys(engine.display.keys, engine.display.keyboard);
}

void sampleMousePositions(Engine& engine) {
  for (WindowRecord& record : engine.display.windows) {
    if (record.handle == noWindow) continue;
    engine.platform.mousePosition(record.handle, record.mouseX, record.mouseY);
  }
}

// Menus come with the menu tree.
void createMenuStrip(Engine&) {}
void updateMenuStrip(Engine&) {}
void destroyMenus(Engine&) {}
int trackPopupMenu(Engine&, int, int, int) { return 0; }

}  // namespace quillo
