/*
 * Checks the blend lookup tables and the scalar row routines against `blendFormula` and against
 * values worked by hand. The table tests compare each mode table with the formula over all 65536
 * (s, d) pairs, then check the add and reverse-subtract side tables and the rounding of the
 * auxiliary tables. The row tests run each routine through small helpers on a destination with
 * guard bytes on both sides, so any write outside the run fails. The form tests cover plain,
 * alpha, mask and mask-alpha, and the mask weights come from `buildMaskWeights`, which must run
 * before a mask routine reads them. The last tests sweep every mode, form and variant against a
 * reference expression, then confirm that no routine writes past the byte count it is given.
 */
#include "pixels/blend_modes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quillo {
namespace {

// Mode indices as ints, for indexing `tables.mode` and the routine tables, whose first index is
// the mode.
constexpr int kNormal = static_cast<int>(BlendMode::normal);
constexpr int kAdd = static_cast<int>(BlendMode::add);
constexpr int kDifference = static_cast<int>(BlendMode::difference);

// --- The mode values -------------------------------------------------------

TEST(BlendTables, EveryModeTableHoldsItsFormula) {
  const BlendTables& tables = blendTables();
  // At most three failures are reported per mode, so one broken table does not flood the log with
  // 65536 lines.
  for (int mode = 0; mode < blendModeCount; ++mode) {
    int wrong = 0;
    for (int s = 0; s < 256 && wrong < 3; ++s) {
      for (int d = 0; d < 256 && wrong < 3; ++d) {
        // Mode tables are indexed by s × 256 + d, so s = 1, d = 2 reads entry 258.
        if (tables.mode[mode][s * 256 + d] != blendFormula(mode, s, d)) {
          ++wrong;
          ADD_FAILURE() << "mode " << mode << " s " << s << " d " << d;
        }
      }
    }
  }
  for (int s = 0; s < 256; ++s) {
    for (int d = 0; d < 256; ++d) {
      // The add table is indexed by the sum, 0 to 510, and the reverse-subtract table by s − d +
      // 255, also 0 to 510 (s 0, d 255 reads entry 0). Mode 2 is compared here directly because
      // its hand cases clamp s − d at 0, which is what the reverse-subtract table holds.
      ASSERT_EQ(tables.add[d + s], tables.mode[kAdd][s * 256 + d]) << s << " " << d;
      ASSERT_EQ(tables.reverseSubtract[s - d + 255], tables.mode[2][s * 256 + d]) << s << " " << d;
    }
  }
}

// One hand-worked blend: mode, source byte, destination byte, and the value both the formula and
// the table must give.
struct ModeCase {
  int mode;
  int s;
  int d;
  int expected;
};

// Worked by hand from the formulas, so that the same slip in the formula and
// the table builder still shows.
constexpr ModeCase kModeCases[] = {
    {0, 17, 200, 17},    {1, 20, 30, 50},
    {1, 200, 100, 255},  {2, 80, 50, 30},
    {2, 50, 80, 0},      {3, 200, 100, 78},
    {3, 255, 255, 255},  {4, 0, 0, 0},  // divide, d = 0
    {4, 1, 0, 255},      {4, 100, 200, 127},
    {4, 200, 100, 255},  {5, 200, 100, 222},
    {6, 10, 20, 20},     {7, 10, 20, 10},
    {8, 10, 250, 240},   {9, 200, 100, 144},
    {10, 200, 127, 199},  // overlay on both sides of the middle
    {10, 200, 128, 200}, {10, 200, 129, 200},
    {10, 0, 129, 1},     {10, 255, 255, 255},
    {11, 128, 100, 200}, {11, 255, 1, 255},
    {11, 0, 255, 255},   {12, 127, 200, 145},
    {12, 0, 254, 0},     {12, 255, 0, 0},
    {13, 200, 100, 45},  {13, 100, 100, 0},
    {14, 127, 200, 199}, {14, 128, 77, 77},
    {14, 129, 200, 200}, {15, 128, 77, 77},  // soft light: the middle leaves d
    {15, 0, 200, 136},                       // t = 16368, Δ = -64
    {15, 255, 0, 15},                        // t = 16384 - 16 × 768 = 4096, Δ = 15
    {15, 255, 200, 231},                     // t = 16376, Δ = 127 × 16376 >> 16 = 31
    {15, 0, 30, 0},      {16, 0, 200, 0},    // vivid light across its pieces
    {16, 1, 255, 255},   {16, 1, 254, 127},
    {16, 127, 100, 99},  {16, 127, 0, 0},
    {16, 128, 100, 100}, {16, 254, 1, 127},
    {16, 254, 2, 255},   {16, 255, 0, 255},
    {17, 100, 100, 44},  {17, 0, 100, 0},
    {17, 255, 200, 255}, {18, 50, 200, 100},
    {18, 200, 50, 145},  {18, 127, 255, 254},
};

TEST(BlendTables, ModeValuesWorkedByHand) {
  const BlendTables& tables = blendTables();
  // The formula and the table are checked separately, so a slip in either one fails on its own.
  for (const ModeCase& c : kModeCases) {
    EXPECT_EQ(blendFormula(c.mode, c.s, c.d), c.expected)
        << "mode " << c.mode << " s " << c.s << " d " << c.d;
    EXPECT_EQ(tables.mode[c.mode][c.s * 256 + c.d], c.expected)
        << "mode " << c.mode << " s " << c.s << " d " << c.d;
  }
}

TEST(BlendTables, AuxiliaryTablesRoundTowardZero) {
  const BlendTables& tables = blendTables();
  // The second index is offset by 255 so that negative values fit: −100 × 128 / 255 truncates to
  // −50.
  EXPECT_EQ(tables.scaledBy255[128][-100 + 255], -50);  // -50.19
  EXPECT_EQ(tables.scaledBy255[256][256 + 255], 257);   // 257.00
  EXPECT_EQ(tables.scaledBy256[128][-101 + 255], -50);  // -50.5, not -51
  EXPECT_EQ(tables.scaledBy256[3][-255 + 255], -2);     // -2.99
  EXPECT_EQ(tables.scaledBy256[0][0], 0);
  EXPECT_EQ(tables.product[200 * 256 + 100], 78);
  EXPECT_EQ(tables.product[255 * 256 + 255], 255);
  // The reciprocal entries hold v × 256 / a, truncated, and a zero divisor yields 0 instead of
  // dividing.
  EXPECT_EQ(tables.reciprocal[3][100], 8533);  // 25600 / 3
  EXPECT_EQ(tables.reciprocal[255][255], 256);
  EXPECT_EQ(tables.reciprocal[0][200], 0);
}

// --- The row routines ------------------------------------------------------

constexpr uint8_t kGuard = 0xA5;
// Sixteen bytes of the pattern on each side of the run, so a routine that overruns by up to four
// pixels changes a guard byte.
constexpr size_t kGuardBytes = 16;

// A destination run with guard bytes on both sides.
struct GuardedRow {
  std::vector<uint8_t> bytes;
  // Allocates the pixels plus both guard zones filled with the pattern, then copies the pixels
  // into the middle.
  explicit GuardedRow(const std::vector<uint8_t>& pixels)
      : bytes(pixels.size() + 2 * kGuardBytes, kGuard) {
    std::copy(pixels.begin(), pixels.end(), bytes.begin() + kGuardBytes);
  }
  uint8_t* data() { return bytes.data() + kGuardBytes; }
  std::vector<uint8_t> pixels() const {
    return {bytes.begin() + kGuardBytes, bytes.end() - kGuardBytes};
  }
  // Each end is checked from the outside in, so a stray write on either side fails.
  bool guardsIntact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (bytes[i] != kGuard || bytes[bytes.size() - 1 - i] != kGuard) return false;
    }
    return true;
  }
};

