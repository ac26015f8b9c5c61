/*
 * Turns the installed font families into the engine's font list and its eight slots, and turns the
 * first character of Shift-JIS text into a cached glyph. buildFontList must run first, because
 * slots hold indexes into the catalog it lists. glyphFor builds a key from the slot's family, the
 * style and the character code, and returns a cached glyph when there is one. Otherwise it
 * rasterises the glyph into the shared scratch bitmap, measures and samples it, and stores it in
 * the cache. measureGlyph and drawGlyph both go through glyphFor.
 */
#include "graphics/font_slots.h"

#include <new>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "graphics/layers.h"
#include "text/glyph_rasterizer.h"

namespace quillo {

// Defined here, where GlyphRasterizer is a complete type, so the unique_ptr member can be
// destroyed.
FontState::FontState() = default;
FontState::~FontState() = default;

namespace {

// The Shift-JIS code of the first character: one byte, or a lead byte and its
// trail. A lead byte without a trail stands alone.
uint16_t firstCharacterCode(std::string_view text) {
  // Callers must pass non-empty text; glyphFor checks this before calling.
  const auto lead = static_cast<uint8_t>(text[0]);
  if (isLeadByte(lead) && text.size() >= 2) {
    // The lead byte goes high, e.g. lead 0x82 with trail 0xA0 gives 0x82A0.
    return static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[1]));
  }
  return lead;
}

// The code point of one Shift-JIS character; U+FFFD when it does not decode.
char32_t codePointOf(uint16_t code) {
  char bytes[2];
  size_t length = 0;
  // A code above 0xFF is two bytes, written high byte first.
  if (code > 0xFF) bytes[length++] = static_cast<char>(code >> 8);
  bytes[length++] = static_cast<char>(code & 0xFF);
  const std::string utf8 = sjisToUtf8(std::string_view(bytes, length));
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.empty()) return 0xFFFD;
  if (p[0] < 0x80) return p[0];
  if (p[0] < 0xE0 && utf8.size() >= 2) return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  // Three-byte UTF-8, e.g. E3 81 82 gives 0x3000 | 0x40 | 0x02 = 0x3042.
  if (p[0] < 0xF0 && utf8.size() >= 3) {
    return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  }
  if (utf8.size() >= 4) {
    return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
  }
  return 0xFFFD;
}

}  // namespace

void buildFontList(Engine& engine) {
  FontState& fonts = engine.fonts;
  fonts.catalog = listInstalledFonts();
  const size_t count = fonts.catalog.families.size();
  // Parallel arrays: index i describes catalog.families[i]. The defaults are overwritten in the
  // loop.
  fonts.fontNames.assign(count, {});
  fonts.fontIsOther.assign(count, 1);
  fonts.fontPitchClass.assign(count, 1);
  for (size_t i = 0; i < count; ++i) {
    const FontFamily& family = fonts.catalog.families[i];
    // A name with characters Shift-JIS lacks keeps '?' for them: still unique
    // enough to show, and selectable by number.
    utf8ToSjis(family.name, fonts.fontNames[i]);
    fonts.fontIsOther[i] = family.coversJapanese ? 0 : 1;
    fonts.fontPitchClass[i] = static_cast<uint8_t>(family.pitch);
  }
  const int32_t defaultFont = chooseDefaultFont(fonts.catalog);
  // Every slot gets the default font and a default style, and the message text takes slot 0's
  // style.
  for (FontSlot& slot : fonts.slots) slot = FontSlot{defaultFont, GlyphStyle{}};
  fonts.currentSlot = 0;
  engine.message.style = fonts.slots[0].style;
}

const GlyphCoverage* glyphFor(Engine& engine, std::string_view text, int32_t slot,
                              const GlyphStyle& style) {
  FontState& fonts = engine.fonts;
  if (text.empty() || slot < 0 || slot >= fontSlotCount) return nullptr;
  const int32_t family = fonts.slots[static_cast<size_t>(slot)].fontIndex;
  const uint16_t code = firstCharacterCode(text);
  const GlyphKey key{family,
                     style.charSize,
                     style.charHeight,
                     style.bold ? uint8_t{1} : uint8_t{0},
                     style.smooth ? uint8_t{1} : uint8_t{0},
                     code};
  // A cache hit returns before the family index is checked.
  if (const GlyphCoverage* cached = fonts.cache.find(key)) return cached;

  if (family < 0 || static_cast<size_t>(family) >= fonts.catalog.families.size()) {
    reportError(engine, error::fontUnavailable, 1);
    return nullptr;
  }
  // Created on the first cache miss, from the catalog as it is at that moment.
  if (!fonts.rasterizer) fonts.rasterizer = std::make_unique<GlyphRasterizer>(fonts.catalog);
  const int32_t side = glyphBitmapSide(style.charSize);
  // Smooth glyphs are rasterised four times as tall, e.g. charSize 24 gives a 96-pixel cell. The
  // smooth flag is also passed to the measuring and sampling below.
  const int32_t cellHeight = style.smooth ? style.charSize * 4 : style.charSize;
  const RasterStatus status = fonts.rasterizer->rasterise(family, cellHeight, style.bold != 0,
                                                          codePointOf(code), side, fonts.bitmap);
  if (status != RasterStatus::ok) {
    reportError(engine,
                status == RasterStatus::outOfMemory ? error::outOfMemory : error::fontUnavailable,
                1);
    return nullptr;
  }
  GlyphCoverage glyph;
  const FontPitch pitch = fonts.catalog.families[static_cast<size_t>(family)].pitch;
  // The last argument tells the measuring whether this is a double-byte character.
  glyph.metrics = measureGlyphInk(fonts.bitmap, style.charSize, style.charHeight, style.smooth != 0,
                                  pitch, code > 0xFF);
  try {
    sampleGlyphCoverage(fonts.bitmap, style.charSize, style.charHeight, style.smooth != 0, glyph);
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return nullptr;
  }
  // The returned pointer refers to the cache's stored entry.
  return &fonts.cache.insert(key, std::move(glyph));
}

GlyphMetrics measureGlyph(Engine& engine, std::string_view text, int32_t slot,
                          const GlyphStyle& style) {
  const GlyphCoverage* glyph = glyphFor(engine, text, slot, style);
  return glyph ? glyph->metrics : GlyphMetrics{};
}

int32_t drawGlyph(Engine& engine, std::string_view text, int32_t slot, const GlyphStyle& style,
                  int32_t x, int32_t y, int32_t outline, ObjectNode& layerNode) {
  const GlyphCoverage* glyph = glyphFor(engine, text, slot, style);
  if (!glyph) return 0;
  // Without a layer nothing is drawn, but the width is still returned.
  if (Layer* layer = layerNode.layer) {
    // Set before drawing, even when nothing ends up drawn.
    layer->hasAlpha = 1;
    if (drawGlyphOutlined(layer->pixels, *glyph, style, x, y, outline)) {
      // Parents are invalidated only when drawGlyphOutlined returns true.
      invalidateInParents(engine, layerNode);
    }
  }
  return glyph->metrics.width;
}

}  // namespace quillo
