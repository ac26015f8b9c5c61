// The colour filters, fills, flips and the mosaic: each pixel filter's edge
// levels on a random picture, hand-worked pixels for the exact formulas, and
// that nothing outside the rectangle (or past the picture) is touched.
#include "pixels/colour_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quillo {
namespace {

PixelBuffer pictureOf(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) picture.setPixel(x, y, pixels[y * width + x]);
  }
  return picture;
}

PixelBuffer randomPicture(int32_t width, int32_t height, uint32_t seed) {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  std::mt19937 random(seed);
  for (auto& byte : picture.bytes) byte = static_cast<uint8_t>(random());
  return picture;
}

uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Applies `perChannel` to blue, green and red and keeps alpha.
uint32_t eachColour(uint32_t pixel, const std::function<int32_t(int32_t)>& perChannel) {
  uint32_t result = pixel & 0xFF000000;
  for (int shift = 0; shift <= 16; shift += 8) {
    result |= static_cast<uint32_t>(perChannel(static_cast<int32_t>(channel(pixel, shift))))
              << shift;
  }
  return result;
}

using Filter = std::function<void(PixelBuffer&, const PixelRect&)>;

struct PointwiseCase {
  std::string name;
  Filter filter;
  std::function<uint32_t(uint32_t)> expected;
};

// Every pixel inside the rectangle becomes expected(original), every other
// byte (spare ones included) stays.
TEST(ColourFilters, PixelFiltersChangeOnlyTheRectangleAndKeepAlpha) {
  const std::vector<PointwiseCase> cases = {
      {"brightness 128 is the identity",
       [](PixelBuffer& p, const PixelRect& r) { adjustBrightness(p, r, 128); },
       [](uint32_t pixel) { return pixel; }},
      {"brightness 0 darkens by 128 down to 0",
       [](PixelBuffer& p, const PixelRect& r) { adjustBrightness(p, r, 0); },
       [](uint32_t pixel) {
         return eachColour(pixel, [](int32_t c) { return std::max(c - 128, 0); });
       }},
      {"brightness 256 lightens by 128 up to 255",
       [](PixelBuffer& p, const PixelRect& r) { adjustBrightness(p, r, 256); },
       [](uint32_t pixel) {
         return eachColour(pixel, [](int32_t c) { return std::min(c + 128, 255); });
       }},
      {"brightness far out of range saturates",
       [](PixelBuffer& p, const PixelRect& r) { adjustBrightness(p, r, INT32_MAX); },
       [](uint32_t pixel) { return pixel | 0xFFFFFF; }},
      {"threshold 0 makes everything white",
       [](PixelBuffer& p, const PixelRect& r) { applyThreshold(p, r, 0); },
       [](uint32_t pixel) { return pixel | 0xFFFFFF; }},
      {"threshold 256 makes everything black",
       [](PixelBuffer& p, const PixelRect& r) { applyThreshold(p, r, 256); },
       [](uint32_t pixel) { return pixel & 0xFF000000; }},
      {"colour balance 0x808080 is the identity",
       [](PixelBuffer& p, const PixelRect& r) { balanceColours(p, r, 0x808080); },
       [](uint32_t pixel) { return pixel; }},
      {"colour balance 0x000000 makes everything black",
       [](PixelBuffer& p, const PixelRect& r) { balanceColours(p, r, 0x000000); },
       [](uint32_t pixel) { return pixel & 0xFF000000; }},
      {"saturation 128 is the identity",
       [](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 128); },
       [](uint32_t pixel) { return pixel; }},
      {"saturation 0 turns every pixel its grey",
       [](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 0); },
       [](uint32_t pixel) {
         const uint32_t grey = (channel(pixel, 0) + channel(pixel, 8) + channel(pixel, 16)) / 3;
         return (pixel & 0xFF000000) | grey << 16 | grey << 8 | grey;
       }},
      {"invert", [](PixelBuffer& p, const PixelRect& r) { invertColours(p, r); },
       [](uint32_t pixel) { return pixel ^ 0xFFFFFF; }},
      {"fill", [](PixelBuffer& p, const PixelRect& r) { fillPixels(p, r, 0x12345678); },
       [](uint32_t) { return 0x12345678u; }},
      {"set alpha", [](PixelBuffer& p, const PixelRect& r) { setAlpha(p, r, 0x40); },
       [](uint32_t pixel) { return (pixel & 0xFFFFFF) | 0x40000000; }},
  };
  const PixelBuffer original = randomPicture(9, 7, 17);
  const PixelRect rect{2, 1, 6, 5};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    PixelBuffer picture = original;
    test.filter(picture, rect);
    PixelBuffer expected = original;
    for (int32_t y = rect.top; y <= rect.bottom; ++y) {
      for (int32_t x = rect.left; x <= rect.right; ++x) {
        expected.setPixel(x, y, test.expected(original.pixel(x, y)));
      }
    }
    EXPECT_EQ(picture.bytes, expected.bytes);
  }
}

