// The box blurs as Highway kernels, compiled once for every instruction set
// Highway targets (foreach_target.h includes this file again per target); the
// passes at the end dispatch to the best target the processor has.
//
// Every pass handles the four bytes of a pixel alike, one 32-bit lane per byte,
// and chooses which bytes to keep only when it stores (see Output).
//
// The row pass turns a row into prefix sums, P[j] = the sum of pixels 0 .. j − 1
// (one sum per byte), padded so that the window of pixel x always sums to
// P[x + r + 1] − P[x − r]: P is 0 for j ≤ 0 and the whole row's sum for j above
// the row's length. Then every window is one subtraction, whatever the edges,
// and a whole vector of them is taken at once. The prefix is computed before
// any mean is written, so the row pass may write over its own source.
//
// The column pass keeps one running sum per byte of a row: each destination row
// is the row of sums turned into means, and the sums then gain the row entering
// the next window and lose the row leaving it (a row of zeros stands in where
// there is none), all in one sweep over the row.
//
// A mean is a multiplication by the window size's reciprocal rather than a
// division (see roundedUpReciprocal for why it is exact); windows larger than
// that allows, which only columns can have, take the division pass instead.
#include "pixels/blur_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Read once, before the per-target passes.
#ifndef QUILLO_PIXELS_BLUR_FILTERS_PASSES
#define QUILLO_PIXELS_BLUR_FILTERS_PASSES
namespace quillo {
namespace {

// Which bytes of each destination pixel a pass writes.
enum class Output : uint8_t {
  allBytes,
  colours,  // blue, green and red; alpha is kept as it was
  shadow,   // alpha; blue, green and red become 0
};

// Byte `byte` (0 blue .. 3 alpha) of a destination pixel whose mean is `mean`
// and that held `old`.
uint8_t outputByte(Output output, size_t byte, uint8_t mean, uint8_t old) {
  const bool isAlpha = byte == 3;
  switch (output) {
    case Output::allBytes:
      break;
    case Output::colours:
      return isAlpha ? old : mean;
    case Output::shadow:
      return isAlpha ? mean : 0;
  }
  return mean;
}

// 0xFF at each pixel's alpha byte, 0 at its colour bytes, long enough that a
// vector of one byte per 32-bit lane (at most 256 / 4 bytes) loaded at offset
// lane % 4 marks the alpha bytes of lanes lane, lane + 1, ...
constexpr auto alphaBytePattern = [] {
  std::array<uint8_t, 256 / 4 + 4> pattern{};
  for (size_t i = 3; i < pattern.size(); i += 4) pattern[i] = 0xFF;
  return pattern;
}();

// The rows of a rectangle, in the picture or in scratch memory: row y starts
// at bytes + y × stride.
struct RowBlock {
  uint8_t* bytes;
  size_t stride;
  uint8_t* row(int32_t y) const { return bytes + static_cast<size_t>(y) * stride; }
};

// The number of positions of the window [i − radius, i + radius] that lie in
// 0..length − 1.
uint32_t windowCount(int32_t i, int32_t radius, int32_t length) {
  const int64_t first = std::max<int64_t>(int64_t{i} - radius, 0);
  const int64_t last = std::min<int64_t>(int64_t{i} + radius, length - 1);
  return static_cast<uint32_t>(last - first + 1);
}

// The largest window whose mean roundedUpReciprocal is shown to give exactly.
constexpr uint32_t maxReciprocalCount = 16384;

// The smallest float not below 1 / count. For a window of c ≤ 16384 = 2^14
// pixels whose byte sum is s ≤ 255c, the product s × r of this r, truncated,
// is ⌊s / c⌋ (floor):
//  - s < 2^22 becomes a float exactly, and the rounding of the product to the
//    nearest float never moves it across a float, such as any whole number
//    below 2^24;
//  - write s = qc + ρ with 0 ≤ ρ < c. As r ≥ 1 / c, s × r ≥ q before rounding
//    and so after it;
//  - r < (1 + 2^-23) / c, so s × r < (s / c)(1 + 2^-23) ≤ q + 1 − 1/c +
//    (q + 1) × 2^-23 ≤ q + 1 − 2^-14 + 2^-15 (as q + 1 ≤ 256), and floats
//    below 256 lie at most 2^-16 apart: the rounded product stays below q + 1.
// (The bound holds up to about 26000 pixels; 16384 leaves room.)
float roundedUpReciprocal(uint32_t count) {
  float reciprocal = 1.0f / static_cast<float>(count);
  if (double{reciprocal} * count < 1.0) reciprocal = std::nextafter(reciprocal, 2.0f);
  return reciprocal;
}

// Along the rows of a rectangle: destination row y becomes the means of the
// windows of source row y. Source and destination may be the same rows.
struct RowPass {
  RowBlock source;
  RowBlock destination;
  int32_t width;
  int32_t height;
  int32_t radius;  // 1..width
  Output output;
  // The padded prefix sums of a row, four per pixel for pixels −radius ..
  // width + radius, zero up to pixel 0.
  uint32_t* prefix;
  // The rounded-up reciprocal of each pixel's window count, four times over.
  const float* reciprocals;
};

// Along the columns: destination row y becomes the means of the windows of
// rows around y. Source and destination are different memory.
struct ColumnPass {
  RowBlock source;
  RowBlock destination;
  int32_t width;
  int32_t height;
  int32_t radius;  // 1..height
  Output output;
  uint32_t* sums;          // width × 4 zeros
  const uint8_t* zeroRow;  // width × 4 zeros
};

}  // namespace
}  // namespace quillo
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixels/blur_filters.cpp"
#include "pixels/highway_targets.h"

