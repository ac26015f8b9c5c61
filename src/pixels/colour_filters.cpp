/*
 * Colour filters and simple geometric edits on a rectangle of a picture whose pixels are four
 * bytes each, ordered blue, green, red, alpha. Each public routine first cuts the rectangle to the
 * picture with insidePicture and returns at once if nothing is left. Most then hand every pixel to
 * a lambda through forEachPixel, while fill, flip and mirror work on whole rows and pixelate on
 * blocks. The rectangle's right and bottom edges are inclusive. The colour filters change only the
 * three colour bytes and leave alpha as it was, and no state is kept between calls.
 */
#include "pixels/colour_filters.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pixels/primitives.h"

namespace quillo {
namespace {

// Byte offsets within one pixel; the colour loops run blue..red, so they never touch the alpha
// byte.
constexpr int blue = 0;
constexpr int green = 1;
constexpr int red = 2;
constexpr int alphaByte = 3;

// The part of `rect` that lies inside the picture, so that a careless caller
// can never make a filter touch bytes outside the image.
PixelRect insidePicture(const PixelBuffer& picture, const PixelRect& rect) {
  // An empty picture yields an empty rectangle, so no row of it is ever asked for.
  if (picture.empty()) return {};
  return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, picture.width - 1),
          std::min(rect.bottom, picture.height - 1)};
}

uint8_t* pixelAt(PixelBuffer& picture, int32_t x, int32_t y) {
  return picture.row(y) + static_cast<size_t>(x) * 4;
}

// Calls change(pixel) with a pointer to the four bytes of every pixel of
// the rectangle.
template <typename Change>
void forEachPixel(PixelBuffer& picture, const PixelRect& rect, Change change) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  for (int32_t y = area.top; y <= area.bottom; ++y) {
    uint8_t* pixel = pixelAt(picture, area.left, y);
    for (int32_t x = area.left; x <= area.right; ++x, pixel += 4) change(pixel);
  }
}

uint8_t clampToByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Saturation above 128: the largest step t ≤ wanted (in 1/128) by which every
// channel can move away from the grey without leaving 0..255.
int32_t allowedSaturationStep(const uint8_t* pixel, int32_t grey, int32_t wanted) {
  int32_t step = wanted;
  for (int channel = blue; channel <= red; ++channel) {
    const int32_t c = pixel[channel];
    const int32_t distance = c - grey;
    // Limits the step so that the channel plus distance × step / 128 stays within 255; e.g. c =
    // 200, grey = 100 gives step ≤ 55 × 128 / 100 = 70, and 200 + 100 × 70 / 128 = 254.
    if (distance > 0) step = std::min(step, (255 - c) * 128 / distance);
    if (distance < 0) step = std::min(step, c * 128 / -distance);
  }
  return step;
}

// The first block boundary at or after `first` of blocks `blockSize` long
// that have a boundary at `centre`.
int64_t firstBlockEnd(int32_t first, int32_t centre, int32_t blockSize) {
  // Aligns the blocks so that one boundary falls on the centre; e.g. first 0, centre 10, size 4
  // gives partial 2, so the blocks are [0,2), [2,6), [6,10), [10,14). centre is never below first,
  // as the caller takes it as left plus half the width.
  const int32_t partial = (centre - first) % blockSize;
  // When the centre is a whole number of blocks from first, the first block is full rather than
  // empty.
  return int64_t{first} + (partial == 0 ? blockSize : partial);
}

// Gives the block [left, right) × [top, bottom) the truncated mean of its
// blue, green and red.
void averageBlock(PixelBuffer& picture, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  uint64_t sum[3] = {};
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* pixel = pixelAt(picture, left, y);
    for (int32_t x = left; x < right; ++x, pixel += 4) {
      for (int channel = blue; channel <= red; ++channel) sum[channel] += pixel[channel];
    }
  }
  // The caller always passes right > left and bottom > top, so count is at least 1; the sums are
  // 64-bit, so even a block as large as the picture cannot overflow them.
  const uint64_t count = static_cast<uint64_t>(right - left) * static_cast<uint64_t>(bottom - top);
  uint8_t mean[3];
  for (int channel = blue; channel <= red; ++channel) {
    mean[channel] = static_cast<uint8_t>(sum[channel] / count);
  }
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* pixel = pixelAt(picture, left, y);
    for (int32_t x = left; x < right; ++x, pixel += 4) std::memcpy(pixel, mean, 3);
  }
}

}  // namespace