struct PixelCase {
  std::string name;
  std::function<void(PixelBuffer&)> filter;
  uint32_t input;
  uint32_t expected;
};

// Single pixels worked out by hand from the formulas (0xAARRGGBB).
TEST(ColourFilters, HandWorkedPixels) {
  const auto whole = [](auto filter) {
    return [filter](PixelBuffer& p) { filter(p, wholeRect(p)); };
  };
  const std::vector<PixelCase> cases = {
      // L = 255 × 2^20: blue 210.8, green 254.7, red capped at 255.
      {"sepia white", whole([](PixelBuffer& p, const PixelRect& r) { tintSepia(p, r); }),
       0x7FFFFFFF, 0x7FFFFED2},
      // Negative quotients round toward zero: blue −44 → 0, green −0.27 → 0;
      // red 17.88 → 17.
      {"sepia black", whole([](PixelBuffer& p, const PixelRect& r) { tintSepia(p, r); }),
       0x01000000, 0x01110000},
      {"sepia grey", whole([](PixelBuffer& p, const PixelRect& r) { tintSepia(p, r); }), 0xFF808080,
       0xFF917F53},
      // Red byte 0xFF: up = 127, red 0 → ⌊255 × 127 / 128⌋ = 253, red 100 →
      // 100 + ⌊155 × 127 / 128⌋ = 253; green and blue stay.
      {"balance raises red",
       whole([](PixelBuffer& p, const PixelRect& r) { balanceColours(p, r, 0xFF8080); }),
       0xFF003C64, 0xFFFD3C64},
      {"balance raises red from 100",
       whole([](PixelBuffer& p, const PixelRect& r) { balanceColours(p, r, 0xFF8080); }),
       0xFF643C00, 0xFFFD3C00},
      // Blue byte 0x40: down = 64, blue c → c − ⌊c / 2⌋; green 0xC0: up = 64,
      // green c → c + ⌊(255 − c) / 2⌋.
      {"balance lowers blue and raises green",
       whole([](PixelBuffer& p, const PixelRect& r) { balanceColours(p, r, 0x80C040); }),
       0x20326465, 0x2032B133},
      // Grey 150; half way toward it.
      {"saturation 64",
       whole([](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 64); }), 0x80C89664,
       0x80AF967D},
      // Grey 150; the full step doubles the distance, and red 250 stays in range.
      {"saturation 256",
       whole([](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 256); }), 0x80C89664,
       0x80FA9632},
      // Grey 150; red 250 may rise only to 255, so the step is ⌊5 × 128 / 100⌋
      // = 6 for all three: red + ⌊100 × 6 / 128⌋, green and blue − ⌊50 × 6 / 128⌋.
      {"saturation limited by the brightest channel",
       whole([](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 256); }), 0x80FA6464,
       0x80FE6262},
      // Grey 120; blue 10 may fall only to 0: step ⌊10 × 128 / 110⌋ = 11.
      {"saturation limited by the darkest channel",
       whole([](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 256); }), 0x80C8960A,
       0x80CE9801},
      {"saturation of a grey pixel",
       whole([](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 256); }), 0x80505050,
       0x80505050},
      // Sums 299 and 300 against 3 × 100.
      {"threshold just below",
       whole([](PixelBuffer& p, const PixelRect& r) { applyThreshold(p, r, 100); }), 0x10646463,
       0x10000000},
      {"threshold reached",
       whole([](PixelBuffer& p, const PixelRect& r) { applyThreshold(p, r, 100); }), 0x10646464,
       0x10FFFFFF},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    PixelBuffer picture = pictureOf(1, 1, {test.input});
    test.filter(picture);
    EXPECT_EQ(picture.pixel(0, 0), test.expected) << std::hex << picture.pixel(0, 0);
  }
}

