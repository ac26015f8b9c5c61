// The image processor's resizes and rotation: the nearest and bilinear plans
// for rectangles reaching outside the input, bicubic and Lanczos-2 against
// plain per-pixel reimplementations of their formulas, and the rotation on
// small hand-checked pictures.
#include "pixels/resampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pixels/blend_kernels.h"

namespace quillo {
namespace {

PixelBuffer allocated(int32_t width, int32_t height) {
  PixelBuffer buffer;
  EXPECT_EQ(allocatePixels(buffer, width, height), PixelStatus::ok);
  return buffer;
}

PixelBuffer randomPicture(int32_t width, int32_t height, std::mt19937& random) {
  PixelBuffer buffer = allocated(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) buffer.setPixel(x, y, static_cast<uint32_t>(random()));
  }
  return buffer;
}

// A picture of `value` everywhere, so that pixels left alone show.
PixelBuffer filledPicture(int32_t width, int32_t height, uint32_t value) {
  PixelBuffer buffer = allocated(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) buffer.setPixel(x, y, value);
  }
  return buffer;
}

// A picture from rows of pixel values, top row first.
PixelBuffer picture(const std::vector<std::vector<uint32_t>>& rows) {
  PixelBuffer buffer =
      allocated(static_cast<int32_t>(rows.front().size()), static_cast<int32_t>(rows.size()));
  for (int32_t y = 0; y < buffer.height; ++y) {
    for (int32_t x = 0; x < buffer.width; ++x) {
      buffer.setPixel(x, y, rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
    }
  }
  return buffer;
}

// The first pixel of the picture (spare bytes aside) that differs.
testing::AssertionResult samePixels(const PixelBuffer& expected, const PixelBuffer& actual) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return testing::AssertionFailure() << "the pictures differ in size";
  }
  for (int32_t y = 0; y < expected.height; ++y) {
    for (int32_t x = 0; x < expected.width; ++x) {
      if (expected.pixel(x, y) != actual.pixel(x, y)) {
        char text[64];
        std::snprintf(text, sizeof text, "expected %08X, got %08X", expected.pixel(x, y),
                      actual.pixel(x, y));
        return testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << text;
      }
    }
  }
  return testing::AssertionSuccess();
}

std::string describe(const PixelRect& rect, int32_t width, int32_t height) {
  return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ")-(" +
         std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ") -> " +
         std::to_string(width) + "x" + std::to_string(height);
}

constexpr int32_t int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();

struct RectCase {
  int32_t inputWidth;
  int32_t inputHeight;
  PixelRect source;
  int32_t width;
  int32_t height;
};

// Rectangles inside, across every edge, backwards and far outside the input,
// enlarged and reduced.
const RectCase rectCases[] = {
    {6, 5, {0, 0, 5, 4}, 6, 5},
    {6, 5, {0, 0, 5, 4}, 13, 11},
    {13, 11, {0, 0, 12, 10}, 5, 4},
    {9, 7, {2, 1, 6, 5}, 17, 3},
    {6, 5, {-2, -1, 3, 2}, 6, 4},        // starts left of and above the input
    {6, 5, {-7, -3, 9, 8}, 21, 19},      // reaches past every edge
    {6, 5, {3, 2, 12, 10}, 7, 9},        // ends right of and below it
    {6, 5, {4, 3, 1, 0}, 5, 4},          // backwards
    {6, 5, {-40, -40, -10, -10}, 4, 3},  // wholly outside
    {6, 5, {int32Min, int32Min, int32Max, int32Max}, 8, 8},
    {1, 1, {0, 0, 0, 0}, 3, 2},
    {5, 4, {1, 1, 3, 2}, 1, 1},
};

// --- Nearest ---------------------------------------------------------------

PixelBuffer referenceNearest(const PixelBuffer& input, const RectCase& c) {
  PixelBuffer result = allocated(c.width, c.height);
  const int64_t stepX = (int64_t{c.source.right} - c.source.left + 1) * 65536 / c.width;
  const int64_t stepY = (int64_t{c.source.bottom} - c.source.top + 1) * 65536 / c.height;
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      const int64_t sx = c.source.left + ((x * stepX) >> 16);
      const int64_t sy = c.source.top + ((y * stepY) >> 16);
      const bool inside = sx >= 0 && sx < input.width && sy >= 0 && sy < input.height;
      result.setPixel(
          x, y, inside ? input.pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0u);
    }
  }
  return result;
}

