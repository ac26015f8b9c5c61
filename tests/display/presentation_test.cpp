/*
 * Checks how a composed window reaches the platform. A fixture builds a game of a given size with
 * a main window, a chequered gradient background and a soft-edged disc. frame() composes, presents
 * and then clears the dirty areas. The recording platform keeps the last presented picture and a
 * present count. Tests compare that picture pixel by pixel with the window's root layer, or
 * against golden crops where it is scaled. Cases cover presenting only on change, a hidden window
 * turned black once, bilinear and nearest scaling, resizing, and a full-screen picture centred on
 * black.
 */
#include "display/presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/object_roots.h"
#include "display/windows.h"
#include "graphics/graphics_tables.h"
#include "graphics/layers.h"
#include "objects/object_tree_state.h"
#include "support/golden.h"
#include "support/layer_scene.h"
#include "support/test_game.h"

namespace quillo {
namespace {

// Packs blue into the low byte and alpha into the high byte; for example, bgra(20, 90, 200, 255)
// is 0xFFC85A14.
uint32_t bgra(int b, int g, int r, int a) {
  return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(a) << 24;
}

// A game of the given size with its main window and an opaque scene: a
// gradient, stripes and a soft-edged disc.
struct Presentation : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
  ObjectTree& tree = engine.objects.layers;

  // Window records come before the window, and the present buffer, root objects and pixel routines
  // come before any layer. The background alternates 8 x 8 squares: one colour ramps blue across
  // x, the other ramps green down y.
  void start(int32_t width, int32_t height) {
    engine.errors.dialogEnabled = 0;
    createWindowRecords(engine);
    WindowRecord& main = engine.display.windows[0];
    main.width = width;
    main.height = height;
    ASSERT_TRUE(createWindow(engine, 0, "test"));
    ASSERT_TRUE(allocatePresentBuffer(engine, width, height));
    ASSERT_EQ(createRootObjects(engine), 0);
    selectPixelRoutines(engine);
    Layer& ground = add("bg", 0, 0, 0, width, height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        ground.pixels.setPixel(x, y,
                               ((x / 8 + y / 8) % 2) ? bgra(x * 255 / width, 90, 200, 255)
                                                     : bgra(20, y * 255 / height, 60, 255));
    // The disc is a square half the smaller side wide; at 64 x 48 that is 24 pixels, placed at
    // (21, 12).
    const int32_t side = std::min(width, height) / 2;
    Layer& disc = add("disc", 1, width / 3, height / 4, side, side);
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        // Distance is measured from each pixel's centre. Coverage is 1 inside radius minus one, 0
        // beyond the radius, and linear in between, which gives a one-pixel soft edge.
        const double distance = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
        const double cover = std::clamp(side / 2.0 - distance, 0.0, 1.0);
        disc.pixels.setPixel(x, y, bgra(250, 250, 250, static_cast<int>(cover * 255)));
      }
    }
    disc.hasAlpha = 1;
  }
  Layer& add(const std::string& name, int64_t key, int64_t x, int64_t y, int32_t width,
             int32_t height) {
    return *test::addLayer(engine, "W0/" + name, key, x, y, width, height).layer;
  }
  Layer& screen() { return *engine.display.windows[0].rootLayerSet->layer; }
  // Dirty areas are cleared after presenting, so the next frame presents only if something changed
  // after that point.
  void frame() {
    ASSERT_TRUE(composeWindows(engine));
    ASSERT_TRUE(presentWindows(engine));
    resetDirtyAreas(engine);
  }
  WindowId handle() const { return engine.display.windows[0].handle; }
  // When the platform has no such window or nothing was presented, a static empty Picture is
  // returned, so callers read a width of 0.
  const Picture& shown() {
    static const Picture none;
    const auto* window = platform.window(handle());
    return window && window->presented ? *window->presented : none;
  }
  // Indexes the presented pixels as y * width + x with no bounds check; callers keep x and y
  // inside the size they asserted.
  uint32_t shownPixel(int x, int y) {
    return shown().pixels[static_cast<size_t>(y) * static_cast<size_t>(shown().width) +
                          static_cast<size_t>(x)];
  }
  ::testing::AssertionResult cropMatches(std::string_view name, int left, int top, int width,
                                         int height) {
    const Picture& picture = shown();
    return test::matchesGolden(
        name, picture.pixels.data() + static_cast<size_t>(top) * picture.width + left, width,
        height, picture.width);
  }
};

