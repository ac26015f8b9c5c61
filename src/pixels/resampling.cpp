// The image processor's resizes and rotation. The nearest and bilinear
// resizes only plan the scalers' work. Bicubic and Lanczos-2 work out what
// each destination column and row needs once per call (source pixel, kernel
// values or tap weights, Lanczos's divisor as a reciprocal), then run as
// Highway kernels, compiled once for every instruction set Highway targets
// (foreach_target.h includes this file again per target) and dispatched a
// row at a time to the best target the processor has. The kernels hold bytes
// of pixels in vector lanes, all four bytes of a pixel alike, and sum in
// floating point, exactly (the comments at each step prove it), so every
// target gives the bytes of the integer formulas in resampling.h.
#include "pixels/resampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "pixels/primitives.h"

// Read once, before the per-target passes: the plans, and the scalar sums
// that every target uses for bicubic pixels near the input's ends and for
// the last bytes of a Lanczos row.
#ifndef QUILLO_PIXELS_RESAMPLING_PLANS
#define QUILLO_PIXELS_RESAMPLING_PLANS
namespace quillo {
namespace {

// Wide enough for any product of the 64-bit fine positions and a size.
using Wide = __int128;

// The resize command allows 1..8192 pixels both ways.
bool isResizeSize(int64_t size) { return size >= 1 && size <= maxPixelWidth; }

bool isInside(int64_t position, int32_t count) { return position >= 0 && position < count; }

// Whether the buffer's bytes hold its whole picture, so that every pixel of
// width × height may be read or written.
bool holdsPicture(const PixelBuffer& buffer) {
  return buffer.width >= 0 && buffer.height >= 0 &&
         buffer.bytes.size() >= buffer.stride() * static_cast<size_t>(buffer.height);
}

// Nearest: the source pixel of each of `count` destination pixels taken from
// first..last, -1 outside the input's `inputCount` pixels. |step| < 2^49 and
// i < 8192, so i × step fits 64 bits.
void nearestAxis(int32_t first, int32_t last, int32_t count, int32_t inputCount,
                 std::vector<int32_t>& index) {
  const int64_t step = (int64_t{last} - first + 1) * 65536 / count;
  index.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t source = first + ((i * step) >> 16);
    index[static_cast<size_t>(i)] =
        isInside(source, inputCount) ? static_cast<int32_t>(source) : -1;
  }
}

// Bilinear from hundredths: the left (top) source pixel and the sharpened
// weight of its neighbour for each of `count` destination pixels, -1 and 0
// outside the input. The fine values may be anything a script can make, so
// the products are taken wide; where 64 bits suffice the result is the same.
void bilinearAxis(int64_t fineFirst, int64_t fineLast, int64_t fineSize, int32_t count,
                  int32_t inputCount, std::vector<int32_t>& index, std::vector<int32_t>& weight) {
  const std::array<uint8_t, 256>& sharpen = sharpeningTable();
  const Wide extent = Wide{fineLast} - fineFirst;
  const Wide span = fineSize == 100 ? 100 : Wide{fineSize} - 100;  // at least 1: fineSize ≥ 100
  const Wide start = Wide{fineFirst % 100} * 256 / 100;
  const bool enlarging = fineSize >= extent;
  index.resize(static_cast<size_t>(count));
  weight.resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const Wide position =
        enlarging ? start + 256 * Wide{k} * extent / span : (start + 256 * Wide{k}) * extent / span;
    const Wide source = fineFirst / 100 + (position >> 8);
    const bool inside = source >= 0 && source < inputCount;
    index[static_cast<size_t>(k)] = inside ? static_cast<int32_t>(source) : -1;
    weight[static_cast<size_t>(k)] =
        inside ? sharpen[static_cast<size_t>(static_cast<int32_t>(position & 255))] : 0;
  }
}