HWY_BEFORE_NAMESPACE();
namespace quillo {
namespace HWY_NAMESPACE {
using DU32 = hn::ScalableTag<uint32_t>;

static_assert(HWY_MAX_BYTES / 4 + 3 <= alphaBytePattern.size());

// Calls step(d, lane) over a run of `count` lanes, d being the tag of the
// vector that starts at `lane`: whole vectors first, then one lane at a time,
// so that nothing past the run is touched.
template <class Step>
HWY_INLINE void forEachVector(size_t count, const Step& step) {
  const DU32 d;
  const size_t lanes = hn::Lanes(d);
  size_t lane = 0;
  for (; lane + lanes <= count; lane += lanes) step(d, lane);
  for (; lane < count; ++lane) step(hn::CappedTag<uint32_t, 1>(), lane);
}

// Stores the means of window sums held in 32-bit lanes, one per byte, at
// out + lane, writing the bytes `kOutput` asks for.
template <Output kOutput, class D>
HWY_INLINE void storeMeans(D, hn::Vec<D> sums, hn::Vec<hn::Rebind<float, D>> reciprocals,
                           uint8_t* out, size_t lane) {
  const hn::Rebind<int32_t, D> di;
  const hn::Rebind<float, D> df;
  const hn::Rebind<uint8_t, D> d8;
  const auto means =
      hn::DemoteTo(d8, hn::ConvertTo(di, hn::ConvertTo(df, hn::BitCast(di, sums)) * reciprocals));
  if constexpr (kOutput == Output::allBytes) {
    hn::StoreU(means, d8, out + lane);
  } else {
    const auto alpha = hn::LoadU(d8, alphaBytePattern.data() + lane % 4);
    if constexpr (kOutput == Output::colours) {
      hn::StoreU(hn::IfThenElse(hn::MaskFromVec(alpha), hn::LoadU(d8, out + lane), means), d8,
                 out + lane);
    } else {
      hn::StoreU(hn::And(means, alpha), d8, out + lane);
    }
  }
}

// P[1 .. length + radius] of a row, at prefix + 4j: the running sums of its
// pixels, then the whole row's sums repeated.
HWY_INLINE void prefixSums(const uint8_t* row, uint32_t* prefix, int32_t length, int32_t radius) {
#if HWY_TARGET == HWY_SCALAR
  uint32_t sums[4] = {};
  for (int32_t j = 1; j <= length + radius; ++j) {
    for (size_t byte = 0; byte < 4; ++byte) {
      if (j <= length) sums[byte] += row[(j - 1) * 4 + byte];
      prefix[j * 4 + byte] = sums[byte];
    }
  }
#else
  // A pixel's four sums in one vector.
  const hn::FixedTag<uint32_t, 4> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  auto sums = hn::Zero(d);
  int32_t x = 0;
  // Two pixels a step, so that the sums wait on one addition per two pixels.
  for (; x + 2 <= length; x += 2) {
    const auto first = hn::PromoteTo(d, hn::LoadU(d8, row + x * 4));
    const auto both = first + hn::PromoteTo(d, hn::LoadU(d8, row + x * 4 + 4));
    hn::StoreU(sums + first, d, prefix + (x + 1) * 4);
    sums = sums + both;
    hn::StoreU(sums, d, prefix + (x + 2) * 4);
  }
  if (x < length) {
    sums = sums + hn::PromoteTo(d, hn::LoadU(d8, row + x * 4));
    hn::StoreU(sums, d, prefix + (x + 1) * 4);
  }
  for (int32_t j = length + 1; j <= length + radius; ++j) hn::StoreU(sums, d, prefix + j * 4);
#endif
}

template <Output kOutput>
void rowPassWith(const RowPass& pass) {
  const size_t lanes = static_cast<size_t>(pass.width) * 4;
  const size_t radiusLanes = static_cast<size_t>(pass.radius) * 4;
  uint32_t* const origin = pass.prefix + radiusLanes;  // P[0]
  // P[x + r + 1] and P[x − r] for pixel x, at 4x lanes further on.
  const uint32_t* const windowEnds = origin + radiusLanes + 4;
  const uint32_t* const windowStarts = pass.prefix;
  for (int32_t y = 0; y < pass.height; ++y) {
    prefixSums(pass.source.row(y), origin, pass.width, pass.radius);
    uint8_t* const out = pass.destination.row(y);
    forEachVector(lanes, [&](auto d, size_t lane) {
      const hn::Rebind<float, decltype(d)> df;
      storeMeans<kOutput>(d, hn::LoadU(d, windowEnds + lane) - hn::LoadU(d, windowStarts + lane),
                          hn::LoadU(df, pass.reciprocals + lane), out, lane);
    });
  }
}

// Over one row of lanes: when kWritesMeans, the means of the sums to `out`;
// then the sums gain `entering` and lose `leaving`.
template <Output kOutput, bool kWritesMeans>
HWY_INLINE void slideSums(const ColumnPass& pass, const uint8_t* entering, const uint8_t* leaving,
                          float reciprocal, uint8_t* out) {
  forEachVector(static_cast<size_t>(pass.width) * 4, [&](auto d, size_t lane) {
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const auto sums = hn::LoadU(d, pass.sums + lane);
    if constexpr (kWritesMeans) {
      storeMeans<kOutput>(d, sums, hn::Set(hn::Rebind<float, decltype(d)>(), reciprocal), out,
                          lane);
    }
    hn::StoreU(sums + hn::PromoteTo(d, hn::LoadU(d8, entering + lane)) -
                   hn::PromoteTo(d, hn::LoadU(d8, leaving + lane)),
               d, pass.sums + lane);
  });
}

template <Output kOutput>
void columnPassWith(const ColumnPass& pass) {
  const int32_t radius = pass.radius;
  for (int32_t y = 0; y <= std::min(radius, pass.height - 1); ++y) {
    slideSums<kOutput, false>(pass, pass.source.row(y), pass.zeroRow, 0, nullptr);
  }
  for (int32_t y = 0; y < pass.height; ++y) {
    const int64_t entering = int64_t{y} + radius + 1;
    const int64_t leaving = int64_t{y} - radius;
    slideSums<kOutput, true>(
        pass,
        entering < pass.height ? pass.source.row(static_cast<int32_t>(entering)) : pass.zeroRow,
        leaving >= 0 ? pass.source.row(static_cast<int32_t>(leaving)) : pass.zeroRow,
        roundedUpReciprocal(windowCount(y, radius, pass.height)), pass.destination.row(y));
  }
}

void blurRowPass(const RowPass& pass) {
  switch (pass.output) {
    case Output::allBytes:
      return rowPassWith<Output::allBytes>(pass);
    case Output::colours:
      return rowPassWith<Output::colours>(pass);
    case Output::shadow:
      return rowPassWith<Output::shadow>(pass);
  }
}

void blurColumnPass(const ColumnPass& pass) {
  switch (pass.output) {
    case Output::allBytes:
      return columnPassWith<Output::allBytes>(pass);
    case Output::colours:
      return columnPassWith<Output::colours>(pass);
    case Output::shadow:
      return columnPassWith<Output::shadow>(pass);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace quillo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillo {

HWY_EXPORT(blurRowPass);
HWY_EXPORT(blurColumnPass);

namespace {

// The part of `rect` that lies inside the picture, so that a careless caller
// can never make a filter touch bytes outside the image.
PixelRect insidePicture(const PixelBuffer& picture, const PixelRect& rect) {
  if (picture.empty()) return {};
  return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, picture.width - 1),
          std::min(rect.bottom, picture.height - 1)};
}

// A radius below 1 counts as 1; one beyond the run's length is cut to it
// (the window covers the whole run either way), so no index sum overflows.
int32_t usableRadius(int32_t radius, int32_t length) { return std::clamp(radius, 1, length); }

RowBlock rectRows(PixelBuffer& picture, const PixelRect& area) {
  return {picture.row(area.top) + static_cast<size_t>(area.left) * 4, picture.stride()};
}

// Scratch rows of the rectangle's size, uninitialised.
std::unique_ptr<uint8_t[]> scratchFor(const PixelRect& area) {
  return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(area.width()) * 4 *
                                                   static_cast<size_t>(area.height()));
}

void rowPass(RowBlock source, RowBlock destination, const PixelRect& area, int32_t radius,
             Output output) {
  const int32_t width = area.width();
  const int32_t usable = usableRadius(radius, width);
  std::vector<uint32_t> prefix((static_cast<size_t>(width) + 2 * static_cast<size_t>(usable) + 1) *
                               4);
  std::vector<float> reciprocals(static_cast<size_t>(width) * 4);
  for (int32_t x = 0; x < width; ++x) {
    std::fill_n(reciprocals.begin() + x * 4, 4, roundedUpReciprocal(windowCount(x, usable, width)));
  }
  const RowPass pass{source, destination, width,         area.height(),
                     usable, output,      prefix.data(), reciprocals.data()};
  HWY_DYNAMIC_DISPATCH(blurRowPass)(pass);
}

// The column pass for windows too tall for a reciprocal, which only pictures
// taller than maxReciprocalCount can have: 64-bit sums and a division a byte.
void columnPassByDivision(const ColumnPass& pass) {
  const size_t lanes = static_cast<size_t>(pass.width) * 4;
  std::vector<uint64_t> sums(lanes);
  const auto add = [&](int64_t y) {
    const uint8_t* bytes = pass.source.row(static_cast<int32_t>(y));
    for (size_t i = 0; i < lanes; ++i) sums[i] += bytes[i];
  };
  const auto subtract = [&](int64_t y) {
    const uint8_t* bytes = pass.source.row(static_cast<int32_t>(y));
    for (size_t i = 0; i < lanes; ++i) sums[i] -= bytes[i];
  };
  for (int32_t y = 0; y <= std::min(pass.radius, pass.height - 1); ++y) add(y);
  for (int32_t y = 0; y < pass.height; ++y) {
    const uint64_t count = windowCount(y, pass.radius, pass.height);
    uint8_t* out = pass.destination.row(y);
    for (size_t i = 0; i < lanes; ++i) {
      out[i] = outputByte(pass.output, i % 4, static_cast<uint8_t>(sums[i] / count), out[i]);
    }
    if (int64_t{y} + pass.radius + 1 < pass.height) add(int64_t{y} + pass.radius + 1);
    if (int64_t{y} - pass.radius >= 0) subtract(int64_t{y} - pass.radius);
  }
}

void columnPass(RowBlock source, RowBlock destination, const PixelRect& area, int32_t radius,
                Output output) {
  const int32_t width = area.width();
  const int32_t usable = usableRadius(radius, area.height());
  std::vector<uint32_t> sums(static_cast<size_t>(width) * 4);
  std::vector<uint8_t> zeroRow(static_cast<size_t>(width) * 4);
  const ColumnPass pass{source, destination, width,       area.height(),
                        usable, output,      sums.data(), zeroRow.data()};
  const int64_t largestWindow = std::min<int64_t>(int64_t{usable} * 2 + 1, area.height());
  if (largestWindow > maxReciprocalCount) {
    columnPassByDivision(pass);
  } else {
    HWY_DYNAMIC_DISPATCH(blurColumnPass)(pass);
  }
}

// The row pass into scratch rows, then the column pass back into the picture.
void blurBothWays(PixelBuffer& picture, const PixelRect& rect, int32_t radius, Output output) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const RowBlock rows = rectRows(picture, area);
  const auto scratchBytes = scratchFor(area);
  const RowBlock scratch{scratchBytes.get(), static_cast<size_t>(area.width()) * 4};
  rowPass(rows, scratch, area, radius, Output::allBytes);
  columnPass(scratch, rows, area, radius, output);
}

Output outputFor(BlurAlpha alpha) {
  return alpha == BlurAlpha::average ? Output::allBytes : Output::colours;
}

}  // namespace

void blurRows(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const RowBlock rows = rectRows(picture, area);
  rowPass(rows, rows, area, radius, outputFor(alpha));
}

void blurColumns(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const RowBlock rows = rectRows(picture, area);
  const auto scratchBytes = scratchFor(area);
  const RowBlock original{scratchBytes.get(), static_cast<size_t>(area.width()) * 4};
  for (int32_t y = 0; y < area.height(); ++y) {
    std::memcpy(original.row(y), rows.row(y), original.stride);
  }
  columnPass(original, rows, area, radius, outputFor(alpha));
}

void blurBoth(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha) {
  blurBothWays(picture, rect, radius, outputFor(alpha));
}

void castShadow(PixelBuffer& picture, const PixelRect& rect, int32_t radius) {
  blurBothWays(picture, rect, radius, Output::shadow);
}

}  // namespace quillo
#endif  // HWY_ONCE