TEST_F(Presentation, AGameOfTheClientSizeIsShownAsComposedAndOnlyWhenItChanged) {
  start(64, 48);
  frame();
  ASSERT_EQ(platform.presentCount(handle()), 1);
  ASSERT_EQ(shown().width, 64);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(shownPixel(x, y), screen().pixels.pixel(x, y));
  frame();
  EXPECT_EQ(platform.presentCount(handle()), 1);  // nothing changed

  // A partly dirty frame is shown whole, still pixel for pixel.
  Layer& sprite = add("sprite", 2, 5, 6, 4, 4);
  frame();
  EXPECT_EQ(platform.presentCount(handle()), 2);
  EXPECT_EQ(shownPixel(6, 7), sprite.pixels.pixel(1, 1));
  EXPECT_EQ(shownPixel(40, 40), screen().pixels.pixel(40, 40));
}

TEST_F(Presentation, AHiddenWindowIsPaintedBlackOnce) {
  start(64, 48);
  frame();
  screen().visible = 0;
  frame();
  EXPECT_EQ(platform.presentCount(handle()), 2);
  EXPECT_EQ(shownPixel(20, 20), 0u);
  frame();
  EXPECT_EQ(platform.presentCount(handle()), 2);
  EXPECT_EQ(engine.display.windows[0].composedLastFrame, 0);
}

// Doubling 640 x 480 to 1280 x 960 must keep the last column opaque and its bottom-right pixel
// equal to the source's (639, 479), so the edge is not blended with anything outside the picture.
TEST_F(Presentation, BilinearDoublingLinesUpTheLastColumnAndRow) {
  start(640, 480);
  engine.display.clientWidth = 1280;
  engine.display.clientHeight = 960;
  frame();
  ASSERT_EQ(shown().width, 1280);
  ASSERT_EQ(shown().height, 960);
  for (int y = 0; y < 960; y += 7) EXPECT_EQ(shownPixel(1279, y) >> 24, 255u);
  EXPECT_EQ(shownPixel(1279, 959), screen().pixels.pixel(639, 479));
  EXPECT_EQ(shownPixel(0, 0), screen().pixels.pixel(0, 0));
  EXPECT_TRUE(cropMatches("present_bilinear_1280x960", 1280 - 240, 960 - 180, 240, 180));
  EXPECT_TRUE(cropMatches("present_bilinear_1280x960_disc", 400, 220, 200, 140));
}

TEST_F(Presentation, NearestFitsAnyClientSize) {
  start(640, 480);
  engine.display.presentFilter = 0;
  engine.display.clientWidth = 1000;
  engine.display.clientHeight = 700;
  frame();
  ASSERT_EQ(shown().width, 1000);
  // Column i shows source column i * (640 * 65536 / 1000) >> 16.
  const uint32_t step = 640u * 65536u / 1000u;
  for (int x = 0; x < 1000; x += 37)
    EXPECT_EQ(shownPixel(x, 0), screen().pixels.pixel(static_cast<int>((x * step) >> 16), 0)) << x;
  EXPECT_TRUE(cropMatches("present_nearest_1000x700", 600, 460, 240, 180));
}

TEST_F(Presentation, ResizingTheWindowRefitsThePictureAtOnce) {
  start(64, 48);
  frame();
  Event resize;
  resize.kind = EventKind::resize;
  resize.window = handle();
  resize.x = 128;
  resize.y = 96;
  // The resize goes straight to windowProcedure without a frame() call; the second present shows
  // that the picture is refitted and presented during the event itself.
  windowProcedure(engine, resize);
  EXPECT_EQ(platform.presentCount(handle()), 2);
  ASSERT_EQ(shown().width, 128);
  EXPECT_EQ(shownPixel(127, 95), screen().pixels.pixel(63, 47));
}

// A 100 x 80 screen minus the 64 x 48 game leaves 36 and 32 pixels, so the offsets are 18 and 16.
// The picture covers x 18 to 81 and y 16 to 63, and everything around it is 0.
TEST_F(Presentation, FullScreenCentresThePictureOnBlack) {
  start(64, 48);
  Display& display = engine.display;
  display.fullScreenDirect = 1;
  display.screenWidth = 100;
  display.screenHeight = 80;
  frame();
  EXPECT_EQ(display.presentOffsetX, 18);
  EXPECT_EQ(display.presentOffsetY, 16);
  ASSERT_EQ(shown().width, 100);
  EXPECT_EQ(shownPixel(17, 40), 0u);
  EXPECT_EQ(shownPixel(18, 16), screen().pixels.pixel(0, 0));
  EXPECT_EQ(shownPixel(81, 63), screen().pixels.pixel(63, 47));
  EXPECT_EQ(shownPixel(82, 63), 0u);
}

}  // namespace
}  // namespace quillo
