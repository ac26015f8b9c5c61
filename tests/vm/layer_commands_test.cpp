// The layer commands written as games: layers and layer sets are created from
// image files, shared, moved, faded, resized, cropped, queried and deleted in
// the layer tree under "W0". Pictures come from small bitmaps written into
// the game folder before the run.
#include "commands/graphics/layer_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "graphics/layer.h"
#include "objects/object_tree.h"
#include "support/bitmap_file.h"
#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;
using test::writeBitmap;

// "pic.bmp": 3 × 2 opaque pixels, red green blue over white black grey.
constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF,
                   black = 0xFF000000, grey = 0xFF123456;
// 3 × 2 in row-major order: red, green and blue over white, black and grey.
void writePicture(ScriptRun& run) {
  writeBitmap(run.game.path() / "pic.bmp", 3, 2, {red, green, blue, white, black, grey});
}

// Finds a plain layer or a set by its path in the layer tree.
ObjectNode* nodeAt(ScriptRun& run, std::string_view path) {
  return findNode(run.engine, run.engine.objects.layers, path, findEither);
}
// Null when no node matches; callers assert before dereferencing.
Layer* layerAt(ScriptRun& run, std::string_view path) {
  ObjectNode* node = nodeAt(run, path);
  return node ? node->layer : nullptr;
}

// The cases show operations 0 to 4 as set, add, subtract, multiply and divide. For example, 5 op 1
// 3 gives 8, 5 op 2 7 gives -2, and -7 op 4 2 gives -3 (toward zero). Division by 0 and the
// unknown operation 9 return the current value.
TEST(LayerOperators, FollowTheFreeBoundedAndAtLeastRules) {
  // With the free rule, highest + 1 gives lowest and lowest / -1 gives lowest, so these results
  // wrap without a report.
  constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
  constexpr int64_t highest = std::numeric_limits<int64_t>::max();
  // free has no bounds, fade clamps to 0..256, and key keeps values at least 1. All three are
  // driven with the same operation numbers.
  enum Rule { free, fade, key };
  const struct {
    Rule rule;
    int64_t current, value;
    int operation;
    int64_t expected;
  } cases[] = {
      {free, 5, 3, 0, 3},
      {free, 5, 3, 1, 8},
      {free, 5, 7, 2, -2},
      {free, 5, -3, 3, -15},
      {free, -7, 2, 4, -3},  // toward zero
      {free, 5, 0, 4, 5},
      {free, 5, 3, 9, 5},  // no such operator
      {free, highest, 1, 1, lowest},
      {free, lowest, -1, 4, lowest},
      // Bounded to 0..256 like the fade.
      {fade, 200, 300, 0, 300},  // a set value is not clamped
      {fade, 200, 100, 1, 256},
      {fade, 10, -50, 1, -40},  // a sum is only capped above
      {fade, 10, 50, 2, 0},
      {fade, 100, 3, 3, 256},
      {fade, 100, -3, 3, 0},
      {fade, 100, 0, 4, 100},
      {fade, 100, -1, 4, 0},
      {fade, 100, 3, 4, 33},
      // At least 1 like the order key.
      {key, 3, -2, 0, -2},
      {key, 3, -5, 1, -2},  // a sum is not raised
      {key, 3, 5, 2, 1},
      {key, 3, 0, 3, 1},
      {key, 3, 7, 4, 1},
      {key, 3, 0, 4, 3},
      {key, -4, 0, 4, -4},  // dividing by 0 leaves even a key below 1
  };
  // Each case runs only the operator that its rule names.
  for (const auto& c : cases) {
    int64_t result = 0;
    switch (c.rule) {
      case free:
        result = applyFreeOperator(c.current, c.value, c.operation);
        break;
      // For fade, a set value and a negative sum pass unclamped (300 and -40). Subtract, multiply
      // and divide clamp to 0..256: 10 − 50 gives 0, 100 / 3 gives 33, and 100 / -1 gives 0.
      case fade:
        result = applyBoundedOperator(c.current, c.value, c.operation, 0, 256);
        break;
      // For key, set and add keep values below 1 (-2), while subtract, multiply and divide raise
      // the result to 1: 3 − 5 gives 1 and 3 / 7 gives 1. Dividing by 0 returns the current value,
      // even -4.
      case key:
        result = applyAtLeastOperator(c.current, c.value, c.operation, 1);
        break;
    }
    EXPECT_EQ(result, c.expected) << "rule " << c.rule << ": " << c.current << " op " << c.operation
                                  << " " << c.value;
  }
}