// Builds one pixel with bytes in memory order blue, green, red, alpha, matching the column
// comments in the tests.
std::vector<uint8_t> pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return {b, g, r, a}; }

std::vector<uint8_t> runPlain(int mode, int opacity, std::vector<uint8_t> destination,
                              const std::vector<uint8_t>& source) {
  GuardedRow row(destination);
  // `opacity >> 8` picks the variant: 256 selects index 1, the opaque routine, and anything from 0
  // to 255 selects index 0. The byte count is the source length, so the destination passed in must
  // be at least as long.
  scalarBlendRows().plain[mode][opacity >> 8](row.data(), source.data(), opacity, source.size());
  EXPECT_TRUE(row.guardsIntact());
  return row.pixels();
}

std::vector<uint8_t> runAlpha(int mode, int opacity, std::vector<uint8_t> destination,
                              const std::vector<uint8_t>& source) {
  GuardedRow row(destination);
  // Same variant choice as `runPlain`, but the routine also weighs by each source pixel's alpha
  // byte.
  scalarBlendRows().alpha[mode][opacity >> 8](row.data(), source.data(), opacity, source.size());
  EXPECT_TRUE(row.guardsIntact());
  return row.pixels();
}

std::vector<uint8_t> runMask(BlendForm form, int mode, const std::vector<uint8_t>& destination,
                             const std::vector<uint8_t>& source, const std::vector<uint8_t>& mask,
                             const MaskWeights& weights) {
  GuardedRow row(destination);
  const BlendRowTable& rows = scalarBlendRows();
  // Only variant 0 of the mask routines is used here, because mask routines take their strength
  // from `weights` and not from an opacity.
  const MaskedBlendRow routine =
      form == BlendForm::mask ? rows.mask[mode][0] : rows.maskAlpha[mode][0];
  routine(row.data(), source.data(), mask.data(), weights, source.size());
  EXPECT_TRUE(row.guardsIntact());
  return row.pixels();
}