// The cubic convolution kernel (a = −1) times 256 at x = j / 256 for j =
// 0..512, worked out exactly over 65536 and truncated toward zero:
//   x ≤ 1:  256 (1 − 2x² + x³)          = (16777216 − 512 j² + j³) / 65536
//   x > 1:  256 (4 − 8x + 5x² − x³)     = (67108864 − 524288 j + 1280 j² − j³) / 65536
const std::array<int32_t, 513>& cubicKernel() {
  static const std::array<int32_t, 513> table = [] {
    std::array<int32_t, 513> t{};
    for (int64_t j = 0; j <= 512; ++j) {
      const int64_t scaled = j <= 256 ? 16777216 - 512 * j * j + j * j * j
                                      : 67108864 - 524288 * j + 1280 * j * j - j * j * j;
      t[static_cast<size_t>(j)] = static_cast<int32_t>(scaled / 65536);
    }
    return t;
  }();
  return table;
}

// Bicubic: the source pixel (integer part of the position) of one
// destination column or row, and the kernel values of its four taps, also
// repeated for the four bytes of each tap's pixel (the kernels' lanes).
struct CubicSource {
  int64_t source = 0;
  std::array<float, 4> kernel{};
  std::array<float, 16> byteKernel{};
};

// |extent| ≤ 2^32 and (65536 × i) / count < 65536, so the position fits 64
// bits; >> floors, so a backwards rectangle walks left.
void cubicAxis(int32_t first, int32_t last, int32_t count, std::vector<CubicSource>& axis) {
  const std::array<int32_t, 513>& kernel = cubicKernel();
  const int64_t extent = int64_t{last} - first + 1;
  axis.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t position = ((int64_t{65536} * i) / count * extent) >> 8;
    const int32_t fraction = static_cast<int32_t>(position & 255);
    CubicSource& entry = axis[static_cast<size_t>(i)];
    entry.source = first + (position >> 8);
    for (int32_t m = -1; m <= 2; ++m) {
      entry.kernel[static_cast<size_t>(m + 1)] =
          static_cast<float>(kernel[static_cast<size_t>(std::abs(256 * m - fraction))]);
    }
    for (size_t b = 0; b < 16; ++b) entry.byteKernel[b] = entry.kernel[b / 4];
  }
}

// The bicubic sums are taken in float and are exact. The kernel values lie
// in −37..256 and add up to at most 384 in magnitude over a direction's four
// taps, so a tap weight k(dx) × k(dy) / 256 is a whole number of magnitude ≤
// 256, the 16 weights add up to at most 384 × 384 / 256 = 576 in magnitude,
// and every partial sum of weight × byte, in any order, stays below 576 × 255
// < 2^24, where float holds every whole number. The product k(dx) × k(dy)
// (≤ 2^16) and its quotient by 256 are exact as well, so truncating the float
// quotient is the integer division.
float cubicWeight(float columnKernel, float rowKernel) {
  return static_cast<float>(static_cast<int32_t>(columnKernel * rowKernel * (1.0f / 256)));
}

// Sum / weight sum, truncated and clamped to a byte. With |sum| < 2^24 and
// the weight sum a nonzero whole number w, a whole quotient is exact in
// float, and any other is rounded by at most a relative 2^−24, so by less
// than |sum / w| × 2^−24 < 1 / |w|, while it lies at least 1 / |w| from every
// whole number: the float quotient truncates as the exact one does.
uint8_t cubicByte(float sum, float divisor) {
  return static_cast<uint8_t>(std::clamp(sum / divisor, 0.0f, 255.0f));
}

