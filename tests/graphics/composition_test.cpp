/*
 * Checks how a window's layer set is composed into one picture. The fixture builds an engine with
 * a 32 × 24 window, creates the root objects and picks the pixel routines. Each test then adds
 * one-colour layers under W0, marks areas dirty and calls composeSet. The tests cover the mask
 * weight table, occlusion, clearing of uncovered areas, masked transitions and their errors,
 * nested sets and the job posted for each layer kind. A seeded random test checks that partial
 * redraws match full ones, and tests call forgetDirt before invalidating so only the newly marked
 * areas are redrawn.
 */
#include "graphics/composition.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/object_roots.h"
#include "display/presentation.h"
#include "graphics/graphics_tables.h"
#include "graphics/layers.h"
#include "objects/object_tree_state.h"
#include "support/layer_scene.h"
#include "support/test_game.h"

namespace quillo {
namespace {

// Packs four bytes into one pixel word with blue lowest and alpha highest; bgra(1, 2, 3, 255) is
// 0xFF030201.
uint32_t bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  return uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16 | uint32_t{a} << 24;
}

struct Composition : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
  // Declared after engine, so it binds once the engine is built.
  ObjectTree& tree = engine.objects.layers;

  void SetUp() override {
    engine.errors.dialogEnabled = 0;
    engine.display.windows[0].width = 32;
    engine.display.windows[0].height = 24;
    // The root objects must exist before screen() can find W0, and the ASSERT ends the test at
    // once if they don't.
    ASSERT_EQ(createRootObjects(engine), 0);
    selectPixelRoutines(engine);
  }
  // Dereferenced without a check, so it relies on SetUp having created W0.
  ObjectNode& screen() { return *findNode(engine, tree, "W0", findGroup); }
  Layer& set() { return *screen().layer; }

  // A plain layer with a picture of one colour.
  ObjectNode& layer(const std::string& path, int64_t key, int64_t x, int64_t y, int32_t width,
                    int32_t height, uint32_t colour) {
    ObjectNode& node = test::addLayer(engine, path, key, x, y, width, height);
    test::fillLayer(*node.layer, colour);
    return node;
  }
  // Returns 0 on success and -1 when composition stops on an error.
  int compose() { return composeSet(engine, screen(), 0); }
  // Clears dirty state from the whole tree, so later invalidations alone decide what is redrawn.
  void forgetDirt() { clearDirtyState(*tree.root); }
  // Marks the whole set, which forces a full redraw on the next compose.
  void dirtyAll() { markForRecomposition(set()); }
};

TEST(MaskTable, HardEdgesAndSoftRampsFollowProgressAndSoftness) {
  MaskWeights weights;
  buildMaskWeights(weights, 64, 256, 256);
  // Progress 64 with softness 256 gives a hard edge at 256 - 64 = 192: entries below it weigh 0
  // and the rest weigh a full 256.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(weights.weight[k], k < 192 ? 0 : 256) << k;
  buildMaskWeights(weights, 128, 2, 256);
  // Softness 2 turns the edge into a ramp, so entry 0 weighs 1 and entry 255 weighs 256.
  for (int k = 0; k < 256; ++k) EXPECT_EQ(weights.weight[k], k + 1) << k;
  buildMaskWeights(weights, 128, 2, 128);  // opacity scales every entry
  // With opacity 128 the top entry is 256 * 128 / 256 = 128.
  EXPECT_EQ(weights.weight[255], 128);
}

TEST_F(Composition, AnOpaqueFullSizeTopLayerStopsTheDescent) {
  ObjectNode& below = layer("W0/below", 1, 0, 0, 32, 24, bgra(1, 2, 3, 255));
  ObjectNode& top = layer("W0/top", 2, 0, 0, 32, 24, bgra(10, 20, 30, 255));
  ASSERT_EQ(compose(), 0);
  // The drawn counter stays 0 because the top layer covers the whole 32 × 24 window.
  EXPECT_EQ(below.layer->drawn, 0);
  EXPECT_EQ(top.layer->drawn, 1);
  EXPECT_EQ(set().pixels.pixel(31, 23), bgra(10, 20, 30, 255));

  // At opacity 255 it is no occluder: the area is cleared and every child drawn.
  forgetDirt();
  top.layer->opacity = 255;
  invalidateInParents(engine, top);
  ASSERT_EQ(compose(), 0);
  EXPECT_EQ(below.layer->drawn, 1);
  // d + ((s - d) * 255 >> 8) over the lower layer, all four bytes.
  EXPECT_EQ(set().pixels.pixel(5, 5), bgra(9, 19, 29, 255));
}

