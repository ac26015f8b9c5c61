#include "pixels/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixels/primitives.h"

namespace quillo {

namespace {

// a × b / c for non-negative numbers, floored, without overflow for any sizes
// a picture may have: the same as 64-bit arithmetic wherever that does not
// overflow.
int64_t multiplyDivide(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

bool isEmptySize(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height) {
  return sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0;
}

template <class Plan>
bool hasSizes(const Plan& plan, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
              int32_t height) {
  return plan.sourceWidth == sourceWidth && plan.sourceHeight == sourceHeight &&
         plan.width == width && plan.height == height;
}

bool holds(const PixelBuffer& buffer, int32_t width, int32_t height) {
  return buffer.width == width && buffer.height == height &&
         buffer.bytes.size() >= buffer.stride() * static_cast<size_t>(height);
}

// Whether the plan has a picture and both buffers have its sizes, so that
// every index in its tables lies inside them.
template <class Plan>
bool canScale(const Plan& plan, const PixelBuffer& source, const PixelBuffer& destination) {
  return plan.width > 0 && holds(source, plan.sourceWidth, plan.sourceHeight) &&
         holds(destination, plan.width, plan.height);
}

// Nearest: the source pixel of each of `count` destination pixels over
// `sourceCount` source pixels. The running product i × step stays below
// sourceCount × 65536, so no source falls outside; the check keeps the table's
// promise all the same.
void nearestAxis(int32_t sourceCount, int32_t count, std::vector<int32_t>& index) {
  const int64_t step = int64_t{sourceCount} * 65536 / count;
  index.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t position = multiplyDivide(i, step, 65536);
    index[static_cast<size_t>(i)] = position < sourceCount ? static_cast<int32_t>(position) : -1;
  }
}

// Bilinear: the left (top) source pixel and the sharpened weight of its
// neighbour for each of `count` destination pixels over `sourceCount` source
// pixels. Positions run from 0 to exactly (sourceCount − 1) × 256, so the last
// destination pixel lands on the last source pixel with fraction 0 and none
// falls outside; the check keeps the table's promise all the same.
void bilinearAxis(int32_t sourceCount, int32_t count, std::vector<int32_t>& index,
                  std::vector<int32_t>& weight) {
  const std::array<uint8_t, 256>& sharpen = sharpeningTable();
  const int64_t sourceExtent = int64_t{sourceCount - 1} * 100;
  const int64_t extent = count > 1 ? int64_t{count - 1} * 100 : 100;
  index.resize(static_cast<size_t>(count));
  weight.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int64_t position = multiplyDivide(sourceExtent * 256, i, extent);
    const bool inside = (position >> 8) < sourceCount;
    index[static_cast<size_t>(i)] = inside ? static_cast<int32_t>(position >> 8) : -1;
    weight[static_cast<size_t>(i)] = inside ? sharpen[static_cast<size_t>(position & 255)] : 0;
  }
}

// The scalar row routines; see ScalingRoutines.
void pickColumns(const NearestPlan& plan, const uint8_t* sourceRow, int32_t endColumn,
                 uint8_t* out) {
  for (int32_t x = 0; x < endColumn; ++x, out += 4) {
    std::memcpy(out, sourceRow + static_cast<size_t>(plan.sourceColumn[static_cast<size_t>(x)]) * 4,
                4);
  }
}

void filterColumns(const BilinearPlan& plan, const uint8_t* sourceRow, int32_t firstColumn,
                   int32_t endColumn, uint8_t* out) {
  const int32_t lastColumn = plan.sourceWidth - 1;
  for (int32_t x = firstColumn; x < endColumn; ++x, out += 4) {
    const int32_t left = plan.sourceColumn[static_cast<size_t>(x)];
    if (left < 0) {
      clearBytes(out, 4);
      continue;
    }
    const uint8_t* a = sourceRow + static_cast<size_t>(left) * 4;
    const uint8_t* b = sourceRow + static_cast<size_t>(std::min(left + 1, lastColumn)) * 4;
    const uint32_t weight = static_cast<uint32_t>(plan.columnWeight[static_cast<size_t>(x)]);
    for (int c = 0; c < 4; ++c) {
      out[c] = static_cast<uint8_t>((a[c] * (256 - weight) + b[c] * weight) >> 8);
    }
  }
}

void blendRows(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int32_t weight,
               size_t byteCount) {
  const uint32_t w = static_cast<uint32_t>(weight);
  for (size_t k = 0; k < byteCount; ++k) {
    out[k] = static_cast<uint8_t>((top[k] * (256 - w) + bottom[k] * w) >> 8);
  }
}

// Destination columns are scaled in chunks of this many, so that the two
// filtered source rows of a chunk fit on the stack (and in the first-level
// cache) whatever the picture's width.
constexpr int32_t chunkColumns = 512;

// One chunk of columns of the two source rows the current destination row
// blends, filtered horizontally. Destination rows take their source rows in
// increasing order, so each source row is filtered once per chunk and band:
// when enlarging, consecutive destination rows blend the same pair.
class FilteredRows {
 public:
  FilteredRows(const BilinearPlan& plan, const PixelBuffer& source, const ScalingRoutines& routines,
               int32_t firstColumn, int32_t endColumn)
      : plan_(plan),
        source_(source),
        routines_(routines),
        firstColumn_(firstColumn),
        endColumn_(endColumn) {}