// The pixels of the input are read as one run, row after row: the tap (sx +
// mx, sy + my) is pixel firstTap + (my × width) + mx of the run, firstTap
// being the tap (sx − 1, sy − 1), and counts when it lies inside the run.
// This pixel checks each tap, as it must near the top and bottom rows.
void cubicEdgePixel(const PixelBuffer& input, int64_t firstTap, const CubicSource& column,
                    const CubicSource& row, uint8_t* out) {
  const int64_t width = input.width;
  const int64_t pixelCount = width * input.height;
  float sums[4] = {};
  float weightSum = 0;
  for (size_t my = 0; my < 4; ++my) {
    for (size_t mx = 0; mx < 4; ++mx) {
      const int64_t index = firstTap + static_cast<int64_t>(my) * width + static_cast<int64_t>(mx);
      if (index < 0 || index >= pixelCount) continue;
      const float weight = cubicWeight(column.kernel[mx], row.kernel[my]);
      const uint8_t* tap = input.bytes.data() + static_cast<size_t>(index) * 4;
      weightSum += weight;
      for (size_t c = 0; c < 4; ++c) sums[c] += weight * tap[c];
    }
  }
  const float divisor = weightSum == 0 ? 1 : weightSum;
  for (size_t c = 0; c < 4; ++c) out[c] = cubicByte(sums[c], divisor);
}

// Lanczos-2: (Σ weight × byte) / divisor, truncated and clamped to a byte,
// as a multiplication. The divisor d (1 + Σ weight, or 1) and every sum are
// whole numbers: |d| < 2^31 and |sum| < 2^39 (see planLanczosAxis). With the
// exact quotient x = sum / d, the byte is clamp(⌊x⌋, 0, 255), as truncating
// differs from flooring only below 0. x is a multiple of 1 / |d|, so y = x +
// 1 / (2|d|) = (sum + sign(d) / 2) / d has the same floor and lies at least
// 1 / (2|d|) from every whole number. In double precision sum ± 1/2 is exact,
// and (sum ± 1/2) × fl(1 / d) is y within a relative 2^−51: where |y| ≤ 512
// that is below 2^−42 < 1 / (2|d|), so the floor is y's, and beyond ±512 the
// clamp gives 0 or 255 either way.
struct LanczosDivisor {
  double bias = 0.5;  // sign(d) / 2
  double reciprocal = 1;

  uint8_t byteOf(double sum) const {
    return static_cast<uint8_t>(std::clamp((sum + bias) * reciprocal, 0.0, 255.0));
  }
};

// Lanczos-2: the taps of every destination position along one direction.
// Taps of weight 0 at either end are left out: they add to neither sum.
struct LanczosTaps {
  std::vector<int32_t> firstTap;        // per destination position
  std::vector<size_t> weightStart;      // per position, and one past the last
  std::vector<double> weights;          // whole numbers
  std::vector<LanczosDivisor> divisor;  // per position
};

double lanczos2(double x) {
  constexpr double pi = 3.1415927410125732;
  if (std::fabs(x) >= 2) return 0;
  auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(pi * t) / (pi * t); };
  return sinc(x) * sinc(x / 2);
}

