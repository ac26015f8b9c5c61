// The nearest and bilinear scalers: the exact source of every destination
// pixel, the sharpening table, a naive per-pixel reference written from the
// formulas, bands, and the accelerated routines against the scalar ones on
// every instruction set this processor can run.
#include "pixels/scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixels/blend_kernels.h"

namespace quillo {
namespace {

struct Size {
  int32_t width;
  int32_t height;
};

std::string describe(Size source, Size destination) {
  return std::to_string(source.width) + "x" + std::to_string(source.height) + " -> " +
         std::to_string(destination.width) + "x" + std::to_string(destination.height);
}

PixelBuffer allocated(Size size) {
  PixelBuffer buffer;
  EXPECT_EQ(allocatePixels(buffer, size.width, size.height), PixelStatus::ok);
  return buffer;
}

// A source of random bytes. With `tight` its bytes end where the image ends
// (no spare row), so that a read past the image shows under the address
// sanitizer.
PixelBuffer randomPicture(Size size, std::mt19937& random, bool tight = false) {
  PixelBuffer buffer = allocated(size);
  if (tight) {
    buffer.bytes = std::vector<uint8_t>(buffer.stride() * static_cast<size_t>(size.height));
  }
  for (auto& byte : buffer.bytes) byte = static_cast<uint8_t>(random());
  return buffer;
}

// A destination filled with a marker value, so that bytes left alone show.
PixelBuffer markedPicture(Size size) {
  PixelBuffer buffer = allocated(size);
  std::fill(buffer.bytes.begin(), buffer.bytes.end(), uint8_t{0x5A});
  return buffer;
}

// The first differing pixel of the two images, spare bytes included.
testing::AssertionResult samePixels(const PixelBuffer& expected, const PixelBuffer& actual) {
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.bytes.size() != actual.bytes.size()) {
    return testing::AssertionFailure() << "the buffers differ in size";
  }
  for (size_t i = 0; i < expected.bytes.size(); ++i) {
    if (expected.bytes[i] != actual.bytes[i]) {
      const size_t pixel = i / 4;
      return testing::AssertionFailure()
             << "pixel (" << pixel % static_cast<size_t>(std::max(expected.width, 1)) << ", "
             << pixel / static_cast<size_t>(std::max(expected.width, 1)) << ") channel " << i % 4
             << ": expected " << int(expected.bytes[i]) << ", got " << int(actual.bytes[i]);
    }
  }
  return testing::AssertionSuccess();
}

PixelBuffer scaledNearest(const PixelBuffer& source, Size size,
                          const ScalingRoutines& routines = scalarScalingRoutines()) {
  NearestPlan plan;
  planNearest(plan, source.width, source.height, size.width, size.height);
  PixelBuffer destination = markedPicture(size);
  scaleNearestRows(plan, source, destination, 0, size.height, routines);
  return destination;
}

PixelBuffer scaledBilinear(const PixelBuffer& source, Size size,
                           const ScalingRoutines& routines = scalarScalingRoutines()) {
  BilinearPlan plan;
  planBilinear(plan, source.width, source.height, size.width, size.height);
  PixelBuffer destination = markedPicture(size);
  scaleBilinearRows(plan, source, destination, 0, size.height, routines);
  return destination;
}

// The reference: each destination pixel worked out on its own, straight from
// the formulas, with no tables.
PixelBuffer referenceNearest(const PixelBuffer& source, Size size) {
  PixelBuffer destination = markedPicture(size);
  const int64_t stepX = int64_t{source.width} * 65536 / size.width;
  const int64_t stepY = int64_t{source.height} * 65536 / size.height;
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      const int64_t sx = (x * stepX) >> 16;
      const int64_t sy = (y * stepY) >> 16;
      const bool inside = sx < source.width && sy < source.height;
      destination.setPixel(
          x, y, inside ? source.pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0u);
    }
  }
  return destination;
}

int64_t bilinearPosition(int32_t sourceCount, int32_t count, int32_t i) {
  const int64_t extent = count == 1 ? 100 : int64_t{count - 1} * 100;
  return int64_t{sourceCount - 1} * 100 * 256 * i / extent;
}