TEST(NearestResize, TakesEachPixelFromTheRectangleAndClearsWhatLiesOutside) {
  std::mt19937 random(11);
  for (const RectCase& c : rectCases) {
    SCOPED_TRACE(describe(c.source, c.width, c.height));
    const PixelBuffer input = randomPicture(c.inputWidth, c.inputHeight, random);
    NearestPlan plan;
    planNearestFromRect(plan, input.width, input.height, c.source, c.width, c.height);
    for (const bool accelerate : {false, true}) {
      PixelBuffer result = filledPicture(c.width, c.height, 0x5A5A5A5A);
      // In two bands, as the worker pool runs it.
      const int32_t middle = c.height / 2;
      resizeNearestRows(plan, input, result, 0, middle, scalingRoutines(accelerate));
      resizeNearestRows(plan, input, result, middle, c.height, scalingRoutines(accelerate));
      EXPECT_TRUE(samePixels(referenceNearest(input, c), result)) << "accelerated " << accelerate;
    }
  }
}

// --- Bilinear --------------------------------------------------------------

TEST(BilinearResize, PlacesEachColumnAtItsFinePosition) {
  struct Case {
    int64_t left;
    int64_t right;
    int64_t width;
    int32_t inputWidth;
    std::vector<int32_t> columns;
    std::vector<int32_t> weights;  // sharpened fractions
  };
  const Case cases[] = {
      // f0 = 128, positions 128 + 256k: pixels 1.5, 2.5, 3.5 (outside).
      {150, 350, 300, 3, {1, 2, -1}, {128, 128, 0}},
      // Reducing: f0 = 76, positions ((76 + 256k) × 970) / 200 = 368, 1610,
      // 2851: fractions 112, 74, 35 sharpen to 108, 61 (60.5), 12 (11.75).
      {30, 1000, 300, 12, {1, 6, 11}, {108, 61, 12}},
      // f0 = −128, positions −128 + 256k from column −1: pixels −1.5, −0.5,
      // 0.5, 1.5.
      {-150, 150, 400, 4, {-1, -1, 0, 1}, {0, 0, 128, 128}},
      // −30 / 100 is 0 but f0 = −76: positions −76, 308, 692 fall on columns
      // −1, 1, 2 with fractions 52 and 180 (sharpened 33 and 193).
      {-30, 270, 300, 3, {-1, 1, 2}, {0, 33, 193}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + ".." + std::to_string(c.right));
    BilinearPlan plan;
    // Rows run over the same values, from a picture one row high.
    planBilinearFromFineRect(plan, c.inputWidth, 1,
                             {c.left, c.left, c.right, c.right, c.width, 100});
    EXPECT_EQ(plan.width, static_cast<int32_t>(c.width / 100));
    EXPECT_EQ(plan.height, 1);
    EXPECT_EQ(plan.sourceColumn, c.columns);
    EXPECT_EQ(plan.columnWeight, c.weights);
  }
}

TEST(BilinearResize, ClearsThePixelsWhoseSourceLiesOutside) {
  std::mt19937 random(5);
  const PixelBuffer input = randomPicture(4, 4, random);
  BilinearPlan plan;
  // Source pixels −1.5, −0.5, 0.5, 1.5 both ways.
  planBilinearFromFineRect(plan, 4, 4, {-150, -150, 150, 150, 400, 400});
  PixelBuffer result = filledPicture(4, 4, 0x5A5A5A5A);
  scaleBilinearRows(plan, input, result, 0, 4, scalingRoutines(true));
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      if (x < 2 || y < 2) {
        EXPECT_EQ(result.pixel(x, y), 0u);
        continue;
      }
      // Half way between source pixels x − 2 and x − 1 (clamped to 3), both
      // ways.
      const int32_t x0 = x - 2;
      const int32_t y0 = y - 2;
      for (int byte = 0; byte < 4; ++byte) {
        auto at = [&](int32_t sx, int32_t sy) {
          return static_cast<uint32_t>(input.row(sy)[sx * 4 + byte]);
        };
        const uint32_t top = (at(x0, y0) + at(x0 + 1, y0)) * 128 >> 8;
        const uint32_t bottom = (at(x0, y0 + 1) + at(x0 + 1, y0 + 1)) * 128 >> 8;
        EXPECT_EQ(result.row(y)[x * 4 + byte], (top + bottom) * 128 >> 8) << "byte " << byte;
      }
    }
  }
}

