/*
 * Tests the path of a glyph from bitmap to picture. measureGlyphInk sizes a glyph from its ink and
 * the font pitch. sampleGlyphCoverage turns a glyph bitmap into a cell of coverage bytes scaled to
 * the character height. drawGlyphCell and drawGlyphOutlined write cells into a PixelBuffer under a
 * GlyphStyle of smoothing, replace or draw-over, colour, gradient and rotation. The helpers build
 * bitmaps, cells, pictures and styles by hand, so each expected pixel can be worked out from a
 * formula.
 */
#include "text/glyph_cell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "pixels/blend_kernels.h"

namespace quillo {
namespace {

struct Point {
  int32_t x;
  int32_t y;
};

// A square bitmap of side × side with no ink, one byte per pixel in row-major order.
GlyphBitmap blankBitmap(int32_t side) {
  GlyphBitmap bitmap;
  bitmap.side = side;
  bitmap.ink.assign(static_cast<size_t>(side) * side, 0);
  return bitmap;
}

void setInk(GlyphBitmap& bitmap, int32_t x, int32_t y) {
  bitmap.ink[static_cast<size_t>(y) * bitmap.side + x] = 1;
}

// A cell made by hand, every row present.
GlyphCoverage cellOf(int32_t columns, int32_t rows, std::vector<uint8_t> values) {
  GlyphCoverage cell;
  cell.columns = columns;
  cell.rows = rows;
  cell.values = std::move(values);
  cell.rowPresent.assign(static_cast<size_t>(rows), 1);
  return cell;
}

GlyphCoverage solidCell(int32_t columns, int32_t rows) {
  // Full coverage everywhere, so drawing the cell shows the plain style colour.
  return cellOf(columns, rows, std::vector<uint8_t>(static_cast<size_t>(columns) * rows, 255));
}

PixelBuffer filledPicture(int32_t width, int32_t height, uint32_t value) {
  PixelBuffer picture;
  // Uses EXPECT rather than ASSERT, so a failed allocation marks the test but the helper still
  // returns a picture.
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) picture.setPixel(x, y, value);
  }
  return picture;
}

// The defaults are white text, secondColour -1, direction 0 and no turn, as the one-colour tests
// use them.
GlyphStyle styleOf(uint8_t smooth, uint8_t drawOver, int32_t textColour = 0xFFFFFF,
                   int32_t secondColour = -1, uint8_t direction = 0, uint8_t rotation = 0) {
  GlyphStyle style;
  style.smooth = smooth;
  style.drawOver = drawOver;
  style.textColour = textColour;
  style.secondColour = secondColour;
  style.gradientDirection = direction;
  style.glyphRotation = rotation;
  return style;
}

// --- Measuring -----------------------------------------------------------------

struct MeasureCase {
  const char* name;
  FontPitch pitch;
  bool smooth;
  bool doubleByte;
  int32_t charSize;
  int32_t charHeight;
  std::vector<Point> ink;
  int32_t width;
  int32_t height;
};