TEST(BlendRows, OpaqueNormalCopiesEveryByteAlphaIncluded) {
  const auto source = pixel(1, 2, 3, 4);
  EXPECT_EQ(runPlain(kNormal, 256, pixel(200, 201, 202, 203), source), source);
}

TEST(BlendRows, PlainPartialOpacityMovesByFlooredShare) {
  // Columns: rising by 50.5 floors to 50; falling by 50.5 floors to 51.
  const auto destination = pixel(200, 100, 201, 0);
  const auto source = pixel(100, 201, 100, 255);
  // The alpha column is blended like the others in the plain form: 0 toward 255 at opacity 128
  // gives 255 × 128 >> 8 = 127.
  EXPECT_EQ(runPlain(kNormal, 128, destination, source), pixel(150, 150, 150, 127));
  // Opacity 0 leaves the destination, whatever the mode.
  for (int mode = 0; mode < blendModeCount; ++mode) {
    // At opacity 0 each change (f − d) × 0 is 0, so every mode must return the destination
    // unchanged.
    EXPECT_EQ(runPlain(mode, 0, destination, source), destination) << "mode " << mode;
  }
}

TEST(BlendRows, DifferenceAtPartialOpacityRoundsTowardZero) {
  // d 201, s 101: F = 100, change -101 × 128 / 256 = -50.5 → -50, not -51.
  // d 10, s 150: F = 140, change +65.
  EXPECT_EQ(runPlain(kDifference, 128, pixel(201, 10, 0, 0), pixel(101, 150, 0, 0)),
            pixel(151, 75, 0, 0));
  // Opaque it is plain F.
  EXPECT_EQ(runPlain(kDifference, 256, pixel(201, 10, 0, 0), pixel(101, 150, 0, 0)),
            pixel(100, 140, 0, 0));
}

TEST(BlendRows, AddAtPartialOpacityScalesTheSourceOnAllFourBytes) {
  // min(d + ⌊s × 128 / 256⌋, 255); interpolating toward F would give 177 in the
  // first column.
  EXPECT_EQ(runPlain(kAdd, 128, pixel(100, 200, 0, 10), pixel(200, 200, 3, 21)),
            pixel(200, 255, 1, 20));
}

