#include "display/presentation.h"

#include <new>

#include "core/engine.h"

namespace quillo {

bool allocateFrameBuffer(Engine& engine, int width, int height) {
  // One spare row past the picture, as the row routines expect.
  const size_t pixels = static_cast<size_t>(width) + static_cast<size_t>(width) * height + 1;
  try {
    engine.display.frameBuffer.assign(pixels, 0);
  } catch (const std::bad_alloc&) {
    engine.display.frameBuffer.clear();
    return false;
  }
  return true;
}

bool composeWindows(Engine& engine) {
  (void)engine;  // the layer compositor fills the frame buffer here
  return true;
}

bool presentWindows(Engine& engine) {
  Display& display = engine.display;
  const WindowRecord& main = display.windows[0];
  if (display.windowExists[0] != 1 || display.frameBuffer.empty()) return true;
  engine.platform.present(main.handle, display.frameBuffer.data(), main.width, main.height,
                          main.width);
  return true;
}

void showMainWindowAtStart(Engine& engine) {
  WindowRecord& main = engine.display.windows[0];
  if (engine.display.windowExists[0] == 1 && main.visible) {
    engine.platform.showWindow(main.handle, true);
    main.active = 1;
  }
}

}  // namespace quillo
