// The installed fonts, the eight font slots that hold text styles, and drawing
// one character with a slot's font into a layer. Slot 0 is the message text's
// style.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/font_catalog.h"
#include "text/glyph_bitmap.h"
#include "text/glyph_cache.h"
#include "text/glyph_cell.h"

namespace quillo {

struct Engine;
struct ObjectNode;
class GlyphRasterizer;

constexpr int32_t fontSlotCount = 8;

struct FontSlot {
  int32_t fontIndex = 0;  // into fontNames
  GlyphStyle style;
};

struct FontState {
  FontCatalog catalog;
  std::vector<std::string> fontNames;   // Shift-JIS, one per catalog family
  std::vector<uint8_t> fontIsOther;     // 0 when the family covers Japanese
  std::vector<uint8_t> fontPitchClass;  // 1 variable, 0 fixed, 255 other
  std::array<FontSlot, fontSlotCount> slots{};
  int32_t currentSlot = 0;  // the slot the style command and the text stamp address
  std::unique_ptr<GlyphRasterizer> rasterizer;
  GlyphBitmap bitmap;  // scratch for the character being rasterised
  GlyphCache cache;

  FontState();
  ~FontState();
};

// Start-up: the font list and every slot's default font and style.
void buildFontList(Engine& engine);

// The first character of `text` (one byte, or two after a lead byte) ready to
// draw with `slot`'s font and `style`'s size, weight and smoothing; nullptr
// (after reporting 100010 or 102040) when it cannot be rasterised.
const GlyphCoverage* glyphFor(Engine& engine, std::string_view text, int32_t slot,
                              const GlyphStyle& style);

// Width and height of the first character of `text`; zero when it cannot be had.
GlyphMetrics measureGlyph(Engine& engine, std::string_view text, int32_t slot,
                          const GlyphStyle& style);

// Draws the first character of `text` into `layerNode`'s picture at (x, y) with
// `slot`'s font, `style` and the outline offset; returns the advance (the
// measured width, also when the cell lies outside the picture and nothing is
// drawn). The layer gets an alpha channel and is invalidated in its parents.
int32_t drawGlyph(Engine& engine, std::string_view text, int32_t slot, const GlyphStyle& style,
                  int32_t x, int32_t y, int32_t outline, ObjectNode& layerNode);

}  // namespace quillo
