// The accelerated blend kernels against the scalar routines, on every
// instruction set this processor can run: every kernel must give exactly the
// scalar result, for every pair of byte values, at any length and alignment,
// without touching a byte outside its run.
#include "pixels/blend_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quillo {
namespace {

// One accelerated routine: its form, mode and variant (1 when opaque).
struct Slot {
  BlendForm form;
  int mode;
  int variant;
};

std::string describe(const Slot& slot) {
  static constexpr const char* forms[] = {"plain", "alpha", "mask", "maskAlpha"};
  return std::string(forms[static_cast<int>(slot.form)]) + " mode " + std::to_string(slot.mode) +
         " variant " + std::to_string(slot.variant);
}

bool isMasked(BlendForm form) { return form == BlendForm::mask || form == BlendForm::maskAlpha; }

// Whether the table's routine for `slot` is `other`'s.
bool sameRoutine(const BlendRowTable& table, const BlendRowTable& other, const Slot& slot) {
  const int m = slot.mode;
  const int v = slot.variant;
  switch (slot.form) {
    case BlendForm::plain:
      return table.plain[m][v] == other.plain[m][v];
    case BlendForm::alpha:
      return table.alpha[m][v] == other.alpha[m][v];
    case BlendForm::mask:
      return table.mask[m][v] == other.mask[m][v];
    case BlendForm::maskAlpha:
      return table.maskAlpha[m][v] == other.maskAlpha[m][v];
  }
  return true;
}

std::vector<Slot> acceleratedSlots() {
  std::vector<Slot> slots;
  for (int form = 0; form < blendFormCount; ++form) {
    for (int mode = 0; mode < blendModeCount; ++mode) {
      for (int variant = 0; variant < 2; ++variant) {
        const Slot slot{static_cast<BlendForm>(form), mode, variant};
        if (!sameRoutine(blendRows(true), scalarBlendRows(), slot)) slots.push_back(slot);
      }
    }
  }
  return slots;
}

// The inputs of one call; the source and mask runs end where their buffers
// end, so that a read past the run shows under the address sanitizer.
struct Call {
  uint8_t* destination;
  const uint8_t* source;
  const uint8_t* mask;
  int32_t opacity;
  const MaskWeights* weights;
  size_t byteCount;
};

void run(const BlendRowTable& table, const Slot& slot, const Call& call) {
  const int m = slot.mode;
  const int v = slot.variant;
  switch (slot.form) {
    case BlendForm::plain:
      return table.plain[m][v](call.destination, call.source, call.opacity, call.byteCount);
    case BlendForm::alpha:
      return table.alpha[m][v](call.destination, call.source, call.opacity, call.byteCount);
    case BlendForm::mask:
      return table.mask[m][v](call.destination, call.source, call.mask, *call.weights,
                              call.byteCount);
    case BlendForm::maskAlpha:
      return table.maskAlpha[m][v](call.destination, call.source, call.mask, *call.weights,
                                   call.byteCount);
  }
}

testing::AssertionResult sameBytes(const std::vector<uint8_t>& expected,
                                   const std::vector<uint8_t>& actual) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      return testing::AssertionFailure()
             << "byte " << i << " (pixel " << i / 4 << ", channel " << i % 4 << "): expected "
             << int(expected[i]) << ", got " << int(actual[i]);
    }
  }
  return testing::AssertionSuccess();
}

std::vector<int32_t> opacitiesOf(const Slot& slot) {
  if (isMasked(slot.form)) return {256};  // the weights carry the opacity
  if (slot.variant == 1) return {256};
  return {0, 1, 127, 128, 129, 255};
}

// Weight tables: a random one (0, 1 and 256 included), and the ones a
// transition builds: hard-edged (softness 256) at full opacity, soft, and
// steep at partial opacity, whose weights run far below 0.
std::vector<MaskWeights> weightTables(std::mt19937& random) {
  std::vector<MaskWeights> tables(4);
  std::uniform_int_distribution<int32_t> weight(0, 256);
  for (auto& w : tables[0].weight) w = weight(random);
  tables[0].weight[0] = 0;
  tables[0].weight[1] = 1;
  tables[0].weight[2] = 256;
  buildMaskWeights(tables[1], 100, 256, 256);
  buildMaskWeights(tables[2], 128, 64, 255);
  buildMaskWeights(tables[3], 200, 255, 129);
  return tables;
}

class BlendKernelTest : public testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { forceKernelTarget(GetParam()); }
  void TearDown() override { forceKernelTarget(0); }

  // Runs the scalar routine and the kernel on copies of `destination` and
  // compares the whole buffers, bytes around the run included.
  void expectScalarResult(const Slot& slot, const std::vector<uint8_t>& destination, size_t offset,
                          Call call) {
    std::vector<uint8_t> expected = destination;
    std::vector<uint8_t> actual = destination;
    call.destination = expected.data() + offset;
    run(scalarBlendRows(), slot, call);
    call.destination = actual.data() + offset;
    run(blendRows(true), slot, call);
    EXPECT_TRUE(sameBytes(expected, actual)) << describe(slot) << ", opacity " << call.opacity
                                             << ", " << call.byteCount / 4 << " pixels";
  }

  std::mt19937 random{20240611};
};

