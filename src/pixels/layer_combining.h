// Operations that combine two or three pictures of layers: the stamp, the
// two cross-fades, the equality masks, and the canvas trims and extensions.
// Positions may lie partly or wholly outside the target; only the overlap is
// touched.
#pragma once

#include <cstdint>
#include <optional>

#include "pixels/pixel_buffer.h"

namespace quillo {

// Draws `source` onto `target` with its top-left corner at (x, y), by the
// source's opacity (1..256), alpha-correct: the target's alpha becomes the
// union of both alphas and its colour the mix weighted by the source's share
// of it. `targetOpacity` (256 for none) first scales the target's alpha.
void stampPicture(PixelBuffer& target, const PixelBuffer& source, int64_t x, int64_t y,
                  int32_t opacity, int32_t targetOpacity);

// Into `result`, over the source placed at (x, y) and clipped to the result:
// I + ((F − I) × weight >> 8) of every byte, I the source pixel and F the
// `from` pixel at the source's coordinates; weight 1..256. `from` is at least
// as large as the source.
void crossfadePictures(PixelBuffer& result, const PixelBuffer& source, const PixelBuffer& from,
                       int64_t x, int64_t y, int32_t weight);

// As crossfadePictures, with the weight of each pixel taken from the blue
// byte of `mask` (at the source's coordinates) through a mask table built
// from `level` (0..255) and `softness`.
void maskedCrossfade(PixelBuffer& result, const PixelBuffer& source, const PixelBuffer& from,
                     const PixelBuffer& mask, int64_t x, int64_t y, int32_t level,
                     int32_t softness);

// Target pixels equal (all 32 bits) to the source pixel at the same place
// become 0 (erase) or are the only ones kept (keep).
enum class EqualPixels : uint8_t { erase, keep };
void maskEqualPixels(PixelBuffer& target, const PixelBuffer& source, EqualPixels rule);

// The bounding box of the pixels whose alpha is not 0, on the sides whose
// bit is set in `sides` (8 top, 4 bottom, 2 left, 1 right); a side whose bit
// is clear stays at the picture's edge. Nothing when the picture has no such
// pixel.
[[nodiscard]] std::optional<PixelRect> opaqueBounds(const PixelBuffer& picture, uint32_t sides);

// The pixels of `rect` (which may reach outside `source`) copied into
// `result`, already allocated at the rectangle's size; what lies outside
// the source becomes `outsideValue`.
void copyRect(const PixelBuffer& source, const PixelRect& rect, PixelBuffer& result,
              uint32_t outsideValue);

}  // namespace quillo