TEST(GlyphMeasure, MeasuresByPitchInkAndCell) {
  // Bitmaps for charSize 20 have side 144. The two ink points put the
  // rightmost column in the lower row, so that a scan keeping only the last
  // row found, or the first column, shows.
  const MeasureCase cases[] = {
      {"smooth proportional",
       FontPitch::variable,
       true,
       false,
       20,
       20,
       {{10, 100}, {30, 120}},
       30 / 4 + 4,
       (144 - 100) / 4 + 4},
      {"plain proportional",
       FontPitch::variable,
       false,
       false,
       20,
       20,
       {{5, 130}, {12, 135}},
       12 + 4,
       144 - 130 + 4},
      {"clamped to the cell", FontPitch::variable, false, false, 20, 20, {{100, 10}}, 20, 20},
      {"clamped to a short cell",
       FontPitch::variable,
       true,
       false,
       20,
       12,
       {{10, 100}, {30, 120}},
       11,
       12},
      {"no ink", FontPitch::variable, true, false, 20, 20, {}, 4, 4},
      {"no ink, tiny cell", FontPitch::variable, false, false, 3, 2, {}, 3, 2},
      {"fixed single byte", FontPitch::fixed, true, false, 21, 17, {{80, 0}}, 10, 17},
      {"fixed double byte", FontPitch::fixed, true, true, 21, 17, {{80, 0}}, 21, 17},
      {"other pitch", FontPitch::other, true, false, 20, 20, {{80, 0}}, 4, 4},
      {"other pitch, tiny cell", FontPitch::other, true, false, 2, 3, {{80, 0}}, 2, 3},
  };
  // For smooth proportional, the rightmost ink column 30 gives width 30 / 4 + 4 = 11, and the
  // topmost ink row 100 gives height (144 − 100) / 4 + 4 = 15; plain skips the division by 4.
  // Results are then held to charSize × charHeight, so the short cell cuts 15 to 12. No ink leaves
  // the 4 × 4 padding. Fixed pitch takes half of charSize for one byte and all of it for two, with
  // height charHeight. The other pitch gives 4 × 4 whatever the ink.
  for (const MeasureCase& c : cases) {
    GlyphBitmap bitmap = blankBitmap(144);
    for (const Point& p : c.ink) setInk(bitmap, p.x, p.y);
    const GlyphMetrics metrics =
        measureGlyphInk(bitmap, c.charSize, c.charHeight, c.smooth, c.pitch, c.doubleByte);
    EXPECT_EQ(metrics.width, c.width) << c.name;
    EXPECT_EQ(metrics.height, c.height) << c.name;
  }
}

// --- Coverage ------------------------------------------------------------------

TEST(GlyphCoverage, SmoothBlockCountsMapToCoverage) {
  // charSize = charHeight = 4: block (j, u) is columns 4j.., rows 4u...
  GlyphBitmap bitmap = blankBitmap(glyphBitmapSide(4));
  const struct {
    int32_t j;
    int32_t u;
    int32_t inked;
    uint8_t coverage;
  } blocks[] = {{0, 0, 0, 0}, {1, 0, 1, 18}, {2, 0, 14, 252}, {3, 0, 16, 255}, {2, 1, 2, 36}};
  // The counts fit 18 per inked pixel, capped at 255: 1 pixel gives 18, 2 give 36, 14 give 252,
  // and all 16 would give 288 but read 255.
  for (const auto& block : blocks) {
    for (int32_t n = 0; n < block.inked; ++n) {
      // Inks the first `inked` pixels of the block in reading order: n % 4 across, n / 4 down.
      setInk(bitmap, 4 * block.j + n % 4, 4 * block.u + n / 4);
    }
  }
  GlyphCoverage cell;
  sampleGlyphCoverage(bitmap, 4, 4, true, cell);
  ASSERT_EQ(cell.columns, 4);
  ASSERT_EQ(cell.rows, 4);
  for (const auto& block : blocks) {
    EXPECT_EQ(cell.values[block.u * 4 + block.j], block.coverage) << block.j << "," << block.u;
  }
}

// Bitmap row k holds one ink pixel in the k-th block (column 4k) for smooth
// sampling, or at column k for plain sampling, so a cell row shows which
// bitmap rows it was taken from.
GlyphBitmap rowMarkedBitmap(int32_t charSize, int32_t markedRows, int32_t columnsPerRow) {
  GlyphBitmap bitmap = blankBitmap(glyphBitmapSide(charSize));
  for (int32_t k = 0; k < markedRows; ++k) setInk(bitmap, columnsPerRow * k, k);
  return bitmap;
}