// `count` destination positions over `inputCount` source pixels (both ≥ 1).
// The sums stay exact in double precision, in any order: |L| ≤ 1 and g ≤
// 8192, so a weight is at most g × 65536 ≤ 2^29 in magnitude, and a position
// has at most 4 / g + 3 taps, so Σ |weight| ≤ (4 + 3g) × 65536 < 2^31 and a
// partial sum of weight × byte stays below 2^39 < 2^53.
void planLanczosAxis(int32_t inputCount, int32_t count, LanczosTaps& taps) {
  const double n = inputCount;
  const double size = count;
  const double g = inputCount > 1 && count > 1 ? (size - 1) / (n - 1) : size / n;
  taps.firstTap.assign(static_cast<size_t>(count), 0);
  taps.weightStart.assign(static_cast<size_t>(count) + 1, 0);
  taps.divisor.assign(static_cast<size_t>(count), LanczosDivisor{});
  taps.weights.clear();
  for (int32_t i = 0; i < count; ++i) {
    const double centre = i / g;
    // Clamped while still in double precision, so that the conversions
    // below are exact.
    const auto first = static_cast<int32_t>(std::max(std::floor(centre - 2 / g), 0.0));
    const auto last = static_cast<int32_t>(std::min(std::ceil(centre + 2 / g), n - 1));
    const size_t start = taps.weights.size();
    int32_t firstKept = first;
    int64_t sum = 0;
    for (int32_t k = first; k <= last; ++k) {
      const auto weight = static_cast<int64_t>(lanczos2((centre - k) * g) * g * 65536);
      if (weight == 0 && taps.weights.size() == start) {
        firstKept = k + 1;
        continue;
      }
      taps.weights.push_back(static_cast<double>(weight));
      sum += weight;
    }
    while (taps.weights.size() > start && taps.weights.back() == 0) taps.weights.pop_back();
    // Without taps, any source pixel will do as the first.
    if (taps.weights.size() == start) firstKept = first;
    const int64_t divisor = sum == -1 ? 1 : 1 + sum;
    const size_t index = static_cast<size_t>(i);
    taps.firstTap[index] = firstKept;
    taps.weightStart[index + 1] = taps.weights.size();
    taps.divisor[index] = {divisor > 0 ? 0.5 : -0.5, 1.0 / static_cast<double>(divisor)};
  }
}

// Bytes [firstByte, end of row) of result row j of the second pass, whose
// taps are whole rows of the scratch picture.
void lanczosColumnBytesScalar(const LanczosTaps& taps, size_t j, const PixelBuffer& scratch,
                              size_t firstByte, uint8_t* out) {
  const uint8_t* firstRow =
      scratch.bytes.data() + static_cast<size_t>(taps.firstTap[j]) * scratch.stride();
  for (size_t b = firstByte; b < scratch.stride(); ++b) {
    double sum = 0;
    const uint8_t* in = firstRow + b;
    for (size_t w = taps.weightStart[j]; w < taps.weightStart[j + 1]; ++w, in += scratch.stride()) {
      sum += taps.weights[w] * *in;
    }
    out[b] = taps.divisor[j].byteOf(sum);
  }
}

}  // namespace
}  // namespace quillo
#endif  // QUILLO_PIXELS_RESAMPLING_PLANS

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixels/resampling.cpp"
#include "pixels/highway_targets.h"