uint32_t sharpened(int64_t fraction) {
  const double value = std::round((static_cast<double>(fraction) - 128) * 1.25 + 128);
  return static_cast<uint32_t>(std::clamp(value, 0.0, 255.0));
}

PixelBuffer referenceBilinear(const PixelBuffer& source, Size size) {
  PixelBuffer destination = markedPicture(size);
  for (int32_t y = 0; y < size.height; ++y) {
    const int64_t py = bilinearPosition(source.height, size.height, y);
    const int32_t y0 = static_cast<int32_t>(py >> 8);
    const int32_t y1 = std::min(y0 + 1, source.height - 1);
    const uint32_t wy = sharpened(py & 255);
    for (int32_t x = 0; x < size.width; ++x) {
      const int64_t px = bilinearPosition(source.width, size.width, x);
      const int32_t x0 = static_cast<int32_t>(px >> 8);
      const int32_t x1 = std::min(x0 + 1, source.width - 1);
      const uint32_t wx = sharpened(px & 255);
      uint8_t* out = destination.row(y) + static_cast<size_t>(x) * 4;
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int32_t sx, int32_t sy) -> uint32_t {
          return source.row(sy)[static_cast<size_t>(sx) * 4 + static_cast<size_t>(c)];
        };
        const uint32_t top = (at(x0, y0) * (256 - wx) + at(x1, y0) * wx) >> 8;
        const uint32_t bottom = (at(x0, y1) * (256 - wx) + at(x1, y1) * wx) >> 8;
        out[c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy) >> 8);
      }
    }
  }
  return destination;
}

// Small pictures of odd sizes, enlarged and reduced, with 1-pixel sources and
// destinations, and wide ones that cross the scaler's column chunks.
const std::vector<std::pair<Size, Size>>& sizePairs() {
  static const std::vector<std::pair<Size, Size>> pairs = [] {
    std::vector<std::pair<Size, Size>> p = {
        {{1, 1}, {1, 1}},      {{1, 1}, {5, 3}},      {{1, 5}, {7, 3}},    {{7, 1}, {3, 9}},
        {{9, 4}, {1, 1}},      {{9, 4}, {1, 6}},      {{13, 7}, {5, 11}},  {{3, 3}, {29, 17}},
        {{2, 2}, {3, 3}},      {{31, 9}, {30, 10}},   {{5, 5}, {61, 2}},   {{700, 3}, {1100, 5}},
        {{1201, 4}, {530, 3}}, {{640, 3}, {1280, 5}}, {{97, 6}, {513, 4}},
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> source(1, 40);
    std::uniform_int_distribution<int32_t> destination(1, 90);
    for (int i = 0; i < 40; ++i) {
      p.push_back({{source(random), source(random)}, {destination(random), destination(random)}});
    }
    return p;
  }();
  return pairs;
}

TEST(SharpeningTable, HoldsTheHandWorkedValues) {
  struct Case {
    int f;
    int expected;  // (f − 128) × 1.25 + 128, rounded half away from zero, clamped
  };
  constexpr Case cases[] = {
      {0, 0},      // −32
      {2, 0},      // −29.5
      {64, 48},    // 48
      {126, 126},  // 125.5
      {127, 127},  // 126.75
      {128, 128},  // 128
      {129, 129},  // 129.25
      {130, 131},  // 130.5
      {192, 208},  // 208
      {230, 255},  // 255.5
      {255, 255},  // 286.75
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sharpeningTable()[static_cast<size_t>(c.f)], c.expected) << "f = " << c.f;
  }
}