void adjustSaturation(PixelBuffer& picture, const PixelRect& rect, int32_t level) {
  const int32_t clampedLevel = std::clamp(level, 0, 256);
  // Level 128 leaves every pixel as it is, so the walk is skipped.
  if (clampedLevel == 128) return;
  forEachPixel(picture, rect, [clampedLevel](uint8_t* pixel) {
    const int32_t grey = (pixel[blue] + pixel[green] + pixel[red]) / 3;
    // Division rounds toward zero, so a channel never passes its target.
    if (clampedLevel < 128) {
      // Below 128 each channel moves a fraction (128 − level) / 128 of the way to the grey; e.g.
      // level 64 takes 200 with grey 100 to 200 − 100 × 64 / 128 = 150, and level 0 makes the
      // pixel grey.
      const int32_t step = 128 - clampedLevel;
      for (int channel = blue; channel <= red; ++channel) {
        pixel[channel] =
            static_cast<uint8_t>(pixel[channel] + (grey - pixel[channel]) * step / 128);
      }
      return;
    }
    // Above 128 every channel moves away from the grey by the same step, cut so that none clips,
    // which keeps the hue.
    const int32_t step = allowedSaturationStep(pixel, grey, clampedLevel - 128);
    for (int channel = blue; channel <= red; ++channel) {
      pixel[channel] = static_cast<uint8_t>(pixel[channel] + (pixel[channel] - grey) * step / 128);
    }
  });
}

void balanceColours(PixelBuffer& picture, const PixelRect& rect, uint32_t rgb) {
  int32_t up[3];
  int32_t down[3];
  for (int channel = blue; channel <= red; ++channel) {
    // Byte 0 of rgb is for blue, byte 1 for green and byte 2 for red. A byte above 128 lifts the
    // channel toward 255 and one below 128 scales it toward 0; 128 leaves it as it is.
    const int32_t m = static_cast<int32_t>((rgb >> (8 * channel)) & 0xFF);
    up[channel] = std::max(m - 128, 0);
    down[channel] = std::max(128 - m, 0);
  }
  forEachPixel(picture, rect, [&up, &down](uint8_t* pixel) {
    for (int channel = blue; channel <= red; ++channel) {
      // E.g. m = 192 gives up = 64, so c = 100 becomes 100 + 155 × 64 / 128 = 177; at most one of
      // up and down is non-zero, so the result stays within 0..255.
      const int32_t c = pixel[channel];
      pixel[channel] =
          static_cast<uint8_t>(c + (255 - c) * up[channel] / 128 - c * down[channel] / 128);
    }
  });
}

void tintSepia(PixelBuffer& picture, const PixelRect& rect) {
  forEachPixel(picture, rect, [](uint8_t* pixel) {
    // The weights sum to 1024, so luminance / 2^20 is 0..255; the offsets
    // give the brown cast (blue about 44 lower, red about 18 higher).
    const int32_t luminance = (117 * pixel[blue] + 601 * pixel[green] + 306 * pixel[red]) * 1024;
    // The largest luminance is 255 × 1024 × 1024, below 2^31; a negative difference truncates
    // toward zero and is then raised to 0.
    pixel[blue] = static_cast<uint8_t>(std::max((luminance - 46347025) / (1 << 20), 0));
    pixel[green] = static_cast<uint8_t>(std::max((luminance - 287585) / (1 << 20), 0));
    pixel[red] = static_cast<uint8_t>(std::min((luminance + 18748416) / (1 << 20), 255));
  });
}

void adjustBrightness(PixelBuffer& picture, const PixelRect& rect, int32_t level) {
  // Beyond −128 everything is black and beyond 384 white anyway; the clamp
  // keeps the sum below from overflowing.
  const int32_t shift = std::clamp(level, -128, 384) - 128;
  if (shift == 0) return;
  forEachPixel(picture, rect, [shift](uint8_t* pixel) {
    for (int channel = blue; channel <= red; ++channel) {
      // shift is −256..256 after the clamp, so the sum is −256..511 before clampToByte.
      pixel[channel] = clampToByte(pixel[channel] + shift);
    }
  });
}

