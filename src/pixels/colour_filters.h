// Filters that change pixels on their own or in small blocks, inside a
// rectangle of a picture: colour adjustments, fills, flips and the mosaic.
// Pixels outside the rectangle are never touched. The rectangle should lie
// inside the picture (the caller clamps it); any part outside it is ignored,
// and an empty one changes nothing.
// Colour filters change blue, green and red and keep each pixel's alpha.
#pragma once

#include <cstdint>

#include "pixels/pixel_buffer.h"

namespace quillo {

// Level 0..256 (clamped into it): below 128 each pixel moves toward its grey
// (B + G + R) / 3 by (128 − level) / 128; above 128 away from it by
// (level − 128) / 128, but no further than keeps every channel within 0..255.
// In integers, with g = ⌊(B + G + R) / 3⌋ and divisions rounding toward zero:
// below 128 each channel becomes c + (g − c) × (128 − level) / 128; above,
// c + (c − g) × t / 128, with t the largest step ≤ level − 128 for which all
// three channels stay in range (the same step for all three, so the hue is
// kept and a channel already at 0 or 255 on its way out holds the pixel still).
void adjustSaturation(PixelBuffer& picture, const PixelRect& rect, int32_t level);
// Per channel c with byte m of `rgb` (0xRRGGBB): m above 128 raises c toward
// 255 by (m − 128) / 128, m below 128 lowers it toward 0 by (128 − m) / 128:
// c + ⌊(255 − c) × max(m − 128, 0) / 128⌋ − ⌊c × max(128 − m, 0) / 128⌋.
void balanceColours(PixelBuffer& picture, const PixelRect& rect, uint32_t rgb);
// The sepia tone from the pixel's weighted luminance
// L = (117 B + 601 G + 306 R) × 1024: blue max((L − 46347025) / 2^20, 0),
// green max((L − 287585) / 2^20, 0), red min((L + 18748416) / 2^20, 255).
void tintSepia(PixelBuffer& picture, const PixelRect& rect);
// Every channel becomes clamp(c + level − 128, 0, 255); level is 0..256 from
// scripts, any other value gives the same formula's result.
void adjustBrightness(PixelBuffer& picture, const PixelRect& rect, int32_t level);
// Level 0..256: white where B + G + R ≥ 3 × level, else black.
void applyThreshold(PixelBuffer& picture, const PixelRect& rect, int32_t level);
// Every channel becomes 255 − c.
void invertColours(PixelBuffer& picture, const PixelRect& rect);
// Every pixel becomes the 32-bit value 0xAARRGGBB.
void fillPixels(PixelBuffer& picture, const PixelRect& rect, uint32_t argb);
// Only the alpha bytes change.
void setAlpha(PixelBuffer& picture, const PixelRect& rect, uint8_t alpha);
// Upside down / left to right, within the rectangle.
void flipVertical(PixelBuffer& picture, const PixelRect& rect);
void mirrorHorizontal(PixelBuffer& picture, const PixelRect& rect);
// Blocks of blockSize × blockSize (below 1 counts as 1) placed so that a
// block boundary passes through the rectangle's centre; each block takes the
// truncated mean of its blue, green and red; alpha stays per pixel. The centre
// is left + ⌊width / 2⌋ across and top + ⌊height / 2⌋ down: a block starts at
// that pixel, so the boundary is the exact middle line of an even size and the
// near side of the middle pixel of an odd one. Blocks cut by the rectangle's
// edges average only their pixels inside it.
void pixelateBlocks(PixelBuffer& picture, const PixelRect& rect, int32_t blockSize);

}  // namespace quillo
