// The dialogs' text: the engine's default Japanese family rasterised by the
// text library, measured, wrapped into lines and drawn into a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pixels/pixel_buffer.h"
#include "text/font_catalog.h"
#include "text/glyph_bitmap.h"
#include "text/glyph_cell.h"

namespace quillo {
class GlyphRasterizer;
}

namespace quillo::ui {

class DialogFont {
 public:
  // `family` indexes `catalog`; a family the catalog lacks draws nothing.
  DialogFont(FontCatalog catalog, int32_t family);
  ~DialogFont();
  DialogFont(const DialogFont&) = delete;
  DialogFont& operator=(const DialogFont&) = delete;

  // The installed fonts (fontconfig) and the family the engine's text uses by
  // default (chooseDefaultFont).
  static std::unique_ptr<DialogFont> engineDefault();

  // Whether the family draws at all: its font file opens.
  bool usable();

  // Advances in pixels at a font of `size` pixels: a fixed-pitch family as the
  // engine measures it (half a cell for a character Shift-JIS writes in one
  // byte), a proportional one by the character's ink.
  int32_t advance(char32_t c, int32_t size);
  int32_t width(std::u32string_view text, int32_t size);

  // Draws `text` with its cell's top-left corner at (x, top), each pixel the
  // colour over what lies there by the glyph's coverage, nothing outside `clip`.
  // Returns the x after the last character.
  int32_t draw(PixelBuffer& picture, const PixelRect& clip, int32_t x, int32_t top,
               std::u32string_view text, int32_t size, uint32_t colour);

  // Breaks `text` into lines no wider than `maxWidth`: at line breaks, at
  // spaces, between Japanese characters (never before closing punctuation or
  // after an opening bracket), and inside a word only when it fills a line by
  // itself. Spaces where a line breaks are dropped.
  std::vector<std::u32string> wrap(std::u32string_view text, int32_t maxWidth, int32_t size);

 private:
  struct Glyph {
    int32_t advance = 0;
    GlyphCoverage coverage;
  };
  const Glyph& glyph(char32_t c, int32_t size);

  FontCatalog catalog_;
  int32_t family_;
  std::unique_ptr<GlyphRasterizer> rasterizer_;
  GlyphBitmap bitmap_;
  std::unordered_map<uint64_t, Glyph> glyphs_;  // by size << 32 | character
};

}  // namespace quillo::ui