TEST(BilinearResize, CopiesAPictureOfTheSameSize) {
  std::mt19937 random(3);
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 3}, {7, 5}, {33, 2}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const PixelBuffer input = randomPicture(width, height, random);
    BilinearPlan plan;
    planBilinearFromFineRect(
        plan, width, height,
        {0, 0, (width - 1) * 100, (height - 1) * 100, width * 100, height * 100});
    PixelBuffer result = filledPicture(width, height, 0x5A5A5A5A);
    scaleBilinearRows(plan, input, result, 0, height);
    EXPECT_TRUE(samePixels(input, result));
  }
}

TEST(BilinearResize, AnyFineValuesKeepThePlanInsideTheInput) {
  constexpr int64_t low = std::numeric_limits<int64_t>::min();
  constexpr int64_t high = std::numeric_limits<int64_t>::max();
  constexpr int64_t far = int64_t{1} << 40;
  const FineRect cases[] = {
      {low, low, high, high, 800, 300},
      {high, high, low, low, 800, 300},
      {-far, -far, far, far, 819200, 819200},
      {far, -far, -far, far, 150, 199},
  };
  for (const FineRect& fine : cases) {
    BilinearPlan plan;
    planBilinearFromFineRect(plan, 10, 7, fine);
    EXPECT_EQ(plan.width, fine.width / 100);
    for (int32_t column : plan.sourceColumn) EXPECT_TRUE(column >= -1 && column < 10);
    for (int32_t row : plan.sourceRow) EXPECT_TRUE(row >= -1 && row < 7);
  }
  // Sizes the command refuses give an empty plan.
  BilinearPlan plan;
  planBilinearFromFineRect(plan, 10, 7, {0, 0, 900, 600, 99, 300});
  EXPECT_EQ(plan.width, 0);
  planBilinearFromFineRect(plan, 10, 7, {0, 0, 900, 600, 300, 819300});
  EXPECT_EQ(plan.width, 0);
}

// --- Bicubic ---------------------------------------------------------------

// k(x) × 256 at x = j / 256, truncated; every step is exact in double
// precision.
int32_t cubicKernel(int64_t j) {
  const double x = static_cast<double>(j) / 256;
  const double k = x <= 1 ? 1 - 2 * x * x + x * x * x : 4 - 8 * x + 5 * x * x - x * x * x;
  return static_cast<int32_t>(k * 256);
}

PixelBuffer referenceBicubic(const PixelBuffer& input, const RectCase& c) {
  PixelBuffer result = allocated(c.width, c.height);
  const int64_t spanX = int64_t{c.source.right} - c.source.left + 1;
  const int64_t spanY = int64_t{c.source.bottom} - c.source.top + 1;
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      // Exact positions in 1/256 pixels.
      const int64_t px =
          c.source.left * int64_t{256} + ((65536 * int64_t{x} / c.width * spanX) >> 8);
      const int64_t py =
          c.source.top * int64_t{256} + ((65536 * int64_t{y} / c.height * spanY) >> 8);
      const int64_t sx = px >> 8;
      const int64_t sy = py >> 8;
      if (sx < 0 || sx >= input.width || sy < 0 || sy >= input.height) {
        result.setPixel(x, y, 0);
        continue;
      }
      int64_t total = 0;
      int64_t sums[4] = {};
      for (int64_t ty = sy - 1; ty <= sy + 2; ++ty) {
        for (int64_t tx = sx - 1; tx <= sx + 2; ++tx) {
          const int64_t index = ty * input.width + tx;
          if (index < 0 || index >= int64_t{input.width} * input.height) continue;
          const int32_t weight =
              cubicKernel(std::abs(tx * 256 - px)) * cubicKernel(std::abs(ty * 256 - py)) / 256;
          total += weight;
          for (int byte = 0; byte < 4; ++byte) {
            sums[byte] += weight * input.bytes[static_cast<size_t>(index) * 4 + byte];
          }
        }
      }
      uint8_t* out = result.row(y) + x * 4;
      for (int byte = 0; byte < 4; ++byte) {
        out[byte] =
            static_cast<uint8_t>(std::clamp<int64_t>(sums[byte] / (total ? total : 1), 0, 255));
      }
    }
  }
  return result;
}

