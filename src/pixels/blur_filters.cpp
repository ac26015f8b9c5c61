#include "pixels/blur_filters.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace quillo {
namespace {

// The bytes of a pixel a pass averages: [first, end) of blue, green, red,
// alpha. The others are neither read nor written.
struct Channels {
  int first;
  int end;
};

constexpr Channels colours{0, 3};
constexpr Channels coloursAndAlpha{0, 4};
constexpr Channels alphaOnly{3, 4};

Channels channelsFor(BlurAlpha alpha) {
  return alpha == BlurAlpha::average ? coloursAndAlpha : colours;
}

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

// The number of positions of the window [i − radius, i + radius] that lie in
// 0..length − 1.
uint32_t windowCount(int32_t i, int32_t radius, int32_t length) {
  const int64_t first = std::max<int64_t>(int64_t{i} - radius, 0);
  const int64_t last = std::min<int64_t>(int64_t{i} + radius, length - 1);
  return static_cast<uint32_t>(last - first + 1);
}

// One row: destination pixel x becomes the mean of the source pixels of its
// window. Source and destination are different memory. A row is at most
// maxPixelWidth long, so 32-bit sums cannot overflow.
void rowPass(const uint8_t* source, uint8_t* destination, int32_t length, int32_t radius,
             Channels channels) {
  static_assert(int64_t{255} * maxPixelWidth <= UINT32_MAX);
  uint32_t sum[4] = {};
  for (int32_t x = 0; x <= std::min(radius, length - 1); ++x) {
    for (int c = channels.first; c < channels.end; ++c) sum[c] += source[x * 4 + c];
  }
  for (int32_t x = 0; x < length; ++x) {
    const uint32_t count = windowCount(x, radius, length);
    for (int c = channels.first; c < channels.end; ++c) {
      destination[x * 4 + c] = static_cast<uint8_t>(sum[c] / count);
    }
    const int64_t entering = int64_t{x} + radius + 1;
    const int64_t leaving = int64_t{x} - radius;
    for (int c = channels.first; c < channels.end; ++c) {
      if (entering < length) sum[c] += source[entering * 4 + c];
      if (leaving >= 0) sum[c] -= source[leaving * 4 + c];
    }
  }
}

// The rows of a rectangle, in the picture or in scratch memory: row y starts
// at bytes + y × stride.
struct RowBlock {
  uint8_t* bytes;
  size_t stride;
  uint8_t* row(int32_t y) const { return bytes + static_cast<size_t>(y) * stride; }
};

// The column pass, walked row by row with one running sum per column byte so
// that memory is read in order: destination row y becomes the mean of the
// source rows of its window. Source and destination are different memory.
// Columns may be taller than 2^24 pixels, so the sums are 64-bit.
void columnPass(const RowBlock& source, const RowBlock& destination, int32_t width, int32_t height,
                int32_t radius, Channels channels) {
  std::vector<uint64_t> sums(static_cast<size_t>(width) * 4);
  const auto addRow = [&](int64_t y) {
    const uint8_t* bytes = source.row(static_cast<int32_t>(y));
    for (int32_t x = 0; x < width; ++x) {
      for (int c = channels.first; c < channels.end; ++c) sums[x * 4 + c] += bytes[x * 4 + c];
    }
  };
  const auto subtractRow = [&](int64_t y) {
    const uint8_t* bytes = source.row(static_cast<int32_t>(y));
    for (int32_t x = 0; x < width; ++x) {
      for (int c = channels.first; c < channels.end; ++c) sums[x * 4 + c] -= bytes[x * 4 + c];
    }
  };
  for (int32_t y = 0; y <= std::min(radius, height - 1); ++y) addRow(y);
  for (int32_t y = 0; y < height; ++y) {
    const uint64_t count = windowCount(y, radius, height);
    uint8_t* out = destination.row(y);
    for (int32_t x = 0; x < width; ++x) {
      for (int c = channels.first; c < channels.end; ++c) {
        out[x * 4 + c] = static_cast<uint8_t>(sums[x * 4 + c] / count);
      }
    }
    if (int64_t{y} + radius + 1 < height) addRow(int64_t{y} + radius + 1);
    if (int64_t{y} - radius >= 0) subtractRow(int64_t{y} - radius);
  }
}

RowBlock rectRows(PixelBuffer& picture, const PixelRect& area) {
  return {picture.row(area.top) + static_cast<size_t>(area.left) * 4, picture.stride()};
}

// Uninitialised scratch rows of the rectangle's size.
std::unique_ptr<uint8_t[]> scratchFor(const PixelRect& area) {
  return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(area.width()) * 4 *
                                                   static_cast<size_t>(area.height()));
}

// The row pass into scratch rows, then the column pass back into the picture.
void blurBothWays(PixelBuffer& picture, const PixelRect& rect, int32_t radius, Channels channels) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const RowBlock rows = rectRows(picture, area);
  const auto scratchBytes = scratchFor(area);
  const RowBlock scratch{scratchBytes.get(), static_cast<size_t>(area.width()) * 4};
  const int32_t rowRadius = usableRadius(radius, area.width());
  for (int32_t y = 0; y < area.height(); ++y) {
    rowPass(rows.row(y), scratch.row(y), area.width(), rowRadius, channels);
  }
  columnPass(scratch, rows, area.width(), area.height(), usableRadius(radius, area.height()),
             channels);
}

}  // namespace

void blurRows(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const RowBlock rows = rectRows(picture, area);
  const size_t rowBytes = static_cast<size_t>(area.width()) * 4;
  const auto original = std::make_unique_for_overwrite<uint8_t[]>(rowBytes);
  const int32_t usable = usableRadius(radius, area.width());
  for (int32_t y = 0; y < area.height(); ++y) {
    std::memcpy(original.get(), rows.row(y), rowBytes);
    rowPass(original.get(), rows.row(y), area.width(), usable, channelsFor(alpha));
  }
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
  columnPass(original, rows, area.width(), area.height(), usableRadius(radius, area.height()),
             channelsFor(alpha));
}

void blurBoth(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha) {
  blurBothWays(picture, rect, radius, channelsFor(alpha));
}

void castShadow(PixelBuffer& picture, const PixelRect& rect, int32_t radius) {
  blurBothWays(picture, rect, radius, alphaOnly);
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const RowBlock rows = rectRows(picture, area);
  for (int32_t y = 0; y < area.height(); ++y) {
    uint8_t* pixel = rows.row(y);
    for (int32_t x = 0; x < area.width(); ++x, pixel += 4) std::memset(pixel, 0, 3);
  }
}

}  // namespace quillo