// Every destination pixel comes from the expected source column and row; the
// source's pixels are all different, so any other source shows.
TEST(NearestScaling, MapsEveryPixelToItsSource) {
  struct Case {
    Size source;
    Size destination;
    std::vector<int32_t> columns;
    std::vector<int32_t> rows;
  };
  const Case cases[] = {
      {{3, 2}, {6, 4}, {0, 0, 1, 1, 2, 2}, {0, 0, 1, 1}},  // twice the size
      {{6, 4}, {3, 2}, {0, 2, 4}, {0, 2}},                 // half the size
      // step 5 × 65536 / 3 = 109226: column 2 is 218452 >> 16 = 3; rows
      // 7 × 65536 / 2 = 229376, row 1 is 3.5 → 3
      {{5, 7}, {3, 2}, {0, 1, 3}, {0, 3}},
      {{1, 1}, {3, 2}, {0, 0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    PixelBuffer source = allocated(c.source);
    for (int32_t y = 0; y < c.source.height; ++y) {
      for (int32_t x = 0; x < c.source.width; ++x) {
        source.setPixel(x, y, 0xAB000000u | static_cast<uint32_t>(y << 8 | x));
      }
    }
    const PixelBuffer destination = scaledNearest(source, c.destination);
    for (int32_t y = 0; y < c.destination.height; ++y) {
      for (int32_t x = 0; x < c.destination.width; ++x) {
        EXPECT_EQ(destination.pixel(x, y),
                  source.pixel(c.columns[static_cast<size_t>(x)], c.rows[static_cast<size_t>(y)]))
            << describe(c.source, c.destination) << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// The first and last pixels of both pictures line up: destination column 1279
// of a 640 → 1280 enlargement is source column 639 with fraction 0, and so
// is row 959 of 480 → 960.
TEST(BilinearScaling, LastDestinationPixelLandsOnLastSourcePixel) {
  BilinearPlan plan;
  planBilinear(plan, 640, 480, 1280, 960);
  EXPECT_EQ(plan.sourceColumn[1279], 639);
  EXPECT_EQ(plan.columnWeight[1279], 0);
  EXPECT_EQ(plan.sourceRow[959], 479);
  EXPECT_EQ(plan.rowWeight[959], 0);
  // Column 1278 lies between 638 and 639: 639 × 256 × 1278 / 1279 = 163456.1,
  // 638 and fraction 128, which the sharpening leaves at 128.
  EXPECT_EQ(plan.sourceColumn[1278], 638);
  EXPECT_EQ(plan.columnWeight[1278], 128);

  std::mt19937 random(3);
  const PixelBuffer source = randomPicture({640, 2}, random);
  for (bool accelerate : {false, true}) {
    const PixelBuffer destination = scaledBilinear(source, {1280, 3}, scalingRoutines(accelerate));
    for (int32_t y : {0, 2}) {
      EXPECT_EQ(destination.pixel(1279, y), source.pixel(639, y / 2)) << "row " << y;
      EXPECT_EQ(destination.pixel(0, y), source.pixel(0, y / 2)) << "row " << y;
    }
  }
}

TEST(Scaling, EqualSizesGiveAnExactCopy) {
  std::mt19937 random(5);
  for (Size size : {Size{1, 1}, Size{37, 23}, Size{600, 3}}) {
    const PixelBuffer source = randomPicture(size, random);
    PixelBuffer expected = markedPicture(size);
    std::memcpy(expected.bytes.data(), source.bytes.data(),
                source.stride() * static_cast<size_t>(size.height));
    for (bool accelerate : {false, true}) {
      EXPECT_TRUE(samePixels(expected, scaledNearest(source, size, scalingRoutines(accelerate))))
          << size.width << (accelerate ? " accelerated" : " scalar");
      EXPECT_TRUE(samePixels(expected, scaledBilinear(source, size, scalingRoutines(accelerate))))
          << size.width << (accelerate ? " accelerated" : " scalar");
    }
  }
}

TEST(Scaling, PlansEqualTheNaiveReference) {
  std::mt19937 random(11);
  for (const auto& [sourceSize, size] : sizePairs()) {
    const PixelBuffer source = randomPicture(sourceSize, random);
    EXPECT_TRUE(samePixels(referenceNearest(source, size), scaledNearest(source, size)))
        << "nearest " << describe(sourceSize, size);
    EXPECT_TRUE(samePixels(referenceBilinear(source, size), scaledBilinear(source, size)))
        << "bilinear " << describe(sourceSize, size);
  }
}

// Bands in any order and split at any rows give the one-call result, and
// leave the rows outside them alone.
TEST(Scaling, BandsGiveTheOneCallResult) {
  std::mt19937 random(13);
  const Size sourceSize{23, 17};
  const Size size{41, 37};
  const PixelBuffer source = randomPicture(sourceSize, random);
  NearestPlan nearest;
  planNearest(nearest, sourceSize.width, sourceSize.height, size.width, size.height);
  BilinearPlan bilinear;
  planBilinear(bilinear, sourceSize.width, sourceSize.height, size.width, size.height);
  for (bool accelerate : {false, true}) {
    const ScalingRoutines& routines = scalingRoutines(accelerate);
    const std::function<void(PixelBuffer&, int32_t, int32_t)> scalers[] = {
        [&](PixelBuffer& destination, int32_t first, int32_t end) {
          scaleNearestRows(nearest, source, destination, first, end, routines);
        },
        [&](PixelBuffer& destination, int32_t first, int32_t end) {
          scaleBilinearRows(bilinear, source, destination, first, end, routines);
        },
    };
    for (const auto& scale : scalers) {
      PixelBuffer whole = markedPicture(size);
      scale(whole, 0, size.height);
      for (const std::vector<int32_t>& cuts :
           {std::vector<int32_t>{0, 1, 2, 3, 37}, {0, 5, 6, 18, 30, 37}, {0, 36, 37}}) {
        PixelBuffer banded = markedPicture(size);
        for (size_t band = cuts.size() - 1; band > 0; --band) {  // last band first
          scale(banded, cuts[band - 1], cuts[band]);
        }
        EXPECT_TRUE(samePixels(whole, banded)) << "bands cut at " << cuts[1];
      }
      PixelBuffer middle = markedPicture(size);
      scale(middle, 10, 20);
      PixelBuffer expected = markedPicture(size);
      std::memcpy(expected.row(10), whole.row(10), whole.stride() * 10);
      EXPECT_TRUE(samePixels(expected, middle)) << "rows 10 to 20 alone";
    }
  }
}

// A plan is rebuilt when any one of its four sizes changes, and only then.
TEST(Scaling, PlansFollowEverySizeChange) {
  const int32_t sizes[][4] = {
      {40, 30, 80, 60}, {41, 30, 80, 60}, {41, 31, 80, 60}, {41, 31, 79, 60}, {41, 31, 79, 61}};
  NearestPlan nearest;
  BilinearPlan bilinear;
  for (const auto& s : sizes) {
    planNearest(nearest, s[0], s[1], s[2], s[3]);
    planBilinear(bilinear, s[0], s[1], s[2], s[3]);
    NearestPlan freshNearest;
    planNearest(freshNearest, s[0], s[1], s[2], s[3]);
    BilinearPlan freshBilinear;
    planBilinear(freshBilinear, s[0], s[1], s[2], s[3]);
    EXPECT_EQ(nearest.sourceColumn, freshNearest.sourceColumn) << s[0] << " " << s[2];
    EXPECT_EQ(nearest.sourceRow, freshNearest.sourceRow) << s[1] << " " << s[3];
    EXPECT_EQ(bilinear.sourceColumn, freshBilinear.sourceColumn) << s[0] << " " << s[2];
    EXPECT_EQ(bilinear.columnWeight, freshBilinear.columnWeight) << s[0] << " " << s[2];
    EXPECT_EQ(bilinear.sourceRow, freshBilinear.sourceRow) << s[1] << " " << s[3];
    EXPECT_EQ(bilinear.rowWeight, freshBilinear.rowWeight) << s[1] << " " << s[3];
  }
  // The same sizes again keep the tables as they are.
  bilinear.columnWeight[0] = 77;
  planBilinear(bilinear, 41, 31, 79, 61);
  EXPECT_EQ(bilinear.columnWeight[0], 77);
}

// Empty or negative sizes give an empty plan; an empty plan, or buffers whose
// sizes are not the plan's, leave the destination alone.
TEST(Scaling, EmptyPlansAndMismatchedBuffersWriteNothing) {
  const int32_t emptySizes[][4] = {{0, 4, 4, 4}, {4, -1, 4, 4}, {4, 4, 0, 4}, {4, 4, 4, -3}};
  std::mt19937 random(17);
  const PixelBuffer source = randomPicture({4, 4}, random);
  for (const auto& s : emptySizes) {
    NearestPlan nearest;
    planNearest(nearest, 4, 4, 4, 4);
    planNearest(nearest, s[0], s[1], s[2], s[3]);
    BilinearPlan bilinear;
    planBilinear(bilinear, 4, 4, 4, 4);
    planBilinear(bilinear, s[0], s[1], s[2], s[3]);
    EXPECT_EQ(nearest.width, 0);
    EXPECT_TRUE(nearest.sourceColumn.empty() && nearest.sourceRow.empty());
    EXPECT_EQ(bilinear.width, 0);
    EXPECT_TRUE(bilinear.sourceColumn.empty() && bilinear.rowWeight.empty());
    PixelBuffer destination = markedPicture({4, 4});
    scaleNearestRows(nearest, source, destination, 0, 4);
    scaleBilinearRows(bilinear, source, destination, 0, 4);
    EXPECT_TRUE(samePixels(markedPicture({4, 4}), destination));
  }

  NearestPlan nearest;
  planNearest(nearest, 4, 4, 8, 8);
  BilinearPlan bilinear;
  planBilinear(bilinear, 4, 4, 8, 8);
  for (Size wrong : {Size{7, 8}, Size{8, 9}}) {
    PixelBuffer destination = markedPicture(wrong);
    scaleNearestRows(nearest, source, destination, 0, 8);
    scaleBilinearRows(bilinear, source, destination, 0, 8, scalingRoutines(true));
    EXPECT_TRUE(samePixels(markedPicture(wrong), destination)) << "destination " << wrong.width;
  }
  const PixelBuffer smallSource = randomPicture({3, 4}, random);
  PixelBuffer destination = markedPicture({8, 8});
  scaleNearestRows(nearest, smallSource, destination, 0, 8);
  scaleBilinearRows(bilinear, smallSource, destination, 0, 8);
  EXPECT_TRUE(samePixels(markedPicture({8, 8}), destination)) << "source of another size";
  // Rows beyond the destination are skipped, the ones inside still scaled.
  scaleNearestRows(nearest, source, destination, -5, 100);
  EXPECT_TRUE(samePixels(scaledNearest(source, {8, 8}), destination));
}

class ScalingKernelTest : public testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { forceKernelTarget(GetParam()); }
  void TearDown() override { forceKernelTarget(0); }
};

void expectScalarResult(const PixelBuffer& source, Size size) {
  EXPECT_TRUE(
      samePixels(scaledNearest(source, size), scaledNearest(source, size, scalingRoutines(true))))
      << "nearest " << describe({source.width, source.height}, size);
  EXPECT_TRUE(
      samePixels(scaledBilinear(source, size), scaledBilinear(source, size, scalingRoutines(true))))
      << "bilinear " << describe({source.width, source.height}, size);
}

// Enlargements take the kernels' loaded-and-picked path, reductions their
// one-by-one path, and odd widths their scalar tail; sources end where their
// image ends, so that a read past it shows under the address sanitizer.
TEST_P(ScalingKernelTest, GivesTheScalarResult) {
  std::mt19937 random(19);
  for (const auto& [sourceSize, size] : sizePairs()) {
    expectScalarResult(randomPicture(sourceSize, random, true), size);
  }
  // Every source width up to a few vectors, enlarged and reduced slightly,
  // puts the last vector's loads at every distance from the row's end.
  for (int32_t width = 1; width <= 70; ++width) {
    const PixelBuffer source = randomPicture({width, 2}, random, true);
    for (int32_t size : {width * 2 + 1, width + 1, std::max(1, width - 1), width * 3 / 2 + 1}) {
      expectScalarResult(source, {size, 3});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, ScalingKernelTest, testing::ValuesIn(availableKernelTargets()),
                         [](const testing::TestParamInfo<int64_t>& info) {
                           return std::string(kernelTargetName(info.param));
                         });

}  // namespace
}  // namespace quillo