TEST(BicubicResize, MatchesThePlainFormula) {
  std::mt19937 random(17);
  for (const RectCase& c : rectCases) {
    SCOPED_TRACE(describe(c.source, c.width, c.height));
    const PixelBuffer input = randomPicture(c.inputWidth, c.inputHeight, random);
    PixelBuffer result = filledPicture(c.width, c.height, 0x5A5A5A5A);
    resizeBicubic(input, c.source, result);
    EXPECT_TRUE(samePixels(referenceBicubic(input, c), result));
  }
}

// A tap left of column 0 reads the end of the row above. Enlarging 4 to 8
// columns puts odd columns half way between two pixels, where the taps
// weigh k(1.5), k(0.5), k(0.5), k(1.5) = −32, 160, 160, −32 (sum 256).
// Sizes are powers of two, so that the positions are exact.
TEST(BicubicResize, ReadsTheNeighbouringRowPastTheLeftEdge) {
  PixelBuffer input = filledPicture(4, 2, 0xFF808080);
  input.setPixel(3, 0, 0xFF000000);  // the end of the top row is black
  // At fraction 0 only the centre tap weighs (k(1) = k(2) = 0): a copy.
  PixelBuffer same = filledPicture(4, 2, 0x5A5A5A5A);
  resizeBicubic(input, wholeRect(input), same);
  EXPECT_TRUE(samePixels(input, same));
  PixelBuffer wider = filledPicture(8, 2, 0x5A5A5A5A);
  resizeBicubic(input, wholeRect(input), wider);
  // Column 1 of the bottom row: (−32 × 0 + 160 × 128 + 160 × 128 − 32 × 128)
  // / 256 = 144, the black pixel weighing in from the row above.
  EXPECT_EQ(wider.pixel(1, 1), 0xFF909090u);
  EXPECT_EQ(wider.pixel(3, 1), 0xFF808080u);  // all four taps grey
}

// --- Lanczos-2 -------------------------------------------------------------

double sinc(double x) {
  const double pi = 3.1415927410125732;
  return x == 0 ? 1 : std::sin(pi * x) / (pi * x);
}

// One direction: `count` outputs from the `inputCount` values read by
// `at(k, byte)`.
template <class Read, class Write>
void referenceLanczosLine(int32_t inputCount, int32_t count, Read at, Write put) {
  const double g = inputCount > 1 && count > 1 ? double(count - 1) / double(inputCount - 1)
                                               : double(count) / double(inputCount);
  for (int32_t i = 0; i < count; ++i) {
    const double centre = i / g;
    int64_t total = 0;
    int64_t sums[4] = {};
    for (int64_t k = static_cast<int64_t>(std::floor(centre - 2 / g));
         k <= static_cast<int64_t>(std::ceil(centre + 2 / g)); ++k) {
      if (k < 0 || k >= inputCount) continue;
      const double x = (centre - static_cast<double>(k)) * g;
      const double l = std::fabs(x) < 2 ? sinc(x) * sinc(x / 2) : 0;
      const auto weight = static_cast<int64_t>(l * g * 65536);
      total += weight;
      for (int byte = 0; byte < 4; ++byte) sums[byte] += weight * at(k, byte);
    }
    // A denominator of 0 (weights adding up to −1, as steep enlargements
    // give) counts as 1.
    const int64_t denominator = total == -1 ? 1 : 1 + total;
    for (int byte = 0; byte < 4; ++byte) {
      put(i, byte, static_cast<uint8_t>(std::clamp<int64_t>(sums[byte] / denominator, 0, 255)));
    }
  }
}