TEST_F(Composition, WithoutAnOccluderTheDirtyAreaIsClearedToTransparentBlack) {
  ObjectNode& sprite = layer("W0/sprite", 1, 4, 4, 4, 4, bgra(50, 60, 70, 255));
  ASSERT_EQ(compose(), 0);
  EXPECT_EQ(set().pixels.pixel(5, 5), bgra(50, 60, 70, 255));
  forgetDirt();
  // Moving it marks both places; the old place becomes transparent black.
  invalidateInParents(engine, sprite);
  sprite.layer->x = 20;
  invalidateInParents(engine, sprite);
  ASSERT_EQ(compose(), 0);
  EXPECT_EQ(set().pixels.pixel(5, 5), 0u);
  EXPECT_EQ(set().pixels.pixel(21, 5), bgra(50, 60, 70, 255));
  // The present rectangle spans both areas, x 4 to 23 and y 4 to 7, with the last pixel included.
  EXPECT_EQ(set().presentRect, (std::array<int64_t, 4>{4, 4, 23, 7}));
}

TEST_F(Composition, MaskedLayersFollowTheirProgress) {
  // Invisible, so it serves only as the wipe's mask and never shows itself.
  ObjectNode& mask = layer("W0/mask", 0, 0, 0, 8, 8, bgra(200, 0, 0, 255));
  mask.layer->visible = 0;
  ObjectNode& wipe = layer("W0/wipe", 1, 0, 0, 8, 8, bgra(100, 100, 100, 255));
  wipe.layer->transitionMaskName = "mask";
  wipe.layer->transitionSoftness = 256;
  struct Case {
    int progress;
    uint8_t drawn;
    uint32_t pixel;
  };
  // Hard edge: mask value 200 appears once 256 - progress <= 200. Masked
  // drawing changes colour only; at 256 the layer is drawn plainly.
  for (const Case& c : {Case{0, 0, 0u}, Case{40, 1, 0u}, Case{56, 1, bgra(100, 100, 100, 0)},
                        Case{256, 1, bgra(100, 100, 100, 255)}}) {
    wipe.layer->transitionProgress = static_cast<int16_t>(c.progress);
    // Reset so that each case reads only its own drawing count.
    wipe.layer->drawn = 0;
    // Each case redraws the whole set, so no pixel is left over from the case before.
    dirtyAll();
    ASSERT_EQ(compose(), 0);
    EXPECT_EQ(wipe.layer->drawn, c.drawn) << c.progress;
    EXPECT_EQ(set().pixels.pixel(3, 3), c.pixel) << c.progress;
  }
}

TEST_F(Composition, MaskProblemsEndTheCompositionOrAreIgnored) {
  // The 4 × 4 mask is smaller than the 8 × 8 layer it masks, which gives the size mismatch error.
  layer("W0/small", 0, 0, 0, 4, 4, bgra(255, 0, 0, 255));
  ObjectNode& wipe = layer("W0/wipe", 1, 0, 0, 8, 8, bgra(100, 100, 100, 255));
  wipe.layer->transitionProgress = 128;
  wipe.layer->transitionMaskName = "small";
  EXPECT_EQ(compose(), -1);
  EXPECT_EQ(engine.errors.lastNumber, error::maskSizeMismatch);

  wipe.layer->transitionMaskName = "nowhere/mask";  // a group that does not exist
  // Marks the set again so the next compose redraws it in full.
  dirtyAll();
  EXPECT_EQ(compose(), -1);
  EXPECT_EQ(engine.errors.lastNumber, error::missingGroup);

  wipe.layer->transitionMaskName = "absent";  // no such layer: drawn without a mask
  dirtyAll();
  EXPECT_EQ(compose(), 0);
  EXPECT_EQ(set().pixels.pixel(6, 6), bgra(100, 100, 100, 255));
}

