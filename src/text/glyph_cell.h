// Measuring a rasterised character and drawing it into a picture: the cell's
// coverage (four-times oversampled and scaled vertically, or plain), the
// two-colour gradient, the four turns, the four writing modes and the outline
// copies.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/pixel_buffer.h"
#include "text/font_catalog.h"
#include "text/glyph_bitmap.h"

namespace quillo {

// A text style as a font slot or a queued character holds it.
struct GlyphStyle {
  int32_t charSize = 20;    // font height; the cell's width in glyph columns
  int32_t charHeight = 20;  // the cell's height in glyph rows; the line advance
  uint8_t bold = 0;
  int32_t textColour = 0xFFFFFF;
  int32_t secondColour = 0xFFFFFF;  // -1: textColour
  uint8_t gradientDirection = 1;    // 0..8, corner patterns
  uint8_t glyphRotation = 0;  // 0 upright, 1 90° clockwise, 2 180°, 3 90° counter-clockwise
  uint8_t smooth = 1;         // four-times oversampled, anti-aliased
  uint8_t drawOver = 0;       // 0: the cell replaces the pixels; 1: drawn over them
};

struct GlyphMetrics {
  int32_t width = 0;
  int32_t height = 0;
};

// Width and height of a rasterised character: proportional fonts by their ink
// (rightmost ink column and topmost ink row, scaled back from the oversampling),
// fixed-pitch fonts by the cell (half a cell for a single-byte character).
GlyphMetrics measureGlyphInk(const GlyphBitmap& bitmap, int32_t charSize, int32_t charHeight,
                             bool smooth, FontPitch pitch, bool doubleByte);

// A character ready to draw: its metrics and its cell's coverage in glyph
// orientation (columns = charSize, rows = charHeight).
struct GlyphCoverage {
  GlyphMetrics metrics;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<uint8_t> values;      // columns * rows: 0..255 (plain glyphs: 0 paper, 255 ink)
  std::vector<uint8_t> rowPresent;  // rows: 0 where the bitmap rows lie beyond the bitmap
};

// Samples the cell from the bitmap: a smooth glyph's pixel (j, u) counts the ink
// of the 4 × 4 block at columns 4j.. and rows r.., r = u × 400 / (charHeight ×
// 100 / charSize), coverage min(18 n, 255); a plain glyph's pixel is the bitmap
// pixel at column j and row u × 100 / (charHeight × 100 / charSize). Leaves
// `out` with no cell when charSize or charHeight is 0 or the vertical step would be 0.
void sampleGlyphCoverage(const GlyphBitmap& bitmap, int32_t charSize, int32_t charHeight,
                         bool smooth, GlyphCoverage& out);

// Draws the cell once with its top-left corner at (x, y), turned and coloured by
// `style`. Returns false, drawing nothing, when the cell has no pixels or would
// reach outside the picture. Allocates nothing.
bool drawGlyphCell(PixelBuffer& picture, const GlyphCoverage& glyph, const GlyphStyle& style,
                   int32_t x, int32_t y);

// Draws the cell as the outline offset h asks: h = 0 once at (x, y); 0 < h < 11
// nine times around and at (x, y); h ≥ 11 three times, at (x + d, y), (x, y + d)
// and (x + d, y + d) with d = h − 10; a negative h draws the nine copies with
// its (mirrored) offsets. Returns whether any copy was drawn.
bool drawGlyphOutlined(PixelBuffer& picture, const GlyphCoverage& glyph, const GlyphStyle& style,
                       int32_t x, int32_t y, int32_t outline);

}  // namespace quillo
