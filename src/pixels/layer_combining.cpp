/*
 * Places, mixes and masks whole pictures of four-byte pixels (blue, green, red, alpha) against
 * each other at script-given positions, and finds or copies rectangles. Every placement goes
 * through overlapOf, which turns a source position into the target columns and rows it covers plus
 * the source's offset, so each loop below walks only pixels both pictures have. stampPicture
 * blends by alpha and opacity, crossfadePictures and maskedCrossfade mix two equally placed
 * pictures into a result, and maskEqualPixels, opaqueBounds and copyRect work in place or on whole
 * pictures.
 */
#include "pixels/layer_combining.h"

#include <algorithm>
#include <cstring>

#include "pixels/blend_modes.h"
#include "pixels/primitives.h"

namespace quillo {

namespace {

// Where a picture placed at (x, y) meets a target: target columns
// [left, right) and rows [top, bottom), and the source's offset from them.
struct Overlap {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // Kept 64-bit so that column − x and row − y are computed without overflow before the cast back.
  int64_t x = 0;  // the source's position in the target
  int64_t y = 0;

  // A source lying wholly off the target gives left == right or top == bottom after clamping.
  bool empty() const { return right <= left || bottom <= top; }
  int32_t sourceColumn(int32_t column) const { return static_cast<int32_t>(column - x); }
  int32_t sourceRow(int32_t row) const { return static_cast<int32_t>(row - y); }
};

// Example: a 100-wide target and a 30-wide source at x = −10 give left 0, right clamp(20) = 20,
// and sourceColumn(0) = 10, so the source's first ten columns are skipped.
Overlap overlapOf(int32_t targetWidth, int32_t targetHeight, int32_t sourceWidth,
                  int32_t sourceHeight, int64_t x, int64_t y) {
  // Positions come from scripts: clamped so that the sums cannot overflow.
  constexpr int64_t far = int64_t{1} << 40;
  x = std::clamp(x, -far, far);
  y = std::clamp(y, -far, far);
  Overlap overlap;
  overlap.x = x;
  overlap.y = y;
  overlap.left = static_cast<int32_t>(std::clamp<int64_t>(x, 0, targetWidth));
  overlap.top = static_cast<int32_t>(std::clamp<int64_t>(y, 0, targetHeight));
  overlap.right = static_cast<int32_t>(std::clamp<int64_t>(x + sourceWidth, 0, targetWidth));
  overlap.bottom = static_cast<int32_t>(std::clamp<int64_t>(y + sourceHeight, 0, targetHeight));
  return overlap;
}

// A buffer can report no data or a zero size; both mean there is nothing to read or write.
bool hasPixels(const PixelBuffer& picture) {
  return !picture.empty() && picture.width > 0 && picture.height > 0;
}

// Truncating product of two 0..255 values in 0..255 terms: 255 × 255 gives 255, 128 × 128 gives
// 64.
int32_t productBy255(int32_t a, int32_t b) { return a * b / 255; }

}  // namespace

void stampPicture(PixelBuffer& target, const PixelBuffer& source, int64_t x, int64_t y,
                  int32_t opacity, int32_t targetOpacity) {
  // Opacity is capped at 256 (full); zero or less stamps nothing.
  if (opacity <= 0 || !hasPixels(target) || !hasPixels(source)) return;
  opacity = std::min(opacity, 256);
  const Overlap overlap = overlapOf(target.width, target.height, source.width, source.height, x, y);
  if (overlap.empty()) return;
  for (int32_t row = overlap.top; row < overlap.bottom; ++row) {
    uint8_t* d = target.row(row) + static_cast<size_t>(overlap.left) * 4;
    const uint8_t* s = source.row(overlap.sourceRow(row)) +
                       static_cast<size_t>(overlap.sourceColumn(overlap.left)) * 4;
    for (int32_t column = overlap.left; column < overlap.right; ++column, d += 4, s += 4) {
      const int32_t sourceAlpha = s[3];
      int32_t targetAlpha = d[3];
      // Below 256 the target's alpha is scaled first, e.g. 128 turns a target alpha of 200 into
      // 100; 256 or more leaves it as it is.
      if (targetOpacity < 256) targetAlpha = targetOpacity * targetAlpha / 256;
      int32_t alpha;
      int32_t weight;
      int shift;
      // Full opacity: the usual "over" alpha, and the colour moves toward the source by
      // sourceAlpha / alpha. Example: target alpha 255, source alpha 128 gives alpha 255 and
      // weight 128, so each channel moves halfway; target alpha 0 gives weight 256, copying the
      // source colour.
      if (opacity == 256) {
        alpha = targetAlpha + sourceAlpha - productBy255(targetAlpha, sourceAlpha);
        weight = alpha == 0 ? 0 : 256 * sourceAlpha / alpha;
        shift = 8;
      } else {
        // The shift floors the negative product, as the alpha formula wants.
        alpha = targetAlpha -
                ((opacity * (productBy255(targetAlpha, sourceAlpha) - sourceAlpha) + 255) >> 8);
        // The weight carries opacity as an extra factor of up to 256, hence the shift of 16
        // instead of 8; alpha 0 makes the weight 0 so no division by zero happens.
        weight = alpha == 0 ? 0 : opacity * (256 * sourceAlpha / alpha);
        shift = 16;
      }
      for (int channel = 0; channel < 3; ++channel) {
        const int32_t from = d[channel];
        d[channel] = static_cast<uint8_t>(from + (((s[channel] - from) * weight) >> shift));
      }
      d[3] = static_cast<uint8_t>(alpha);
    }
  }
}

void crossfadePictures(PixelBuffer& result, const PixelBuffer& source, const PixelBuffer& from,
                       int64_t x, int64_t y, int32_t weight) {
  // Result, source and from must all hold pixels; the same position x, y applies to source and
  // from.
  if (!hasPixels(result) || !hasPixels(source) || !hasPixels(from)) return;
  // Only the part of the source that `from` also covers can be mixed.
  const int32_t width = std::min(source.width, from.width);
  const int32_t height = std::min(source.height, from.height);
  const Overlap overlap = overlapOf(result.width, result.height, width, height, x, y);
  if (overlap.empty()) return;
  const size_t bytes = static_cast<size_t>(overlap.right - overlap.left) * 4;
  const size_t sourceOffset = static_cast<size_t>(overlap.sourceColumn(overlap.left)) * 4;
  for (int32_t row = overlap.top; row < overlap.bottom; ++row) {
    const int32_t sourceRow = overlap.sourceRow(row);
    interpolateBytes(result.row(row) + static_cast<size_t>(overlap.left) * 4,
                     source.row(sourceRow) + sourceOffset, from.row(sourceRow) + sourceOffset,
                     weight, bytes);
  }
}

void maskedCrossfade(PixelBuffer& result, const PixelBuffer& source, const PixelBuffer& from,
                     const PixelBuffer& mask, int64_t x, int64_t y, int32_t level,
                     int32_t softness) {
  if (!hasPixels(result) || !hasPixels(source) || !hasPixels(from) || !hasPixels(mask)) return;
  // Levels 0 and 255 copy one input outright, so the weight table is built only for the levels
  // between.
  level = std::clamp(level, 0, 255);
  const int32_t width = std::min({source.width, from.width, mask.width});
  const int32_t height = std::min({source.height, from.height, mask.height});
  const Overlap overlap = overlapOf(result.width, result.height, width, height, x, y);
  if (overlap.empty()) return;
  MaskWeights weights;
  if (level != 0 && level != 255) buildMaskWeights(weights, 256 - level, softness, 256);
  for (int32_t row = overlap.top; row < overlap.bottom; ++row) {
    const int32_t sourceRow = overlap.sourceRow(row);
    const size_t sourceOffset = static_cast<size_t>(overlap.sourceColumn(overlap.left)) * 4;
    uint8_t* out = result.row(row) + static_cast<size_t>(overlap.left) * 4;
    const uint8_t* input = source.row(sourceRow) + sourceOffset;
    const uint8_t* fromRow = from.row(sourceRow) + sourceOffset;
    const uint8_t* maskRow = mask.row(sourceRow) + sourceOffset;
    const size_t bytes = static_cast<size_t>(overlap.right - overlap.left) * 4;
    // Level 0 gives the source row as it is, level 255 the from row.
    if (level == 0) {
      std::memmove(out, input, bytes);
      continue;
    }
    if (level == 255) {
      std::memmove(out, fromRow, bytes);
      continue;
    }
    for (size_t i = 0; i < bytes; i += 4) {
      // The mask's first byte of each pixel (its blue) picks the weight, which then applies to all
      // four bytes, alpha included.
      const int32_t weight = weights.weight[maskRow[i]];
      for (size_t b = i; b < i + 4; ++b) {
        const int32_t f = fromRow[b];
        // The weight moves from toward the source: 256 gives the source byte, 0 or 1 keeps the
        // from byte exactly.
        out[b] = weight > 1 ? static_cast<uint8_t>(f - ((weight * (f - input[b])) >> 8))
                            : static_cast<uint8_t>(f);
      }
    }
  }
}

void maskEqualPixels(PixelBuffer& target, const PixelBuffer& source, EqualPixels rule) {
  if (!hasPixels(target) || !hasPixels(source)) return;
  const int32_t width = std::min(target.width, source.width);
  const int32_t height = std::min(target.height, source.height);
  // Walks the whole target; pixels beyond the common size count as unequal, so they are cleared
  // only under a rule other than erase.
  for (int32_t row = 0; row < target.height; ++row) {
    for (int32_t column = 0; column < target.width; ++column) {
      const bool equal =
          row < height && column < width && target.pixel(column, row) == source.pixel(column, row);
      // With erase, equal pixels become 0; with any other rule, the unequal ones do.
      if (equal == (rule == EqualPixels::erase)) target.setPixel(column, row, 0);
    }
  }
}

std::optional<PixelRect> opaqueBounds(const PixelBuffer& picture, uint32_t sides) {
  if (!hasPixels(picture)) return std::nullopt;
  // Starts inverted (left past the last column, right at −1) so the first pixel with nonzero alpha
  // sets all four sides; if none is found it stays inverted.
  PixelRect found{picture.width, picture.height, -1, -1};
  for (int32_t row = 0; row < picture.height; ++row) {
    const uint8_t* alpha = picture.row(row) + 3;
    for (int32_t column = 0; column < picture.width; ++column) {
      if (alpha[static_cast<size_t>(column) * 4] == 0) continue;
      found.left = std::min(found.left, column);
      found.right = std::max(found.right, column);
      found.top = std::min(found.top, row);
      found.bottom = std::max(found.bottom, row);
    }
  }
  if (found.empty()) return std::nullopt;
  PixelRect bounds = wholeRect(picture);
  // Bits pick which sides shrink to the opaque pixels: 8 top, 4 bottom, 2 left, 1 right; the rest
  // keep the whole picture's. Right and bottom found are the last opaque column and row. Example:
  // sides 12 trims only top and bottom.
  if (sides & 8) bounds.top = found.top;
  if (sides & 4) bounds.bottom = found.bottom;
  if (sides & 2) bounds.left = found.left;
  if (sides & 1) bounds.right = found.right;
  return bounds;
}

void copyRect(const PixelBuffer& source, const PixelRect& rect, PixelBuffer& result,
              uint32_t outsideValue) {
  if (!hasPixels(result)) return;
  // Only the part of the rectangle that fits in the result is written; the result's pixels beyond
  // it are left untouched.
  const int32_t width = std::min(result.width, rect.width());
  const int32_t height = std::min(result.height, rect.height());
  for (int32_t row = 0; row < height; ++row) {
    // The fill comes first, so any part of the rectangle outside the source keeps outsideValue,
    // and an empty source leaves only the fill.
    fill32(result.row(row), static_cast<size_t>(width) * 4, outsideValue);
  }
  if (!hasPixels(source)) return;
  // The source seen from the result: placed at (−left, −top).
  const Overlap overlap = overlapOf(width, height, source.width, source.height, -int64_t{rect.left},
                                    -int64_t{rect.top});
  // Example: rect.left 5 makes result column 0 take source column 5; rect.left −3 leaves result
  // columns 0 to 2 at outsideValue.
  if (overlap.empty()) return;
  const size_t bytes = static_cast<size_t>(overlap.right - overlap.left) * 4;
  for (int32_t row = overlap.top; row < overlap.bottom; ++row) {
    copyBytes(result.row(row) + static_cast<size_t>(overlap.left) * 4,
              source.row(overlap.sourceRow(row)) +
                  static_cast<size_t>(overlap.sourceColumn(overlap.left)) * 4,
              bytes);
  }
}

}  // namespace quillo