  // Source row `row` filtered; never evicts `keep`.
  const uint8_t* get(int32_t row, int32_t keep) {
    for (int slot = 0; slot < 2; ++slot) {
      if (row_[slot] == row) return pixels_[slot];
    }
    const int slot = row_[0] == keep ? 1 : 0;
    routines_.filterColumns(plan_, source_.row(row), firstColumn_, endColumn_, pixels_[slot]);
    row_[slot] = row;
    return pixels_[slot];
  }

 private:
  const BilinearPlan& plan_;
  const PixelBuffer& source_;
  const ScalingRoutines& routines_;
  int32_t firstColumn_;
  int32_t endColumn_;
  int32_t row_[2] = {-1, -1};
  alignas(64) uint8_t pixels_[2][chunkColumns * 4];
};

}  // namespace

const std::array<uint8_t, 256>& sharpeningTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int f = 0; f < 256; ++f) {
      const long value = std::lround((f - 128) * 1.25 + 128);
      t[static_cast<size_t>(f)] = static_cast<uint8_t>(std::clamp(value, 0L, 255L));
    }
    return t;
  }();
  return table;
}

void planNearest(NearestPlan& plan, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                 int32_t height) {
  if (isEmptySize(sourceWidth, sourceHeight, width, height)) {
    plan = NearestPlan{};
    return;
  }
  if (hasSizes(plan, sourceWidth, sourceHeight, width, height)) return;
  nearestAxis(sourceWidth, width, plan.sourceColumn);
  nearestAxis(sourceHeight, height, plan.sourceRow);
  plan.sourceWidth = sourceWidth;
  plan.sourceHeight = sourceHeight;
  plan.width = width;
  plan.height = height;
}

void scaleNearestRows(const NearestPlan& plan, const PixelBuffer& source, PixelBuffer& destination,
                      int32_t firstRow, int32_t endRow, const ScalingRoutines& routines) {
  if (!canScale(plan, source, destination)) return;
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, plan.height);
  const size_t rowBytes = destination.stride();
  // Source columns grow with the destination column, so the columns that have
  // one come first and the rest are cleared.
  const int32_t* columns = plan.sourceColumn.data();
  const int32_t columnsInside =
      static_cast<int32_t>(std::find(columns, columns + plan.width, -1) - columns);
  for (int32_t y = firstRow; y < endRow; ++y) {
    uint8_t* out = destination.row(y);
    const int32_t sourceRow = plan.sourceRow[static_cast<size_t>(y)];
    if (sourceRow < 0) {
      clearBytes(out, rowBytes);
      continue;
    }
    // An enlarged row repeats the one above it; only a row of this band may be
    // copied, since another band's rows are being written meanwhile.
    if (y > firstRow && sourceRow == plan.sourceRow[static_cast<size_t>(y) - 1]) {
      copyBytes(out, destination.row(y - 1), rowBytes);
      continue;
    }
    routines.pickColumns(plan, source.row(sourceRow), columnsInside, out);
    clearBytes(out + static_cast<size_t>(columnsInside) * 4,
               static_cast<size_t>(plan.width - columnsInside) * 4);
  }
}

void planBilinear(BilinearPlan& plan, int32_t sourceWidth, int32_t sourceHeight, int32_t width,
                  int32_t height) {
  if (isEmptySize(sourceWidth, sourceHeight, width, height)) {
    plan = BilinearPlan{};
    return;
  }
  if (hasSizes(plan, sourceWidth, sourceHeight, width, height)) return;
  bilinearAxis(sourceWidth, width, plan.sourceColumn, plan.columnWeight);
  bilinearAxis(sourceHeight, height, plan.sourceRow, plan.rowWeight);
  plan.sourceWidth = sourceWidth;
  plan.sourceHeight = sourceHeight;
  plan.width = width;
  plan.height = height;
}

const ScalingRoutines& scalarScalingRoutines() {
  static constexpr ScalingRoutines routines{pickColumns, filterColumns, blendRows};
  return routines;
}

void scaleBilinearRows(const BilinearPlan& plan, const PixelBuffer& source,
                       PixelBuffer& destination, int32_t firstRow, int32_t endRow,
                       const ScalingRoutines& routines) {
  if (!canScale(plan, source, destination)) return;
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, plan.height);
  const int32_t lastRow = plan.sourceHeight - 1;
  for (int32_t firstColumn = 0; firstColumn < plan.width; firstColumn += chunkColumns) {
    const int32_t endColumn = std::min(firstColumn + chunkColumns, plan.width);
    const size_t chunkBytes = static_cast<size_t>(endColumn - firstColumn) * 4;
    FilteredRows filtered(plan, source, routines, firstColumn, endColumn);
    for (int32_t y = firstRow; y < endRow; ++y) {
      uint8_t* out = destination.row(y) + static_cast<size_t>(firstColumn) * 4;
      const int32_t top = plan.sourceRow[static_cast<size_t>(y)];
      if (top < 0) {
        clearBytes(out, chunkBytes);
        continue;
      }
      const uint8_t* topPixels = filtered.get(top, -1);
      const int32_t weight = plan.rowWeight[static_cast<size_t>(y)];
      if (weight == 0) {
        copyBytes(out, topPixels, chunkBytes);
        continue;
      }
      const uint8_t* bottomPixels = filtered.get(std::min(top + 1, lastRow), top);
      routines.blendRows(out, topPixels, bottomPixels, weight, chunkBytes);
    }
  }
}

}  // namespace quillo
