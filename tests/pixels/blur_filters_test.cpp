// The box blurs and the shadow against a naive double loop over each window,
// on random pictures, inside sub-rectangles, for small radii and radii larger
// than the picture.
#include "pixels/blur_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pixels/blend_kernels.h"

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

// One pass by prefix sums, to the same definition as naivePass but fast
// enough for windows thousands of pixels long.
PixelBuffer prefixSumPass(const PixelBuffer& picture, const PixelRect& rect, int32_t radius,
                          bool alongRows, int firstByte, int endByte) {
  const int64_t r = std::max(radius, 1);
  const int32_t runs = alongRows ? rect.height() : rect.width();
  const int32_t length = alongRows ? rect.width() : rect.height();
  PixelBuffer result = picture;
  std::vector<int64_t> prefix(static_cast<size_t>(length) + 1);
  for (int32_t run = 0; run < runs; ++run) {
    const auto x = [&](int64_t i) {
      return static_cast<int32_t>(rect.left + (alongRows ? i : run));
    };
    const auto y = [&](int64_t i) {
      return static_cast<int32_t>(rect.top + (alongRows ? run : i));
    };
    for (int byte = firstByte; byte < endByte; ++byte) {
      for (int32_t i = 0; i < length; ++i) {
        prefix[i + 1] = prefix[i] + ((picture.pixel(x(i), y(i)) >> (8 * byte)) & 0xFF);
      }
      for (int32_t i = 0; i < length; ++i) {
        const int64_t low = std::max<int64_t>(i - r, 0);
        const int64_t high = std::min<int64_t>(i + r, length - 1);
        const auto mean =
            static_cast<uint32_t>((prefix[high + 1] - prefix[low]) / (high - low + 1));
        const uint32_t kept = result.pixel(x(i), y(i)) & ~(0xFFu << (8 * byte));
        result.setPixel(x(i), y(i), kept | mean << (8 * byte));
      }
    }
  }
  return result;
}

enum class Filter { rows, columns, both, shadow };

// What `filter` should make of `picture`, by prefixSumPass.
PixelBuffer expectedFilter(const PixelBuffer& picture, PixelRect rect, int32_t radius,
                           Filter filter, BlurAlpha alpha) {
  rect = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, picture.width - 1),
          std::min(rect.bottom, picture.height - 1)};
  if (rect.empty()) return picture;
  const int firstByte = filter == Filter::shadow ? 3 : 0;
  const int endByte = alpha == BlurAlpha::average || filter == Filter::shadow ? 4 : 3;
  PixelBuffer expected = picture;
  if (filter != Filter::columns) {
    expected = prefixSumPass(expected, rect, radius, true, firstByte, endByte);
  }
  if (filter != Filter::rows) {
    expected = prefixSumPass(expected, rect, radius, false, firstByte, endByte);
  }
  if (filter == Filter::shadow) {
    for (int32_t y = rect.top; y <= rect.bottom; ++y) {
      for (int32_t x = rect.left; x <= rect.right; ++x) {
        expected.setPixel(x, y, expected.pixel(x, y) & 0xFF000000);
      }
    }
  }
  return expected;
}

void applyFilter(PixelBuffer& picture, const PixelRect& rect, int32_t radius, Filter filter,
                 BlurAlpha alpha) {
  switch (filter) {
    case Filter::rows:
      return blurRows(picture, rect, radius, alpha);
    case Filter::columns:
      return blurColumns(picture, rect, radius, alpha);
    case Filter::both:
      return blurBoth(picture, rect, radius, alpha);
    case Filter::shadow:
      return castShadow(picture, rect, radius);
  }
}

class BlurKernelTest : public testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { forceKernelTarget(GetParam()); }
  void TearDown() override { forceKernelTarget(0); }
};

