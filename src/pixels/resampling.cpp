#include "pixels/resampling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "pixels/primitives.h"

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

uint8_t clampToByte(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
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
// destination column or row, and the kernel values of its four taps.
struct CubicSource {
  int64_t source = 0;
  std::array<int32_t, 4> kernel{};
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
          kernel[static_cast<size_t>(std::abs(256 * m - fraction))];
    }
  }
}

// One result pixel of the bicubic resize from its 4 × 4 taps around (sx, sy).
void cubicPixel(const PixelBuffer& input, const CubicSource& column, const CubicSource& row,
                uint8_t* out) {
  const int64_t pixelCount = int64_t{input.width} * input.height;
  int64_t sums[4] = {};
  int64_t totalWeight = 0;
  for (int32_t my = 0; my < 4; ++my) {
    const int64_t rowStart = (row.source + my - 1) * input.width;
    for (int32_t mx = 0; mx < 4; ++mx) {
      const int64_t index = rowStart + column.source + mx - 1;
      if (index < 0 || index >= pixelCount) continue;
      const int32_t weight =
          column.kernel[static_cast<size_t>(mx)] * row.kernel[static_cast<size_t>(my)] / 256;
      const uint8_t* tap = input.bytes.data() + static_cast<size_t>(index) * 4;
      totalWeight += weight;
      for (int c = 0; c < 4; ++c) sums[c] += int64_t{weight} * tap[c];
    }
  }
  if (totalWeight == 0) totalWeight = 1;
  for (int c = 0; c < 4; ++c) out[c] = clampToByte(sums[c] / totalWeight);
}

// Lanczos-2: the taps of every destination position along one direction.
struct LanczosTaps {
  std::vector<int32_t> firstTap;    // per destination position
  std::vector<size_t> weightStart;  // per position, and one past the last
  std::vector<int64_t> weights;
  std::vector<int64_t> weightSum;  // per position
};

double lanczos2(double x) {
  constexpr double pi = 3.1415927410125732;
  if (std::fabs(x) >= 2) return 0;
  auto sinc = [](double t) { return t == 0 ? 1.0 : std::sin(pi * t) / (pi * t); };
  return sinc(x) * sinc(x / 2);
}

// `count` destination positions over `inputCount` source pixels (both ≥ 1).
void planLanczosAxis(int32_t inputCount, int32_t count, LanczosTaps& taps) {
  const double n = inputCount;
  const double size = count;
  const double g = inputCount > 1 && count > 1 ? (size - 1) / (n - 1) : size / n;
  taps.firstTap.assign(static_cast<size_t>(count), 0);
  taps.weightStart.assign(static_cast<size_t>(count) + 1, 0);
  taps.weightSum.assign(static_cast<size_t>(count), 0);
  taps.weights.clear();
  for (int32_t i = 0; i < count; ++i) {
    const double centre = i / g;
    // Clamped while still in double precision, so that the conversions
    // below are exact.
    const auto first = static_cast<int32_t>(std::max(std::floor(centre - 2 / g), 0.0));
    const auto last = static_cast<int32_t>(std::min(std::ceil(centre + 2 / g), n - 1));
    taps.firstTap[static_cast<size_t>(i)] = first;
    int64_t sum = 0;
    for (int32_t k = first; k <= last; ++k) {
      const auto weight = static_cast<int64_t>(lanczos2((centre - k) * g) * g * 65536);
      taps.weights.push_back(weight);
      sum += weight;
    }
    taps.weightSum[static_cast<size_t>(i)] = sum;
    taps.weightStart[static_cast<size_t>(i) + 1] = taps.weights.size();
  }
}

// (Σ weight × byte) / (1 + Σ weight), the one division of both passes.
uint8_t lanczosByte(int64_t weighted, int64_t weightSum) {
  const int64_t divisor = weightSum == -1 ? 1 : 1 + weightSum;
  return clampToByte(weighted / divisor);
}

// Every row of `input` to the scratch picture's width.
void lanczosRows(const LanczosTaps& taps, const PixelBuffer& input, PixelBuffer& scratch) {
  for (int32_t y = 0; y < input.height; ++y) {
    const uint8_t* in = input.row(y);
    uint8_t* out = scratch.row(y);
    for (int32_t i = 0; i < scratch.width; ++i, out += 4) {
      const size_t index = static_cast<size_t>(i);
      const uint8_t* tap = in + static_cast<size_t>(taps.firstTap[index]) * 4;
      int64_t sums[4] = {};
      for (size_t w = taps.weightStart[index]; w < taps.weightStart[index + 1]; ++w, tap += 4) {
        for (int c = 0; c < 4; ++c) sums[c] += taps.weights[w] * tap[c];
      }
      for (int c = 0; c < 4; ++c) out[c] = lanczosByte(sums[c], taps.weightSum[index]);
    }
  }
}

// Every column of the scratch picture to the result's height, a result row
// at a time: the row's taps are whole scratch rows, summed into `sums`.
void lanczosColumns(const LanczosTaps& taps, const PixelBuffer& scratch, PixelBuffer& result,
                    std::vector<int64_t>& sums) {
  const size_t byteCount = result.stride();
  for (int32_t j = 0; j < result.height; ++j) {
    const size_t index = static_cast<size_t>(j);
    std::fill(sums.begin(), sums.end(), 0);
    int32_t tapRow = taps.firstTap[index];
    for (size_t w = taps.weightStart[index]; w < taps.weightStart[index + 1]; ++w, ++tapRow) {
      const uint8_t* in = scratch.row(tapRow);
      const int64_t weight = taps.weights[w];
      for (size_t b = 0; b < byteCount; ++b) sums[b] += weight * in[b];
    }
    uint8_t* out = result.row(j);
    for (size_t b = 0; b < byteCount; ++b) out[b] = lanczosByte(sums[b], taps.weightSum[index]);
  }
}

}  // namespace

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
    if (!isInside(row.source, input.height)) {
      clearBytes(out, result.stride());
      continue;
    }
    for (const CubicSource& column : columns) {
      if (isInside(column.source, input.width)) {
        cubicPixel(input, column, row, out);
      } else {
        clearBytes(out, 4);
      }
      out += 4;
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
  std::vector<int64_t> sums;
  try {
    planLanczosAxis(input.width, result.width, across);
    planLanczosAxis(input.height, result.height, down);
    sums.resize(result.stride());
  } catch (const std::bad_alloc&) {
    return PixelStatus::outOfMemory;
  } catch (const std::length_error&) {
    return PixelStatus::outOfMemory;
  }
  const PixelStatus status = allocatePixels(scratch, result.width, input.height);
  if (status != PixelStatus::ok) return status;
  lanczosRows(across, input, scratch);
  lanczosColumns(down, scratch, result, sums);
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