// Each change runs on a set with key 3, pending opacity 200 and x 10 (both
// applied by the frame before), and is read back a frame later.
TEST(LayerCommand, AppliesOperatorsToOrderFadeAndPosition) {
  // Fine positions are hundredths of a pixel, since x=7 reads fineX 700. fineX 750 reads x 7, -50
  // reads 0 and -150 reads -1, so x truncates toward zero. Order 3 − 5 is raised to 1, and both
  // divisions by 0 keep the old value.
  const struct {
    const char* change;
    const char* selector;
    int64_t expected;
  } cases[] = {
      {"order-=5", "order", 1},
      {"order*=4", "order", 12},
      {"order/=2", "order", 1},
      {"order+=4", "order", 7},
      {"fade+=100", "opacity", 256},
      {"fade-=250", "opacity", 0},
      {"fade*=2", "opacity", 256},
      {"fade/=3", "opacity", 66},
      {"fade/=0", "opacity", 200},
      {"x+=4", "x", 14},
      {"x-=20", "x", -10},
      {"x*=3", "x", 30},
      {"x/=0", "x", 10},
      {"x/=3", "x", 3},
      {"x=7", "fineX", 700},
      {"fineX=750", "x", 7},
      {"fineX-=1050", "x", 0},
      {"fineX=-150", "x", -1},
      {"fineX+=5", "fineX", 1005},
      {"y=-2", "fineY", -200},
      {"fineY*=3", "y", 0},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    // Each case makes the set, applies fade and x a frame later, applies its own change, and reads
    // the selector one frame after that.
    ASSERT_RUNS(run,
                std::string("var int got = -99\n*SYSTEM_START\n"
                            "layer name=\"s/\", width=4, height=4, order=3\n"
                            "layer name=\"s/\", fade=200, x=10\n"
                            "wait frames=1\n"
                            "layer name=\"s/\", ") +
                    c.change + "\nwait frames=1\nlayerInformation name=\"s/\", result=got, " +
                    c.selector + "=1\nquit\n",
                "", 10);
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.change;
    // got starts at -99, so a query that never ran can be told apart from an answer of 0.
    EXPECT_EQ(run.integer("got"), c.expected) << c.change;
  }
}

