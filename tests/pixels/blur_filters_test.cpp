// The box blurs and the shadow against a naive double loop over each window,
// on random pictures, inside sub-rectangles, for small radii and radii larger
// than the picture.
#include "pixels/blur_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillo {
namespace {

PixelBuffer randomPicture(int32_t width, int32_t height, uint32_t seed) {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  std::mt19937 random(seed);
  for (auto& byte : picture.bytes) byte = static_cast<uint8_t>(random());
  return picture;
}

// One pass written straight from the definition: every byte in
// [firstByte, endByte) of every pixel of the rectangle becomes the truncated
// mean of that byte over the window's pixels inside the rectangle, read from
// the picture as it was before the pass.
PixelBuffer naivePass(const PixelBuffer& picture, const PixelRect& rect, int32_t radius,
                      bool alongRows, int firstByte, int endByte) {
  const int64_t r = std::max(radius, 1);
  PixelBuffer result = picture;
  for (int32_t y = rect.top; y <= rect.bottom; ++y) {
    for (int32_t x = rect.left; x <= rect.right; ++x) {
      const int64_t at = alongRows ? x : y;
      const int64_t low = std::max<int64_t>(at - r, alongRows ? rect.left : rect.top);
      const int64_t high = std::min<int64_t>(at + r, alongRows ? rect.right : rect.bottom);
      for (int byte = firstByte; byte < endByte; ++byte) {
        int64_t sum = 0;
        for (int64_t i = low; i <= high; ++i) {
          const uint32_t pixel = alongRows ? picture.pixel(static_cast<int32_t>(i), y)
                                           : picture.pixel(x, static_cast<int32_t>(i));
          sum += (pixel >> (8 * byte)) & 0xFF;
        }
        const auto mean = static_cast<uint32_t>(sum / (high - low + 1));
        const uint32_t kept = result.pixel(x, y) & ~(0xFFu << (8 * byte));
        result.setPixel(x, y, kept | mean << (8 * byte));
      }
    }
  }
  return result;
}

enum class Direction { rows, columns, both };

struct BlurCase {
  Direction direction;
  BlurAlpha alpha;
};

std::string describe(const BlurCase& test, const PixelRect& rect, int32_t radius) {
  const char* directions[] = {"rows", "columns", "both"};
  return std::string(directions[static_cast<int>(test.direction)]) +
         (test.alpha == BlurAlpha::average ? " with alpha" : " keeping alpha") + ", radius " +
         std::to_string(radius) + ", rect " + std::to_string(rect.left) + "," +
         std::to_string(rect.top) + " - " + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom);
}

// The rectangles: a sub-rectangle, the whole picture, one column, one row.
const PixelRect testRects[] = {{2, 1, 9, 7}, {0, 0, 11, 8}, {4, 0, 4, 8}, {0, 5, 11, 5}};
// Radii below 1 count as 1; the large ones exceed the picture.
const int32_t testRadii[] = {1, 3, 0, -7, 10, 40, INT32_MAX};

TEST(BlurFilters, MatchTheNaiveWindowMean) {
  const BlurCase cases[] = {
      {Direction::rows, BlurAlpha::keep},    {Direction::rows, BlurAlpha::average},
      {Direction::columns, BlurAlpha::keep}, {Direction::columns, BlurAlpha::average},
      {Direction::both, BlurAlpha::keep},    {Direction::both, BlurAlpha::average},
  };
  const PixelBuffer original = randomPicture(12, 9, 5);
  for (const auto& test : cases) {
    for (const PixelRect& rect : testRects) {
      for (const int32_t radius : testRadii) {
        SCOPED_TRACE(describe(test, rect, radius));
        const int endByte = test.alpha == BlurAlpha::average ? 4 : 3;
        PixelBuffer expected = original;
        if (test.direction != Direction::columns) {
          expected = naivePass(expected, rect, radius, true, 0, endByte);
        }
        if (test.direction != Direction::rows) {
          expected = naivePass(expected, rect, radius, false, 0, endByte);
        }
        PixelBuffer picture = original;
        switch (test.direction) {
          case Direction::rows:
            blurRows(picture, rect, radius, test.alpha);
            break;
          case Direction::columns:
            blurColumns(picture, rect, radius, test.alpha);
            break;
          case Direction::both:
            blurBoth(picture, rect, radius, test.alpha);
            break;
        }
        // Whole buffers, spare bytes included: nothing outside changes.
        EXPECT_EQ(picture.bytes, expected.bytes);
      }
    }
  }
}

// The shadow is black with the alpha blurred both ways.
TEST(BlurFilters, ShadowIsBlackWithBlurredAlpha) {
  const PixelBuffer original = randomPicture(12, 9, 9);
  for (const PixelRect& rect : testRects) {
    for (const int32_t radius : testRadii) {
      SCOPED_TRACE(describe({Direction::both, BlurAlpha::average}, rect, radius));
      PixelBuffer expected =
          naivePass(naivePass(original, rect, radius, true, 3, 4), rect, radius, false, 3, 4);
      for (int32_t y = rect.top; y <= rect.bottom; ++y) {
        for (int32_t x = rect.left; x <= rect.right; ++x) {
          expected.setPixel(x, y, expected.pixel(x, y) & 0xFF000000);
        }
      }
      PixelBuffer picture = original;
      castShadow(picture, rect, radius);
      EXPECT_EQ(picture.bytes, expected.bytes);
    }
  }
}

// Long runs of white, across and down: the running sums neither wrap nor
// drift.
TEST(BlurFilters, LongRunsOfWhiteStayWhite) {
  for (const auto& [width, height] : {std::pair{maxPixelWidth, 3}, std::pair{2, 5000}}) {
    PixelBuffer picture;
    ASSERT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
    std::fill(picture.bytes.begin(), picture.bytes.end(), uint8_t{0xFF});
    const PixelBuffer original = picture;
    blurBoth(picture, wholeRect(picture), 256, BlurAlpha::average);
    blurRows(picture, wholeRect(picture), INT32_MAX, BlurAlpha::average);
    blurColumns(picture, wholeRect(picture), INT32_MAX, BlurAlpha::average);
    EXPECT_EQ(picture.bytes, original.bytes) << width << " x " << height;
  }
}

TEST(BlurFilters, EmptyRectanglesChangeNothing) {
  const PixelBuffer original = randomPicture(6, 5, 2);
  for (const PixelRect empty : {PixelRect{}, PixelRect{4, 0, 3, 4}, PixelRect{0, 3, 5, 2}}) {
    PixelBuffer picture = original;
    blurRows(picture, empty, 3, BlurAlpha::average);
    blurColumns(picture, empty, 3, BlurAlpha::average);
    blurBoth(picture, empty, 3, BlurAlpha::average);
    castShadow(picture, empty, 3);
    EXPECT_EQ(picture.bytes, original.bytes);
  }
}

}  // namespace
}  // namespace quillo
