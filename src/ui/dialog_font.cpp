#include "ui/dialog_font.h"

#include <algorithm>
#include <string>

#include "common/sjis.h"
#include "text/glyph_rasterizer.h"
#include "ui/utf8_text.h"

namespace quillo::ui {
namespace {

// Whether a fixed-pitch family draws the character a whole cell wide: those
// Shift-JIS writes in two bytes, and beyond it the scripts of East Asia.
bool isWide(char32_t c) {
  if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) return false;
  std::string sjis;
  if (utf8ToSjis(encodeUtf8(std::u32string_view(&c, 1)), sjis)) return sjis.size() == 2;
  return c >= 0x1100;
}

uint32_t mixChannel(uint32_t under, uint32_t over, uint32_t weight, int shift) {
  const int32_t a = static_cast<int32_t>(under >> shift & 0xFF);
  const int32_t b = static_cast<int32_t>(over >> shift & 0xFF);
  return static_cast<uint32_t>(a + (b - a) * static_cast<int32_t>(weight) / 255) << shift;
}

// Characters that do not begin a line, and those that do not end one.
bool isClosing(char32_t c) {
  static constexpr std::u32string_view closing =
      U"、。，．・：；？！ー）」』】〕〉》］｝,.:;?!)]}"
      U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々ゝゞヽヾ";
  return closing.find(c) != std::u32string_view::npos;
}
bool isOpening(char32_t c) {
  static constexpr std::u32string_view opening = U"（「『【〔〈《［｛([{";
  return opening.find(c) != std::u32string_view::npos;
}

// A run of Latin letters, digits and their punctuation breaks only at spaces.
bool isWordCharacter(char32_t c) { return c > U' ' && c < 0x3000 && !isOpening(c) && c != U'、'; }

}  // namespace

DialogFont::DialogFont(FontCatalog catalog, int32_t family)
    : catalog_(std::move(catalog)), family_(family) {
  rasterizer_ = std::make_unique<GlyphRasterizer>(catalog_);
}

DialogFont::~DialogFont() = default;

std::unique_ptr<DialogFont> DialogFont::engineDefault() {
  FontCatalog catalog = listInstalledFonts();
  const int32_t family = chooseDefaultFont(catalog);
  return std::make_unique<DialogFont>(std::move(catalog), family);
}

bool DialogFont::usable() {
  if (family_ < 0 || static_cast<size_t>(family_) >= catalog_.families.size()) return false;
  GlyphBitmap probe;
  return rasterizer_->rasterise(family_, 64, false, U'あ', glyphBitmapSide(16), probe) ==
         RasterStatus::ok;
}

const DialogFont::Glyph& DialogFont::glyph(char32_t c, int32_t size) {
  const uint64_t key = static_cast<uint64_t>(size) << 32 | c;
  if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  Glyph made;
  const bool known = family_ >= 0 && static_cast<size_t>(family_) < catalog_.families.size();
  const FontPitch pitch =
      known ? catalog_.families[static_cast<size_t>(family_)].pitch : FontPitch::fixed;
  const bool wide = isWide(c);
  made.advance = wide ? size : size / 2;
  // The text library rasterises four times over and samples the cell back down
  // to anti-aliased coverage.
  if (known && size > 0 &&
      rasterizer_->rasterise(family_, size * 4, false, c, glyphBitmapSide(size), bitmap_) ==
          RasterStatus::ok) {
    sampleGlyphCoverage(bitmap_, size, size, true, made.coverage);
    const bool blank = std::all_of(made.coverage.values.begin(), made.coverage.values.end(),
                                   [](uint8_t v) { return v == 0; });
    // A blank keeps its cell width: the ink measure would make a space a sliver.
    if (pitch != FontPitch::fixed && !blank) {
      made.advance = measureGlyphInk(bitmap_, size, size, true, pitch, wide).width;
    }
  }
  return glyphs_.emplace(key, std::move(made)).first->second;
}

