#include "display/display_setup.h"

#include "core/engine.h"
#include "display/screen_modes.h"

namespace quillo {

namespace {

// A desktop slower than this is not told apart from one whose rate is unknown.
constexpr int lowestKnownRefreshRate = 60;

}  // namespace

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
  const int refreshRate = engine.platform.refreshRate();
  display.refreshRate = refreshRate < lowestKnownRefreshRate ? -1 : refreshRate;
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

// The layers are always composed on the CPU (GPU composition needs the motion
// model runtime, which this platform lacks); a GPU drawing method only has the
// windows' pictures drawn through the GPU.
bool gpuRendererSelected(const Engine& engine) {
  return engine.settings.gpuDevice != 0 || engine.settings.gpuCompose != 0;
}

// The platform made the main window's drawing device with the window; all that
// is left is to learn whether it is the GPU's.
int createGpuDevice(Engine& engine) {
  const WindowRecord& main = engine.display.windows[0];
  if (engine.display.windowExists[0] == 1 && engine.platform.drawsAccelerated(main.handle)) {
    return 0;
  }
  // The CPU draws for the rest of the run, in the windows made from now on too.
  engine.settings.gpuDevice = 0;
  engine.settings.gpuCompose = 0;
  return 1;
}

// The drawing devices go with the windows.
void releaseGpuDevice(Engine&) {}

void releaseDisplay(Engine& engine) {
  // A game that hid the cursor does not leave the desktop without one. The
  // switches keep what the script last asked for: they outlive only the run.
  engine.platform.setCursorVisible(true);
}

// Menus come with the menu tree.
void createMenuStrip(Engine&) {}
void updateMenuStrip(Engine&) {}
void destroyMenus(Engine&) {}
int trackPopupMenu(Engine&, int, int, int) { return 0; }

}  // namespace quillo