void applyThreshold(PixelBuffer& picture, const PixelRect& rect, int32_t level) {
  // The colour sum runs 0..765 and is compared with 3 × level in 64 bits, so any level is allowed:
  // a level of 0 or less makes every pixel white, and one above 255 makes every pixel black.
  const int64_t limit = int64_t{3} * level;
  forEachPixel(picture, rect, [limit](uint8_t* pixel) {
    const uint8_t value = pixel[blue] + pixel[green] + pixel[red] >= limit ? 255 : 0;
    pixel[blue] = value;
    pixel[green] = value;
    pixel[red] = value;
  });
}

void invertColours(PixelBuffer& picture, const PixelRect& rect) {
  forEachPixel(picture, rect, [](uint8_t* pixel) {
    for (int channel = blue; channel <= red; ++channel) {
      pixel[channel] = static_cast<uint8_t>(255 - pixel[channel]);
    }
  });
}

void fillPixels(PixelBuffer& picture, const PixelRect& rect, uint32_t argb) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const size_t rowBytes = static_cast<size_t>(area.width()) * 4;
  // fill32 is called once for each row of the area, because the rows of the picture are reached
  // one at a time through picture.row.
  for (int32_t y = area.top; y <= area.bottom; ++y) {
    fill32(pixelAt(picture, area.left, y), rowBytes, argb);
  }
}

void setAlpha(PixelBuffer& picture, const PixelRect& rect, uint8_t alpha) {
  forEachPixel(picture, rect, [alpha](uint8_t* pixel) { pixel[alphaByte] = alpha; });
}

void flipVertical(PixelBuffer& picture, const PixelRect& rect) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  const size_t rowBytes = static_cast<size_t>(area.width()) * 4;
  // The rows swap in pairs moving inward, and the middle row of an odd height stays where it is.
  for (int32_t top = area.top, bottom = area.bottom; top < bottom; ++top, --bottom) {
    uint8_t* upper = pixelAt(picture, area.left, top);
    std::swap_ranges(upper, upper + rowBytes, pixelAt(picture, area.left, bottom));
  }
}

void mirrorHorizontal(PixelBuffer& picture, const PixelRect& rect) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  for (int32_t y = area.top; y <= area.bottom; ++y) {
    uint8_t* left = pixelAt(picture, area.left, y);
    uint8_t* right = pixelAt(picture, area.right, y);
    // Whole pixels are swapped, alpha included, and the pointers stop when they meet, so an odd
    // middle pixel stays put.
    for (; left < right; left += 4, right -= 4) {
      uint8_t kept[4];
      std::memcpy(kept, left, 4);
      std::memcpy(left, right, 4);
      std::memcpy(right, kept, 4);
    }
  }
}

void pixelateBlocks(PixelBuffer& picture, const PixelRect& rect, int32_t blockSize) {
  const PixelRect area = insidePicture(picture, rect);
  if (area.empty()) return;
  // A block size below 1 counts as 1, which makes every block a single pixel and leaves the
  // picture unchanged.
  const int32_t size = std::max(blockSize, 1);
  const int32_t centreX = area.left + area.width() / 2;
  const int32_t centreY = area.top + area.height() / 2;
  // Block ends are computed in 64 bits: a huge block size would overflow.
  for (int64_t top = area.top, bottom = firstBlockEnd(area.top, centreY, size); top <= area.bottom;
       top = bottom, bottom += size) {
    // The blocks along the last row and column are cut at the area's edge (exclusive ends), so
    // averageBlock never reads outside the area.
    const auto blockBottom = static_cast<int32_t>(std::min<int64_t>(bottom, area.bottom + 1LL));
    for (int64_t left = area.left, right = firstBlockEnd(area.left, centreX, size);
         left <= area.right; left = right, right += size) {
      const auto blockRight = static_cast<int32_t>(std::min<int64_t>(right, area.right + 1LL));
      averageBlock(picture, static_cast<int32_t>(left), blockRight, static_cast<int32_t>(top),
                   blockBottom);
    }
  }
}

}  // namespace quillo
