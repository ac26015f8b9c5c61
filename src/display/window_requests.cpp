#include "display/window_requests.h"

#include "core/engine.h"
#include "display/presentation.h"
#include "display/screen_modes.h"

namespace quillo {

// The screen-saver block comes with the system hooks.
void setScreenSaverBlock(Engine&, uint8_t) {}

void setGameSize(Engine& engine, int32_t width, int32_t height) {
  // No picture larger than this can be presented; such a size is not taken.
  if (width > maxGameSize || height > maxGameSize) return;
  engine.config.gameWidth = width;
  engine.config.gameHeight = height;
  WindowRecord& main = engine.display.windows[0];
  main.width = width;
  main.height = height;
}

bool fullScreenOn(const Engine& engine) {
  return engine.display.fullScreenDirect || engine.display.fullScreenPlain;
}

void refitFullScreenPicture(Engine& engine, int32_t width, int32_t height) {
  Display& display = engine.display;
  fitPicture(engine, width, height, display.screenWidth, display.screenHeight);
  repaintWindow(engine, display.windows[0]);
}

void setScreenSize(Engine& engine, int32_t width, int32_t height) {
  Display& display = engine.display;
  if (!resizePresentBuffer(engine, width, height)) return;
  display.screenWidth = display.clientWidth = width;
  display.screenHeight = display.clientHeight = height;
  applySizeLimits(engine);
}

}  // namespace quillo