// Pixels numbered by position, so that every move shows.
PixelBuffer numberedPicture(int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint32_t>(0x10000000 * (i % 16) + i);
  return pictureOf(width, height, pixels);
}

TEST(ColourFilters, FlipsMoveWholePixelsWithinTheRectangle) {
  const PixelBuffer original = numberedPicture(6, 5);
  for (const PixelRect rect : {PixelRect{1, 1, 3, 3}, PixelRect{1, 0, 4, 3}, wholeRect(original)}) {
    SCOPED_TRACE(testing::Message()
                 << rect.left << "," << rect.top << " - " << rect.right << "," << rect.bottom);
    PixelBuffer flipped = original;
    flipVertical(flipped, rect);
    PixelBuffer mirrored = original;
    mirrorHorizontal(mirrored, rect);
    for (int32_t y = 0; y < original.height; ++y) {
      for (int32_t x = 0; x < original.width; ++x) {
        const bool inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
        const int32_t flippedY = inside ? rect.top + rect.bottom - y : y;
        const int32_t mirroredX = inside ? rect.left + rect.right - x : x;
        EXPECT_EQ(flipped.pixel(x, y), original.pixel(x, flippedY)) << x << "," << y;
        EXPECT_EQ(mirrored.pixel(x, y), original.pixel(mirroredX, y)) << x << "," << y;
      }
    }
  }
}

// A 5 × 3 rectangle in blocks of 2: the centre (2, 1) starts a block, so the
// columns split 0-1, 2-3, 4 and the rows 0, 1-2. Green is twice blue and red
// 255 − blue; alpha is 0x10 × column + row and must stay per pixel.
TEST(ColourFilters, MosaicBlocksMeetAtTheCentre) {
  const int32_t blues[3][5] = {{10, 20, 30, 40, 50}, {11, 23, 35, 47, 59}, {12, 26, 40, 54, 68}};
  const auto pixelOf = [](int32_t x, int32_t y, uint32_t b, uint32_t g, uint32_t r) {
    return static_cast<uint32_t>(0x10 * x + y) << 24 | r << 16 | g << 8 | b;
  };
  // One pixel of border around the rectangle, which must stay as it is.
  std::vector<uint32_t> pixels(7 * 5, 0xAB123456);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const auto b = static_cast<uint32_t>(blues[y][x]);
      pixels[(y + 1) * 7 + x + 1] = pixelOf(x, y, b, 2 * b, 255 - b);
    }
  }
  const PixelBuffer original = pictureOf(7, 5, pixels);
  const PixelRect rect{1, 1, 5, 3};
  // Truncated means per block: {blue, green, red}; the last block of the
  // lower band shows the truncation (63.5, 127, 191.5).
  const uint32_t means[2][3][3] = {{{15, 30, 240}, {35, 70, 220}, {50, 100, 205}},
                                   {{18, 36, 237}, {44, 88, 211}, {63, 127, 191}}};
  const int32_t blockColumn[5] = {0, 0, 1, 1, 2};
  const int32_t blockRow[3] = {0, 1, 1};
  PixelBuffer expected = original;
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint32_t* mean = means[blockRow[y]][blockColumn[x]];
      expected.setPixel(x + 1, y + 1, pixelOf(x, y, mean[0], mean[1], mean[2]));
    }
  }

  PixelBuffer picture = original;
  pixelateBlocks(picture, rect, 2);
  EXPECT_EQ(picture.bytes, expected.bytes);

  // Blocks larger than the rectangle leave one boundary through the centre in
  // each direction, however large the size.
  PixelBuffer byThree = original;
  pixelateBlocks(byThree, rect, 3);
  PixelBuffer byHuge = original;
  pixelateBlocks(byHuge, rect, INT32_MAX);
  EXPECT_EQ(byHuge.bytes, byThree.bytes);
  EXPECT_NE(byThree.bytes, original.bytes);

  // An even size splits exactly in the middle: 4 × 2 in blocks of 3 gives
  // columns 0-1, 2-3 and rows 0, 1.
  PixelBuffer even = pictureOf(4, 2, {0, 2, 10, 20, 4, 6, 30, 40});
  pixelateBlocks(even, wholeRect(even), 3);
  EXPECT_EQ(even.bytes, pictureOf(4, 2, {1, 1, 15, 15, 5, 5, 35, 35}).bytes);

  // Blocks of 1 (and sizes below 1) change nothing.
  for (const int32_t size : {1, 0, INT32_MIN}) {
    PixelBuffer unchanged = original;
    pixelateBlocks(unchanged, rect, size);
    EXPECT_EQ(unchanged.bytes, original.bytes) << size;
  }
}