TEST(LayerCommand, ShowAndFadeWaitForTheNextFrame) {
  ScriptRun run;
  // Right after the change, the reads still give opacity 200 and visible 1. One frame later they
  // give 256 (200 + 100, capped) and 0.
  ASSERT_RUNS(run, R"(
var int got[4]
*SYSTEM_START
layer name="s/", width=4, height=4, order=1, fade=200
wait frames=1
layer name="s/", fade+=100, show=0
layerInformation name="s/", result=got[0], opacity=1
layerInformation name="s/", result=got[1], visible=1
wait frames=1
layerInformation name="s/", result=got[2], opacity=1
layerInformation name="s/", result=got[3], visible=1
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const int64_t expected[] = {200, 1, 256, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(run.integer("got", i), expected[i]) << "fact " << i;
}

TEST(LayerCommand, CreatesLayersFromFilesAndSharesRecords) {
  ScriptRun run;
  writePicture(run);
  // "bg" with number 3 becomes node "bg.3". "copy" shares its record, so copy's x=5 is read back
  // through bg.3.
  ASSERT_RUNS(run, R"(
var int got[6]
*SYSTEM_START
layer name="bg", number=3, file="pic.bmp"
layer name="copy", order=2, share="bg.3"
layer name="copy", x=5
layerInformation name="bg", number=3, result=got[0], order=1
layerInformation name="bg.3", result=got[1], x=1
layerInformation name="copy", result=got[2], width=1
layer name="ui/", width=64, height=32, order=4
layer name="ui/dot", order=1, file=""
layerInformation name="ui/dot", result=got[3], width=1
layerInformation name="ui/", result=got[4], width=1
layer name="bg", number=3, order+=5
layerInformation name="bg.3", result=got[5], order=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The order reads 3 through either naming and 8 after += 5. copy's width 3 is pic.bmp's, the
  // empty file name gives width 1, and the set's width is 64.
  const int64_t expected[] = {3, 5, 3, 1, 64, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(run.integer("got", i), expected[i]) << "fact " << i;

  Layer* picture = layerAt(run, "W0/bg.3");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(layerAt(run, "W0/copy"), picture);
  // Two names hold the one record.
  EXPECT_EQ(picture->refCount, 2);
  EXPECT_EQ(picture->pixels.pixel(2, 1), grey);
  // An empty file name leaves one transparent pixel.
  const Layer* dot = layerAt(run, "W0/ui/dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->pixels.pixel(0, 0) >> 24, 0u);
  // hasAlpha stays 0 even though the single pixel is transparent.
  EXPECT_EQ(dot->hasAlpha, 0);
  // The set is a group with a cleared buffer of its size.
  const ObjectNode* ui = nodeAt(run, "W0/ui");
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(ui->group);
  EXPECT_EQ(ui->layer->pixels.width, 64);
  EXPECT_EQ(ui->layer->pixels.height, 32);
  // The node's key is the order 4 given when the set was made.
  EXPECT_EQ(ui->key, 4);
}

TEST(LayerCommand, ResizingASetComposesItAgainAtOnce) {
  ScriptRun run;
  writePicture(run);
  // The child sits at x=1, so set pixel (2, 0) is pic.bmp's (1, 0), green. The pixel query returns
  // the colour without alpha.
  ASSERT_RUNS(run, R"(
var int got[3]
*SYSTEM_START
layer name="ui/", width=8, height=8, order=1
layer name="ui/pic", order=1, file="pic.bmp", x=1
wait frames=1
layer name="ui/", width=16, height=4
layerInformation name="ui/", result=got[0], pixel=1, pointX=2, pointY=0
layerInformation name="ui/", result=got[1], width=1
layerInformation name="ui/", result=got[2], height=1
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("got", 0), 0x00FF00);  // the child's green, drawn in the same frame
  EXPECT_EQ(run.integer("got", 1), 16);
  EXPECT_EQ(run.integer("got", 2), 4);
  const Layer* set = layerAt(run, "W0/ui");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->pixels.width, 16);
  EXPECT_EQ(set->pixels.height, 4);
  EXPECT_EQ(set->pixels.pixel(15, 3), 0u);  // cleared where no child is drawn
}

TEST(LayerCommand, ASetTooWideForABufferKeepsItsSize) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="ui/", width=8, height=8, order=1
layer name="ui/", width=9000
quit
)");
  // Width 9000 is reported as 100010, and both the recorded size and the buffer stay 8 wide.
  EXPECT_EQ(run.errors(), std::vector<int>{100010});
  const Layer* set = layerAt(run, "W0/ui");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->width, 8);
  EXPECT_EQ(set->pixels.width, 8);
}

TEST(LayerCommand, CropsAJustLoadedPictureAndPadsWithOpaqueBlack) {
  ScriptRun run;
  writePicture(run);
  // Width and height given with a file crop or pad the just-loaded picture. wide keeps row 0 and
  // pads two black pixels; tall keeps two columns and gains a black third row.
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="wide", order=1, file="pic.bmp", width=5, height=1
layer name="tall", order=1, file="pic.bmp", width=2, height=3
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* wide = layerAt(run, "W0/wide");
  const Layer* tall = layerAt(run, "W0/tall");
  ASSERT_NE(wide, nullptr);
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(wide->width, 5);
  EXPECT_EQ(wide->height, 1);
  const uint32_t wideRow[] = {red, green, blue, black, black};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(wide->pixels.pixel(x, 0), wideRow[x]) << x;
  EXPECT_EQ(tall->width, 2);
  EXPECT_EQ(tall->height, 3);
  const uint32_t tallPixels[] = {red, green, white, black, black, black};
  // i % 2 and i / 2 walk the 2 × 3 layer row by row.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(tall->pixels.pixel(i % 2, i / 2), tallPixels[i]) << i;
  EXPECT_EQ(tall->pixels.pixel(0, 3), black);  // the spare row too
}

TEST(LayerCommand, TakesAlphaFromTheBlueOfAnotherLayer) {
  ScriptRun run;
  writePicture(run);
  // The mask's blue bytes are 00, 40, 80, C0, FF and 10. These become the alphas of pic.bmp's six
  // pixels, whose colours stay, so the 0xAA red of the first mask pixel has no effect.
  writeBitmap(run.game.path() / "mask.bmp", 3, 2,
              {0xFFAA0000, 0xFFAA0040, 0xFF000080, 0xFF0000C0, 0xFFFFFFFF, 0xFF000010});
  writeBitmap(run.game.path() / "small.bmp", 1, 1, {white});
  // A missing mask layer ("nothing") is passed over silently. A 1 × 1 mask against the 3 × 2
  // picture shows a message box and ends the run without an error code.
  ASSERT_RUNS(run, R"(
var int after
*SYSTEM_START
layer name="pic", order=1, file="pic.bmp"
layer name="mask", order=2, file="mask.bmp"
layer name="small", order=3, file="small.bmp"
layer name="pic", alphaFrom="mask"
layer name="pic", alphaFrom="nothing"
after = 1
layer name="pic", alphaFrom="small"
after = 2
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("after"), 1);  // the size mismatch ended the run
  // Exactly one message box, compared with the engine's fixed size-mismatch text.
  ASSERT_EQ(run.platform.messageBoxes.size(), 1u);
  EXPECT_EQ(run.platform.messageBoxes[0].text,
            "レイヤ画像とマスクレイヤ画像のサイズが異なります。");
  const Layer* pic = layerAt(run, "W0/pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->hasAlpha, 1);
  // These are pic.bmp's colours with the mask's blue bytes as alphas.
  const uint32_t expected[] = {0x00FF0000, 0x4000FF00, 0x800000FF,
                               0xC0FFFFFF, 0xFF000000, 0x10123456};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pic->pixels.pixel(i % 3, i / 3), expected[i]) << i;
}

// The frame is left before it composes (quit), so the dirty areas the last
// commands made are still there to read.
TEST(LayerCommand, AMoveMarksTheOldAndTheNewPlaceInItsSet) {
  ScriptRun run;
  writePicture(run);
  // pic.bmp covers x 4..6 and y 6..7 at (4, 6), and x 100..102 after the move. The inclusive dirty
  // rectangle {4, 6, 102, 7} spans both places.
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="pic", order=1, file="pic.bmp", x=4, y=6
wait frames=1
layer name="pic", x=100
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* root = layerAt(run, "W0");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->needsCompose, 1);
  EXPECT_EQ(root->dirtyRect, (std::array<int64_t, 4>{4, 6, 102, 7}));
  // The move also asks the graphics side for a redraw.
  EXPECT_EQ(run.engine.graphics.redrawNeeded, 1);
}

