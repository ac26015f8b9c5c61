#include "display/display_setup.h"

#include "core/engine.h"
#include "display/screen_modes.h"

namespace quillo {

void probeDisplay(Engine& engine) {
  // No system here is older than the engine's oldest supported one.
  engine.startup.osCode = 255;
  // The first monitor is the desktop the game starts on.
  Display& display = engine.display;
  refreshMonitors(engine);
  const WindowRect& desktop = display.monitorTable[0];
  display.desktopWidth = display.monitorWidth = desktop.width();
  display.desktopHeight = display.monitorHeight = desktop.height();
  display.desktopBitsPerPixel = engine.platform.desktopBitDepth();
}

bool applyStartupScreenMode(Engine& engine) {
  // Now that the main window exists its monitor is known, and with it the
  // sizes the window may be dragged to.
  Display& display = engine.display;
  WindowRecord& main = display.windows[0];
  refreshMonitors(engine);
  display.monitorIndex = monitorOfWindow(engine, main.handle);
  const WindowRect& monitor = display.monitorTable[static_cast<size_t>(display.monitorIndex)];
  display.monitorWidth = monitor.width();
  display.monitorHeight = monitor.height();
  applySizeLimits(engine);
  // The game starts windowed, which is already in force.
  return setFullScreen(engine, 0) == 1;
}

void leaveFullScreen(Engine& engine) {
  if (engine.display.fullScreenDirect) setFullScreen(engine, 0);
}

// Only the CPU renderer exists so far.
bool gpuRendererSelected(const Engine&) { return false; }
int createGpuDevice(Engine&) { return 1; }
void releaseGpuDevice(Engine&) {}
void releaseDisplay(Engine&) {}

// Menus come with the menu tree.
void createMenuStrip(Engine&) {}
void updateMenuStrip(Engine&) {}
void destroyMenus(Engine&) {}
int trackPopupMenu(Engine&, int, int, int) { return 0; }

}  // namespace quillo
