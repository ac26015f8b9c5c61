// Pictures of composed scenes, held bit for bit by golden PNGs in tests/golden.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/engine.h"
#include "core/object_roots.h"
#include "display/presentation.h"
#include "graphics/composition.h"
#include "graphics/graphics_tables.h"
#include "graphics/layers.h"
#include "objects/object_tree_state.h"
#include "support/golden.h"
#include "support/layer_scene.h"
#include "support/test_game.h"

namespace quillo {
namespace {

// Casts without clamping, so callers must keep each value within 0 to 255.
uint32_t bgra(int b, int g, int r, int a) {
  return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(a) << 24;
}

// Pictures drawn by formula, so the scenes need no image files.
void paintGradient(PixelBuffer& pixels) {
  for (int32_t y = 0; y < pixels.height; ++y)
    for (int32_t x = 0; x < pixels.width; ++x)
      pixels.setPixel(x, y, bgra(x * 255 / pixels.width, y * 255 / pixels.height, 96, 255));
}

// A disc of one colour with a soft rim; transparent outside.
void paintDisc(PixelBuffer& pixels, int b, int g, int r) {
  // Only the width is used, so discs assume square pictures.
  const double radius = pixels.width / 2.0;
  for (int32_t y = 0; y < pixels.height; ++y) {
    for (int32_t x = 0; x < pixels.width; ++x) {
      // Distance from the pixel's centre to the picture's centre.
      const double distance = std::hypot(x + 0.5 - radius, y + 0.5 - radius);
      // Coverage falls from 1 to 0 over the last 4 pixels inside the rim; with radius 16, distance
      // 14 gives 0.5, so alpha 127.
      const double cover = std::clamp((radius - distance) / 4.0, 0.0, 1.0);
      pixels.setPixel(x, y, bgra(b, g, r, static_cast<int>(cover * 255)));
    }
  }
}

// Diagonal stripes of bars; opaque.
void paintBars(PixelBuffer& pixels) {
  for (int32_t y = 0; y < pixels.height; ++y)
    for (int32_t x = 0; x < pixels.width; ++x)
      pixels.setPixel(x, y, ((x + y) / 6) % 2 ? bgra(240, 200, 40, 255) : bgra(30, 40, 200, 255));
}

struct GoldenFrames : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
  ObjectTree& tree = engine.objects.layers;

  void SetUp() override {
    engine.errors.dialogEnabled = 0;
    // Every golden picture is 96 × 64.
    engine.display.windows[0].width = 96;
    engine.display.windows[0].height = 64;
    ASSERT_EQ(createRootObjects(engine), 0);
    selectPixelRoutines(engine);
  }
  ObjectNode& screen() { return *findNode(engine, tree, "W0", findGroup); }
  const PixelBuffer& picture() { return screen().layer->pixels; }

  Layer& add(const std::string& path, int64_t key, int64_t x, int64_t y, int32_t width,
             int32_t height) {
    return *test::addLayer(engine, path, key, x, y, width, height).layer;
  }
  Layer& background() {
    Layer& layer = add("W0/bg", 0, 0, 0, 96, 64);
    paintGradient(layer.pixels);
    return layer;
  }
  Layer& disc(const std::string& path, int64_t key, int64_t x, int64_t y, BlendMode mode,
              int16_t opacity, int b, int g, int r) {
    Layer& layer = add(path, key, x, y, 32, 32);
    paintDisc(layer.pixels, b, g, r);
    // Set so that the disc's soft rim and transparent corners count when blended.
    layer.hasAlpha = 1;
    layer.blendMode = static_cast<int8_t>(mode);
    layer.opacity = opacity;
    return layer;
  }
  ::testing::AssertionResult matches(std::string_view name) {
    const PixelBuffer& pixels = picture();
    // The row stride is passed in pixels, equal to the width.
    return test::matchesGolden(name, reinterpret_cast<const uint32_t*>(pixels.bytes.data()),
                               pixels.width, pixels.height, pixels.width);
  }
};

TEST_F(GoldenFrames, LayerSetsWithMixedModesAndOpacities) {
  background();
  disc("W0/multiply", 1, 4, 4, BlendMode::multiply, 256, 40, 200, 250);
  disc("W0/screen", 2, 28, 10, BlendMode::screen, 200, 250, 60, 20);
  disc("W0/overlay", 3, 52, 4, BlendMode::overlay, 256, 30, 230, 90);
  disc("W0/difference", 4, 16, 30, BlendMode::difference, 128, 255, 255, 255);
  disc("W0/normal", 5, 60, 30, BlendMode::normal, 180, 20, 20, 230);
  Layer& plain = add("W0/plain", 6, 40, 44, 20, 12);  // no alpha, partly opaque
  paintBars(plain.pixels);
  plain.opacity = 160;
  plain.blendMode = static_cast<int8_t>(BlendMode::add);
  ASSERT_EQ(composeSet(engine, screen(), 0), 0);
  EXPECT_TRUE(matches("layer_sets"));
}

TEST_F(GoldenFrames, AMaskedLayerHalfwayThroughItsTransition) {
  background();
  Layer& mask = add("W0/mask", 1, 0, 0, 96, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x)
      mask.pixels.setPixel(x, y, bgra((x * 2 + y) * 255 / 255, 0, 0, 255));
  // Hidden so that it serves only as the wipe's mask.
  mask.visible = 0;
  Layer& wipe = add("W0/wipe", 2, 0, 0, 96, 64);
  paintBars(wipe.pixels);
  wipe.transitionMaskName = "mask";
  wipe.transitionProgress = 128;
  // Softness 8 gives a narrow ramp at the halfway edge.
  wipe.transitionSoftness = 8;
  ASSERT_EQ(composeSet(engine, screen(), 0), 0);
  EXPECT_TRUE(matches("masked_halfway"));
}

TEST_F(GoldenFrames, ANestedSetDrawnWithOpacity) {
  background();
  ObjectNode* group = createLayerSet(engine, "W0/group", 48, 40, 1);
  ASSERT_NE(group, nullptr);
  group->layer->x = 30;
  group->layer->y = 12;
  // Opacity 200 applies to the nested set as a whole when the outer set draws it.
  group->layer->opacity = 200;
  Layer& bars = add("W0/group/bars", 0, 0, 0, 48, 40);
  paintBars(bars.pixels);
  disc("W0/group/disc", 1, 8, 4, BlendMode::hardLight, 256, 200, 30, 200);
  // Marks the group's area in its parents so the compose below draws it.
  invalidateInParents(engine, *group);
  ASSERT_EQ(composeSet(engine, screen(), 0), 0);
  EXPECT_TRUE(matches("nested_set"));
}

}  // namespace
}  // namespace quillo
