// The image operation command written as games: which selector runs, where
// its result goes, the layers it makes, and every refusal. The filters'
// arithmetic is held by the pixel library's own tests; here the pictures are
// small bitmaps whose every pixel the test chose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/layer.h"
#include "objects/object_tree.h"
#include "support/bitmap_file.h"
#include "support/script_run.h"
#include "commands/graphics/image_operation_command.h"

namespace quillo {
namespace {

using test::ScriptRun;
using test::writeBitmap;

// "pic.bmp": 4 × 2 opaque pixels.
const std::vector<uint32_t> picture{0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,
                                    0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFF0A0B0C};

// Finds a plain layer or a set, and returns null when the path names nothing; the missing-output
// test relies on that null.
Layer* layerAt(ScriptRun& run, std::string_view path) {
  ObjectNode* node = findNode(run.engine, run.engine.objects.layers, path, findEither);
  return node ? node->layer : nullptr;
}

// Reads row by row, so index y × width + x matches the picture vector: pixel (1, 1) of pic.bmp is
// picture[5].
std::vector<uint32_t> pixelsOf(const Layer& layer) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < layer.pixels.height; ++y) {
    for (int32_t x = 0; x < layer.pixels.width; ++x) pixels.push_back(layer.pixels.pixel(x, y));
  }
  return pixels;
}

// Each channel moved by `delta`, clamped, alpha kept.
uint32_t brightened(uint32_t pixel, int delta) {
  // Alpha is copied untouched; only the three colour channels move.
  uint32_t out = pixel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    // Each channel clamps on its own. brightened(0xFF102030, 10) gives 0xFF1A2A3A, and a delta of
    // -128 takes 0x40 down to 0.
    const int channel = std::clamp(int(pixel >> shift & 0xFF) + delta, 0, 255);
    out |= uint32_t(channel) << shift;
  }
  return out;
}

// Runs `lines` after loading pic.bmp into layer "in"; the run must succeed.
void runOnPicture(ScriptRun& run, const std::string& lines) {
  // Written fresh into each run's game folder, then loaded as layer "in" with order 1 before the
  // lines under test.
  writeBitmap(run.game.path() / "pic.bmp", 4, 2, picture);
  ASSERT_RUNS(run,
              "*SYSTEM_START\nlayer name=\"in\", order=1, file=\"pic.bmp\"\n" + lines + "\nquit\n");
}

TEST(ImageOperation, AFilterCropsToItsRectangleOrWritesTheOutput) {
  {
    // No output, a smaller rectangle: the layer becomes the filtered rectangle.
    ScriptRun run;
    // value 138 moves each channel by 10 (138 − 128). The inclusive rectangle from left 1 to right
    // 2 and top 0 to bottom 1 keeps picture[1], [2], [5] and [6].
    runOnPicture(run,
                 "imageOperation input=\"in\", brightness=1, value=138, left=1, top=0, "
                 "right=2, bottom=1");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    const Layer* in = layerAt(run, "W0/in");
    ASSERT_NE(in, nullptr);
    // The layer takes the 2 × 2 rectangle's size, not the picture's 4 × 2.
    EXPECT_EQ(in->width, 2);
    EXPECT_EQ(in->height, 2);
    EXPECT_EQ(pixelsOf(*in),
              (std::vector<uint32_t>{brightened(picture[1], 10), brightened(picture[2], 10),
                                     brightened(picture[5], 10), brightened(picture[6], 10)}));
  }
  {
    // An output is made when missing; it takes the result and the input's
    // alpha use, and the input stays as it was.
    ScriptRun run;
    // value 0 is a delta of -128; the loop below builds the expected pixels with that delta.
    runOnPicture(run, "imageOperation input=\"in\", output=\"out\", brightness=1, value=0");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    const Layer* in = layerAt(run, "W0/in");
    const Layer* out = layerAt(run, "W0/out");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // The input keeps its original eight pixels.
    EXPECT_EQ(pixelsOf(*in), picture);
    std::vector<uint32_t> darkened;
    for (uint32_t pixel : picture) darkened.push_back(brightened(pixel, -128));
    EXPECT_EQ(pixelsOf(*out), darkened);
    EXPECT_EQ(out->width, 4);
    EXPECT_EQ(out->hasAlpha, in->hasAlpha);
  }
  {
    // Threshold keeps the whole picture: only the rectangle changes.
    ScriptRun run;
    // Threshold 0 on the rectangle (0, 1)–(1, 1) reaches only picture[4] and picture[5], black and
    // white, and both come out white.
    runOnPicture(run,
                 "imageOperation input=\"in\", threshold=1, value=0, left=0, top=1, "
                 "right=1, bottom=1");
    const Layer* in = layerAt(run, "W0/in");
    ASSERT_NE(in, nullptr);
    std::vector<uint32_t> expected = picture;
    expected[4] = expected[5] = 0xFFFFFFFF;
    EXPECT_EQ(pixelsOf(*in), expected);
  }
}