TEST_F(Composition, NestedSetsAreComposedFirstAndDrawnWithoutTheirAlpha) {
  ObjectNode* group = createLayerSet(engine, "W0/group", 16, 16, 1);
  ASSERT_NE(group, nullptr);
  // Moves the group to x 8, so the inner layer at (2, 2) lands at (10, 2) on the outer set.
  group->layer->x = 8;
  layer("W0/group/inner", 0, 2, 2, 4, 4, bgra(9, 8, 7, 128));
  invalidateInParents(engine, *group);
  ASSERT_EQ(compose(), 0);
  // After composition the nested set reports no alpha, while the outer set does.
  EXPECT_EQ(group->layer->hasAlpha, 0);
  EXPECT_EQ(set().hasAlpha, 1);
  // The nested set holds the inner layer's pixel as drawn; the outer set copies it.
  EXPECT_EQ(group->layer->pixels.pixel(2, 2), bgra(9, 8, 7, 128));
  EXPECT_EQ(set().pixels.pixel(10, 2), bgra(9, 8, 7, 128));
}

TEST_F(Composition, EachKindOfLayerGoesToItsJob) {
  layer("W0/mask", 0, 0, 0, 4, 4, bgra(255, 0, 0, 255)).layer->visible = 0;
  ObjectNode& sprite = layer("W0/sprite", 1, 0, 0, 4, 4, bgra(1, 1, 1, 255));
  struct Case {
    uint8_t hasAlpha;
    int progress;
    JobCode job;
  };
  sprite.layer->transitionMaskName = "mask";
  for (const Case& c :
       {Case{0, 256, JobCode::drawLayer}, Case{0, 100, JobCode::drawMaskedLayer},
        Case{1, 256, JobCode::drawSecondKind}, Case{1, 100, JobCode::drawMaskedSecondKind}}) {
    sprite.layer->hasAlpha = c.hasAlpha;
    sprite.layer->transitionProgress = static_cast<int16_t>(c.progress);
    dirtyAll();
    ASSERT_EQ(compose(), 0);
    // The last job code posted shows which drawing job was chosen: alpha picks the second kind,
    // and progress below 256 picks the masked form.
    EXPECT_EQ(engine.threads.pool.lastCode(), static_cast<int32_t>(c.job));
  }
}

// Many random moves: the picture after each partial redraw equals a full
// redraw of the same state.
TEST_F(Composition, APartialRedrawEqualsAFullRedraw) {
  // A fixed seed makes every run place and paint the sprites the same way.
  std::mt19937 random(7);
  // Both bounds are included.
  auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
  std::vector<ObjectNode*> sprites;
  layer("W0/mask", 0, 0, 0, 10, 10, 0).layer->visible = 0;
  // Mask values go only into the blue byte; the other bytes stay 0.
  for (int32_t row = 0; row < 10; ++row)
    for (int32_t column = 0; column < 10; ++column)
      findNode(engine, tree, "W0/mask", findPlain)
          ->layer->pixels.setPixel(column, row, static_cast<uint32_t>(pick(0, 255)));
  for (int i = 0; i < 8; ++i) {
    ObjectNode& sprite =
        layer("W0/s" + std::to_string(i), i + 1, pick(-5, 30), pick(-5, 20), 10, 10, 0);
    for (int32_t row = 0; row < 10; ++row)
      for (int32_t column = 0; column < 10; ++column)
        sprite.layer->pixels.setPixel(column, row, static_cast<uint32_t>(random()));
    sprite.layer->blendMode = static_cast<int8_t>(pick(0, 18));
    // About half the sprites get full opacity 256 and the rest get a value from 1 to 255.
    sprite.layer->opacity = static_cast<int16_t>(pick(0, 1) ? 256 : pick(1, 255));
    sprite.layer->hasAlpha = static_cast<uint8_t>(pick(0, 1));
    // Only sprite 3 is masked, with a soft ramp of 64.
    if (i == 3) {
      sprite.layer->transitionMaskName = "mask";
      sprite.layer->transitionProgress = 100;
      sprite.layer->transitionSoftness = 64;
    }
    sprites.push_back(&sprite);
  }
  ASSERT_EQ(compose(), 0);
  for (int move = 0; move < 200; ++move) {
    forgetDirt();
    ObjectNode& sprite = *sprites[static_cast<size_t>(pick(0, 7))];
    invalidateInParents(engine, sprite);
    // The range lets a sprite leave the window completely.
    sprite.layer->x = pick(-12, 40);
    sprite.layer->y = pick(-12, 30);
    invalidateInParents(engine, sprite);
    ASSERT_EQ(compose(), 0);
    // A copy is taken before the full redraw overwrites the buffer.
    const std::vector<uint8_t> partial = set().pixels.bytes;
    dirtyAll();
    ASSERT_EQ(compose(), 0);
    ASSERT_EQ(partial, set().pixels.bytes) << "after move " << move;
  }
}

}  // namespace
}  // namespace quillo