TEST(GlyphCoverage, ScalesRowsFromCharSizeToCharHeight) {
  const struct {
    bool smooth;
    int32_t charHeight;
    std::vector<int32_t> firstRows;  // bitmap row of cell rows 0, 1, 2 ...
  } cases[] = {
      {true, 30, {0, 2, 5, 8, 10, 13, 16}},  // step 150: r = 8u / 3
      {true, 12, {0, 6, 13}},                // step 60: r = 20u / 3
      {false, 30, {0, 0, 1, 2, 2, 3, 4, 4, 5}},
      {false, 12, {0, 1, 3, 5, 6, 8, 10, 11}},
  };
  constexpr int32_t charSize = 20;
  // The cases fit a truncated step of charHeight × 100 / charSize. Cell row u starts at bitmap row
  // 400u / step when smooth and 100u / step when plain. For example, charHeight 12 gives step 60,
  // so plain row 4 reads bitmap row 6 and smooth row 1 reads rows 6 to 9.
  for (const auto& c : cases) {
    const int32_t perRow = c.smooth ? 4 : 1;
    const GlyphBitmap bitmap = rowMarkedBitmap(charSize, charSize, perRow);
    GlyphCoverage cell;
    sampleGlyphCoverage(bitmap, charSize, c.charHeight, c.smooth, cell);
    ASSERT_EQ(cell.columns, charSize);
    ASSERT_EQ(cell.rows, c.charHeight);
    for (size_t u = 0; u < c.firstRows.size(); ++u) {
      const int32_t first = c.firstRows[u];
      const int32_t last = c.smooth ? first + 3 : first;
      for (int32_t j = 0; j < charSize; ++j) {
        // When smooth, the four marked rows first..first+3 each put one pixel in blocks first to
        // first+3, giving coverage 18 in those columns; when plain, only column `first` is marked,
        // at 255.
        const uint8_t expected = j < first || j > last ? 0 : (c.smooth ? 18 : 255);
        EXPECT_EQ(cell.values[u * charSize + j], expected)
            << "smooth " << c.smooth << " height " << c.charHeight << " row " << u << " col " << j;
      }
    }
  }
}

TEST(GlyphCoverage, NoCellWhenTheVerticalStepWouldBeZero) {
  const struct {
    int32_t charSize;
    int32_t charHeight;
    int32_t columns;
  } cases[] = {{0, 20, 0}, {20, 0, 0}, {201, 2, 0}, {200, 2, 200}};
  for (const auto& c : cases) {
    // The cell starts as a solid 3 × 3 cell, so zero columns and no values show that sampling
    // emptied it rather than leaving it alone.
    GlyphCoverage cell = solidCell(3, 3);
    sampleGlyphCoverage(blankBitmap(glyphBitmapSide(c.charSize)), c.charSize, c.charHeight, true,
                        cell);
    // With step charHeight × 100 / charSize, a zero size, a zero height and 2 × 100 / 201 all give
    // step 0 and no cell, while 2 × 100 / 200 gives step 1 and a 200-column cell.
    EXPECT_EQ(cell.columns, c.columns) << c.charSize << "x" << c.charHeight;
    EXPECT_EQ(cell.values.size(), static_cast<size_t>(c.columns ? c.columns * c.charHeight : 0));
  }
}

TEST(GlyphCoverage, RowsBeyondTheBitmapAreLeftAsTheyAre) {
  // charSize 256, charHeight 5: step 1, so cell row u starts at bitmap row 400u
  // of a 1088-row bitmap.
  GlyphBitmap bitmap = blankBitmap(glyphBitmapSide(256));
  for (int32_t y = 0; y < bitmap.side; ++y) {
    for (int32_t x = 0; x < bitmap.side; ++x) setInk(bitmap, x, y);
  }
  GlyphCoverage cell;
  sampleGlyphCoverage(bitmap, 256, 5, true, cell);
  // The starting rows 0, 400, 800, 1200 and 1600 are set against 1088 bitmap rows; the last two
  // lie beyond the bitmap and are marked absent.
  EXPECT_EQ(cell.rowPresent, (std::vector<uint8_t>{1, 1, 1, 0, 0}));

  PixelBuffer picture = filledPicture(256, 5, 0x11223344);
  ASSERT_TRUE(drawGlyphCell(picture, cell, styleOf(1, 0, 0xFF0000), 0, 0));
  // Present rows of the fully inked bitmap replace the pixel with opaque red, while absent rows 3
  // and 4 keep the old pixel.
  EXPECT_EQ(picture.pixel(100, 2), 0xFFFF0000u);
  EXPECT_EQ(picture.pixel(100, 3), 0x11223344u);
  EXPECT_EQ(picture.pixel(0, 4), 0x11223344u);
}

