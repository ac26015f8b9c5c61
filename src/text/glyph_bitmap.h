// The square one-bit picture a character is rasterised into before it is
// measured and drawn into a layer.
#pragma once

#include <cstdint>
#include <vector>

namespace quillo {

struct GlyphBitmap {
  int32_t side = 0;          // pixels per row, and rows
  std::vector<uint8_t> ink;  // side * side, rows top-down: 1 = ink, 0 = paper
};

// The bitmap side for a font of charSize pixels: 4 × charSize rounded down to a
// multiple of 32, plus 64 (room for the four-times oversampled glyph).
constexpr int32_t glyphBitmapSide(int32_t charSize) { return (4 * charSize) / 32 * 32 + 64; }

}  // namespace quillo
