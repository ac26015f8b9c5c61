// FreeType rasterising of one character into a GlyphBitmap, in a family of the
// font catalog, with a fallback family for characters the family lacks.
#pragma once

#include <cstdint>
#include <memory>

#include "text/font_catalog.h"
#include "text/glyph_bitmap.h"

namespace quillo {

enum class RasterStatus : uint8_t {
  ok,
  fontUnavailable,  // the family's font file cannot be opened or sized
  outOfMemory,      // the bitmap cannot be had
};

class GlyphRasterizer {
 public:
  explicit GlyphRasterizer(const FontCatalog& catalog);
  ~GlyphRasterizer();
  GlyphRasterizer(const GlyphRasterizer&) = delete;
  GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

  // Gives `bitmap` the side `side`, fills it with paper and draws `codepoint`
  // in one-bit monochrome with the top-left of its character cell at (0, 0):
  // the font is sized so that its cell (ascent + descent) is `cellHeight`
  // pixels and the baseline lies at the ascent; `bold` asks for weight 700
  // (emboldened when the family has no bold face). A character the family
  // lacks is drawn from a fallback family that has it; one no family has is
  // drawn as the family draws a missing character.
  RasterStatus rasterise(int32_t family, int32_t cellHeight, bool bold, char32_t codepoint,
                         int32_t side, GlyphBitmap& bitmap);

 private:
  struct Faces;
  std::unique_ptr<Faces> faces_;
};

}  // namespace quillo
