/*
 * Tests for the layer tree: how records are created, shared, ordered, marked dirty, swapped and
 * freed, and how their pixel buffers are charged to the media memory budget. The Layers fixture
 * builds an engine over a recording platform with a 64 × 48 main window and creates the root
 * objects. Its helpers then hang plain layers under W0 and clear dirty state so that each test
 * sees only its own marks. The MediaBudget and CurrentLayerSet tests instead run whole scripts
 * through ScriptRun and check the engine afterwards.
 */
#include "graphics/layers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/object_roots.h"
#include "graphics/layer.h"
#include "objects/object_tree_state.h"
#include "support/layer_scene.h"
#include "support/script_run.h"
#include "support/test_game.h"

namespace quillo {
namespace {

using test::pixelBytesInTree;

// Members are initialised in declaration order: the engine is built on the platform declared
// before it, and tree binds to the engine's layer tree.
struct Layers : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
  ObjectTree& tree = engine.objects.layers;

  // The window size is set before createRootObjects, which gives the window's root set this size;
  // the start-up test checks for 64 × 48.
  void SetUp() override {
    engine.errors.dialogEnabled = 0;
    engine.display.windows[0].width = 64;
    engine.display.windows[0].height = 48;
    ASSERT_EQ(createRootObjects(engine), 0);
  }
  // This dereferences without a check, so it relies on SetUp having created W0 as a group node.
  ObjectNode& screen() { return *findNode(engine, tree, "W0", findGroup); }