TEST(BlendRows, AlphaFormWeighsBySourceAlphaAndKeepsDestinationAlpha) {
  // Opaque layer, source alpha 255: F exactly; destination alpha stays.
  EXPECT_EQ(runAlpha(kNormal, 256, pixel(10, 20, 30, 40), pixel(200, 0, 30, 255)),
            pixel(200, 0, 30, 40));
  // Source alpha 0 still weighs 1: a falling value drops by one, a rising or
  // equal one stays.
  EXPECT_EQ(runAlpha(kNormal, 256, pixel(100, 100, 100, 77), pixel(200, 100, 0, 0)),
            pixel(100, 100, 99, 77));
  // Partial opacity: w = 128 × 128 >> 8 = 64; 255 × 64 >> 8 = 63, and
  // -255 × 64 >> 8 = -64 (floored).
  EXPECT_EQ(runAlpha(kNormal, 128, pixel(0, 255, 9, 1), pixel(255, 0, 9, 127)),
            pixel(63, 191, 9, 1));
}

// Arguments are the progress, the softness and the opacity. A softness of 256 gives a step at the
// progress, with no ramp.
TEST(MaskWeights, HardEdgeDrawsFromTheProgressOn) {
  MaskWeights weights;
  buildMaskWeights(weights, 128, 256, 256);
  for (int m = 0; m < 256; ++m) EXPECT_EQ(weights.weight[m], m >= 128 ? 256 : 0) << m;
  buildMaskWeights(weights, 128, 256, 100);  // opacity scales the weight
  EXPECT_EQ(weights.weight[127], 0);
  // Weight 256 scaled by opacity 100 gives 256 × 100 >> 8 = 100.
  EXPECT_EQ(weights.weight[200], 100);
}

TEST(MaskWeights, SoftEdgeRampAndOpacity) {
  MaskWeights weights;
  // Softness 0: every value gets min(progress, 255) + 1.
  buildMaskWeights(weights, 0, 0, 256);
  for (int m = 0; m < 256; ++m) ASSERT_EQ(weights.weight[m], 1) << m;
  buildMaskWeights(weights, 300, 0, 256);
  // Progress 300 is capped at 255, so the weight is 255 + 1 = 256.
  EXPECT_EQ(weights.weight[0], 256);
  // Softness 64, progress 128: W0 = min(32m - 3968, 255) + 1, no lower clamp.
  buildMaskWeights(weights, 128, 64, 256);
  // At m = 0 the ramp gives 32 × 0 − 3968 + 1 = −3967, because nothing clamps it from below.
  EXPECT_EQ(weights.weight[0], -3967);
  EXPECT_EQ(weights.weight[124], 1);
  // 32 × 125 − 3968 = 32, plus 1 is 33. At 131 it is 224 + 1 = 225, and from 132 on the cap 255 +
  // 1 = 256 holds.
  EXPECT_EQ(weights.weight[125], 33);
  EXPECT_EQ(weights.weight[131], 225);
  EXPECT_EQ(weights.weight[132], 256);
  EXPECT_EQ(weights.weight[255], 256);
  // Opacity 128 halves with a floored shift, negative weights included.
  buildMaskWeights(weights, 128, 64, 128);
  // −3967 × 128 = −507776, shifted right by 8 gives −1983.5, which floors to −1984.
  EXPECT_EQ(weights.weight[0], -1984);
  EXPECT_EQ(weights.weight[125], 16);
  EXPECT_EQ(weights.weight[255], 128);
}