TEST(BlendKernelTables, TheAcceleratedTableHoldsKernelsWhereTheyExist) {
  EXPECT_EQ(&blendRows(false), &scalarBlendRows());
  const std::vector<Slot> required = {
      {BlendForm::plain, 0, 0}, {BlendForm::plain, 0, 1}, {BlendForm::alpha, 0, 0},
      {BlendForm::alpha, 0, 1}, {BlendForm::mask, 0, 1},  {BlendForm::maskAlpha, 0, 1},
      {BlendForm::plain, 1, 0}, {BlendForm::plain, 1, 1}, {BlendForm::alpha, 1, 0},
      {BlendForm::alpha, 1, 1}, {BlendForm::plain, 2, 1}, {BlendForm::plain, 3, 1},
      {BlendForm::plain, 5, 0}, {BlendForm::plain, 5, 1}, {BlendForm::plain, 6, 1},
      {BlendForm::plain, 7, 1}, {BlendForm::plain, 8, 0}, {BlendForm::plain, 13, 1},
      {BlendForm::plain, 17, 1}};
  for (const Slot& slot : required) {
    EXPECT_FALSE(sameRoutine(blendRows(true), scalarBlendRows(), slot)) << describe(slot);
  }
}

// Every (source, destination) pair of values in every channel, with source
// alpha and mask values spread over the row.
TEST_P(BlendKernelTest, EveryPairOfValuesGivesTheScalarResult) {
  constexpr size_t pixels = 65536;
  std::vector<uint8_t> source(pixels * 4);
  std::vector<uint8_t> destination(pixels * 4);
  std::vector<uint8_t> mask(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t channel = 0; channel < 4; ++channel) {
      source[i * 4 + channel] = static_cast<uint8_t>(i >> 8);
      destination[i * 4 + channel] = static_cast<uint8_t>(i);
      mask[i * 4 + channel] = static_cast<uint8_t>(random());
    }
    // A third of the pixels get a random source alpha; the rest keep the
    // channel value, so the alpha forms meet every alpha with many pairs.
    if (i % 3 == 0) source[i * 4 + 3] = static_cast<uint8_t>(random());
  }
  const std::vector<MaskWeights> tables = weightTables(random);
  for (const Slot& slot : acceleratedSlots()) {
    for (int32_t opacity : opacitiesOf(slot)) {
      for (const MaskWeights& weights : tables) {
        expectScalarResult(slot, destination, 0,
                           {nullptr, source.data(), mask.data(), opacity, &weights, pixels * 4});
        if (!isMasked(slot.form)) break;
      }
    }
  }
}

// Runs of every length around the vector sizes, starting at unaligned
// addresses: the kernel handles its last partial vector exactly and leaves
// the bytes after the run alone.
TEST_P(BlendKernelTest, RowsOfAnyLengthAndAlignmentGiveTheScalarResult) {
  constexpr size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 257};
  constexpr size_t offsets[] = {1, 4, 7};
  constexpr size_t spare = 64;
  const std::vector<MaskWeights> tables = weightTables(random);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const Slot& slot : acceleratedSlots()) {
    for (size_t pixels : lengths) {
      for (size_t offset : offsets) {
        const size_t bytes = pixels * 4;
        std::vector<uint8_t> destination(offset + bytes + spare);
        std::vector<uint8_t> source(offset + bytes);
        std::vector<uint8_t> mask(offset + bytes);
        for (auto& b : destination) b = static_cast<uint8_t>(byte(random));
        for (auto& b : mask) b = static_cast<uint8_t>(byte(random));
        for (size_t i = 0; i < source.size(); ++i) {
          // Alphas of 0 and 255 are the edge cases; give them a fair share.
          const int value = byte(random);
          const bool alpha = i >= offset && (i - offset) % 4 == 3;
          source[i] = static_cast<uint8_t>(alpha && value < 64    ? 0
                                           : alpha && value < 128 ? 255
                                                                  : value);
        }
        for (int32_t opacity : opacitiesOf(slot)) {
          for (const MaskWeights& weights : tables) {
            expectScalarResult(
                slot, destination, offset,
                {nullptr, source.data() + offset, mask.data() + offset, opacity, &weights, bytes});
            if (!isMasked(slot.form)) break;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, BlendKernelTest, testing::ValuesIn(availableKernelTargets()),
                         [](const testing::TestParamInfo<int64_t>& info) {
                           return std::string(kernelTargetName(info.param));
                         });

}  // namespace
}  // namespace quillo