TEST(ImageOperation, TheFirstSelectorInItsOrderDecides) {
  // Brightness comes before threshold; a resize before either.
  ScriptRun run;
  // value 128 is a brightness delta of 0, so "in" is expected unchanged. The second line names
  // invert and resizeNearest, and the uninverted colours of "big" show that the resize ran.
  runOnPicture(run,
               "imageOperation input=\"in\", threshold=1, brightness=1, value=128\n"
               "imageOperation input=\"in\", output=\"big\", invert=1, resizeNearest=1, "
               "newWidth=8, newHeight=4");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(pixelsOf(*layerAt(run, "W0/in")), picture);
  const Layer* big = layerAt(run, "W0/big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->width, 8);
  EXPECT_EQ(big->height, 4);
  // Doubling by nearest neighbour maps (7, 3) to source (3, 1), which is picture[7], and (2, 0) to
  // source (1, 0), which is picture[1].
  EXPECT_EQ(big->pixels.pixel(7, 3), picture[7]);
  EXPECT_EQ(big->pixels.pixel(2, 0), picture[1]);
}

TEST(ImageOperation, ResizesAndRotatesIntoTheRightTarget) {
  ScriptRun run;
  // fineWidth 200 and fineHeight 100 take the 4 × 2 picture to 2 × 1, and rotate 180 reverses the
  // row-major order. The Lanczos resize to the same size is checked only for running without
  // error.
  runOnPicture(run,
               "imageOperation input=\"in\", output=\"half\", resizeBilinearWorkers=1, "
               "fineWidth=200, fineHeight=100\n"
               "imageOperation input=\"in\", output=\"turned\", rotate=1, value=180\n"
               "imageOperation input=\"in\", output=\"same\", resizeLanczos=1, newWidth=4, "
               "newHeight=2");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* half = layerAt(run, "W0/half");
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->width, 2);
  EXPECT_EQ(half->height, 1);
  EXPECT_EQ(half->pixels.pixel(0, 0), picture[0]);  // the first pixels line up
  const Layer* turned = layerAt(run, "W0/turned");
  ASSERT_NE(turned, nullptr);
  std::vector<uint32_t> reversed(picture.rbegin(), picture.rend());
  EXPECT_EQ(pixelsOf(*turned), reversed);
}

TEST(ImageOperation, StampsComposeAndTrimsCut) {
  ScriptRun run;
  // "dots.bmp": 40 × 50, transparent but for an opaque block (10, 20)-(30, 40).
  std::vector<uint32_t> dots(40 * 50, 0x00000000);
  // The block bounds are inclusive, so the opaque area is 21 × 21.
  for (int y = 20; y <= 40; ++y) {
    for (int x = 10; x <= 30; ++x) dots[size_t(y * 40 + x)] = 0xFF336699;
  }
  // Written with 32 bits per pixel so the transparent alpha survives in the file.
  writeBitmap(run.game.path() / "dots.bmp", 40, 50, dots, 32);
  writeBitmap(run.game.path() / "clear.bmp", 6, 4, std::vector<uint32_t>(24, 0x00000000), 32);
  // stamp puts "in" onto "target" at (1, 1). The trim with value 15 cuts all four transparent
  // sides here; value 3 cuts only the left and right ones.
  runOnPicture(run,
               "layer name=\"dots\", order=2, file=\"dots.bmp\"\n"
               "layer name=\"target\", order=3, file=\"clear.bmp\"\n"
               "imageOperation input=\"in\", output=\"target\", stamp=1, left=1, top=1\n"
               "imageOperation input=\"dots\", output=\"trimmed\", trim=1, value=15\n"
               "imageOperation input=\"dots\", output=\"tall\", trim=1, value=3");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* target = layerAt(run, "W0/target");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->pixels.pixel(0, 0) >> 24, 0u);    // outside the stamp: still transparent
  EXPECT_EQ(target->pixels.pixel(1, 1), picture[0]);  // colours and alpha of the input
  // Source (3, 1), which is picture[7], lands at (4, 2) after the (1, 1) offset.
  EXPECT_EQ(target->pixels.pixel(4, 2), picture[7]);
  EXPECT_EQ(target->hasAlpha, 1);
  const Layer* trimmed = layerAt(run, "W0/trimmed");
  ASSERT_NE(trimmed, nullptr);
  // The trimmed layer equals the opaque block, with the block's corner as its first pixel.
  EXPECT_EQ(trimmed->width, 21);
  EXPECT_EQ(trimmed->height, 21);
  EXPECT_EQ(trimmed->pixels.pixel(0, 0), 0xFF336699u);
  const Layer* tall = layerAt(run, "W0/tall");  // left and right only
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->width, 21);
  EXPECT_EQ(tall->height, 50);
}