PixelBuffer referenceLanczos(const PixelBuffer& input, int32_t width, int32_t height) {
  PixelBuffer across = allocated(width, input.height);
  for (int32_t y = 0; y < input.height; ++y) {
    referenceLanczosLine(
        input.width, width, [&](int64_t k, int byte) { return input.row(y)[k * 4 + byte]; },
        [&](int32_t i, int byte, uint8_t value) { across.row(y)[i * 4 + byte] = value; });
  }
  PixelBuffer result = allocated(width, height);
  for (int32_t x = 0; x < width; ++x) {
    referenceLanczosLine(
        input.height, height,
        [&](int64_t k, int byte) { return across.row(static_cast<int32_t>(k))[x * 4 + byte]; },
        [&](int32_t i, int byte, uint8_t value) { result.row(i)[x * 4 + byte] = value; });
  }
  return result;
}

TEST(LanczosResize, MatchesThePlainFormula) {
  struct Case {
    int32_t inputWidth;
    int32_t inputHeight;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {7, 5, 7, 5}, {5, 4, 13, 9}, {16, 13, 5, 4}, {9, 6, 4, 17},  {1, 1, 3, 2},
      {1, 6, 5, 3}, {6, 5, 1, 1},  {40, 3, 9, 1},  {3, 2, 64, 48}, {64, 48, 3, 2},
  };
  std::mt19937 random(23);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inputWidth) + "x" + std::to_string(c.inputHeight) + " -> " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const PixelBuffer input = randomPicture(c.inputWidth, c.inputHeight, random);
    PixelBuffer result = filledPicture(c.width, c.height, 0x5A5A5A5A);
    EXPECT_EQ(resizeLanczos2(input, result), PixelStatus::ok);
    EXPECT_TRUE(samePixels(referenceLanczos(input, c.width, c.height), result));
  }
}

// --- Bicubic and Lanczos-2 on every kernel target -------------------------

// The kernels pick their sums by position (taps all inside the input, near
// its first or last row, a row's last bytes) and take them in floating
// point, so random shapes are checked against the plain formulas on every
// instruction set this processor has: pictures and results of one pixel,
// rectangles across and far outside the input, enlarging and reducing. The
// inputs end where their pictures end, so that a read past them shows under
// the address sanitizer.
class ResamplingTargetTest : public testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { forceKernelTarget(GetParam()); }
  void TearDown() override { forceKernelTarget(0); }
};

// Mostly small, with 1 and the few pixels around a vector's width often.
int32_t randomSize(std::mt19937& random) {
  switch (random() % 3) {
    case 0:
      return 1 + static_cast<int32_t>(random() % 3);
    case 1:
      return 1 + static_cast<int32_t>(random() % 12);
    default:
      return 1 + static_cast<int32_t>(random() % 48);
  }
}

PixelBuffer tightRandomPicture(int32_t width, int32_t height, std::mt19937& random) {
  PixelBuffer buffer = allocated(width, height);
  buffer.bytes = std::vector<uint8_t>(buffer.stride() * static_cast<size_t>(height));
  // Noise, only 0 and 255, or mostly 255: extremes side by side make the
  // kernels' negative lobes overshoot, so that clamping shows.
  const uint32_t kind = random() % 3;
  for (auto& byte : buffer.bytes) {
    const auto value = static_cast<uint8_t>(random());
    byte = kind == 0 ? value : kind == 1 ? (value & 1 ? 255 : 0) : (value % 3 ? 255 : value);
  }
  return buffer;
}