// Random pictures, rectangles (some reaching outside the picture or empty)
// and radii on every instruction set: row lengths put the last vector at every
// distance from the row's end, and the windows at every overlap of the edges.
TEST_P(BlurKernelTest, MatchAPrefixSumReference) {
  std::mt19937 random(3);  // the same cases on every target
  const auto between = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  for (int trial = 0; trial < 1000; ++trial) {
    PixelBuffer original = randomPicture(between(1, 40), between(1, 24), random());
    // Every other picture only 254 and 255: sums just below a multiple of the
    // window size, where a mean by multiplication comes out one too high.
    if (trial % 2 == 1) {
      for (auto& byte : original.bytes) byte |= 0xFE;
    }
    const PixelRect rect{between(-2, original.width - 1), between(-2, original.height - 1),
                         between(-1, original.width + 1), between(-1, original.height + 1)};
    const int32_t radii[] = {between(-3, 3), between(1, 50), original.width - 1, original.height,
                             INT32_MAX};
    const int32_t radius = radii[between(0, 4)];
    const auto filter = static_cast<Filter>(between(0, 3));
    const BlurAlpha alpha = between(0, 1) == 0 ? BlurAlpha::keep : BlurAlpha::average;
    PixelBuffer picture = original;
    applyFilter(picture, rect, radius, filter, alpha);
    ASSERT_EQ(picture.bytes, expectedFilter(original, rect, radius, filter, alpha).bytes)
        << "filter " << static_cast<int>(filter) << (alpha == BlurAlpha::keep ? " keeping" : "")
        << ", " << original.width << " x " << original.height << ", radius " << radius << ", rect "
        << rect.left << "," << rect.top << " - " << rect.right << "," << rect.bottom;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, BlurKernelTest, testing::ValuesIn(availableKernelTargets()),
                         [](const testing::TestParamInfo<int64_t>& info) {
                           return std::string(kernelTargetName(info.param));
                         });

// Column windows of more than 16384 pixels, for some rows and for all, which
// take a path of their own.
TEST(BlurFilters, TallWindowsMatchAPrefixSumReference) {
  const PixelBuffer original = randomPicture(2, 20000, 8);
  const PixelRect rect{0, 0, 1, 19999};
  for (const int32_t radius : {9000, INT32_MAX}) {
    for (const Filter filter : {Filter::columns, Filter::both, Filter::shadow}) {
      for (const BlurAlpha alpha : {BlurAlpha::keep, BlurAlpha::average}) {
        PixelBuffer picture = original;
        applyFilter(picture, rect, radius, filter, alpha);
        EXPECT_EQ(picture.bytes, expectedFilter(original, rect, radius, filter, alpha).bytes)
            << "filter " << static_cast<int>(filter) << ", radius " << radius
            << (alpha == BlurAlpha::keep ? " keeping alpha" : "");
      }
    }
  }
}

// Every mean 0..255 over windows of many sizes, up to the tallest there are,
// from sums at both ends of the range that gives it: a multiple of the size
// and one short of the next multiple, where a mean by multiplication could be
// one off. Run k of 128: bytes 2k and 2k + 1 throughout, and bytes 2k and
// 2k + 1 raised by one past the run's first pixel (255 stays 255). The
// largest size, 2^15 − 1, is one whose float reciprocal does give wrong means,
// and 41 the smallest whose nearest float reciprocal does.
TEST(BlurFilters, MeansAreExactForEveryWindowSize) {
  std::vector<int32_t> sizes = {32767};
  for (int32_t power = 16384; power >= 64; power /= 2) {
    sizes.insert(sizes.end(), {power + 1, power - 1});
  }
  for (int32_t size = 64; size >= 1; --size) sizes.push_back(size);
  // Pixel i of run k, and where it lies.
  const auto pixelOf = [](int32_t k, int32_t i) {
    const auto low = static_cast<uint32_t>(2 * k);
    const uint32_t high = low + 1;
    const uint32_t raise = i > 0 ? 1 : 0;
    return low | high << 8 | (low + raise) << 16 | std::min(high + raise, 255u) << 24;
  };
  PixelBuffer picture;  // reused from the largest size down
  for (const int32_t size : sizes) {
    for (const bool alongRows : {true, false}) {
      if (alongRows && size > maxPixelWidth) continue;
      ASSERT_EQ(allocatePixels(picture, alongRows ? size : 128, alongRows ? 128 : size),
                PixelStatus::ok);
      const auto at = [&](int32_t k, int32_t i) {
        return picture.row(alongRows ? k : i) + static_cast<size_t>(alongRows ? i : k) * 4;
      };
      for (int32_t k = 0; k < 128; ++k) {
        for (int32_t i = 0; i < size; ++i) {
          const uint32_t pixel = pixelOf(k, i);
          std::memcpy(at(k, i), &pixel, 4);
        }
      }
      if (alongRows) {
        blurRows(picture, wholeRect(picture), INT32_MAX, BlurAlpha::average);
      } else {
        blurColumns(picture, wholeRect(picture), INT32_MAX, BlurAlpha::average);
      }
      int64_t wrong = 0;
      for (int32_t k = 0; k < 128; ++k) {
        const uint32_t mean = pixelOf(k, 0);
        for (int32_t i = 0; i < size; ++i) wrong += std::memcmp(at(k, i), &mean, 4) != 0;
      }
      EXPECT_EQ(wrong, 0) << "size " << size << (alongRows ? " across" : " down");
    }
  }
}

}  // namespace
}  // namespace quillo