TEST(BlendRows, HardEdgeMaskDrawsFullyOrNotAtAll) {
  MaskWeights weights;
  buildMaskWeights(weights, 128, 256, 256);
  // Mask values 0, 127, 128, 255 in the blue bytes; the other mask bytes would
  // draw if they were read.
  std::vector<uint8_t> mask;
  // Only the first byte of each mask pixel is read. The other three bytes are set to 255, so
  // reading them would make those pixels draw.
  for (uint8_t m : {0, 127, 128, 255}) {
    const auto p = pixel(m, 255, 255, 255);
    mask.insert(mask.end(), p.begin(), p.end());
  }
  std::vector<uint8_t> destination(16, 50);
  std::vector<uint8_t> source(16, 200);
  // Source alpha 255 counts as weight 256, so the mask-alpha form draws as fully as the mask form
  // does.
  for (size_t i = 3; i < 16; i += 4) source[i] = 255;  // full weight in mask-alpha too
  // Mask values 0 and 127 lie below the progress, so the first two pixels stay 50. Values 128 and
  // 255 draw blue, green and red as 200, while each alpha byte keeps the destination's 50.
  const std::vector<uint8_t> expected = {50,  50,  50,  50, 50,  50,  50,  50,
                                         200, 200, 200, 50, 200, 200, 200, 50};
  for (BlendForm form : {BlendForm::mask, BlendForm::maskAlpha}) {
    EXPECT_EQ(runMask(form, kNormal, destination, source, mask, weights), expected)
        << "form " << static_cast<int>(form);
  }
}

TEST(BlendRows, SoftMaskAtProgressZeroDrawsNothing) {
  MaskWeights weights;
  buildMaskWeights(weights, 0, 0, 256);
  const std::vector<uint8_t> destination = {10, 20, 30, 40, 50, 60, 70, 80};
  // Weight 1 would still lower every byte by one toward a darker source.
  const std::vector<uint8_t> source = {0, 0, 0, 255, 0, 0, 0, 255};
  // The second pixel's mask value is 255, but softness 0 at progress 0 gives it weight 1 like
  // every other value, so it must not draw.
  const std::vector<uint8_t> mask = {0, 0, 0, 0, 255, 0, 0, 0};
  for (BlendForm form : {BlendForm::mask, BlendForm::maskAlpha}) {
    EXPECT_EQ(runMask(form, kNormal, destination, source, mask, weights), destination);
  }
}

TEST(BlendRows, MaskAlphaShiftsTheWholeProductOnce) {
  MaskWeights weights;
  // The weights are set by hand instead of built, so the exact products in the comments below are
  // what the routine sees.
  weights.weight[7] = 255;
  weights.weight[8] = 100;
  // The reference in `EveryRoutine` leaves the destination wherever the weight is 1 or less.
  weights.weight[9] = 1;  // not drawn
  const std::vector<uint8_t> mask = {7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0};
  // Pixel 1: 255 × 255 × 255 >> 16 = 253.
  // Pixel 2: -255 × 100 × 50 >> 16 = -19.5 → -20; weighing mask and alpha
  // first (100 × 50 >> 8 = 19) would give -19.
  const std::vector<uint8_t> destination = {0, 0, 0, 9, 255, 255, 255, 9, 0, 0, 0, 9};
  const std::vector<uint8_t> source = {255, 0, 255, 254, 0, 0, 0, 49, 255, 255, 255, 255};
  EXPECT_EQ(runMask(BlendForm::maskAlpha, kNormal, destination, source, mask, weights),
            (std::vector<uint8_t>{253, 0, 253, 9, 235, 235, 235, 9, 0, 0, 0, 9}));
  // The mask form ignores source alpha: 255 × 255 >> 8 = 254, and
  // -255 × 100 >> 8 = -99.6 → -100.
  EXPECT_EQ(runMask(BlendForm::mask, kNormal, destination, source, mask, weights),
            (std::vector<uint8_t>{254, 0, 254, 9, 155, 155, 155, 9, 0, 0, 0, 9}));
}

// Every routine of every mode against F from the formula, over every (s, d)
// pair, so that a routine bound to the wrong mode or variant shows.
class EveryRoutine : public ::testing::Test {
 protected:
  // One pixel for each (s, d) pair, 256 × 256.
  static constexpr size_t kPixels = 65536;
  std::vector<uint8_t> source = std::vector<uint8_t>(kPixels * 4);
  std::vector<uint8_t> destination = std::vector<uint8_t>(kPixels * 4);
  std::vector<uint8_t> mask = std::vector<uint8_t>(kPixels * 4);

