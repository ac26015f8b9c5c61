#include "display/window_requests.h"

#include "core/engine.h"
#include "core/error_numbers.h"
#include "display/presentation.h"

namespace quillo {

// The screen-saver block, the full-screen states and the picture fitting come
// with the window commands; until then only the game size and window 0's size
// (with the frame buffer drawn at that size) follow the request.
void setScreenSaverBlock(Engine&, uint8_t) {}

void setGameSize(Engine& engine, int32_t width, int32_t height) {
  // The frame buffer is drawn at window 0's size, so the two change together;
  // a size no buffer can be made for is not taken.
  if (width > maxGameSize || height > maxGameSize) return;
  if (!allocatePresentBuffer(engine, width, height)) {
    reportError(engine, error::outOfMemory, 1);
    return;
  }
  engine.config.gameWidth = width;
  engine.config.gameHeight = height;
  WindowRecord& main = engine.display.windows[0];
  main.width = width;
  main.height = height;
}

bool fullScreenOn(const Engine&) { return false; }
void refitFullScreenPicture(Engine&, int32_t, int32_t) {}
void setScreenSize(Engine&, int32_t, int32_t) {}

}  // namespace quillo