HWY_BEFORE_NAMESPACE();
namespace quillo {
namespace HWY_NAMESPACE {
#if HWY_TARGET == HWY_SCALAR
// One-lane vectors gain nothing: this target, the fallback for processors
// without SSSE3, keeps the scalar sums.
void cubicInteriorPixel(const PixelBuffer& input, int64_t firstTap, const CubicSource& column,
                        const CubicSource& row, uint8_t* out) {
  cubicEdgePixel(input, firstTap, column, row, out);
}

// Destination pixel i of a row of the first pass, from the input row `in`.
void lanczosPixel(const LanczosTaps& taps, size_t i, const uint8_t* in, uint8_t* out) {
  const uint8_t* tap = in + static_cast<size_t>(taps.firstTap[i]) * 4;
  double sums[4] = {};
  for (size_t w = taps.weightStart[i]; w < taps.weightStart[i + 1]; ++w, tap += 4) {
    for (size_t c = 0; c < 4; ++c) sums[c] += taps.weights[w] * tap[c];
  }
  for (size_t c = 0; c < 4; ++c) out[c] = taps.divisor[i].byteOf(sums[c]);
}

size_t lanczosColumnVectors(const LanczosTaps&, size_t, const PixelBuffer&, uint8_t*) { return 0; }
#else

using DF = hn::FixedTag<float, 4>;  // the four bytes of a pixel
using DFI = hn::RebindToSigned<DF>;
using DFB = hn::Rebind<uint8_t, DF>;
// A row of taps: the four bytes of each of four taps, in one vector of 16
// lanes where the target has them, else in two or four.
using DL = hn::CappedTag<float, 16>;

// Lane c of the result is the sum of v's lanes c, c + 4, c + 8 ...: for a
// row of taps, the sum over the taps of byte c.
template <class D>
HWY_INLINE hn::Vec<DF> foldToPixel(D d, hn::Vec<D> v) {
  if constexpr (hn::MaxLanes(d) <= 4) {
    return v;
  } else {
    const hn::Half<D> half;
    return foldToPixel(half, hn::Add(hn::LowerHalf(half, v), hn::UpperHalf(half, v)));
  }
}

// A bicubic pixel whose 16 taps all lie inside the input: its four rows of
// taps are runs of four pixels, a picture row apart, taken a vector of bytes
// at a time. The sums are exact in any order (see cubicWeight), with or
// without fused multiply-adds.
void cubicInteriorPixel(const PixelBuffer& input, int64_t firstTapIndex, const CubicSource& column,
                        const CubicSource& row, uint8_t* out) {
  const DL d;
  const hn::Rebind<int32_t, DL> di;
  const hn::Rebind<uint8_t, DL> db;
  const size_t lanes = hn::Lanes(d);
  const size_t stride = input.stride();
  const uint8_t* firstTap = input.bytes.data() + static_cast<size_t>(firstTapIndex) * 4;
  auto sums = hn::Zero(d);
  auto weightSums = hn::Zero(d);
  for (size_t b = 0; b < 16; b += lanes) {
    const auto kernel = hn::LoadU(d, column.byteKernel.data() + b);
    const uint8_t* tap = firstTap + b;
    for (size_t my = 0; my < 4; ++my, tap += stride) {
      // The weights of the taps in these lanes (see cubicWeight).
      const auto weights = hn::Trunc(hn::Mul(kernel, hn::Set(d, row.kernel[my] * (1.0f / 256))));
      weightSums = hn::Add(weightSums, weights);
      sums = hn::MulAdd(weights, hn::ConvertTo(d, hn::PromoteTo(di, hn::LoadU(db, tap))), sums);
    }
  }
  // A tap's weight is in the lanes of all four of its bytes, so every lane
  // of the folded weights holds the sum of all 16.
  const DF df;
  const auto weightSum = foldToPixel(d, weightSums);
  const auto divisor =
      hn::IfThenElse(hn::Eq(weightSum, hn::Zero(df)), hn::Set(df, 1.0f), weightSum);
  // Division as in cubicByte, all four bytes at once.
  const auto quotient = hn::Div(foldToPixel(d, sums), divisor);
  const auto clamped = hn::Min(hn::Max(quotient, hn::Zero(df)), hn::Set(df, 255.0f));
  hn::StoreU(hn::DemoteTo(DFB(), hn::ConvertTo(DFI(), clamped)), DFB(), out);
}

// Bytes as doubles, for the Lanczos sums (exact in double precision, see
// planLanczosAxis).
template <class D>
HWY_INLINE hn::Vec<D> bytesAsDoubles(D d, const uint8_t* bytes) {
  const hn::Rebind<int32_t, D> di;
  return hn::PromoteTo(d, hn::PromoteTo(di, hn::LoadU(hn::Rebind<uint8_t, D>(), bytes)));
}

// The quotient of LanczosDivisor::byteOf for every lane.
template <class D>
HWY_INLINE void storeLanczosBytes(D d, hn::Vec<D> sums, const LanczosDivisor& divisor,
                                  uint8_t* out) {
  const hn::Rebind<int32_t, D> di;
  const hn::Rebind<uint8_t, D> db;
  const auto quotient =
      hn::Mul(hn::Add(sums, hn::Set(d, divisor.bias)), hn::Set(d, divisor.reciprocal));
  const auto clamped = hn::Min(hn::Max(quotient, hn::Zero(d)), hn::Set(d, 255.0));
  hn::StoreU(hn::DemoteTo(db, hn::DemoteTo(di, clamped)), db, out);
}

// Destination pixel i of a row of the first pass: its four bytes in one
// vector where the target has four double lanes, else in two.
void lanczosPixel(const LanczosTaps& taps, size_t i, const uint8_t* in, uint8_t* out) {
  const hn::CappedTag<double, 4> d;
  const uint8_t* firstTap = in + static_cast<size_t>(taps.firstTap[i]) * 4;
  for (size_t c = 0; c < 4; c += hn::Lanes(d)) {
    auto sums = hn::Zero(d);
    const uint8_t* tap = firstTap + c;
    for (size_t w = taps.weightStart[i]; w < taps.weightStart[i + 1]; ++w, tap += 4) {
      sums = hn::MulAdd(hn::Set(d, taps.weights[w]), bytesAsDoubles(d, tap), sums);
    }
    storeLanczosBytes(d, sums, taps.divisor[i], out + c);
  }
}

// Result row j of the second pass a vector of bytes at a time; returns how
// many bytes it made (the rest are fewer than a vector).
size_t lanczosColumnVectors(const LanczosTaps& taps, size_t j, const PixelBuffer& scratch,
                            uint8_t* out) {
  const hn::ScalableTag<double> d;
  const size_t lanes = hn::Lanes(d);
  const size_t stride = scratch.stride();
  const uint8_t* firstRow = scratch.bytes.data() + static_cast<size_t>(taps.firstTap[j]) * stride;
  size_t b = 0;
  for (; b + lanes <= stride; b += lanes) {
    auto sums = hn::Zero(d);
    const uint8_t* in = firstRow + b;
    for (size_t w = taps.weightStart[j]; w < taps.weightStart[j + 1]; ++w, in += stride) {
      sums = hn::MulAdd(hn::Set(d, taps.weights[w]), bytesAsDoubles(d, in), sums);
    }
    storeLanczosBytes(d, sums, taps.divisor[j], out + b);
  }
  return b;
}

#endif  // HWY_TARGET == HWY_SCALAR

// One destination row of the bicubic resize, whose source row lies inside
// the input. A pixel's taps all lie inside the input unless the pixel sits
// near its first or last row (see cubicEdgePixel): those are checked one by
// one.
void cubicRow(const PixelBuffer& input, const std::vector<CubicSource>& columns,
              const CubicSource& row, uint8_t* out) {
  const int64_t width = input.width;
  const int64_t pixelCount = width * input.height;
  for (const CubicSource& column : columns) {
    if (!isInside(column.source, input.width)) {
      std::memset(out, 0, 4);
    } else {
      const int64_t firstTap = (row.source - 1) * width + column.source - 1;
      if (firstTap >= 0 && firstTap + 3 * width + 3 < pixelCount) {
        cubicInteriorPixel(input, firstTap, column, row, out);
      } else {
        cubicEdgePixel(input, firstTap, column, row, out);
      }
    }
    out += 4;
  }
}

// Input row `in` to a scratch row of the first pass.
void lanczosRow(const LanczosTaps& taps, const uint8_t* in, uint8_t* out) {
  const size_t count = taps.firstTap.size();
  for (size_t i = 0; i < count; ++i, out += 4) lanczosPixel(taps, i, in, out);
}

// Result row j of the second pass.
void lanczosResultRow(const LanczosTaps& taps, size_t j, const PixelBuffer& scratch, uint8_t* out) {
  const size_t done = lanczosColumnVectors(taps, j, scratch, out);
  lanczosColumnBytesScalar(taps, j, scratch, done, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace quillo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillo {

HWY_EXPORT(cubicRow);
HWY_EXPORT(lanczosRow);
HWY_EXPORT(lanczosResultRow);

void planNearestFromRect(NearestPlan& plan, int32_t inputWidth, int32_t inputHeight,
                         const PixelRect& source, int32_t width, int32_t height) {
  if (!isResizeSize(width) || !isResizeSize(height) || inputWidth < 0 || inputHeight < 0) {
    plan = NearestPlan{};
    return;
  }
  nearestAxis(source.left, source.right, width, inputWidth, plan.sourceColumn);
  nearestAxis(source.top, source.bottom, height, inputHeight, plan.sourceRow);
  plan.sourceWidth = inputWidth;
  plan.sourceHeight = inputHeight;
  plan.width = width;
  plan.height = height;
}

void resizeNearestRows(const NearestPlan& plan, const PixelBuffer& input, PixelBuffer& result,
                       int32_t firstRow, int32_t endRow, const ScalingRoutines& routines) {
  const int32_t* columns = plan.sourceColumn.data();
  const int32_t* columnsEnd = columns + plan.sourceColumn.size();
  const int32_t* firstInside =
      std::find_if(columns, columnsEnd, [](int32_t column) { return column >= 0; });
  // No leading columns without a source: the scaler's own case.
  if (firstInside == columns || firstInside == columnsEnd) {
    scaleNearestRows(plan, input, result, firstRow, endRow, routines);
    return;
  }
  const bool sizesMatch = input.width == plan.sourceWidth && input.height == plan.sourceHeight &&
                          result.width == plan.width && result.height == plan.height &&
                          static_cast<int32_t>(plan.sourceColumn.size()) == plan.width &&
                          static_cast<int32_t>(plan.sourceRow.size()) == plan.height;
  if (!sizesMatch || !holdsPicture(input) || !holdsPicture(result)) return;
  // The routines pick a run that starts at the first column; this run starts
  // later, so its pixels are picked here one by one.
  const int32_t* endInside =
      std::find_if(firstInside, columnsEnd, [](int32_t column) { return column < 0; });
  const size_t leadBytes = static_cast<size_t>(firstInside - columns) * 4;
  const size_t tailBytes = static_cast<size_t>(columnsEnd - endInside) * 4;
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, plan.height);
  for (int32_t y = firstRow; y < endRow; ++y) {
    uint8_t* out = result.row(y);
    const int32_t sourceRow = plan.sourceRow[static_cast<size_t>(y)];
    if (sourceRow < 0) {
      clearBytes(out, result.stride());
      continue;
    }
    const uint8_t* in = input.row(sourceRow);
    clearBytes(out, leadBytes);
    out += leadBytes;
    for (const int32_t* column = firstInside; column < endInside; ++column, out += 4) {
      std::memcpy(out, in + static_cast<size_t>(*column) * 4, 4);
    }
    clearBytes(out, tailBytes);
  }
}

void planBilinearFromFineRect(BilinearPlan& plan, int32_t inputWidth, int32_t inputHeight,
                              const FineRect& source) {
  const int64_t width = source.width / 100;
  const int64_t height = source.height / 100;
  if (!isResizeSize(width) || !isResizeSize(height) || inputWidth < 0 || inputHeight < 0) {
    plan = BilinearPlan{};
    return;
  }
  plan.width = static_cast<int32_t>(width);
  plan.height = static_cast<int32_t>(height);
  bilinearAxis(source.left, source.right, source.width, plan.width, inputWidth, plan.sourceColumn,
               plan.columnWeight);
  bilinearAxis(source.top, source.bottom, source.height, plan.height, inputHeight, plan.sourceRow,
               plan.rowWeight);
  plan.sourceWidth = inputWidth;
  plan.sourceHeight = inputHeight;
}

void resizeBicubic(const PixelBuffer& input, const PixelRect& source, PixelBuffer& result) {
  if (result.width <= 0 || result.height <= 0 || !holdsPicture(input) || !holdsPicture(result)) {
    return;
  }
  std::vector<CubicSource> columns;
  std::vector<CubicSource> rows;
  cubicAxis(source.left, source.right, result.width, columns);
  cubicAxis(source.top, source.bottom, result.height, rows);
  for (int32_t y = 0; y < result.height; ++y) {
    const CubicSource& row = rows[static_cast<size_t>(y)];
    uint8_t* out = result.row(y);
    if (isInside(row.source, input.height)) {
      HWY_DYNAMIC_DISPATCH(cubicRow)(input, columns, row, out);
    } else {
      clearBytes(out, result.stride());
    }
  }
}

PixelStatus resizeLanczos2(const PixelBuffer& input, PixelBuffer& result) {
  if (result.width <= 0 || result.height <= 0 || !holdsPicture(result)) return PixelStatus::ok;
  if (input.width <= 0 || input.height <= 0 || !holdsPicture(input)) {
    clearBytes(result.bytes.data(), result.stride() * static_cast<size_t>(result.height));
    return PixelStatus::ok;
  }
  // Everything the passes need is had before the result is touched.
  LanczosTaps across;
  LanczosTaps down;
  PixelBuffer scratch;
  try {
    planLanczosAxis(input.width, result.width, across);
    planLanczosAxis(input.height, result.height, down);
  } catch (const std::bad_alloc&) {
    return PixelStatus::outOfMemory;
  } catch (const std::length_error&) {
    return PixelStatus::outOfMemory;
  }
  const PixelStatus status = allocatePixels(scratch, result.width, input.height);
  if (status != PixelStatus::ok) return status;
  // Every input row into a scratch row of the new width, then every result
  // row from whole scratch rows.
  for (int32_t y = 0; y < input.height; ++y) {
    HWY_DYNAMIC_DISPATCH(lanczosRow)(across, input.row(y), scratch.row(y));
  }
  for (int32_t j = 0; j < result.height; ++j) {
    HWY_DYNAMIC_DISPATCH(lanczosResultRow)(down, static_cast<size_t>(j), scratch, result.row(j));
  }
  return PixelStatus::ok;
}

void rotatePicture(const PixelBuffer& input, int64_t degrees, RotationOutside outside,
                   PixelBuffer& target) {
  if (target.width != input.width || target.height != input.height || !holdsPicture(input) ||
      !holdsPicture(target)) {
    return;
  }
  const int32_t width = input.width;
  const int32_t height = input.height;
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  int64_t angle = degrees % 360;
  if (angle < 0) angle += 360;
  if (angle == 0) {
    copyBytes(target.bytes.data(), input.bytes.data(), pixelCount * 4);
    return;
  }
  if (angle == 180) {
    for (size_t i = 0; i < pixelCount; ++i) {
      std::memcpy(target.bytes.data() + i * 4, input.bytes.data() + (pixelCount - 1 - i) * 4, 4);
    }
    return;
  }
  const bool clearOutside = outside != RotationOutside::keep || angle == 90 || angle == 270;
  const double radians = static_cast<double>(angle) * 3.1415926535 / 180;
  const auto c = static_cast<int64_t>(std::cos(radians) * 65536);
  const auto s = static_cast<int64_t>(std::sin(radians) * 65536);
  const int64_t cx = width / 2;
  const int64_t cy = height / 2;
  for (int32_t y = 0; y < height; ++y) {
    // X and Y of column 0; each column on adds c and s.
    int64_t sourceX = cx * 65536 - c * cx - s * (y - cy);
    int64_t sourceY = cy * 65536 - s * cx + c * (y - cy);
    uint8_t* out = target.row(y);
    for (int32_t x = 0; x < width; ++x, out += 4, sourceX += c, sourceY += s) {
      const int64_t sx = sourceX >> 16;
      const int64_t sy = sourceY >> 16;
      if (isInside(sx, width) && isInside(sy, height)) {
        std::memcpy(out, input.row(static_cast<int32_t>(sy)) + static_cast<size_t>(sx) * 4, 4);
      } else if (clearOutside) {
        clearBytes(out, 4);
      }
    }
  }
}

}  // namespace quillo
#endif  // HWY_ONCE