TEST_P(ResamplingTargetTest, BicubicMatchesThePlainFormulaForRandomShapes) {
  std::mt19937 random(31);
  for (int32_t round = 0; round < 300; ++round) {
    RectCase c{randomSize(random), randomSize(random), {}, randomSize(random), randomSize(random)};
    // A coordinate within a few pixels of an input of `size` pixels.
    auto near = [&](int32_t size) {
      return static_cast<int32_t>(random() % (3 * size + 8)) - size - 4;
    };
    switch (round % 4) {
      case 0:
        c.source = {0, 0, c.inputWidth - 1, c.inputHeight - 1};
        break;
      case 3:
        c.source = {static_cast<int32_t>(random()), static_cast<int32_t>(random()),
                    static_cast<int32_t>(random()), static_cast<int32_t>(random())};
        break;
      default:
        c.source = {near(c.inputWidth), near(c.inputHeight), near(c.inputWidth),
                    near(c.inputHeight)};
    }
    SCOPED_TRACE(std::to_string(c.inputWidth) + "x" + std::to_string(c.inputHeight) + " " +
                 describe(c.source, c.width, c.height));
    const PixelBuffer input = tightRandomPicture(c.inputWidth, c.inputHeight, random);
    PixelBuffer result = filledPicture(c.width, c.height, 0x5A5A5A5A);
    resizeBicubic(input, c.source, result);
    ASSERT_TRUE(samePixels(referenceBicubic(input, c), result));
  }
  // Larger pictures, where most pixels take the path with every tap inside.
  for (const RectCase& c :
       {RectCase{93, 61, {0, 0, 92, 60}, 150, 97}, RectCase{93, 61, {-5, 3, 80, 70}, 41, 29},
        RectCase{64, 64, {0, 0, 63, 63}, 64, 64}}) {
    SCOPED_TRACE(describe(c.source, c.width, c.height));
    const PixelBuffer input = tightRandomPicture(c.inputWidth, c.inputHeight, random);
    PixelBuffer result = filledPicture(c.width, c.height, 0x5A5A5A5A);
    resizeBicubic(input, c.source, result);
    EXPECT_TRUE(samePixels(referenceBicubic(input, c), result));
  }
}

TEST_P(ResamplingTargetTest, LanczosMatchesThePlainFormulaForRandomShapes) {
  std::mt19937 random(37);
  for (int32_t round = 0; round < 300; ++round) {
    const int32_t inputWidth = randomSize(random);
    const int32_t inputHeight = randomSize(random);
    const int32_t width = randomSize(random);
    const int32_t height = randomSize(random);
    SCOPED_TRACE(std::to_string(inputWidth) + "x" + std::to_string(inputHeight) + " -> " +
                 std::to_string(width) + "x" + std::to_string(height));
    const PixelBuffer input = tightRandomPicture(inputWidth, inputHeight, random);
    PixelBuffer result = filledPicture(width, height, 0x5A5A5A5A);
    ASSERT_EQ(resizeLanczos2(input, result), PixelStatus::ok);
    ASSERT_TRUE(samePixels(referenceLanczos(input, width, height), result));
  }
  // Steep ratios: few taps of great weight, and many small ones, some of
  // them 0.
  struct Case {
    int32_t inputWidth;
    int32_t inputHeight;
    int32_t width;
    int32_t height;
  };
  for (const Case& c : {Case{2, 3, 1500, 2}, Case{1, 2, 3, 900}, Case{1500, 2, 3, 1},
                        Case{3, 2000, 2, 7}, Case{97, 53, 130, 71}}) {
    SCOPED_TRACE(std::to_string(c.inputWidth) + "x" + std::to_string(c.inputHeight) + " -> " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const PixelBuffer input = tightRandomPicture(c.inputWidth, c.inputHeight, random);
    PixelBuffer result = filledPicture(c.width, c.height, 0x5A5A5A5A);
    ASSERT_EQ(resizeLanczos2(input, result), PixelStatus::ok);
    EXPECT_TRUE(samePixels(referenceLanczos(input, c.width, c.height), result));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ResamplingTargetTest, testing::ValuesIn(availableKernelTargets()),
                         [](const testing::TestParamInfo<int64_t>& info) {
                           return std::string(kernelTargetName(info.param));
                         });

// --- Rotation --------------------------------------------------------------

// Pixel (x, y) of the test pictures is 10 × (y + 1) + x + 1: 23 is row 2,
// column 3, counted from 1.
PixelBuffer numberedPicture(int32_t width, int32_t height) {
  PixelBuffer buffer = allocated(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      buffer.setPixel(x, y, static_cast<uint32_t>(10 * (y + 1) + x + 1));
    }
  }
  return buffer;
}

constexpr uint32_t marker = 99;

TEST(Rotation, TurnsRightAnglesAndHalfTurnsAsWorkedOutByHand) {
  struct Case {
    int32_t width;
    int32_t height;
    int64_t degrees;
    std::vector<std::vector<uint32_t>> expected;  // 0 where nothing lands, in both variants
  };
  // At 90°, c = 0 and s = 65536: (x, y) takes (cx + cy − y, cy − cx + x); at
  // 270°, s = −65536: (x, y) takes (cx − cy + y, cx + cy − x).
  const std::vector<std::vector<uint32_t>> square90 = {
      {0, 0, 0, 0}, {14, 24, 34, 44}, {13, 23, 33, 43}, {12, 22, 32, 42}};
  const std::vector<std::vector<uint32_t>> square270 = {
      {0, 41, 31, 21}, {0, 42, 32, 22}, {0, 43, 33, 23}, {0, 44, 34, 24}};
  const Case cases[] = {
      {4, 4, 0, {{11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}, {41, 42, 43, 44}}},
      {4, 4, 90, square90},
      {4, 4, 180, {{44, 43, 42, 41}, {34, 33, 32, 31}, {24, 23, 22, 21}, {14, 13, 12, 11}}},
      {4, 4, 270, square270},
      // Other turns reduce to these: a negative remainder counts from 360.
      {4, 4, -270, square90},
      {4, 4, 450, square90},
      {4, 4, -90, square270},
      {4, 4, 360 * int64_t{1'000'000'000'000} + 270, square270},
      {4, 4, -360, {{11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}, {41, 42, 43, 44}}},
      {5, 3, 90, {{0, 14, 24, 34, 0}, {0, 13, 23, 33, 0}, {0, 12, 22, 32, 0}}},
      {5, 3, 180, {{35, 34, 33, 32, 31}, {25, 24, 23, 22, 21}, {15, 14, 13, 12, 11}}},
      {5, 3, 270, {{0, 32, 22, 12, 0}, {0, 33, 23, 13, 0}, {0, 34, 24, 14, 0}}},
      {5, 3, -180, {{35, 34, 33, 32, 31}, {25, 24, 23, 22, 21}, {15, 14, 13, 12, 11}}},
  };
  for (const Case& c : cases) {
    for (const RotationOutside outside : {RotationOutside::clear, RotationOutside::keep}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " by " +
                   std::to_string(c.degrees) + (outside == RotationOutside::keep ? " keep" : ""));
      PixelBuffer target = filledPicture(c.width, c.height, marker);
      rotatePicture(numberedPicture(c.width, c.height), c.degrees, outside, target);
      EXPECT_TRUE(samePixels(picture(c.expected), target));
    }
  }
}