  void SetUp() override {
    for (size_t p = 0; p < kPixels; ++p) {
      // s is the high byte of the pixel index and d the low byte, so together the pixels cover
      // every pair once.
      const uint8_t s = static_cast<uint8_t>(p >> 8);
      const uint8_t d = static_cast<uint8_t>(p);
      // Blue and red hold (s, d) and (d, s); green and alpha vary.
      source[p * 4 + 0] = s;
      // Green and alpha get values derived from the index, so they vary across the run and differ
      // between source and destination. Only the first mask byte of each pixel is filled.
      source[p * 4 + 1] = static_cast<uint8_t>(p * 7);
      source[p * 4 + 2] = d;
      source[p * 4 + 3] = static_cast<uint8_t>(p * 13 + 5);
      destination[p * 4 + 0] = d;
      destination[p * 4 + 1] = static_cast<uint8_t>(p * 3 + 1);
      destination[p * 4 + 2] = s;
      destination[p * 4 + 3] = static_cast<uint8_t>(p * 11);
      mask[p * 4] = static_cast<uint8_t>(p * 29);
    }
  }

  // Checks one routine's output byte by byte against `expect(mode, i, d, s, F)`.
  template <typename Run, typename Expect>
  void check(int mode, const char* what, Run run, Expect expect) {
    // Each check starts from a fresh copy, so an earlier routine's output never feeds the next
    // one.
    std::vector<uint8_t> out = destination;
    run(out.data());
    int wrong = 0;
    for (size_t i = 0; i < out.size() && wrong < 3; ++i) {
      const int d = destination[i];
      const int s = source[i];
      // The reference compares each byte with the same byte of the source, so green and alpha are
      // also checked against F of their own pair.
      const int expected = expect(i, d, s, blendFormula(mode, s, d));
      if (out[i] != expected) {
        ++wrong;
        ADD_FAILURE() << what << " mode " << mode << " byte " << i << " s " << s << " d " << d
                      << ": " << int{out[i]} << " != " << expected;
      }
    }
  }
};

TEST_F(EveryRoutine, MatchesItsFormAndVariant) {
  const BlendRowTable& rows = scalarBlendRows();
  const size_t n = source.size();
  MaskWeights weights;
  // Progress 100, softness 40 and opacity 200, so the weights include negative values, values on
  // the ramp and full values scaled below 256.
  buildMaskWeights(weights, 100, 40, 200);
  for (int mode = 0; mode < blendModeCount; ++mode) {
    check(
        mode, "plain opaque",
        [&](uint8_t* out) { rows.plain[mode][1](out, source.data(), 256, n); },
        [](size_t, int, int, int f) { return f; });
    const int a = 77;
    check(
        mode, "plain partial", [&](uint8_t* out) { rows.plain[mode][0](out, source.data(), a, n); },
        [&](size_t, int d, int s, int f) {
          // Add scales only the source and clamps at 255. Difference divides, which rounds toward
          // zero. Every other mode floors with a shift, for example −101 × 77 gives −30 by
          // division but −31 by shift.
          if (mode == kAdd) return std::min(d + s * a / 256, 255);
          if (mode == kDifference) return d + (f - d) * a / 256;
          return d + (((f - d) * a) >> 8);
        });
    for (int variant = 0; variant < 2; ++variant) {
      // Variant 1 is the opaque routine at 256; variant 0 uses opacity 200.
      const int opacity = variant ? 256 : 200;
      check(
          mode, "alpha",
          [&](uint8_t* out) { rows.alpha[mode][variant](out, source.data(), opacity, n); },
          [&](size_t i, int d, int, int f) {
            // The alpha byte of the destination is never changed by the alpha form.
            if (i % 4 == 3) return d;
            // The weight comes from the alpha byte of the pixel that holds this byte, plus 1,
            // which gives a range of 1 to 256.
            const int alpha = source[i - i % 4 + 3] + 1;
            // Variant 1 uses the alpha weight as it is. Variant 0 scales it by opacity, so alpha
            // 255 at opacity 200 gives 256 × 200 >> 8 = 200.
            const int w = variant ? alpha : (opacity * alpha) >> 8;
            return d + (((f - d) * w) >> 8);
          });
      check(
          mode, "mask",
          [&](uint8_t* out) {
            rows.mask[mode][variant](out, source.data(), mask.data(), weights, n);
          },
          [&](size_t i, int d, int, int f) {
            // The weight is looked up by the first mask byte of the pixel that holds this byte.
            const int w = weights.weight[mask[i - i % 4]];
            // A weight of 1 or less leaves the whole pixel alone, and the alpha byte is never
            // changed.
            if (i % 4 == 3 || w <= 1) return d;
            return d + (((f - d) * w) >> 8);
          });
      check(
          mode, "mask alpha",
          [&](uint8_t* out) {
            rows.maskAlpha[mode][variant](out, source.data(), mask.data(), weights, n);
          },
          [&](size_t i, int d, int, int f) {
            const int w = weights.weight[mask[i - i % 4]];
            if (i % 4 == 3 || w <= 1) return d;
            // Mask weight and alpha weight are multiplied first and the product is shifted once by
            // 16, not twice by 8.
            return d + (((f - d) * w * (source[i - i % 4 + 3] + 1)) >> 16);
          });
    }
  }
}