TEST(LayerCommand, ChangesThatDoNotDrawMarkNothing) {
  ScriptRun run;
  writePicture(run);
  // x=4 repeats the current position, and the test expects the values, show, fade and transition
  // mask changes to mark nothing either.
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="pic", order=1, file="pic.bmp", x=4, y=6
wait frames=1
layer name="pic", valueA=5, valueB=6, show=0, fade=10, x=4, transitionMask="m"
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* root = layerAt(run, "W0");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->needsCompose, 0);
  EXPECT_EQ(root->dirtyCount, 0);
}

TEST(DeleteLayer, RemovesASetWithEverythingBelowIt) {
  ScriptRun run;
  // "copy" shares the record of g/a. Deleting g/ removes g, a, sub and b, while "nothing" and keep
  // with number 1 (node "keep.1") are passed over without error.
  ASSERT_RUNS(run, R"(
var int got[3] = -1
*SYSTEM_START
layer name="g/", width=8, height=8, order=1
layer name="g/a", order=1, file=""
layer name="g/sub/", width=4, height=4, order=2
layer name="g/sub/b", order=1, file=""
layer name="keep", order=5, file=""
layer name="copy", order=6, share="g/a"
wait frames=1
deleteLayer name="g/"
deleteLayer name="nothing"
deleteLayer name="keep", number=1
layerInformation name="g/", result=got[0], exists=1
layerInformation name="keep", result=got[1], exists=1
layerInformation name="copy", result=got[2], width=1
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const int64_t expected[] = {0, 1, 1};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run.integer("got", i), expected[i]) << "fact " << i;
  const ObjectNode* root = nodeAt(run, "W0");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->name, "keep");
  EXPECT_EQ(root->children[1]->name, "copy");
  // The shared record outlives the deleted name that shared it.
  EXPECT_EQ(root->children[1]->layer->refCount, 1);
  // Scans every node in the store, not only root's children, so no removed name may remain
  // anywhere.
  for (const auto& node : run.engine.objects.layers.nodes) {
    EXPECT_TRUE(node->name != "a" && node->name != "b" && node->name != "sub" && node->name != "g")
        << node->name;
  }
  // The area the set covered is drawn again.
  EXPECT_EQ(root->layer->dirtyRect, (std::array<int64_t, 4>{0, 0, 7, 7}));
}

// "dot" is a 4 × 3 picture at (10, 20) inside the set "ui" at (5, 5): its
// pixel (1, 1) shows at (16, 26) of window 0.
TEST(LayerInformation, AnswersEverySelector) {
  ScriptRun run;
  // 4 × 3 in row-major order. The non-zero pixels are (1, 1) 0xFF112233, (2, 1) 0x80445566 and (2,
  // 2) 0x10778899; all the others are fully transparent.
  writeBitmap(run.game.path() / "dot.bmp", 4, 3,
              {0, 0, 0, 0, 0, 0xFF112233, 0x80445566, 0, 0, 0, 0x10778899, 0}, 32);
  writeBitmap(run.game.path() / "clear.bmp", 2, 2, {0, 0, 0, 0}, 32);
  std::string timelineError;
  // The timeline puts the mouse at (17, 26). The screen query without a point reads there: 17 − 5
  // − 10 = 2 and 26 − 5 − 20 = 1, so dot pixel (2, 1) with alpha 0x80.
  ASSERT_TRUE(run.platform.loadTimelineText("1 mousemove 17 26\n", timelineError)) << timelineError;
  // opaqueBounds with pointX 1 to 4 answers 1, 2, 1, 2, since the non-transparent pixels span
  // columns 1..2 and rows 1..2. pointX 5 answers 0, and a wholly transparent layer answers -1.
  const struct {
    const char* query;
    int64_t expected;
  } cases[] = {
      {"exists=1", 1},
      {"visible=1", 1},
      {"opacity=1", 256},
      {"transition=1", 100},
      {"softness=1", 64},
      {"x=1", 10},
      {"y=1", 20},
      {"order=1", 7},
      {"mode=1", 3},
      {"width=1", 4},
      {"height=1", 3},
      {"fineX=1", 1000},
      {"fineY=1", 2000},
      {"scaleX=1", 5000},
      {"scaleY=1", -1},
      {"view1=1", 1},
      {"view2=1", 2},
      {"view3=1", 3},
      {"textureMode=1", 0},
      {"screenColour=0, pointX=16, pointY=26", 0x112233},
      {"screenAlpha=0, pointX=16, pointY=26", 0xFF},
      {"screenPixel=0, pointX=16, pointY=26", int32_t(0xFF112233)},
      {"screenAlpha=0", 0x80},                         // at the mouse
      {"screenAlpha=-4, pointX=17, pointY=26", 0x80},  // window numbers are clamped
      {"screenColour=0, pointX=14, pointY=26", -1},    // beside the layer
      {"screenColour=0, pointX=700, pointY=26", -1},   // outside the window
      {"pixel=1, pointX=2, pointY=2", 0x778899},
      {"pixel=1, pointX=0, pointY=0", 0x808080},  // transparent pixels are grey
      {"pixel=1, pointX=4, pointY=0", -1},
      {"opaqueBounds=1, pointX=1", 1},
      {"opaqueBounds=1, pointX=2", 2},
      {"opaqueBounds=1, pointX=3", 1},
      {"opaqueBounds=1, pointX=4", 2},
      {"opaqueBounds=1, pointX=5", 0},
      {"valueA=1", -7},
      {"valueB=1", 9},
      {"", 0},
      // The first selector of the order of precedence answers.
      {"x=1, visible=1", 1},
      {"softness=1, x=1", 64},
      {"valueB=1, width=1", 4},
  };
  // Set at (5, 5) and dot at (10, 20), so screen (16, 26) is dot pixel (1, 1), 0xFF112233, and
  // screen (14, 26) falls at dot x -1, answering -1.
  std::string script = R"(
var int got[64] = -99
var int transparentSide = -99
var int missingNumber = -99
var string mask
var string missingText = "x"
*SYSTEM_START
layer name="ui/", width=64, height=64, order=1, x=5, y=5
layer name="ui/dot", order=7, file="dot.bmp", x=10, y=20, transition=100, transitionMask="m", transitionMaskNumber=2
layer name="ui/dot", softness=64, mode=3, scaleX=5000, scaleY=-1, view1=1, view2=2, view3=3, valueA=-7, valueB=9
layer name="ui/clear", order=8, file="clear.bmp"
wait frames=1
)";
  // One query per case, each into its own slot got[i]. An empty query adds no selector and answers
  // 0.
  for (size_t i = 0; i < std::size(cases); ++i) {
    script += "layerInformation name=\"ui/dot\", result=got[" + std::to_string(i) + "]";
    if (*cases[i].query) script += std::string(", ") + cases[i].query;
    script += "\n";
  }
  // The text query joins the mask name and number as "m.2". A missing layer answers 0 or empty
  // text without an error.
  script += R"(
layerInformation name="ui/dot", result=mask, transitionMask=1, softness=1
layerInformation name="ui/clear", result=transparentSide, opaqueBounds=1, pointX=3
layerInformation name="ui/none", result=missingNumber, width=1
layerInformation name="ui/none", result=missingText, transitionMask=1
quit
)";
  ASSERT_RUNS(run, script, "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(run.integer("got", int64_t(i)), cases[i].expected) << cases[i].query;
  }
  EXPECT_EQ(run.text("mask"), "m.2");
  EXPECT_EQ(run.integer("transparentSide"), -1);
  EXPECT_EQ(run.integer("missingNumber"), 0);
  EXPECT_EQ(run.text("missingText"), "");
}

TEST(LayerCommand, PassesOverAMissingLayerWhenItsSwitchIsOff) {
  ScriptRun run;
  // With command1 off, a missing layer is passed over and its exists query gives 0. Once the
  // switch is on, the same command reports 101230 and ends the run, so after stays 1.
  ASSERT_RUNS(run, R"(
var int after
var int exists = -1
*SYSTEM_START
commandSwitches command1=0
layer name="nothing", x=5
layerInformation name="nothing", result=exists, exists=1
after = 1
commandSwitches command1=1
layer name="nothing", x=5
after = 2
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{101230});
  EXPECT_EQ(run.integer("exists"), 0);
  EXPECT_EQ(run.integer("after"), 1);
}

TEST(LayerCommand, AcceptsTheGpuArgumentsWithoutAGpuComposer) {
  ScriptRun run;
  // The GPU arguments are accepted without error. textureMode still reads 0, while emote and tone
  // are stored on the record.
  ASSERT_RUNS(run, R"(
var int mode = -1
*SYSTEM_START
layer name="pic", order=1, file=""
layer name="pic", texture=1, textureReload=2, capture=1, refresh=1, emote=20, tone=0xFFFFFF
layerInformation name="pic", result=mode, textureMode=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("mode"), 0);
  const Layer* pic = layerAt(run, "W0/pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->emoteParameter, 20);
  EXPECT_EQ(pic->toneColour, 0xFFFFFF);
}

TEST(LayerCommand, ReportsWhatItCannotDo) {
  const struct {
    const char* lines;
    int error;
  } cases[] = {
      {"layer name=\"bg\", file=\"\"", 100240},
      {"layer name=\"bg\", order=1, share=\"none\"", 101250},
      {"layer name=\"s/\", width=4, height=4, order=1, file=\"\"", 101280},
      {"layer name=\"s/\", share=\"x\"", 101280},
      {"layer name=\"s/\", width=4, height=4, order=1\nlayer name=\"s/\", file=\"\"", 101280},
      {"layer name=\"bg\", order=1, file=\"\"\nlayer name=\"bg\", width=4, height=4", 100244},
      {"layer name=\"bg\", order=1, file=\"\", width=4", 100243},
      {"layer name=\"bg\", order=1, file=\"\"\nlayerInformation name=\"bg\", result=v, pixel=1, "
       "pointX=0",
       101295},
      {"layer name=\"/a b\", order=1, file=\"\"", 100242},  // only a bare name may hold spaces
      {"layer name=\"none/bg\", order=1, file=\"\"", 100230},
      {"layer name=\"bg\", order=1, file=\"bad.bmp\"", 100080},
      {"layer name=\"bg\", order=1, file=\"\"\nlayer name=\"bg\", order+=-5", 101010},
  };
  // Each case gets a fresh run, and each listed script must report exactly its one code.
  for (const auto& c : cases) {
    ScriptRun run;
    // bad.bmp holds only the two bytes "BM", for the bad-file case.
    std::ofstream(run.game.path() / "bad.bmp") << "BM";
    ASSERT_RUNS(run, std::string("var int v\nvar int after\n*SYSTEM_START\n") + c.lines +
                         "\nafter = 1\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.lines;
    // after stays 0, so every report ends the run before after = 1.
    EXPECT_EQ(run.integer("after"), 0) << c.lines;
  }
}

}  // namespace
}  // namespace quillo
