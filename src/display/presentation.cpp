/*
 * Composes each window's visible root set when it has changed, then shows it on the window. Window
 * 0 is copied 1:1 or scaled to the client size through a nearest or bilinear scale job; in full
 * screen it is scaled and then centred in a screen-sized picture. Windows 1..3 are always copied
 * 1:1. All of this shares Display's present buffer, sizes and offsets. composedLastFrame is set by
 * composing and presenting and cleared once the set is hidden, so a vanished set is painted black
 * only once. A pending device reset makes every window present whole.
 */
#include "display/presentation.h"

#include <algorithm>

#include "core/engine.h"
#include "core/threads.h"
#include "graphics/composition.h"
#include "graphics/layer.h"
#include "pixels/primitives.h"
#include "pixels/scale_job.h"

namespace quillo {

namespace {

const uint32_t* pixelsOf(const PixelBuffer& buffer) {
  return reinterpret_cast<const uint32_t*>(buffer.bytes.data());
}

// The buffer is reused when it already has this size and holds pixels; otherwise it is
// reallocated. On false the caller skips that present.
bool ensureSize(PixelBuffer& buffer, int32_t width, int32_t height) {
  if (buffer.width == width && buffer.height == height && !buffer.empty()) return true;
  return allocatePixels(buffer, width, height) == PixelStatus::ok;
}

// Copies `source` into `destination` with its top-left corner at (x, y),
// clipped; the rest of the destination becomes black.
void placeOneToOne(const PixelBuffer& source, int32_t sourceWidth, int32_t sourceHeight,
                   PixelBuffer& destination, int64_t x, int64_t y) {
  clearBytes(destination.bytes.data(), destination.stride() * destination.height);
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  // Clipping example: a source 100 wide at x = -30 in a destination 80 wide gives left 0 and right
  // 70, so each row copies 70 pixels taken from source column 30 (4 bytes each).
  const int64_t right = std::min<int64_t>(x + sourceWidth, destination.width);
  const int64_t bottom = std::min<int64_t>(y + sourceHeight, destination.height);
  // No part of the source lies inside the destination; the cleared black picture is left as it is.
  if (right <= left || bottom <= top) return;
  for (int64_t row = top; row < bottom; ++row) {
    copyBytes(destination.row(static_cast<int32_t>(row)) + left * 4,
              source.row(static_cast<int32_t>(row - y)) + (left - x) * 4,
              static_cast<size_t>(right - left) * 4);
  }
}

// Hands a picture to the platform; buffers are presented whole.
void show(Engine& engine, const WindowRecord& window, const PixelBuffer& picture, int32_t width,
          int32_t height) {
  engine.platform.present(window.handle, pixelsOf(picture), width, height, picture.width);
}

// The set shown 1:1 at its position in a client area of width × height: its
// own buffer when it fills the area exactly, else placed into `buffer`.
void showOneToOne(Engine& engine, const WindowRecord& window, const Layer& root,
                  PixelBuffer& buffer, int32_t width, int32_t height) {
  // Only a set at the origin with exactly the client size can be shown from its own pixels with no
  // copy.
  if (root.x == 0 && root.y == 0 && root.width == width && root.height == height) {
    show(engine, window, root.pixels, width, height);
    return;
  }
  // If allocation fails, the window shows nothing this frame.
  if (!ensureSize(buffer, width, height)) return;
  placeOneToOne(root.pixels, root.width, root.height, buffer, static_cast<int32_t>(root.x),
                static_cast<int32_t>(root.y));
  show(engine, window, buffer, width, height);
}

// The root set scaled to the client size into the presentation buffer. The
// nearest scaler always runs on the worker pool; the bilinear one there when
// the wide scaler is allowed, else on this thread, with the same result.
bool scaleToClient(Engine& engine, const PixelBuffer& frame, bool bilinear) {
  Display& display = engine.display;
  GraphicsState& graphics = engine.graphics;
  const int32_t width = display.clientWidth;
  const int32_t height = display.clientHeight;
  if (!ensureSize(display.presentBuffer, width, height)) return false;
  ScaleJob job{&frame, &display.presentBuffer, graphics.scalingRoutines};
  if (!bilinear) {
    // The plan is rebuilt from the frame size to the client size on each call before the job
    // refers to it, so a size change since the last frame is taken into account.
    planNearest(graphics.nearestPlan, frame.width, frame.height, width, height);
    job.nearest = &graphics.nearestPlan;
    // The band range handed out covers destination rows 0 up to the client height.
    postJob(engine, JobCode::rescaleNearest, 0, height, scaleNearestBand, &job);
  } else {
    planBilinear(graphics.bilinearPlan, frame.width, frame.height, width, height);
    job.bilinear = &graphics.bilinearPlan;
    if (display.wideScaler) {
      postJob(engine, JobCode::rescaleBilinear, 0, height, scaleBilinearBand, &job);
    } else {
      scaleBilinearBand(&job, 0, height);
    }
  }
  return true;
}

// Window 0 in one of the full-screen states: the fitted picture centred in the
// screen-sized client area.
void presentFullScreen(Engine& engine, WindowRecord& window, const PixelBuffer& frame) {
  Display& display = engine.display;
  // Centring example: a 1280×960 picture on a 1920×1080 screen gives offsets 320 and 60.
  display.presentOffsetX = (display.screenWidth - display.clientWidth) / 2;
  display.presentOffsetY = (display.screenHeight - display.clientHeight) / 2;
  // The plain full screen always scales bilinearly. The direct one does so only with a non-zero
  // scaling setting and filter 1.
  const bool bilinear =
      (display.fullScreenScaling != 0 && display.presentFilter == 1) || display.fullScreenPlain;
  if (!scaleToClient(engine, frame, bilinear)) return;
  // When the picture fills the whole screen, the scaled buffer is shown directly and the centring
  // copy is skipped.
  if (display.screenWidth == display.clientWidth && display.screenHeight == display.clientHeight) {
    show(engine, window, display.presentBuffer, display.clientWidth, display.clientHeight);
    return;
  }
  // The clientPicture has the screen's size; placeOneToOne's clear leaves the margins around the
  // picture black.
  if (!ensureSize(window.clientPicture, display.screenWidth, display.screenHeight)) return;
  placeOneToOne(display.presentBuffer, display.clientWidth, display.clientHeight,
                window.clientPicture, display.presentOffsetX, display.presentOffsetY);
  show(engine, window, window.clientPicture, display.screenWidth, display.screenHeight);
}

void presentMainWindow(Engine& engine, WindowRecord& window, const Layer& root, int64_t areaWidth,
                       int64_t areaHeight) {
  Display& display = engine.display;
  // Either full-screen state takes priority over the windowed paths below.
  if (display.fullScreenDirect || display.fullScreenPlain) {
    presentFullScreen(engine, window, root.pixels);
    return;
  }
  // A windowed picture is never offset.
  display.presentOffsetX = display.presentOffsetY = 0;
  const bool sameSize = root.width == display.clientWidth && root.height == display.clientHeight;
  const bool wholeFrame = areaWidth == display.clientWidth && areaHeight == display.clientHeight;
  if (wholeFrame || sameSize) {
    // A copy pixel for pixel: scaling a picture to its own size copies it too.
    showOneToOne(engine, window, root, display.presentBuffer, display.clientWidth,
                 display.clientHeight);
    return;
  }
  // presentFilter 1 selects bilinear scaling; any other value selects nearest.
  if (!scaleToClient(engine, root.pixels, display.presentFilter == 1)) return;
  show(engine, window, display.presentBuffer, display.clientWidth, display.clientHeight);
}

// Windows 1..3 show their whole root set 1:1 at the set's position.
void presentOtherWindow(Engine& engine, WindowRecord& window, const Layer& root) {
  // A window with no area is not presented.
  if (window.width <= 0 || window.height <= 0) return;
  showOneToOne(engine, window, root, window.clientPicture, window.width, window.height);
}

// The client size of a window as the presenter fills it.
void clientSize(const Engine& engine, const WindowRecord& window, int32_t& width, int32_t& height) {
  const Display& display = engine.display;
  const bool fullScreen = display.fullScreenDirect || display.fullScreenPlain;
  // Window 0 fills the screen size in full screen and the client size otherwise. Other windows use
  // their record's size.
  width = window.index != 0 ? window.width : fullScreen ? display.screenWidth : display.clientWidth;
  height = window.index != 0 ? window.height
           : fullScreen      ? display.screenHeight
                             : display.clientHeight;
}

void paintBlack(Engine& engine, WindowRecord& window) {
  int32_t width = 0;
  int32_t height = 0;
  clientSize(engine, window, width, height);
  if (width <= 0 || height <= 0) return;
  if (!ensureSize(window.clientPicture, width, height)) return;
  clearBytes(window.clientPicture.bytes.data(), window.clientPicture.bytes.size());
  show(engine, window, window.clientPicture, width, height);
}

const Layer* shownSet(const WindowRecord& window) {
  const ObjectNode* node = window.rootLayerSet;
  // A missing node, a missing layer and a hidden layer are all treated the same: nothing is shown.
  if (!node || !node->layer || !node->layer->visible) return nullptr;
  return node->layer;
}

// The window's whole root set is presented at its next present.
void markWholePresent(WindowRecord& window) {
  ObjectNode* root = window.rootLayerSet;
  if (!root || !root->layer) return;
  Layer& set = *root->layer;
  // Corners are inclusive, so a 640×480 set gets {0, 0, 639, 479}, and presentWindow recovers 639
  // - 0 + 1 = 640.
  set.presentRect = {0, 0, int64_t{set.width} - 1, int64_t{set.height} - 1};
  set.changed = 1;
}

}  // namespace

bool allocatePresentBuffer(Engine& engine, int32_t width, int32_t height) {
  Display& display = engine.display;
  if (allocatePixels(display.presentBuffer, width, height) != PixelStatus::ok) return false;
  // Client and screen both start at the picture's size, so the first present is 1:1.
  display.clientWidth = display.screenWidth = width;
  display.clientHeight = display.screenHeight = height;
  return true;
}

int composeWindow(Engine& engine, WindowRecord& window) {
  // A hidden set leaves composedLastFrame as it was, so presentWindow can still paint the window
  // black once.
  if (!shownSet(window)) return engine.loop.quitFlag;
  window.composedLastFrame = 1;
  ObjectNode& root = *window.rootLayerSet;
  // Only a changed set is composed. A composition failure returns -1 whatever the quit flag is.
  if (root.layer->changed && composeSet(engine, root, 0) != 0) return -1;
  return engine.loop.quitFlag;
}

int presentWindow(Engine& engine, WindowRecord& window) {
  // Windows whose existence flag is not exactly 1 are skipped.
  if (engine.display.windowExists[window.index] != 1) return engine.loop.quitFlag;
  const Layer* root = shownSet(window);
  if (!root) {
    // Clearing the flag makes the black paint happen on the first hidden frame only.
    if (window.composedLastFrame) {
      window.composedLastFrame = 0;
      paintBlack(engine, window);
    }
    return engine.loop.quitFlag;
  }
  // An unchanged set is not shown again.
  if (!root->changed) return engine.loop.quitFlag;
  window.composedLastFrame = 1;
  const std::array<int64_t, 4>& area = root->presentRect;
  const int64_t areaWidth = area[2] - area[0] + 1;
  const int64_t areaHeight = area[3] - area[1] + 1;
  const Display& display = engine.display;
  // The client-size test reads window 0's display sizes for every window.
  if (engine.loop.quitFlag || areaWidth <= 0 || areaHeight <= 0 || display.clientWidth <= 0 ||
      display.clientHeight <= 0 || root->pixels.empty())
    return engine.loop.quitFlag;
  if (window.index == 0) {
    presentMainWindow(engine, window, *root, areaWidth, areaHeight);
  } else {
    presentOtherWindow(engine, window, *root);
  }
  return engine.loop.quitFlag;
}

bool composeWindows(Engine& engine) {
  for (WindowRecord& window : engine.display.windows) {
    // The first failure stops the loop, so windows after it are not composed this frame.
    if (composeWindow(engine, window) != 0) return false;
  }
  return true;
}

bool presentWindows(Engine& engine) {
  Display& display = engine.display;
  // The platform's copies of the pictures are gone (its textures went with a
  // lost device): every window is shown whole again, changed or not.
  if (display.deviceResetPending) {
    // The flag is cleared before presenting, so one device reset causes one full repaint.
    display.deviceResetPending = 0;
    for (WindowRecord& window : display.windows) markWholePresent(window);
  }
  for (WindowRecord& window : display.windows) {
    if (presentWindow(engine, window) != 0) return false;
  }
  return true;
}

void markForRecomposition(Layer& set) {
  // Uses the same inclusive corners as presentRect, covering the whole set.
  set.dirtyRect = {0, 0, int64_t{set.width} - 1, int64_t{set.height} - 1};
  set.needsCompose = 1;
  set.fullRedraw = 1;
  set.changed = 1;
}

void repaintWindow(Engine& engine, WindowRecord& window) {
  ObjectNode* root = window.rootLayerSet;
  if (!root || !root->layer) return;
  markWholePresent(window);
  presentWindow(engine, window);
  // The set is marked changed again after this present, so the next frame composes and presents it
  // too.
  root->layer->changed = 1;
}

void showMainWindowAtStart(Engine& engine) {
  WindowRecord& main = engine.display.windows[0];
  // The window is shown only when its existence flag is exactly 1 and its record is visible; it
  // then becomes the active window.
  if (engine.display.windowExists[0] == 1 && main.visible) {
    engine.platform.showWindow(main.handle, true);
    main.active = 1;
  }
}

}  // namespace quillo