// Runs of 0, 4 and 12 bytes through every mode, variant and form; after each run the guards must
// be intact and every destination byte from the count onward must be unchanged.
TEST(BlendRows, NoRoutineTouchesBytesPastTheRun) {
  // Source and mask are exactly the run long, so that a sanitizer build also
  // catches a read past it; the destination carries guard bytes.
  const std::vector<uint8_t> source = {9, 200, 30, 128, 250, 1, 77, 255, 0, 64, 128, 0};
  const std::vector<uint8_t> mask = {255, 0, 0, 0, 200, 0, 0, 0, 128, 0, 0, 0};
  const std::vector<uint8_t> destination = {100, 0, 255, 50, 3, 128, 200, 99, 255, 5, 40, 7};
  MaskWeights weights;
  buildMaskWeights(weights, 128, 256, 256);
  const BlendRowTable& rows = scalarBlendRows();
  for (int mode = 0; mode < blendModeCount; ++mode) {
    for (int variant = 0; variant < 2; ++variant) {
      // Variant 0 gets opacity 99, so the partial routines also run.
      const int opacity = variant ? 256 : 99;
      // Zero bytes, a single pixel, and all three pixels.
      for (size_t bytes : {size_t{0}, size_t{4}, source.size()}) {
        for (int form = 0; form < blendFormCount; ++form) {
          GuardedRow row(destination);
          switch (static_cast<BlendForm>(form)) {
            case BlendForm::plain:
              rows.plain[mode][variant](row.data(), source.data(), opacity, bytes);
              break;
            case BlendForm::alpha:
              rows.alpha[mode][variant](row.data(), source.data(), opacity, bytes);
              break;
            case BlendForm::mask:
              rows.mask[mode][variant](row.data(), source.data(), mask.data(), weights, bytes);
              break;
            case BlendForm::maskAlpha:
              rows.maskAlpha[mode][variant](row.data(), source.data(), mask.data(), weights, bytes);
              break;
          }
          EXPECT_TRUE(row.guardsIntact()) << "mode " << mode << " form " << form;
          const auto out = row.pixels();
          // Bytes at or past the count must equal the original destination; with a count of 0 that
          // is the whole row.
          EXPECT_TRUE(std::equal(out.begin() + bytes, out.end(), destination.begin() + bytes))
              << "mode " << mode << " form " << form << " bytes " << bytes;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillo
