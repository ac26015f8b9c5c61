// The text style and text query commands and the image operation's text stamp,
// written as games, on the fonts installed here (IPA Gothic is the Japanese
// family the default falls back to: fixed pitch).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "graphics/layer.h"
#include "objects/object_tree.h"
#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;

int32_t fontNumberOf(const ScriptRun& run, std::string_view utf8Name) {
  const std::vector<std::string>& names = run.engine.fonts.fontNames;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == sjisFromUtf8(utf8Name)) return static_cast<int32_t>(i) + 1;
  }
  return 0;
}

TEST(TextStyle, ASlotOtherThanZeroLeavesTheMessageStyleAlone) {
  ScriptRun run;
  ASSERT_RUNS(run,
              "*SYSTEM_START\n"
              "textStyle slot=3, textColour=0x123456, charSize=30\n"
              "textStyle textColour=0xABCDEF\n"
              // Relative operators start from slot 0's value (20), whatever the slot.
              "textStyle slot=3, charHeight+=5\n"
              "textStyle slot=2, charSize-=100, charHeight+=250\n"
              "quit\n");
  const FontState& fonts = run.engine.fonts;
  EXPECT_EQ(fonts.slots[3].style.textColour, 0x123456);
  EXPECT_EQ(fonts.slots[3].style.charSize, 30);
  EXPECT_EQ(fonts.slots[3].style.charHeight, 25);
  EXPECT_EQ(fonts.slots[2].style.charSize, 0);      // a subtraction stops at 0
  EXPECT_EQ(fonts.slots[2].style.charHeight, 256);  // an addition at the upper bound
  EXPECT_EQ(fonts.slots[0].style.textColour, 0xABCDEF);
  EXPECT_EQ(run.engine.message.style.textColour, 0xABCDEF);
  EXPECT_EQ(run.engine.message.style.charSize, 20);
  EXPECT_EQ(fonts.currentSlot, 0);
}

TEST(TextStyle, FontNumbersOutsideTheListAreRefused) {
  {
    ScriptRun run;
    ASSERT_RUNS(run, "*SYSTEM_START\ntextStyle fontNumber=0\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{101010});
  }
  {
    ScriptRun run;
    ASSERT_RUNS(run,
                "var int n\n*SYSTEM_START\ntextInformation fontCount=1, result=n\n"
                "textStyle fontNumber=n + 1\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{101240});
    EXPECT_EQ(run.integer("n"), static_cast<int64_t>(run.engine.fonts.fontNames.size()));
  }
}

TEST(TextStyle, FontsAreChosenByNumberOrName) {
  ScriptRun run;
  ASSERT_RUNS(run,
              "var string name\nvar int other\n*SYSTEM_START\n"
              "textStyle slot=1, fontName=\"DejaVu Sans\"\n"
              "textStyle slot=2, fontName=\"IPAGothic\"\n"  // another name of the family
              "textStyle slot=3, fontName=\"no such font\"\n"
              "textStyle slot=4, fontNumber=2\n"
              "textInformation fontName=1, fontNumber=1, result=name\n"
              "textInformation fontNotJapanese=1, result=other\n"
              "quit\n");
  const FontState& fonts = run.engine.fonts;
  EXPECT_EQ(fonts.slots[1].fontIndex + 1, fontNumberOf(run, "DejaVu Sans"));
  EXPECT_EQ(fonts.slots[2].fontIndex + 1, fontNumberOf(run, "IPAゴシック"));
  EXPECT_EQ(fonts.slots[3].fontIndex, fonts.slots[0].fontIndex);
  EXPECT_EQ(fonts.slots[4].fontIndex, 1);
  EXPECT_EQ(run.text("name"), fonts.fontNames[0]);
  // Without a number the query names slot 0's font: the Japanese default.
  EXPECT_EQ(run.integer("other"), 0);
}

TEST(TextInformation, ReadsSlotZeroAndMeasuresCharacters) {
  ScriptRun run;
  ASSERT_RUNS(run,
              "var int size\nvar int height\nvar int colour\nvar int narrow\nvar int wide\n"
              "var int tall\nvar int zero\nvar int zero2\n*SYSTEM_START\n"
              "textStyle charSize=24, charHeight=30, textColour=0x010203\n"
              "textStyle slot=5, charSize=40\n"
              "textInformation charSize=1, result=size\n"
              "textInformation charHeight=1, result=height\n"
              "textInformation textColour=1, result=colour\n"
              "textInformation measuredWidth=1, text=\"a\", result=narrow\n"
              "textInformation measuredWidth=1, text=\"あ\", result=wide\n"
              "textInformation measuredHeight=1, text=\"あ\", result=tall\n"
              "textInformation zero=1, result=zero\n"
              "zero2 = 5\n"
              "textInformation result=zero2\n"
              "quit\n");
  EXPECT_EQ(run.integer("size"), 24);
  EXPECT_EQ(run.integer("height"), 30);
  EXPECT_EQ(run.integer("colour"), 0x010203);
  // The default font is fixed pitch: half a cell and a whole cell.
  EXPECT_EQ(run.integer("narrow"), 12);
  EXPECT_EQ(run.integer("wide"), 24);
  EXPECT_EQ(run.integer("tall"), 30);
  EXPECT_EQ(run.integer("zero"), 0);
  EXPECT_EQ(run.integer("zero2"), 0);
}

// Counts the pixels of a layer whose alpha is not 0, and the leftmost and
// topmost of them.
struct Ink {
  int count = 0, left = 1 << 30, top = 1 << 30;
};
Ink inkOf(const Layer& layer) {
  Ink ink;
  for (int32_t y = 0; y < layer.pixels.height; ++y) {
    for (int32_t x = 0; x < layer.pixels.width; ++x) {
      if ((layer.pixels.pixel(x, y) >> 24) == 0) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
    }
  }
  return ink;
}

TEST(TextStamp, DrawsWithTheChosenSlotAndOutline) {
  // A transparent 64 × 40 layer ("layer ... width/height" pads with opaque
  // black, so the test clears it to transparent first).
  const std::string setup =
      "*SYSTEM_START\n"
      "layer name=\"t\", order=1, file=\"\", width=64, height=40\n"
      "imageOperation input=\"t\", fillWithAlpha=1, value=0\n"
      "textStyle slot=2, charSize=20, charHeight=20, drawOver=1\n";
  ScriptRun single, outlined;
  ASSERT_RUNS(single, setup +
                          "imageOperation input=\"t\", fontSlot=2, textStamp=1, "
                          "text=\"W\", left=20, top=10\nquit\n");
  ASSERT_RUNS(outlined, setup +
                            "imageOperation input=\"t\", fontSlot=2, textStamp=1, value=12, "
                            "text=\"W\", left=20, top=10\nquit\n");
  auto layerOf = [](ScriptRun& run) {
    return findNode(run.engine, run.engine.objects.layers, "W0/t", findPlain)->layer;
  };
  const Ink one = inkOf(*layerOf(single));
  const Ink three = inkOf(*layerOf(outlined));
  ASSERT_GT(one.count, 0);
  EXPECT_GE(one.left, 20);
  // Value 12: copies 2 pixels right, down and diagonally; the one below keeps
  // the left edge and the one to the right the top edge.
  EXPECT_EQ(three.left, one.left);
  EXPECT_EQ(three.top, one.top);
  EXPECT_GT(three.count, one.count);
  EXPECT_EQ(single.engine.fonts.currentSlot, 0);
  EXPECT_TRUE(layerOf(single)->hasAlpha);
}

}  // namespace
}  // namespace quillo