// --- Placement -----------------------------------------------------------------

TEST(GlyphDraw, DrawsOnlyCellsThatFitThePicture) {
  // A 3 × 2 cell (2 × 3 on screen when turned sideways) on a 10 × 8 picture.
  const struct {
    uint8_t rotation;
    int32_t x;
    int32_t y;
    bool drawn;
  } cases[] = {
      {0, 7, 6, true}, {0, 8, 6, false}, {0, 7, 7, false}, {0, -1, 0, false}, {0, 0, -1, false},
      {2, 7, 6, true}, {2, 8, 6, false}, {1, 8, 5, true},  {1, 9, 5, false},  {1, 8, 6, false},
      {3, 8, 5, true}, {3, 9, 5, false}, {4, 7, 6, true},  {4, 8, 5, false},  // turns above 3 draw
                                                                              // upright
  };
  const GlyphCoverage cell = solidCell(3, 2);
  // Upright, the 3 × 2 cell fits where x + 3 ≤ 10 and y + 2 ≤ 8, so (7, 6) is the last corner.
  // Turns 1 and 3 need x + 2 ≤ 10 and y + 3 ≤ 8, giving (8, 5).
  for (const auto& c : cases) {
    PixelBuffer picture = filledPicture(10, 8, 0x01020304);
    const std::vector<uint8_t> before = picture.bytes;
    EXPECT_EQ(drawGlyphCell(picture, cell, styleOf(1, 0, 0xFF0000, -1, 0, c.rotation), c.x, c.y),
              c.drawn)
        << int(c.rotation) << " at " << c.x << "," << c.y;
    if (!c.drawn) {
      EXPECT_EQ(picture.bytes, before);
    }
  }
  PixelBuffer picture = filledPicture(10, 8, 0);
  // An empty GlyphCoverage draws nothing and reports false.
  EXPECT_FALSE(drawGlyphCell(picture, GlyphCoverage{}, styleOf(1, 0), 0, 0));
}

// --- Writing modes -------------------------------------------------------------