int32_t DialogFont::advance(char32_t c, int32_t size) { return glyph(c, size).advance; }

int32_t DialogFont::width(std::u32string_view text, int32_t size) {
  int32_t total = 0;
  for (char32_t c : text) total += advance(c, size);
  return total;
}

int32_t DialogFont::draw(PixelBuffer& picture, const PixelRect& clip, int32_t x, int32_t top,
                         std::u32string_view text, int32_t size, uint32_t colour) {
  const PixelRect bounds{std::max(clip.left, 0), std::max(clip.top, 0),
                         std::min(clip.right, picture.width - 1),
                         std::min(clip.bottom, picture.height - 1)};
  for (char32_t c : text) {
    const Glyph& g = glyph(c, size);
    const GlyphCoverage& cell = g.coverage;
    for (int32_t row = 0; row < cell.rows; ++row) {
      const int32_t y = top + row;
      if (y < bounds.top || y > bounds.bottom) continue;
      const uint8_t* coverage = cell.values.data() + static_cast<size_t>(row) * cell.columns;
      auto* pixels = reinterpret_cast<uint32_t*>(picture.row(y));
      const int32_t first = std::max(0, bounds.left - x);
      const int32_t last = std::min(cell.columns - 1, bounds.right - x);
      for (int32_t column = first; column <= last; ++column) {
        const uint32_t weight = coverage[column];
        if (weight == 0) continue;
        uint32_t& pixel = pixels[x + column];
        pixel = 0xFF000000 | mixChannel(pixel, colour, weight, 16) |
                mixChannel(pixel, colour, weight, 8) | mixChannel(pixel, colour, weight, 0);
      }
    }
    x += g.advance;
  }
  return x;
}

std::vector<std::u32string> DialogFont::wrap(std::u32string_view text, int32_t maxWidth,
                                             int32_t size) {
  std::vector<std::u32string> lines;
  std::u32string line;
  int32_t lineWidth = 0;
  const auto finishLine = [&] {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    lines.push_back(std::move(line));
    line.clear();
    lineWidth = 0;
  };
  size_t i = 0;
  while (i <= text.size()) {
    if (i == text.size() || text[i] == U'\n') {
      finishLine();
      ++i;
      if (i > text.size()) break;
      continue;
    }
    if (text[i] == U'\r') {
      ++i;
      continue;
    }
    // The next piece that stays together: a word, or one character.
    size_t end = i + 1;
    if (isWordCharacter(text[i])) {
      while (end < text.size() && isWordCharacter(text[end])) ++end;
    }
    std::u32string piece(text.substr(i, end - i));
    std::replace(piece.begin(), piece.end(), U'\t', U' ');
    const int32_t pieceWidth = width(piece, size);
    i = end;
    if (lineWidth + pieceWidth <= maxWidth) {
      line += piece;
      lineWidth += pieceWidth;
      continue;
    }
    if (piece == U" ") {
      finishLine();
      continue;
    }
    if (line.empty() || pieceWidth > maxWidth) {
      // A word wider than a line is cut where the line is full.
      for (char32_t c : piece) {
        const int32_t w = advance(c, size);
        if (lineWidth + w > maxWidth && !line.empty()) finishLine();
        line.push_back(c);
        lineWidth += w;
      }
      continue;
    }
    // Closing punctuation takes the character before it to the next line, as
    // an opening bracket at a line's end goes there too.
    std::u32string carried;
    if (isClosing(piece.front()) && line.size() > 1 && line.back() != U' ') {
      carried.push_back(line.back());
      line.pop_back();
    }
    while (line.size() > 1 && isOpening(line.back())) {
      carried.insert(carried.begin(), line.back());
      line.pop_back();
    }
    finishLine();
    line = carried + piece;
    while (!line.empty() && line.front() == U' ') line.erase(line.begin());
    lineWidth = width(line, size);
  }
  return lines;
}

}  // namespace quillo::ui
