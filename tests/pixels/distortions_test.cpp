// The pixel shuffle, the waves and the swirl: hand-checked sources of pixels,
// what each keeps (the colours of a shuffle, the alpha, everything outside
// the rectangle), the swirl table's reuse, and numbers from scripts far out
// of range.
#include "pixels/distortions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quillo {
namespace {

constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();

// Random bytes everywhere, spare row and bytes included, so that any byte a
// filter should leave alone can be compared with the original.
PixelBuffer randomPicture(int32_t width, int32_t height, uint32_t seed = 7) {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  std::mt19937 random(seed);
  for (auto& byte : picture.bytes) byte = static_cast<uint8_t>(random());
  return picture;
}

// Pixel (x, y) holds 0xA0yyxx00 | 0x77, telling where it came from; the
// alpha byte (0xA0) is the same everywhere.
uint32_t marker(int32_t x, int32_t y) {
  return 0xA0000077u | static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x) << 8;
}

PixelBuffer markedPicture(int32_t width, int32_t height) {
  PixelBuffer picture = randomPicture(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) picture.setPixel(x, y, marker(x, y));
  }
  return picture;
}

// A generator that hands out the given numbers and fails the test when asked
// for more.
std::function<uint32_t()> drawing(std::vector<uint32_t> numbers) {
  return [numbers, next = size_t{0}]() mutable {
    EXPECT_LT(next, numbers.size()) << "more numbers drawn than expected";
    return next < numbers.size() ? numbers[next++] : 0;
  };
}

// ---- Waves ----

TEST(WaveTest, AmplitudeZeroKeepsThePicture) {
  for (WaveDirection direction :
       {WaveDirection::horizontal, WaveDirection::vertical, WaveDirection::both}) {
    PixelBuffer picture = randomPicture(9, 7);
    const PixelBuffer before = picture;
    wavePixels(picture, wholeRect(picture), direction, 0, 37);
    EXPECT_EQ(picture.bytes, before.bytes) << static_cast<int>(direction);
  }
}