TEST(GlyphDraw, SmoothReplaceLeavesPaperTransparentOverAnOpaqueLayer) {
  PixelBuffer picture = filledPicture(4, 3, 0xFF123456);
  const GlyphCoverage cell = cellOf(2, 2, {0, 128, 255, 0});
  // Replace mode writes coverage as the alpha of the plain text colour, so coverage 0 leaves
  // transparent green even over an opaque layer. Pixels outside the 2 × 2 cell at (1, 1) keep the
  // layer.
  ASSERT_TRUE(drawGlyphCell(picture, cell, styleOf(1, 0, 0x00FF00), 1, 1));
  EXPECT_EQ(picture.pixel(1, 1), 0x0000FF00u);
  EXPECT_EQ(picture.pixel(2, 1), 0x8000FF00u);
  EXPECT_EQ(picture.pixel(1, 2), 0xFF00FF00u);
  EXPECT_EQ(picture.pixel(2, 2), 0x0000FF00u);
  EXPECT_EQ(picture.pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(picture.pixel(3, 2), 0xFF123456u);
}

TEST(GlyphDraw, SmoothOverBlendsCoverageIntoTheLayer) {
  const struct {
    uint32_t layer;
    int32_t colour;
    uint8_t coverage;
    uint32_t expected;
  } cases[] = {
      // w 128, A' 191: blue 16 + trunc(-16 × 128 / 192) = 6 (truncated toward zero).
      {0x80402010, 0xFF8000, 127, 0xBFBF6006},
      {0x00000000, 0x0000FF, 0, 0x000000FF},  // paper over nothing takes the colour
      {0xFFFFFFFF, 0x000000, 255, 0xFF000000},
      {0xFF102030, 0xFFFFFF, 0, 0xFF102030},  // paper over an opaque pixel changes nothing
  };
  // With a as the layer's alpha and w = coverage + 1, the new alpha is a + w − w·a/256 − 1, and
  // each channel moves by (colour − old) × w / (alpha + 1). In the first case, red is 64 + 191 ×
  // 128 / 192 = 191 and green is 32 + 96 × 128 / 192 = 96.
  for (const auto& c : cases) {
    PixelBuffer picture = filledPicture(1, 1, c.layer);
    ASSERT_TRUE(drawGlyphCell(picture, cellOf(1, 1, {c.coverage}), styleOf(1, 1, c.colour), 0, 0));
    EXPECT_EQ(picture.pixel(0, 0), c.expected) << std::hex << c.layer << " " << c.colour;
  }
}

// Every alpha under every coverage, on every instruction set the drawing can
// dispatch to, in one cell of one colour whose rows are 37 pixels long (whole
// vectors and shorter runs at the row's end, whatever the vector size), inside
// a frame that must stay as it was. Upright, the rows take the vector kernels;
// turned half way, the scalar loop. The layer's channels vary with the pixel,
// so the colour (full, none and half of a channel) pulls them up, down and not
// at all; the reference is the blending formula with plain division.
class GlyphRowKernelTest : public testing::TestWithParam<int64_t> {
 protected:
  // The parameter is one of availableKernelTargets; TearDown forces 0 again after each run,
  // whether it passed or failed.
  void SetUp() override { forceKernelTarget(GetParam()); }
  void TearDown() override { forceKernelTarget(0); }
};

TEST_P(GlyphRowKernelTest, SmoothModesMatchTheFormulaForEveryAlphaAndCoverage) {
  constexpr int32_t columns = 37;
  // 1772 rows of 37 give 65564 pixels, just enough for all 65536 pairs: pixel i takes alpha i %
  // 256 and coverage i / 256.
  constexpr int32_t rows = (256 * 256 + columns - 1) / columns;
  constexpr uint32_t frame = 0x5A5A5A5A;
  const int32_t colour = 0xFF0080;
  const int32_t targetRed = 0xFF, targetGreen = 0x00, targetBlue = 0x80;
  for (const auto& [rotation, drawOver] :
       {std::pair<uint8_t, uint8_t>{0, 0}, {0, 1}, {2, 0}, {2, 1}}) {
    // A one-pixel frame surrounds the cell drawn at (1, 1), and the check below expects the frame
    // to stay as it was.
    PixelBuffer picture = filledPicture(columns + 2, rows + 2, frame);
    GlyphCoverage cell = cellOf(columns, rows, std::vector<uint8_t>(size_t(columns) * rows, 0));
    for (int32_t i = 0; i < columns * rows; ++i) {
      const uint32_t alpha = i % 256;
      const uint32_t rgb = uint32_t(i) * 2654435761u >> 8;
      picture.setPixel(1 + i % columns, 1 + i / columns, alpha << 24 | rgb);
      cell.values[size_t(i)] = uint8_t(i / 256);
    }
    const PixelBuffer before = picture;
    ASSERT_TRUE(drawGlyphCell(picture, cell, styleOf(1, drawOver, colour, -1, 0, rotation), 1, 1));
    for (int32_t y = 0; y < rows + 2; ++y) {
      for (int32_t x = 0; x < columns + 2; ++x) {
        const uint32_t layer = before.pixel(x, y);
        const bool inCell = x >= 1 && x <= columns && y >= 1 && y <= rows;
        // Turned half way, the cell is mirrored in both axes: x = 1 reads column 36 and y = 1
        // reads the last row.
        const int32_t column = rotation == 0 ? x - 1 : columns - x;
        const int32_t row = rotation == 0 ? y - 1 : rows - y;
        const int32_t v = inCell ? cell.values[size_t(row) * columns + column] : 0;
        uint32_t expected = layer;
        if (inCell && drawOver == 0) {
          // Replace mode ignores the layer: coverage becomes the alpha of the plain colour.
          expected = uint32_t(v) << 24 | uint32_t(colour);
        } else if (inCell) {
          const int32_t a = int32_t(layer >> 24);
          const int32_t w = v + 1;
          // w runs from 1 to 256, so alpha + 1 is never zero, full coverage gives alpha 255 for
          // every layer alpha, and zero coverage over alpha 0 stays 0.
          const int32_t alpha = a + w - w * a / 256 - 1;
          auto mix = [&](int shift, int32_t g) {
            const int32_t c = int32_t(layer >> shift & 0xFF);
            return uint32_t(c + (g - c) * w / (alpha + 1)) << shift;
          };
          expected =
              uint32_t(alpha) << 24 | mix(16, targetRed) | mix(8, targetGreen) | mix(0, targetBlue);
        }
        ASSERT_EQ(picture.pixel(x, y), expected)
            << "turn " << int(rotation) << " over " << int(drawOver) << " at " << x << "," << y
            << " coverage " << v;
      }
    }
  }
}

// One instance runs per target that availableKernelTargets lists, named by kernelTargetName so a
// failure shows which instruction set broke.
INSTANTIATE_TEST_SUITE_P(Targets, GlyphRowKernelTest, testing::ValuesIn(availableKernelTargets()),
                         [](const testing::TestParamInfo<int64_t>& info) {
                           return std::string(kernelTargetName(info.param));
                         });

TEST(GlyphDraw, PlainPaperIsOpaqueBlackOrLeftAlone) {
  const struct {
    uint8_t drawOver;
    uint32_t paper;
  } cases[] = {{0, 0xFF000000}, {1, 0x11223344}};
  for (const auto& c : cases) {
    PixelBuffer picture = filledPicture(2, 1, 0x11223344);
    ASSERT_TRUE(
        drawGlyphCell(picture, cellOf(2, 1, {255, 0}), styleOf(0, c.drawOver, 0x336699), 0, 0));
    // Plain sampling has no partial alpha: the ink is the opaque colour in both modes, and only
    // the paper differs.
    EXPECT_EQ(picture.pixel(0, 0), 0xFF336699u) << int(c.drawOver);
    EXPECT_EQ(picture.pixel(1, 0), c.paper) << int(c.drawOver);
  }
}

// --- Gradient ------------------------------------------------------------------

constexpr int32_t kRed = 0xFF0000;
constexpr int32_t kBlue = 0x0000FF;

// Draws a solid charSize 5 × charHeight 4 cell turned by `rotation` on a
// picture exactly its screen size.
PixelBuffer drawSolid(uint8_t direction, uint8_t rotation) {
  // Turns 1 and 3 swap the axes on screen, so the 5 × 4 cell needs a picture 4 wide and 5 high.
  const bool sideways = rotation == 1 || rotation == 3;
  PixelBuffer picture = filledPicture(sideways ? 4 : 5, sideways ? 5 : 4, 0);
  EXPECT_TRUE(drawGlyphCell(picture, solidCell(5, 4),
                            styleOf(1, 0, kRed, kBlue, direction, rotation), 0, 0));
  return picture;
}

TEST(GlyphGradient, TopToBottomLooksTheSameWhateverTheTurn) {
  for (uint8_t rotation = 0; rotation < 4; ++rotation) {
    // Direction 1 puts red on the top screen row and blue on the bottom row for every turn.
    const PixelBuffer picture = drawSolid(1, rotation);
    const int32_t bottom = picture.height - 1;
    for (int32_t x = 0; x < picture.width; ++x) {
      EXPECT_EQ(picture.pixel(x, 0), 0xFFFF0000u) << "turn " << int(rotation) << " x " << x;
      EXPECT_EQ(picture.pixel(x, bottom), 0xFF0000FFu) << "turn " << int(rotation) << " x " << x;
    }
    // Every screen row is one colour, so the gradient runs straight down.
    for (int32_t y = 1; y < bottom; ++y) {
      for (int32_t x = 1; x < picture.width; ++x) {
        EXPECT_EQ(picture.pixel(x, y), picture.pixel(0, y)) << "turn " << int(rotation);
      }
    }
  }
}

TEST(GlyphGradient, CornersFollowTheDirectionOnScreen) {
  constexpr uint32_t A = 0xFFFF0000;
  constexpr uint32_t B = 0xFF0000FF;
  constexpr uint32_t M = 0xFF80007F;  // A + trunc((B - A) / 2) per channel
  const struct {
    uint8_t direction;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {3, A, B, A, B},
      {5, A, M, M, B},
      {6, M, A, B, M},
      {9, A, A, A, A},  // directions above 8 are one colour
  };
  // In these cases, direction 3 runs left to right, 5 from top-left to bottom-right with the other
  // corners at M, and 6 from top-right to bottom-left, while 9 gives the first colour only. Each
  // must hold for all four turns.
  for (const auto& c : cases) {
    for (uint8_t rotation = 0; rotation < 4; ++rotation) {
      const PixelBuffer picture = drawSolid(c.direction, rotation);
      const int32_t right = picture.width - 1;
      const int32_t bottom = picture.height - 1;
      const std::string where =
          "direction " + std::to_string(c.direction) + " turn " + std::to_string(rotation);
      EXPECT_EQ(picture.pixel(0, 0), c.topLeft) << where;
      EXPECT_EQ(picture.pixel(right, 0), c.topRight) << where;
      EXPECT_EQ(picture.pixel(0, bottom), c.bottomLeft) << where;
      EXPECT_EQ(picture.pixel(right, bottom), c.bottomRight) << where;
    }
  }
}

TEST(GlyphGradient, InteriorTruncatesTowardZero) {
  // Direction 5, upright, row 1: left edge (213, 0, 42), right edge (86, 0, 169).
  const PixelBuffer picture = drawSolid(5, 0);
  // The left edge goes from A at row 0 to M at row 3, so row 1 has red 255 − trunc(127 / 3) = 213.
  // Across the five columns, x adds x / 4 of the edge difference, so x = 1 gives red 213 −
  // trunc(127 / 4) = 182 (0xB6) and blue 42 + 31 = 73 (0x49).
  EXPECT_EQ(picture.pixel(1, 1), 0xFFB60049u);
  EXPECT_EQ(picture.pixel(2, 1), 0xFF960069u);
  EXPECT_EQ(picture.pixel(3, 1), 0xFF760089u);
}

TEST(GlyphGradient, OneRowOrColumnTakesTheFirstEdge) {
  const struct {
    int32_t columns;
    int32_t rows;
    uint8_t direction;  // 1 runs down the rows, 3 across the columns
  } cases[] = {{4, 1, 1}, {1, 3, 3}};
  for (const auto& c : cases) {
    PixelBuffer picture = filledPicture(c.columns, c.rows, 0);
    ASSERT_TRUE(drawGlyphCell(picture, solidCell(c.columns, c.rows),
                              styleOf(1, 0, kRed, kBlue, c.direction), 0, 0));
    // With one row under a top-to-bottom gradient, or one column under a left-to-right one, there
    // is no span between the edges, and the cases expect the first colour everywhere.
    for (int32_t y = 0; y < c.rows; ++y) {
      for (int32_t x = 0; x < c.columns; ++x) {
        EXPECT_EQ(picture.pixel(x, y), 0xFFFF0000u) << c.columns << "x" << c.rows;
      }
    }
  }
}

// --- Outline copies ------------------------------------------------------------

TEST(GlyphOutline, DrawsTheCopiesInOrder) {
  // An uneven cell drawn replacing, so that where copies overlap the last one
  // shows and a wrong order differs from the single draws.
  const GlyphCoverage cell = cellOf(3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90});
  const GlyphStyle style = styleOf(1, 0, 0x808080);
  const struct {
    int32_t outline;
    std::vector<Point> offsets;
  } cases[] = {
      {0, {{0, 0}}},
      {3, {{3, -3}, {3, 0}, {3, 3}, {0, -3}, {0, 0}, {0, 3}, {-3, -3}, {-3, 0}, {-3, 3}}},
      {1, {{1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 0}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}}},
      {12, {{2, 0}, {0, 2}, {2, 2}}},
      // Negative offsets draw the same nine copies, mirrored.
      {-2, {{-2, 2}, {-2, 0}, {-2, -2}, {0, 2}, {0, 0}, {0, -2}, {2, 2}, {2, 0}, {2, -2}}},
  };
  constexpr int32_t x = 4;
  constexpr int32_t y = 5;
  // For outline n, the nine copies run x = n, 0, −n, each with y = −n, 0, n, so the copy at the
  // pen is fifth and later copies cover it. A negative n follows the same rule, while 12 instead
  // draws three copies shifted by 2 and none at the pen.
  for (const auto& c : cases) {
    PixelBuffer outlined = filledPicture(12, 12, 0xFF000000);
    PixelBuffer expected = outlined;
    ASSERT_TRUE(drawGlyphOutlined(outlined, cell, style, x, y, c.outline));
    for (const Point& offset : c.offsets) {
      // The reference replays the listed offsets one at a time with drawGlyphCell on an identical
      // picture.
      ASSERT_TRUE(drawGlyphCell(expected, cell, style, x + offset.x, y + offset.y));
    }
    EXPECT_EQ(outlined.bytes, expected.bytes) << "outline " << c.outline;
  }
}