// Empty rectangles change nothing, and a rectangle reaching past the picture
// (which callers should never pass) is cut to it rather than writing outside.
TEST(ColourFilters, EmptyAndOversizedRectangles) {
  const std::vector<std::pair<std::string, Filter>> filters = {
      {"saturation", [](PixelBuffer& p, const PixelRect& r) { adjustSaturation(p, r, 256); }},
      {"balance", [](PixelBuffer& p, const PixelRect& r) { balanceColours(p, r, 0xFF00FF); }},
      {"sepia", [](PixelBuffer& p, const PixelRect& r) { tintSepia(p, r); }},
      {"brightness", [](PixelBuffer& p, const PixelRect& r) { adjustBrightness(p, r, INT32_MIN); }},
      {"threshold", [](PixelBuffer& p, const PixelRect& r) { applyThreshold(p, r, INT32_MAX); }},
      {"invert", [](PixelBuffer& p, const PixelRect& r) { invertColours(p, r); }},
      {"fill", [](PixelBuffer& p, const PixelRect& r) { fillPixels(p, r, 0x01020304); }},
      {"set alpha", [](PixelBuffer& p, const PixelRect& r) { setAlpha(p, r, 7); }},
      {"flip", [](PixelBuffer& p, const PixelRect& r) { flipVertical(p, r); }},
      {"mirror", [](PixelBuffer& p, const PixelRect& r) { mirrorHorizontal(p, r); }},
      {"mosaic", [](PixelBuffer& p, const PixelRect& r) { pixelateBlocks(p, r, 3); }},
  };
  const PixelBuffer original = randomPicture(5, 4, 3);
  for (const auto& [name, filter] : filters) {
    SCOPED_TRACE(name);
    for (const PixelRect empty : {PixelRect{}, PixelRect{3, 1, 2, 3}, PixelRect{1, 3, 4, 2}}) {
      PixelBuffer picture = original;
      filter(picture, empty);
      EXPECT_EQ(picture.bytes, original.bytes);
    }
    PixelBuffer oversized = original;
    filter(oversized, PixelRect{INT32_MIN, -5, INT32_MAX, 100});
    PixelBuffer whole = original;
    filter(whole, wholeRect(whole));
    EXPECT_EQ(oversized.bytes, whole.bytes);
    PixelBuffer nothing;
    filter(nothing, PixelRect{0, 0, 10, 10});
    EXPECT_TRUE(nothing.empty());
  }
}

}  // namespace
}  // namespace quillo
