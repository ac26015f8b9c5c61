/*
 * Carries script requests over to the display state. setScreenSaverBlock stores the block and
 * hands it to the platform at once. setGameSize writes the configuration and window 0's record.
 * setScreenSize changes the screen and client sizes only once the presentation buffer was resized,
 * then hands new drag limits to the platform.
 */
#include "display/window_requests.h"

#include "core/engine.h"
#include "display/presentation.h"
#include "display/screen_modes.h"

namespace quillo {

void setScreenSaverBlock(Engine& engine, uint8_t block) {
  engine.display.blockScreenSaver = block;
  applyScreenSaverBlock(engine);
}

void applyScreenSaverBlock(Engine& engine) {
  // A screen-saver build is the screen saver: it never holds itself back.
  const bool blocked = engine.display.blockScreenSaver != 0 && !engine.startup.screenSaverBuild;
  engine.platform.setScreenSaverBlocked(blocked);
}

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
  // fitPicture writes clientWidth and clientHeight and resizes the buffer before window 0 is
  // repainted.
  fitPicture(engine, width, height, display.screenWidth, display.screenHeight);
  repaintWindow(engine, display.windows[0]);
}

void setScreenSize(Engine& engine, int32_t width, int32_t height) {
  Display& display = engine.display;
  // A failed resize has already been reported with quit, and the stored sizes stay unchanged.
  if (!resizePresentBuffer(engine, width, height)) return;
  display.screenWidth = display.clientWidth = width;
  display.screenHeight = display.clientHeight = height;
  applySizeLimits(engine);
}

}  // namespace quillo