TEST(GlyphOutline, WideOffsetLeavesThePenPositionAlone) {
  PixelBuffer picture = filledPicture(8, 8, 0);
  ASSERT_TRUE(drawGlyphOutlined(picture, solidCell(1, 1), styleOf(0, 1, 0xFFFFFF), 3, 3, 12));
  int32_t inked = 0;
  for (int32_t py = 0; py < 8; ++py) {
    for (int32_t px = 0; px < 8; ++px) inked += picture.pixel(px, py) != 0;
  }
  // Outline 12 on a 1 × 1 cell inks (5, 3), (3, 5) and (5, 5) and leaves the pen pixel (3, 3) at
  // 0.
  EXPECT_EQ(inked, 3);
  EXPECT_EQ(picture.pixel(3, 3), 0u);
  EXPECT_NE(picture.pixel(5, 3), 0u);
  EXPECT_NE(picture.pixel(3, 5), 0u);
  EXPECT_NE(picture.pixel(5, 5), 0u);
}

TEST(GlyphOutline, CopiesOffThePictureAreSkipped) {
  PixelBuffer picture = filledPicture(4, 4, 0);
  const GlyphCoverage cell = solidCell(1, 1);
  EXPECT_TRUE(drawGlyphOutlined(picture, cell, styleOf(0, 1), 0, 0, 3));  // four fit
  // Of outline 3's nine copies at (0, 0), only offsets (3, 0), (3, 3), (0, 0) and (0, 3) land on
  // the 4 × 4 picture; the one at (3, 3) is plain white with full alpha.
  EXPECT_EQ(picture.pixel(3, 3), 0xFFFFFFFFu);
  // At (10, 10), every copy is off the picture, so the call reports false.
  EXPECT_FALSE(drawGlyphOutlined(picture, cell, styleOf(0, 1), 10, 10, 2));
  // x plus the outline lies beyond the int32 range, and the call must still report that nothing
  // was drawn.
  EXPECT_FALSE(drawGlyphOutlined(picture, cell, styleOf(0, 1), 2147483647, 0, 2147483647));
}

}  // namespace
}  // namespace quillo
