// The scalers' row routines as Highway kernels, compiled once for every
// instruction set Highway targets (foreach_target.h includes this file again
// per target); the wrappers at the end dispatch each call to the best target
// the processor has. Each gives exactly the scalar routine's bytes.
//
// Both scalers fetch, for a vector of destination pixels, one source pixel
// per lane from a source row. When the vector's source columns lie within one
// vector's width of the first (always when enlarging) the source is loaded as
// one vector at the first column and each lane picks its pixel out of it
// (TableLookupLanes); otherwise the pixels are fetched one by one.
//
// The bilinear weights: a vector of pixels is split into two vectors of 16-bit
// lanes, bytes B and R of each pixel in one and G and A in the other, as the
// blend kernels do. With weights w and 256 − w, a × (256 − w) + b × w is at
// most 255 × 256 = 65280, so the whole sum fits a 16-bit lane before the
// shift.
#include <algorithm>
#include <cstring>

#include "pixels/scaling.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixels/scaling_kernels.cpp"
#include "pixels/highway_targets.h"

HWY_BEFORE_NAMESPACE();
namespace quillo {
namespace HWY_NAMESPACE {
#if HWY_TARGET == HWY_SCALAR
// One-byte vectors cannot be split into 16-bit lanes: this target keeps the
// scalar routines.
const ScalingRoutines* targetRoutines() { return &scalarScalingRoutines(); }
#else

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::Repartition<uint16_t, D8>;
using D32 = hn::Repartition<uint32_t, D8>;
using DI32 = hn::Repartition<int32_t, D8>;
using V8 = hn::Vec<D8>;
using V16 = hn::Vec<D16>;

HWY_INLINE int32_t pixelLanes() { return static_cast<int32_t>(hn::Lanes(D32())); }

// Whether a vector whose source columns run from `first` to `last` (they grow
// along the vector) can pick its pixels from the vector loaded at `first`,
// and from the one loaded `extra` pixels further on, without reading past a
// row of `width` pixels.
HWY_INLINE bool fitsOneVector(int32_t first, int32_t last, int32_t extra, int32_t width) {
  const int32_t lanes = pixelLanes();
  return first >= 0 && last >= first && last - first < lanes && first + lanes + extra <= width;
}

// The lane indices that pick `columns[k]` out of a vector loaded at columns[0].
HWY_INLINE auto pickIndices(const int32_t* columns) {
  const DI32 di32;
  return hn::IndicesFromVec(D32(), hn::LoadU(di32, columns) - hn::Set(di32, columns[0]));
}

template <class Indices>
HWY_INLINE V8 pick(const uint8_t* start, const Indices& indices) {
  const D8 d8;
  return hn::BitCast(d8, hn::TableLookupLanes(hn::BitCast(D32(), hn::LoadU(d8, start)), indices));
}

// Pixel columns[k] + step of the row, clamped to the last column, in lane k,
// one at a time; a column of -1 (outside the source) gives 0.
HWY_INLINE V8 fetch(const uint8_t* sourceRow, const int32_t* columns, int32_t lastColumn,
                    int32_t step) {
  HWY_ALIGN uint8_t pixels[HWY_MAX_BYTES] = {};
  for (int32_t k = 0; k < pixelLanes(); ++k) {
    if (columns[k] < 0) continue;
    const int32_t column = std::min(columns[k] + step, lastColumn);
    std::memcpy(pixels + k * 4, sourceRow + static_cast<size_t>(column) * 4, 4);
  }
  return hn::Load(D8(), pixels);
}

void pickColumns(const NearestPlan& plan, const uint8_t* sourceRow, int32_t endColumn,
                 uint8_t* out) {
  const int32_t lanes = pixelLanes();
  const int32_t* columns = plan.sourceColumn.data();
  int32_t x = 0;
  for (; x + lanes <= endColumn; x += lanes) {
    const int32_t* vector = columns + x;
    const V8 pixels =
        fitsOneVector(vector[0], vector[lanes - 1], 0, plan.sourceWidth)
            ? pick(sourceRow + static_cast<size_t>(vector[0]) * 4, pickIndices(vector))
            : fetch(sourceRow, vector, plan.sourceWidth - 1, 0);
    hn::StoreU(pixels, D8(), out + static_cast<size_t>(x) * 4);
  }
  for (; x < endColumn; ++x) {  // the last few, one by one
    std::memcpy(out + static_cast<size_t>(x) * 4, sourceRow + static_cast<size_t>(columns[x]) * 4,
                4);
  }
}

// (a × (256 − w) + b × w) >> 8 in every byte; `weight` holds w for each
// 16-bit lane.
HWY_INLINE V8 interpolate(V8 a, V8 b, V16 weight) {
  const D16 d16;
  const V16 rest = hn::Set(d16, 256) - weight;
  const V16 aLanes = hn::BitCast(d16, a);
  const V16 bLanes = hn::BitCast(d16, b);
  const V16 lowByte = hn::Set(d16, 0x00FF);
  const V16 even =
      hn::ShiftRight<8>(hn::And(aLanes, lowByte) * rest + hn::And(bLanes, lowByte) * weight);
  // The odd result belongs in the high byte: it is kept there instead of
  // shifting down and back up.
  const V16 odd = hn::And(hn::ShiftRight<8>(aLanes) * rest + hn::ShiftRight<8>(bLanes) * weight,
                          hn::Set(d16, 0xFF00));
  return hn::BitCast(D8(), hn::Or(even, odd));
}

void filterColumns(const BilinearPlan& plan, const uint8_t* sourceRow, int32_t firstColumn,
                   int32_t endColumn, uint8_t* out) {
  const D32 d32;
  const int32_t lanes = pixelLanes();
  const int32_t* columns = plan.sourceColumn.data();
  const int32_t* weights = plan.columnWeight.data();
  int32_t x = firstColumn;
  for (; x + lanes <= endColumn; x += lanes, out += lanes * 4) {
    const int32_t* vector = columns + x;
    V8 left;
    V8 right;
    // The right neighbours are the vector loaded one pixel on.
    if (fitsOneVector(vector[0], vector[lanes - 1], 1, plan.sourceWidth)) {
      const auto indices = pickIndices(vector);
      const uint8_t* start = sourceRow + static_cast<size_t>(vector[0]) * 4;
      left = pick(start, indices);
      right = pick(start + 4, indices);
    } else {
      left = fetch(sourceRow, vector, plan.sourceWidth - 1, 0);
      right = fetch(sourceRow, vector, plan.sourceWidth - 1, 1);
    }
    // The weight of each pixel, in its 32-bit lane, reaches both 16-bit halves.
    const auto weight = hn::BitCast(d32, hn::LoadU(DI32(), weights + x));
    hn::StoreU(
        interpolate(left, right, hn::BitCast(D16(), hn::Or(weight, hn::ShiftLeft<16>(weight)))),
        D8(), out);
  }
  if (x < endColumn) scalarScalingRoutines().filterColumns(plan, sourceRow, x, endColumn, out);
}

void blendRows(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int32_t weight,
               size_t byteCount) {
  const D8 d8;
  const V16 w = hn::Set(D16(), static_cast<uint16_t>(weight));
  const size_t lanes = hn::Lanes(d8);
  size_t i = 0;
  for (; i + lanes <= byteCount; i += lanes) {
    hn::StoreU(interpolate(hn::LoadU(d8, top + i), hn::LoadU(d8, bottom + i), w), d8, out + i);
  }
  if (i < byteCount) {
    scalarScalingRoutines().blendRows(out + i, top + i, bottom + i, weight, byteCount - i);
  }
}

const ScalingRoutines* targetRoutines() {
  static constexpr ScalingRoutines routines{pickColumns, filterColumns, blendRows};
  return &routines;
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace quillo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillo {

HWY_EXPORT(targetRoutines);

namespace {

// Looked up on every call, so that forcing a target takes effect at once.
void dispatchedPickColumns(const NearestPlan& plan, const uint8_t* sourceRow, int32_t endColumn,
                           uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(targetRoutines)()->pickColumns(plan, sourceRow, endColumn, out);
}

void dispatchedFilterColumns(const BilinearPlan& plan, const uint8_t* sourceRow,
                             int32_t firstColumn, int32_t endColumn, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(targetRoutines)
  ()->filterColumns(plan, sourceRow, firstColumn, endColumn, out);
}

void dispatchedBlendRows(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int32_t weight,
                         size_t byteCount) {
  HWY_DYNAMIC_DISPATCH(targetRoutines)()->blendRows(out, top, bottom, weight, byteCount);
}

}  // namespace

const ScalingRoutines& scalingRoutines(bool accelerate) {
  static constexpr ScalingRoutines dispatched{dispatchedPickColumns, dispatchedFilterColumns,
                                              dispatchedBlendRows};
  return accelerate ? dispatched : scalarScalingRoutines();
}

}  // namespace quillo
#endif  // HWY_ONCE