// Every pixel of a 5 × 4 picture after a wave, by the source column and row
// it should come from, worked out by hand: e.g. sin(90°) × 2 moves row 0 by
// exactly 2, sin(91°) × 2 = 1.9997 moves row 1 by 1, cos(1°) × 2 = 1.9997
// moves column 1 by 1.
TEST(WaveTest, PixelsComeFromTheDisplacedColumnAndRowClampedToTheRectangle) {
  struct Case {
    std::string name;
    WaveDirection direction;
    int64_t amplitude;
    int64_t phase;
    std::vector<int32_t> sourceColumns;  // per row, then per column
    std::vector<int32_t> sourceRows;     // per column, then per row
  };
  const std::vector<Case> cases = {
      // Rows 1 to 3 move by 1, row 0 by 2; columns stay.
      {"horizontal",
       WaveDirection::horizontal,
       2,
       90,
       {2, 3, 4, 4, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4},
       {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
      {"horizontal backward",
       WaveDirection::horizontal,
       -2,
       90,
       {0, 0, 0, 1, 2, 0, 0, 1, 2, 3, 0, 0, 1, 2, 3, 0, 0, 1, 2, 3},
       {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
      // Column 0 moves by 2 (cos 0° = 1), columns 1 to 4 by 1.
      {"vertical",
       WaveDirection::vertical,
       2,
       0,
       {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4},
       {2, 3, 3, 3, 1, 2, 3, 3, 1, 2, 3, 3, 1, 2, 3, 3, 1, 2, 3, 3}},
      // sin and cos of 45° to 49° × 2 lie between 1.3 and 1.5: one pixel
      // right and one down at once.
      {"both",
       WaveDirection::both,
       2,
       45,
       {1, 2, 3, 4, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4},
       {1, 2, 3, 3, 1, 2, 3, 3, 1, 2, 3, 3, 1, 2, 3, 3, 1, 2, 3, 3}},
      // A phase past 2^53 is reduced modulo 360 first: 90 + 360 × 2^54 is 90.
      {"huge phase",
       WaveDirection::horizontal,
       2,
       90 + 360 * (int64_t{1} << 54),
       {2, 3, 4, 4, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4, 4},
       {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    PixelBuffer picture = markedPicture(5, 4);
    wavePixels(picture, wholeRect(picture), c.direction, c.amplitude, c.phase);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 5; ++x) {
        const int32_t column = c.sourceColumns[y * 5 + x];
        const int32_t row = c.sourceRows[x * 4 + y];
        EXPECT_EQ(picture.pixel(x, y), marker(column, row))
            << c.name << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// ---- Pixel shuffle ----

TEST(ShuffleTest, PermutesTheColoursOfEachBlockByTheDrawnNumber) {
  struct Case {
    std::string name;
    int32_t width, height, passes;
    std::vector<uint32_t> draws;
    // Pixel i (row by row) should hold the colour of pixel from[i].
    std::vector<int32_t> from;
  };
  const std::vector<Case> cases = {
      // 25 % 24 = 1 is the order 0 1 3 2: the bottom pair swaps. The second
      // pass's grid, one pixel in, holds no whole block and draws nothing.
      {"2x2, order 1", 2, 2, 2, {25}, {0, 1, 3, 2}},
      // 23 reverses the block: corners swap across both diagonals.
      {"2x2, order 23", 2, 2, 1, {23}, {3, 2, 1, 0}},
      // 6 × 3, two passes: three blocks along the top, then one pixel in, two
      // blocks walked backward, so the fourth number falls on the right one,
      // (3, 1)-(4, 2).
      {"6x3, backward second pass",
       6,
       3,
       2,
       {0, 0, 0, 23, 0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 15, 11, 12, 13, 14, 10, 9, 17}},
  };
  for (const Case& c : cases) {
    PixelBuffer picture = randomPicture(c.width, c.height);
    const PixelBuffer before = picture;
    shufflePixels(picture, wholeRect(picture), c.passes, drawing(c.draws));
    for (int32_t i = 0; i < c.width * c.height; ++i) {
      const int32_t x = i % c.width, y = i / c.width;
      const uint32_t source = before.pixel(c.from[i] % c.width, c.from[i] / c.width);
      const uint32_t expected = (source & 0x00FFFFFFu) | (before.pixel(x, y) & 0xFF000000u);
      EXPECT_EQ(picture.pixel(x, y), expected) << c.name << " pixel " << i;
    }
  }
}

TEST(ShuffleTest, KeepsEveryColourAndEveryAlpha) {
  PixelBuffer picture = randomPicture(13, 9);
  const PixelBuffer before = picture;
  std::mt19937 random(99);
  shufflePixels(picture, wholeRect(picture), 128, [&] { return static_cast<uint32_t>(random()); });

  std::vector<uint32_t> coloursBefore, coloursAfter;
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x = 0; x < 13; ++x) {
      EXPECT_EQ(picture.pixel(x, y) >> 24, before.pixel(x, y) >> 24) << x << ", " << y;
      coloursBefore.push_back(before.pixel(x, y) & 0x00FFFFFFu);
      coloursAfter.push_back(picture.pixel(x, y) & 0x00FFFFFFu);
    }
  }
  EXPECT_NE(coloursAfter, coloursBefore) << "nothing moved";
  std::sort(coloursBefore.begin(), coloursBefore.end());
  std::sort(coloursAfter.begin(), coloursAfter.end());
  EXPECT_EQ(coloursAfter, coloursBefore);
}

// ---- Swirl ----

TEST(SwirlTest, TurnZeroKeepsThePicture) {
  PixelBuffer picture = randomPicture(9, 6);
  const PixelBuffer before = picture;
  SwirlTable table;
  swirlPixels(picture, wholeRect(picture), 0, table);
  EXPECT_EQ(picture.bytes, before.bytes);
}

// 180° at the centre of a 5 × 5 picture: the half diagonal is sqrt(50) / 2
// = 3.54 pixels, so (3, 2), one pixel right of the centre, turns by
// 180 × (56.57 − 16) / 56.57 = 129.09° (in sixteenths of a pixel): c = −161,
// s = 199, and the source is (2 − 161 / 256, 2 + 199 / 256) = (1.37, 2.78),
// pixel (1, 3); (2, 3), one below, turns as far, to (2 − 199 / 256,
// 2 − 161 / 256) = (1.22, 1.37), pixel (1, 1). The centre stays.
TEST(SwirlTest, TurnsByTheAngleOfTheDistance) {
  PixelBuffer picture = markedPicture(5, 5);
  SwirlTable table;
  swirlPixels(picture, wholeRect(picture), 1800, table);
  EXPECT_EQ(picture.pixel(3, 2), marker(1, 3));
  EXPECT_EQ(picture.pixel(2, 3), marker(1, 1));
  EXPECT_EQ(picture.pixel(2, 2), marker(2, 2));
}

TEST(SwirlTest, TableIsRebuiltOnlyForAnotherSize) {
  PixelBuffer picture = randomPicture(20, 16);
  SwirlTable table;
  swirlPixels(picture, {0, 0, 9, 7}, 900, table);
  ASSERT_EQ(table.width, 10);
  ASSERT_EQ(table.height, 8);
  ASSERT_EQ(table.distance.size(), 80u);
  const int32_t* built = table.distance.data();
  const std::vector<int32_t> distances = table.distance;

  swirlPixels(picture, {5, 6, 14, 13}, -450, table);  // same size elsewhere
  EXPECT_EQ(table.distance.data(), built);
  EXPECT_EQ(table.distance, distances);

  swirlPixels(picture, {0, 0, 19, 15}, 900, table);
  EXPECT_EQ(table.width, 20);
  EXPECT_EQ(table.height, 16);
  EXPECT_EQ(table.distance.size(), 320u);
  EXPECT_NE(table.distance.data(), built);
}

// ---- All of them ----

// Each filter in a rectangle inside the picture, or reaching out of it, with
// ordinary numbers and with numbers at the ends of the range: no pixel outside
// the rectangle (nor a spare byte) changes.
TEST(DistortionsTest, LeaveEverythingOutsideTheRectangleAlone) {
  using Filter = std::function<void(PixelBuffer&, const PixelRect&)>;
  SwirlTable table;
  const std::vector<std::pair<std::string, Filter>> filters = {
      {"shuffle",
       [](PixelBuffer& p, const PixelRect& r) {
         std::mt19937 random(5);
         shufflePixels(p, r, 9, [&] { return static_cast<uint32_t>(random()); });
       }},
      {"horizontal wave",
       [](PixelBuffer& p, const PixelRect& r) {
         wavePixels(p, r, WaveDirection::horizontal, 3, 10);
       }},
      {"vertical wave",
       [](PixelBuffer& p, const PixelRect& r) {
         wavePixels(p, r, WaveDirection::vertical, -3, 10);
       }},
      {"double wave, huge amplitude and phase",
       [](PixelBuffer& p, const PixelRect& r) {
         wavePixels(p, r, WaveDirection::both, int64Max, int64Min);
         wavePixels(p, r, WaveDirection::both, int64Min, int64Max);
       }},
      {"swirl", [&](PixelBuffer& p, const PixelRect& r) { swirlPixels(p, r, 2700, table); }},
      {"swirl, huge turns",
       [&](PixelBuffer& p, const PixelRect& r) {
         swirlPixels(p, r, int64Max, table);
         swirlPixels(p, r, int64Min, table);
       }},
  };
  struct Placement {
    PixelRect rect;
    PixelRect inside;  // the part of it inside the 9 × 7 picture
  };
  const Placement placements[] = {
      {{2, 1, 6, 4}, {2, 1, 6, 4}},
      {{-5, 3, 20, 100}, {0, 3, 8, 6}},
      {{4, 4, 4, 4}, {4, 4, 4, 4}},
  };
  for (const auto& [name, filter] : filters) {
    for (const Placement& placement : placements) {
      PixelBuffer picture = randomPicture(9, 7);
      const PixelBuffer before = picture;
      filter(picture, placement.rect);
      const PixelRect& inside = placement.inside;
      for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
          if (x >= inside.left && x <= inside.right && y >= inside.top && y <= inside.bottom) {
            continue;
          }
          EXPECT_EQ(picture.pixel(x, y), before.pixel(x, y)) << name << " at " << x << ", " << y;
        }
      }
      EXPECT_TRUE(std::equal(picture.bytes.begin() + picture.stride() * 7, picture.bytes.end(),
                             before.bytes.begin() + before.stride() * 7))
          << name << ": spare bytes";
    }
  }
}

TEST(DistortionsTest, EmptyRectanglesAndPicturesDoNothing) {
  PixelBuffer picture = randomPicture(4, 4);
  const PixelBuffer before = picture;
  SwirlTable table;
  const PixelRect empties[] = {{2, 2, 1, 3}, {0, 3, 3, 2}, {10, 10, 12, 12}, {-9, -9, -1, -1}};
  for (const PixelRect& rect : empties) {
    shufflePixels(picture, rect, 4, drawing({}));
    wavePixels(picture, rect, WaveDirection::both, 5, 0);
    swirlPixels(picture, rect, 900, table);
  }
  EXPECT_EQ(picture.bytes, before.bytes);

  PixelBuffer none;
  shufflePixels(none, {0, 0, 3, 3}, 4, drawing({}));
  wavePixels(none, {0, 0, 3, 3}, WaveDirection::both, 5, 0);
  swirlPixels(none, {0, 0, 3, 3}, 900, table);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quillo