TEST(ImageOperation, ExtendsTheCanvasWithTransparentGrey) {
  ScriptRun run;
  // The margins give a width of 4 + 2 − 1 = 5 and a height of 2 + 1 + 0 = 3; the negative right
  // margin cuts a column instead of adding one.
  runOnPicture(run,
               "imageOperation input=\"in\", extendCanvas=1, left=2, top=1, right=-1, "
               "bottom=0");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* in = layerAt(run, "W0/in");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->width, 5);
  EXPECT_EQ(in->height, 3);
  // New area is transparent grey 0x00808080, and the picture's first pixel sits at (2, 1).
  EXPECT_EQ(in->pixels.pixel(0, 0), 0x00808080u);
  EXPECT_EQ(in->pixels.pixel(2, 1), picture[0]);
  EXPECT_EQ(in->pixels.pixel(4, 2), picture[6]);  // the last column was cut
  EXPECT_EQ(in->hasAlpha, 1);

  // Margins that cancel out far beyond the picture leave only grey.
  ScriptRun far;
  // These margins cancel, so the size stays 4 × 2, but the picture is shifted far off the canvas.
  // The run reports nothing, and every pixel is grey.
  runOnPicture(far,
               "imageOperation input=\"in\", extendCanvas=1, left=1099511627776, "
               "right=-1099511627776");
  EXPECT_EQ(far.errors(), std::vector<int>{});
  const Layer* moved = layerAt(far, "W0/in");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(pixelsOf(*moved), std::vector<uint32_t>(8, 0x00808080u));
}

TEST(ImageOperation, RefusesWhatItCannotDo) {
  // Each call must yield exactly this one error code and leave "in" untouched.
  const struct {
    const char* call;
    int error;
  } cases[] = {
      {"resizeNearest=1, newWidth=0, newHeight=4", 101000},
      {"resizeBilinear=1, newWidth=4, newHeight=9000", 101000},
      {"brightness=1, value=257", 101000},
      {"colourBalance=1, value=-1", 101000},
      {"trim=1, value=16", 101000},
      {"rotate=1, value=90, left=1", 101282},
      {"mosaic=1, value=2, bottom=1", 101283},
      {"shuffle=1, value=4, top=0", 101284},
      {"swapNames=1, output=\"x\", right=1", 101281},
      {"stamp=1", 101298},
      {"keepEqual=1", 101298},
      {"duplicate=1", 101296},
      {"swapNamesAndLooks=1", 101297},
      {"invert=1, output=\"group/\"", 101291},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    // "group/" exists in every run, so the last case can name a set as its output.
    runOnPicture(run,
                 "layer name=\"group/\", width=4, height=4, order=5\n"
                 "imageOperation input=\"in\", " +
                     std::string(c.call));
    EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.call;
    // A refused operation leaves the input's eight pixels as they were.
    EXPECT_EQ(pixelsOf(*layerAt(run, "W0/in")), picture) << c.call;
  }
}

TEST(ImageOperation, AMissingInputDoesNothingAndMakesNoLayer) {
  ScriptRun run;
  // A missing input is no error: the command does nothing, and the output it names is not created.
  runOnPicture(run, "imageOperation input=\"nothing\", output=\"out\", invert=1");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(layerAt(run, "W0/out"), nullptr);
}

TEST(ImageOperation, ALayerSetIsComposedBeforeItIsRead) {
  ScriptRun run;
  // The 4 × 2 set has pic.bmp as its only child at (0, 0), so composing it before reading gives
  // "copy" exactly pic.bmp's pixels.
  runOnPicture(run,
               "layer name=\"set/\", width=4, height=2, order=4\n"
               "layer name=\"set/pic\", order=1, file=\"pic.bmp\"\n"
               "imageOperation input=\"set/\", output=\"copy\", copyPixels=1");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer* copy = layerAt(run, "W0/copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(pixelsOf(*copy), picture);
}

}  // namespace
}  // namespace quillo
