// The two scalers the presenter fits a window's picture to its client area
// with: nearest neighbour and a sharpened bilinear filter. Each works from a
// plan, the source column and row of every destination column and row, built
// once for a pair of sizes and reused while the sizes stay the same. Scaling
// a band of rows then allocates nothing, and bands of one picture may run at
// once on disjoint destination rows (worker pool jobs): they share only the
// plan and the source, which they read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels/pixel_buffer.h"

namespace quillo {

// Nearest neighbour in 16.16 fixed point: step = W × 65536 / Dw (integer
// division), destination column i takes source column (i × step) >> 16, and
// rows likewise with H and Dh.
struct NearestPlan {
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  int32_t width = 0;  // of the destination
  int32_t height = 0;
  // Per destination column and row: the source column or row, -1 where it
  // falls outside the source (the destination pixel is cleared to 0).
  std::vector<int32_t> sourceColumn;
  std::vector<int32_t> sourceRow;
};

// Rebuilds the tables only when a size differs from the plan's. A size of 0
// or less gives an empty plan (every size 0).
void planNearest(NearestPlan& plan, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                 int32_t height);

// The bilinear filter lines up the first and last pixels of both pictures:
// the source position of destination column i is the 8.8 fixed-point number
// ((W − 1) × 100 × 256 × i) / ((Dw − 1) × 100) (the extents in hundredths of
// a pixel, a destination extent of 0 taken as 100), and rows likewise. The
// integer part is the left (top) source pixel, the right (bottom) neighbour is
// the next pixel, clamped to the last one, and the fraction f, sharpened to
// s(f), weighs the neighbour: per byte, first along each source row
//   h = (left × (256 − s(fx)) + right × s(fx)) >> 8,
// then down the column
//   out = (h_top × (256 − s(fy)) + h_bottom × s(fy)) >> 8.
// Equal sizes give an exact copy.
struct BilinearPlan {
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  int32_t width = 0;  // of the destination
  int32_t height = 0;
  // Per destination column and row: the left (top) source column (row), -1
  // where it falls outside the source (the pixel is cleared to 0), and the
  // sharpened weight 0..255 of its right (bottom) neighbour.
  std::vector<int32_t> sourceColumn;
  std::vector<int32_t> columnWeight;
  std::vector<int32_t> sourceRow;
  std::vector<int32_t> rowWeight;
};

// Rebuilds the tables only when a size differs from the plan's. A size of 0
// or less gives an empty plan (every size 0).
void planBilinear(BilinearPlan& plan, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                  int32_t height);

// The row routines the scalers are made of. Each is exact integer
// arithmetic, so the scalar routines and the accelerated ones give the same
// bytes.
struct ScalingRoutines {
  // Nearest: destination columns [0, endColumn), every one of which has a
  // source column, picked from one source row into `out`, 4 bytes a column.
  void (*pickColumns)(const NearestPlan& plan, const uint8_t* sourceRow, int32_t endColumn,
                      uint8_t* out);
  // Bilinear along a source row: destination columns [firstColumn, endColumn)
  // into `out`, 4 bytes a column.
  void (*filterColumns)(const BilinearPlan& plan, const uint8_t* sourceRow, int32_t firstColumn,
                        int32_t endColumn, uint8_t* out);
  // Bilinear down the columns: (top × (256 − weight) + bottom × weight) >> 8
  // for each of `byteCount` bytes, weight 0..256.
  void (*blendRows)(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int32_t weight,
                    size_t byteCount);
};

// The scalar routines: the truth the accelerated ones are held to.
const ScalingRoutines& scalarScalingRoutines();
// The routines in use: Highway kernels dispatched to the best instruction set
// the processor has, or the scalar routines when `accelerate` is false (the
// settings switch processor features off).
const ScalingRoutines& scalingRoutines(bool accelerate);

// Destination rows [firstRow, endRow) of `destination`, already allocated at
// the plan's size, from `source` at the plan's source size. They do nothing
// for an empty plan or for buffers of other sizes; rows outside the
// destination are skipped.
void scaleNearestRows(const NearestPlan& plan, const PixelBuffer& source, PixelBuffer& destination,
                      int32_t firstRow, int32_t endRow,
                      const ScalingRoutines& routines = scalarScalingRoutines());
void scaleBilinearRows(const BilinearPlan& plan, const PixelBuffer& source,
                       PixelBuffer& destination, int32_t firstRow, int32_t endRow,
                       const ScalingRoutines& routines = scalarScalingRoutines());

// s(f) = clamp(round((f − 128) × 1.25 + 128), 0, 255) for f = 0..255: pushes
// the weights near the middle apart, which sharpens the picture.
const std::array<uint8_t, 256>& sharpeningTable();

}  // namespace quillo