int64_t floorDivide(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// At 45°, cos and sin × 65536 are 46340.95…, truncated to 46340. Every
// column is drawn, the rightmost one included; uncovered pixels are cleared
// or keep what the target held.
TEST(Rotation, TurnsOtherAnglesByTheFixedPointFormula) {
  constexpr int64_t c = 46340;
  constexpr int64_t s = 46340;
  const int32_t width = 7;
  const int32_t height = 5;
  const PixelBuffer input = numberedPicture(width, height);
  PixelBuffer previous = allocated(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) previous.setPixel(x, y, 0xAB000000u + 100 * y + x);
  }
  for (const int64_t degrees : {45, -315}) {
    for (const RotationOutside outside : {RotationOutside::clear, RotationOutside::keep}) {
      SCOPED_TRACE(std::to_string(degrees) + (outside == RotationOutside::keep ? " keep" : ""));
      PixelBuffer expected = allocated(width, height);
      const int64_t cx = width / 2;
      const int64_t cy = height / 2;
      int32_t uncovered = 0;
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const int64_t sx = floorDivide(cx * 65536 + c * (x - cx) - s * (y - cy), 65536);
          const int64_t sy = floorDivide(cy * 65536 + s * (x - cx) + c * (y - cy), 65536);
          const bool inside = sx >= 0 && sx < width && sy >= 0 && sy < height;
          uncovered += inside ? 0 : 1;
          expected.setPixel(x, y,
                            inside ? input.pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy))
                            : outside == RotationOutside::keep ? previous.pixel(x, y)
                                                               : 0u);
        }
      }
      ASSERT_GT(uncovered, 0);
      ASSERT_NE(expected.pixel(width - 1, cy), 0u);  // the rightmost column is drawn
      PixelBuffer target = previous;
      rotatePicture(input, degrees, outside, target);
      EXPECT_TRUE(samePixels(expected, target));
    }
  }
}

}  // namespace
}  // namespace quillo