  // A plain layer under W0 with a record of the given rectangle.
  ObjectNode& layerAt(const std::string& name, int64_t key, int64_t x = 0, int64_t y = 0,
                      int32_t width = 8, int32_t height = 8) {
    // The key decides where the node sits among its siblings. Because EXPECT_NE does not stop the
    // test, a null node would crash on the next line.
    ObjectNode* node = createNode(engine, tree, "W0/" + name, false, key);
    EXPECT_NE(node, nullptr);
    Layer* layer = newLayerRecord(engine, *node);
    layer->x = x;
    layer->y = y;
    layer->width = width;
    layer->height = height;
    return *node;
  }
  // Returns the names in the parent's child order, which is the drawing order the key tests check.
  std::vector<std::string> namesUnder(const ObjectNode& parent) {
    std::vector<std::string> names;
    for (const ObjectNode* child : parent.children) names.push_back(child->name);
    return names;
  }
  // Start-up leaves the window set wholly dirty. Clearing these fields lets a test see only the
  // marks its own calls make.
  void forgetDirt(Layer& layer) {
    layer.dirtyCount = 0;
    layer.needsCompose = 0;
    layer.changed = 0;
    layer.dirtyRect = {};
  }
};

TEST_F(Layers, StartUpCreatesTheMainWindowsSetClearedAndWhollyDirty) {
  ObjectNode& w0 = screen();
  EXPECT_EQ(w0.key, 1);
  EXPECT_EQ(currentLayerSet(engine), "W0");
  ASSERT_NE(w0.layer, nullptr);
  const Layer& set = *w0.layer;
  EXPECT_EQ(set.width, 64);
  EXPECT_EQ(set.height, 48);
  EXPECT_EQ(set.refCount, 1);
  EXPECT_EQ(set.isWindowRoot, 1);
  EXPECT_EQ(engine.display.windows[0].rootLayerSet, &w0);
  // The buffer holds 64 × 4 bytes per row for 49 rows, one more row than the height, plus 4 bytes.
  EXPECT_EQ(set.pixels.bytes.size(), 64u * 4 * 49 + 4);
  EXPECT_EQ(set.pixels.pixel(63, 47), 0u);
  EXPECT_TRUE(set.fullRedraw && set.needsCompose && set.changed);
  // Dirty rectangles are inclusive, so 63 and 47 are width − 1 and height − 1.
  EXPECT_EQ(set.dirtyRect, (std::array<int64_t, 4>{0, 0, 63, 47}));
}

TEST_F(Layers, ANewRecordHasItsDefaults) {
  const Layer& layer = *layerAt("bg", 0).layer;
  EXPECT_EQ(layer.refCount, 1);
  EXPECT_EQ(layer.visible, 1);
  EXPECT_EQ(layer.opacity, 256);
  EXPECT_EQ(layer.transitionProgress, 256);
  EXPECT_EQ(layer.transitionSoftness, 0);
  EXPECT_EQ(layer.hasAlpha, 0);
  EXPECT_EQ(layer.blendMode, 0);
  EXPECT_EQ(layer.scaleX, 10000);
  EXPECT_EQ(layer.scaleY, 10000);
  EXPECT_EQ(layer.emoteParameter, 128);
  EXPECT_EQ(layer.toneColour, 0x808080);
  EXPECT_EQ(layer.emoteFactors, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(layer.emoteRun, 1);
  EXPECT_TRUE(layer.pixels.empty());
  // A default-constructed record is 1 × 1. The 8 × 8 size of layerAt's layers comes from the
  // helper, not from the defaults.
  const Layer fresh;
  EXPECT_EQ(fresh.width, 1);
  EXPECT_EQ(fresh.height, 1);
}

TEST_F(Layers, SharedLayersAreFreedOneNodeAtATime) {
  ObjectNode& first = layerAt("a", 0);
  ObjectNode& second = layerAt("b", 0);
  Layer& shared = *first.layer;
  ASSERT_TRUE(allocateLayerPixels(engine, shared.pixels, shared.pixelShare, 4, 4));
  shared.pixels.setPixel(1, 1, 0xff112233);
  shareLayer(second, shared);  // b's own record goes
  EXPECT_EQ(shared.refCount, 2);
  // Both nodes now point at one record, so a write through b is seen through a.
  second.layer->opacity = 100;
  EXPECT_EQ(first.layer->opacity, 100);

  // Freeing a shared node unlinks it from its parent but only drops the reference count; the
  // record and its pixels stay alive for b.
  freeLayerNode(engine, first);
  EXPECT_EQ(namesUnder(screen()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(findNode(engine, tree, "W0/a", findPlain), nullptr);
  ASSERT_EQ(second.layer, &shared);
  EXPECT_EQ(shared.refCount, 1);
  EXPECT_EQ(shared.pixels.pixel(1, 1), 0xff112233u);  // still shown through b
  freeLayerNode(engine, second);  // the last reference frees the record (checked by ASan)
  EXPECT_TRUE(screen().children.empty());
}

TEST_F(Layers, KeysOrderTheLayersOfASet) {
  // The two layers with key 5 come out in creation order, so equal keys keep their insertion
  // order.
  for (auto [name, key] : {std::pair{"five", 5}, {"one", 1}, {"five-again", 5}, {"three", 3}}) {
    layerAt(name, key);
  }
  EXPECT_EQ(namesUnder(screen()), (std::vector<std::string>{"one", "three", "five", "five-again"}));
}

// A width of 8193 is refused while 8192 is accepted. The node is still created, with a message box
// and an outOfMemory error but no pixels.
TEST_F(Layers, ASetWiderThanTheLimitIsRefusedAndStaysWithoutPixels) {
  ObjectNode* wide = createLayerSet(engine, "W0/wide", 8193, 2, 0);
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(wide->layer->pixels.empty());
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].text, "ＣＧサイズが大きすぎます。X=8193, Y=2");
  EXPECT_EQ(test::reportedErrors(platform), std::vector<int>{error::outOfMemory});

  ObjectNode* widest = createLayerSet(engine, "W0/widest", 8192, 2, 0);
  ASSERT_NE(widest, nullptr);
  EXPECT_FALSE(widest->layer->pixels.empty());
  EXPECT_EQ(platform.messageBoxes.size(), 1u);
}

TEST_F(Layers, DirtyMarksGrowEverySetAboveByItsOwnRectangle) {
  ObjectNode* menu = createLayerSet(engine, "W0/menu", 20, 10, 0);
  Layer& set = *menu->layer;
  set.x = 5;
  set.y = 6;
  forgetDirt(set);
  forgetDirt(*screen().layer);
  ObjectNode* button = createNode(engine, tree, "W0/menu/button", false, 0);
  newLayerRecord(engine, *button);

  // Trace: the set at x = 5, width 20 gives right edge 5 + 20 − 1 = 24, and y = 6, height 10 gives
  // bottom edge 15. The left and top stay at 0.
  markLayerDirty(*button);
  // The first mark reaches from the origin to the far corner of the record.
  EXPECT_EQ(set.dirtyRect, (std::array<int64_t, 4>{0, 0, 24, 15}));
  EXPECT_EQ(set.dirtyCount, 1);
  EXPECT_TRUE(set.needsCompose && set.changed && button->layer->changed);
  // After moving the set to x = 30, the new right edge is 30 + 20 − 1 = 49. It joins the earlier
  // rectangle, and dirtyCount counts each mark.
  set.x = 30;
  markLayerDirty(*button);
  EXPECT_EQ(set.dirtyRect, (std::array<int64_t, 4>{0, 0, 49, 15}));
  EXPECT_EQ(set.dirtyCount, 2);
  // W0 above the menu is marked as well; its rectangle comes out as its whole 64 × 48 area.
  EXPECT_EQ(screen().layer->dirtyRect, (std::array<int64_t, 4>{0, 0, 63, 47}));
}

TEST_F(Layers, InvalidationMarksOnlySetsTheLayerOverlaps) {
  ObjectNode& inside = layerAt("inside", 0, 10, 12, 4, 4);
  // At x = 64 this layer starts just past the window's last column, 63, so it overlaps nothing.
  ObjectNode& outside = layerAt("outside", 0, 64, 0, 4, 4);
  Layer& set = *screen().layer;
  forgetDirt(set);
  invalidateInParents(engine, outside);
  EXPECT_EQ(set.changed, 0);
  invalidateInParents(engine, inside);
  // The 4 × 4 layer at (10, 12) covers columns 10 to 13 and rows 12 to 15.
  EXPECT_EQ(set.dirtyRect, (std::array<int64_t, 4>{10, 12, 13, 15}));
  inside.layer->x = -2;
  invalidateInParents(engine, inside);
  // The moved layer widens the rectangle to x = −2 without clipping, while dirtyCount stays 1
  // after the second invalidation.
  EXPECT_EQ(set.dirtyRect, (std::array<int64_t, 4>{-2, 12, 13, 15}));
  EXPECT_EQ(set.dirtyCount, 1);
}

TEST_F(Layers, SwapExchangesNamesAndInMode2TheDrawingProperties) {
  ObjectNode& a = layerAt("a", 1);
  ObjectNode& b = layerAt("b", 2);
  Layer* recordOfA = a.layer;
  a.layer->opacity = 10;
  a.layer->blendMode = 3;
  // Mode 1 exchanges only the names. The child order stays a, b, but the node now named b holds
  // a's old record with its opacity.
  swapNodes(engine, a, b, 1);
  EXPECT_EQ(namesUnder(screen()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(findNode(engine, tree, "W0/b", findPlain)->layer, recordOfA);
  EXPECT_EQ(recordOfA->opacity, 10);

  // Mode 2 swaps the names back and also exchanges the drawing properties. a's record gets b's
  // defaults of 256 and 0, and b's record gets 10 and 3.
  swapNodes(engine, a, b, 2);
  EXPECT_EQ(findNode(engine, tree, "W0/a", findPlain)->layer, recordOfA);
  EXPECT_EQ(recordOfA->opacity, 256);
  EXPECT_EQ(recordOfA->blendMode, 0);
  EXPECT_EQ(b.layer->opacity, 10);
  EXPECT_EQ(b.layer->blendMode, 3);
}

TEST_F(Layers, PendingChangesApplyOnceAndOnlyRealChangesRedraw) {
  ObjectNode& bg = layerAt("bg", 0, 2, 3, 4, 4);
  Layer& layer = *bg.layer;
  Layer& set = *screen().layer;
  forgetDirt(set);
  // A pending value equal to the current one still clears its flag, but it causes no redraw and no
  // dirty mark.
  layer.pendingVisible = 1;  // what it is already
  layer.pendingVisibleSet = 1;
  applyPendingChanges(engine, *tree.root);
  EXPECT_EQ(layer.pendingVisibleSet, 0);
  EXPECT_EQ(engine.graphics.redrawNeeded, 0);
  EXPECT_EQ(set.changed, 0);

  layer.pendingOpacity = 40;
  layer.pendingOpacitySet = 1;
  applyPendingChanges(engine, *tree.root);
  EXPECT_EQ(layer.opacity, 40);
  EXPECT_EQ(engine.graphics.redrawNeeded, 1);
  // A real change marks the layer's own rectangle: (2, 3) with size 4 gives edges 5 and 6.
  EXPECT_EQ(set.dirtyRect, (std::array<int64_t, 4>{2, 3, 5, 6}));
}

TEST_F(Layers, FreeingTheWindowsRootSetLetsTheWindowGo) {
  ObjectNode& w0 = screen();
  layerAt("bg", 0);
  // The children go first; the window's pointer is cleared only when the root set's own node is
  // freed.
  freeLayerSubtree(engine, w0);
  EXPECT_TRUE(w0.children.empty());
  freeLayerNode(engine, w0);
  EXPECT_EQ(engine.display.windows[0].rootLayerSet, nullptr);
  EXPECT_TRUE(tree.root->children.empty());
}

TEST_F(Layers, PixelBuffersHoldTheirBytesOfTheMediaBudgetUntilTheyGo) {
  const MemoryBudget& budget = engine.mediaMemory;
  const uint64_t start = budget.used();
  EXPECT_EQ(start, pixelBytesInTree(engine));  // the window's set counts from the start

  ObjectNode* set = createLayerSet(engine, "W0/set", 16, 8, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(budget.used(), start + pixelBufferBytes(16, 8));
  ObjectNode& plain = layerAt("plain", 0);
  Layer& layer = *plain.layer;
  // Reallocating one share to 32 × 8 and then to 4 × 4 keeps exactly one buffer charged, at its
  // current size.
  for (auto [width, height] : {std::pair{32, 8}, {4, 4}}) {  // a share grows and shrinks in place
    ASSERT_TRUE(allocateLayerPixels(engine, layer.pixels, layer.pixelShare, width, height));
    EXPECT_EQ(budget.used(), start + pixelBufferBytes(16, 8) + pixelBufferBytes(width, height));
  }
  ObjectNode& sharer = layerAt("sharer", 0);
  shareLayer(sharer, layer);  // a shared record counts once, until its last node goes
  freeLayerNode(engine, plain);
  EXPECT_EQ(budget.used(), start + pixelBufferBytes(16, 8) + pixelBufferBytes(4, 4));
  // With plain already freed, sharer holds the last reference, so replacing its record frees the 4
  // × 4 buffer.
  ASSERT_NE(newLayerRecord(engine, sharer), nullptr);  // a fresh record: the old one goes
  EXPECT_EQ(budget.used(), start + pixelBufferBytes(16, 8));
  // Freeing W0's subtree leaves W0's own buffer, which was part of start.
  freeLayerSubtree(engine, screen());
  EXPECT_EQ(budget.used(), start);
}

TEST_F(Layers, ABufferPastTheMediaBudgetOrTheAllocatorIsRefusedAndKeepsItsShare) {
  struct Case {
    int32_t width;
    int32_t height;
    bool limited;  // the budget holds just this layer's 8 × 8 pixels more
    std::string_view fileName;
    int error;
  };
  // A refusal without a file name reports fileOutOfMemory, and one with a file name reports
  // outOfMemory.
  const Case cases[] = {
      {9, 8, true, "", error::fileOutOfMemory},
      {9, 8, true, "pic.png", error::outOfMemory},
      // More than a buffer may take: the budget lets it pass, the allocator refuses.
      {maxPixelWidth, 32768, false, "", error::fileOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Each case starts from an empty W0, so budget use comes only from the window set and this
    // layer.
    freeLayerSubtree(engine, screen());
    Layer& layer = *layerAt("a", 0).layer;
    ASSERT_TRUE(allocateLayerPixels(engine, layer.pixels, layer.pixelShare, 4, 4));
    // This excludes the layer's own share, so the limit below leaves room for exactly its 8 × 8
    // buffer.
    const uint64_t othersUsed = engine.mediaMemory.used() - layer.pixelShare.bytes();
    engine.mediaMemory.setLimit(c.limited ? othersUsed + pixelBufferBytes(8, 8) : UINT64_MAX);
    // The bytes the share held count as free: 8 × 8 fits exactly.
    ASSERT_TRUE(allocateLayerPixels(engine, layer.pixels, layer.pixelShare, 8, 8));
    // Clearing the diagnostics means only the refused call's error is compared.
    platform.diagnostics.clear();

    EXPECT_FALSE(
        allocateLayerPixels(engine, layer.pixels, layer.pixelShare, c.width, c.height, c.fileName));
    EXPECT_EQ(test::reportedErrors(platform), std::vector<int>{c.error});
    // A refused allocation leaves the old 8 × 8 buffer and its share untouched, and the budget
    // still matches the tree.
    EXPECT_EQ(layer.pixels.width, 8);
    EXPECT_EQ(layer.pixelShare.bytes(), pixelBufferBytes(8, 8));
    EXPECT_EQ(engine.mediaMemory.used(), pixelBytesInTree(engine));
    engine.mediaMemory.setLimit(UINT64_MAX);
  }
}

TEST(MediaBudget, ScriptsMakingLayersInALoopStopAtTheBudgetWithTheNumberedError) {
  struct Case {
    std::string_view kind;
    std::string_view makeLayer;
    std::vector<int> errors;
  };
  // A new set is given its size when made and again by its width argument:
  // both are refused.
  const Case cases[] = {
      {"layer sets",
       R"(layer name="s" + str(made) + "/", width=256, height=256, order=1)",
       {error::fileOutOfMemory, error::fileOutOfMemory}},
      {"cropped layers",
       R"(layer name="p", number=made, order=1, file="", width=256, height=256)",
       {error::fileOutOfMemory}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    test::ScriptRun run;
    std::ofstream(run.game.path() / "quillo.ini") << "mediaMemoryLimit = 3\n";
    // restartBranch re-enters the if, so the script keeps making layers until made reaches 100 or
    // a refusal ends the run.
    ASSERT_RUNS(run, "var int made\n*SYSTEM_START\nif made < 100\n  " + std::string(c.makeLayer) +
                         "\n  made += 1\n  restartBranch\nend\nquit\n");
    EXPECT_EQ(run.errors(), c.errors);
    const MemoryBudget& budget = run.engine.mediaMemory;
    ASSERT_EQ(budget.limit(), uint64_t{3} << 20);
    // Only layers that got their full 256-wide buffer are counted, so the refused layer is left
    // out.
    int full = 0;
    for (const auto& node : run.engine.objects.layers.nodes) {
      if (node->layer && node->layer->pixels.width == 256) ++full;
    }
    EXPECT_GE(full, 2);
    EXPECT_EQ(run.integer("made"), full);  // the refused layer ended the run
    // Every layer that fitted was made: the next one would not have.
    EXPECT_EQ(budget.used(), pixelBytesInTree(run.engine));
    // The test checks that the budget had no room left for one more 256 × 256 buffer.
    EXPECT_GT(budget.used() + pixelBufferBytes(256, 256), budget.limit());
  }
}

TEST(MediaBudget, CommandsThatReplaceOrFreePixelsGiveTheirShareBack) {
  test::ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="a", order=1, file="", width=64, height=32
layer name="a", file="", width=16, height=16
layer name="b", order=2, file="", width=64, height=32
layer name="c", share="b", order=3
deleteLayer name="b"
imageOperation input="c", output="d", duplicate=1
imageOperation input="d", resizeNearest=1, newWidth=8, newHeight=8
imageOperation input="c", output="e", invert=1
deleteLayer name="e"
layer name="s/", width=32, height=32, order=4
layer name="s/", width=48
layer name="t/", width=32, height=32, order=5
layer name="t/", width=0
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Finds the node with the given lookup kind and reads its pixel width. It does no null check, so
  // each path must exist.
  const auto widthOf = [&](std::string_view path, int find) {
    return findNode(run.engine, run.engine.objects.layers, path, find)->layer->pixels.width;
  };
  // The commands did what they say: the budget is checked against their results.
  EXPECT_EQ(widthOf("W0/a", findPlain), 16);
  EXPECT_EQ(widthOf("W0/c", findPlain), 64);  // b's record, still shown through c
  EXPECT_EQ(widthOf("W0/d", findPlain), 8);
  EXPECT_EQ(widthOf("W0/s", findGroup), 48);
  EXPECT_EQ(widthOf("W0/t", findGroup), 0);
  // After every replace, share, delete, duplicate and resize, the budget equals the bytes actually
  // held in the tree.
  EXPECT_EQ(run.engine.mediaMemory.used(), pixelBytesInTree(run.engine));
}

TEST(CurrentLayerSet, ScriptsReadAndAssignIt) {
  test::ScriptRun run;
  ASSERT_RUNS(run, R"(var string before
var string after
*SYSTEM_START
before = $layerPath
$layerPath = "W0/menu"
after = $layerPath
$menuPath = "M0/file"
quit
)");
  // Assigning $layerPath changes the current layer set, and $menuPath changes the menu path, with
  // no error.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.text("before"), "W0");
  EXPECT_EQ(run.text("after"), "W0/menu");
  EXPECT_EQ(currentLayerSet(run.engine), "W0/menu");
  EXPECT_EQ(currentMenuPath(run.engine), "M0/file");
}

}  // namespace
}  // namespace quillo
