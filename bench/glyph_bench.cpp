// Glyphs drawn per second: 24-pixel smooth text drawn over a 640 × 480 picture
// in the default Japanese font, with a red-to-blue gradient from top to bottom,
// the pen running across the picture line by line, over a sentence of Japanese
// and ASCII. Each case is drawn with the one-pixel outline (nine draws per
// glyph) and without it:
// - cold: the cache is emptied before every sentence, so each character is
//   rasterised, measured and sampled again (repeats within the sentence hit);
// - warm: every character is a cache hit, and only the drawing remains.
// Beside ours, the peer a port built on FreeType directly would be: FreeType's
// own 8-bit anti-aliased rendering (FT_Load_Char with FT_LOAD_RENDER) of the
// same font file with a 24-pixel cell, kept in a map with the same emptying
// as ours, and an alpha "over" blend of its coverage in the same colours. A
// summary of ours beside the peer follows the run.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/sjis.h"
#include "pixels/pixel_buffer.h"
#include "support/rate_reporter.h"
#include "text/font_catalog.h"
#include "text/glyph_cache.h"
#include "text/glyph_cell.h"
#include "text/glyph_rasterizer.h"

namespace {

using quillo::GlyphCoverage;
using quillo::GlyphKey;
using quillo::PixelBuffer;

constexpr std::string_view sentence = "吾輩は猫である。名前はまだ無い。The quick brown fox 123";
constexpr int32_t charSize = 24;
constexpr int32_t pictureWidth = 640;
constexpr int32_t pictureHeight = 480;
constexpr int32_t firstColour = 0xFF0000;   // red at the top of the cell
constexpr int32_t secondColour = 0x0000FF;  // blue at the bottom
// Room around every line for the outline's copies.
constexpr int32_t margin = 2;

const quillo::GlyphStyle style{.charSize = charSize,
                               .charHeight = charSize,
                               .bold = 0,
                               .textColour = firstColour,
                               .secondColour = secondColour,
                               .gradientDirection = 1,
                               .glyphRotation = 0,
                               .smooth = 1,
                               .drawOver = 1};

struct Character {
  char32_t codepoint = 0;
  GlyphKey key;  // in the default family, in `style`
};

// The installed fonts, the engine's default family and its file.
struct DefaultFont {
  quillo::FontCatalog catalog = quillo::listInstalledFonts();
  int32_t family = quillo::chooseDefaultFont(catalog);
  std::string file;  // empty when fontconfig has none for the family
  int index = 0;
  std::vector<Character> characters;

  DefaultFont() {
    if (family < 0 || static_cast<size_t>(family) >= catalog.families.size()) return;
    findFile();
    readSentence();
  }

  // The file fontconfig matches for the family's name.
  void findFile() {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(catalog.families[family].name.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      file = reinterpret_cast<const char*>(path);
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }

  // Each character of the sentence (well-formed UTF-8) by code point and by
  // its Shift-JIS code, as the engine keys its cache.
  void readSentence() {
    for (size_t at = 0; at < sentence.size();) {
      const auto lead = static_cast<uint8_t>(sentence[at]);
      const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t codepoint = length == 1 ? lead : lead & (0x7F >> length);
      for (size_t i = 1; i < length; ++i) {
        codepoint = codepoint << 6 | (static_cast<uint8_t>(sentence[at + i]) & 0x3Fu);
      }
      const std::string sjis = quillo::sjisFromUtf8(sentence.substr(at, length));
      auto code = static_cast<uint16_t>(static_cast<uint8_t>(sjis[0]));
      if (sjis.size() == 2) code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(sjis[1]));
      characters.push_back(
          {codepoint, GlyphKey{family, style.charSize, style.charHeight, 0, 1, code}});
      at += length;
    }
  }

  bool usable() const { return !file.empty() && !characters.empty(); }
};

const DefaultFont& defaultFont() {
  static const DefaultFont font;
  return font;
}

// Where the next glyph goes: left to right along a line, then the next line
// down, then back to the top.
class Pen {
 public:
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  // Moves to the next line when a full cell no longer fits on this one.
  void makeRoom() {
    if (x_ + charSize + margin <= pictureWidth) return;
    x_ = margin;
    y_ += charSize + 2 * margin;
    if (y_ + charSize + margin > pictureHeight) y_ = margin;
  }
  void advance(int32_t width) { x_ += width; }

 private:
  int32_t x_ = margin;
  int32_t y_ = margin;
};

PixelBuffer blankPicture() {
  PixelBuffer picture;
  if (quillo::allocatePixels(picture, pictureWidth, pictureHeight) != quillo::PixelStatus::ok) {
    std::abort();
  }
  return picture;
}

struct Case {
  bool cold = false;
  int32_t outline = 0;  // 0: one draw; 1: the nine-draw outline
};

void countGlyphs(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(defaultFont().characters.size()));
}

// Ours: the engine's path from a character to its pixels — the cache, on a miss
// rasterising at four times the size, measuring, sampling — then the outlined draw.
class OurText {
 public:
  OurText() : rasterizer_(defaultFont().catalog) {}

  const GlyphCoverage* glyph(const Character& character) {
    if (const GlyphCoverage* cached = cache_.find(character.key)) return cached;
    const DefaultFont& font = defaultFont();
    if (rasterizer_.rasterise(font.family, 4 * style.charSize, false, character.codepoint,
                              quillo::glyphBitmapSide(style.charSize),
                              bitmap_) != quillo::RasterStatus::ok) {
      return nullptr;
    }
    GlyphCoverage made;
    made.metrics = quillo::measureGlyphInk(bitmap_, style.charSize, style.charHeight, true,
                                           font.catalog.families[font.family].pitch,
                                           character.key.code > 0xFF);
    quillo::sampleGlyphCoverage(bitmap_, style.charSize, style.charHeight, true, made);
    return &cache_.insert(character.key, std::move(made));
  }

  // False when a character could not be had.
  bool drawSentence(PixelBuffer& picture, Pen& pen, int32_t outline) {
    for (const Character& character : defaultFont().characters) {
      const GlyphCoverage* cell = glyph(character);
      if (cell == nullptr) return false;
      pen.makeRoom();
      quillo::drawGlyphOutlined(picture, *cell, style, pen.x(), pen.y(), outline);
      pen.advance(cell->metrics.width);
    }
    return true;
  }

  void clearCache() { cache_.clear(); }

 private:
  quillo::GlyphRasterizer rasterizer_;
  quillo::GlyphBitmap bitmap_;
  quillo::GlyphCache cache_;
};

// Draws the sentence again and again with `text` (ours or the peer), which
// must draw it once untimed first.
template <typename Text>
void drawSentences(benchmark::State& state, Text& text, Case drawing) {
  PixelBuffer picture = blankPicture();
  Pen pen;
  if (!text.drawSentence(picture, pen, drawing.outline)) {
    state.SkipWithError("the sentence could not be drawn");
    return;
  }
  for (auto _ : state) {
    if (drawing.cold) text.clearCache();
    text.drawSentence(picture, pen, drawing.outline);
    benchmark::ClobberMemory();
  }
  countGlyphs(state);
}

void ours(benchmark::State& state, Case drawing) {
  if (!defaultFont().usable()) {
    state.SkipWithError("no default font");
    return;
  }
  OurText text;
  drawSentences(state, text, drawing);
}

// The peer: FreeType's 8-bit coverage of a character and where it lies from
// the pen (left of and above the baseline).
struct PeerGlyph {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t advance = 0;
  std::vector<uint8_t> coverage;  // width * rows
};

class PeerText {
 public:
  PeerText() {
    const DefaultFont& font = defaultFont();
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Face(library_, font.file.c_str(), font.index, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    // The cell (ascender + descender) 24 pixels tall, as ours.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_CELL, 0, FT_Long{charSize} * 64, 0, 0};
    if (FT_Request_Size(face_, &request) != 0) {
      FT_Done_Face(face_);
      face_ = nullptr;
      return;
    }
    baseline_ = static_cast<int32_t>((face_->size->metrics.ascender + 32) >> 6);
  }
  ~PeerText() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  PeerText(const PeerText&) = delete;
  PeerText& operator=(const PeerText&) = delete;

  bool ready() const { return face_ != nullptr; }

  const PeerGlyph* glyph(char32_t codepoint) {
    const auto found = cache_.find(codepoint);
    if (found != cache_.end()) return &found->second;
    if (FT_Load_Char(face_, codepoint, FT_LOAD_RENDER) != 0) return nullptr;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& rendered = slot->bitmap;
    PeerGlyph made{slot->bitmap_left,
                   slot->bitmap_top,
                   static_cast<int32_t>(rendered.width),
                   static_cast<int32_t>(rendered.rows),
                   static_cast<int32_t>(slot->advance.x >> 6),
                   {}};
    made.coverage.resize(static_cast<size_t>(made.width) * made.rows);
    for (int32_t row = 0; row < made.rows; ++row) {
      const uint8_t* source = rendered.buffer + static_cast<ptrdiff_t>(row) * rendered.pitch;
      std::copy(source, source + made.width,
                made.coverage.begin() + static_cast<ptrdiff_t>(row) * made.width);
    }
    return &cache_.emplace(codepoint, std::move(made)).first->second;
  }

  bool drawSentence(PixelBuffer& picture, Pen& pen, int32_t outline) {
    for (const Character& character : defaultFont().characters) {
      const PeerGlyph* drawn = glyph(character.codepoint);
      if (drawn == nullptr) return false;
      pen.makeRoom();
      if (outline == 0) {
        blend(picture, *drawn, pen.x(), pen.y());
      } else {
        for (const int32_t dx : {outline, 0, -outline}) {
          for (const int32_t dy : {-outline, 0, outline}) {
            blend(picture, *drawn, pen.x() + dx, pen.y() + dy);
          }
        }
      }
      pen.advance(drawn->advance);
    }
    return true;
  }

  void clearCache() { cache_.clear(); }

 private:
  // One channel of the colour on a row of the cell, from the first colour at
  // the top to the second at the bottom.
  static int32_t mix(int32_t first, int32_t second, int32_t cellRow) {
    const int32_t from = first & 0xFF;
    return from + ((second & 0xFF) - from) * cellRow / (charSize - 1);
  }

  // The coverage over the picture with its cell's top-left at (x, y), clipped
  // to the picture; the colour runs from the first colour to the second down
  // the cell.
  void blend(PixelBuffer& picture, const PeerGlyph& glyph, int32_t x, int32_t y) const {
    const int32_t left = x + glyph.left;
    const int32_t top = y + baseline_ - glyph.top;
    const int32_t firstColumn = std::max(0, -left);
    const int32_t endColumn = std::min(glyph.width, picture.width - left);
    const int32_t firstRow = std::max(0, -top);
    const int32_t endRow = std::min(glyph.rows, picture.height - top);
    for (int32_t row = firstRow; row < endRow; ++row) {
      const int32_t cellRow = std::clamp(top + row - y, 0, charSize - 1);
      const int32_t red = mix(firstColour >> 16, secondColour >> 16, cellRow);
      const int32_t green = mix(firstColour >> 8, secondColour >> 8, cellRow);
      const int32_t blue = mix(firstColour, secondColour, cellRow);
      const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(row) * glyph.width;
      uint8_t* pixel = picture.row(top + row) + static_cast<ptrdiff_t>(left + firstColumn) * 4;
      for (int32_t column = firstColumn; column < endColumn; ++column, pixel += 4) {
        const int32_t alpha = coverage[column];
        if (alpha == 0) continue;
        pixel[0] = static_cast<uint8_t>(pixel[0] + (blue - pixel[0]) * alpha / 255);
        pixel[1] = static_cast<uint8_t>(pixel[1] + (green - pixel[1]) * alpha / 255);
        pixel[2] = static_cast<uint8_t>(pixel[2] + (red - pixel[2]) * alpha / 255);
        pixel[3] = static_cast<uint8_t>(alpha + pixel[3] * (255 - alpha) / 255);
      }
    }
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  int32_t baseline_ = 0;  // below the cell's top
  std::unordered_map<char32_t, PeerGlyph> cache_;
};

void freetype(benchmark::State& state, Case drawing) {
  if (!defaultFont().usable()) {
    state.SkipWithError("no default font");
    return;
  }
  PeerText text;
  if (!text.ready()) {
    state.SkipWithError("FreeType could not open the font");
    return;
  }
  drawSentences(state, text, drawing);
}

struct Row {
  const char* label;
  const char* name;  // "<name>/quillo" beside "<name>/freetype"
  Case drawing;
};
const Row rows[] = {
    {"cold, outline", "cold/outline", {true, 1}},
    {"warm, outline", "warm/outline", {false, 1}},
    {"cold, no outline", "cold/plain", {true, 0}},
    {"warm, no outline", "warm/plain", {false, 0}},
};

void printSummary(const quillo::bench::RateReporter& reporter) {
  auto rateOf = [&reporter](const std::string& name) { return reporter.rate(name); };
  std::printf("\n%d-pixel smooth glyphs drawn over a %d x %d picture, thousands of glyphs/s\n",
              charSize, pictureWidth, pictureHeight);
  std::printf("%-18s %10s %10s %10s\n", "case", "quillo", "freetype", "ours/peer");
  for (const Row& row : rows) {
    const double ours = rateOf(std::string(row.name) + "/quillo");
    const double peer = rateOf(std::string(row.name) + "/freetype");
    if (ours <= 0 || peer <= 0) continue;
    std::printf("%-18s %10.1f %10.1f %10.2f\n", row.label, ours / 1e3, peer / 1e3, ours / peer);
  }
  const DefaultFont& font = defaultFont();
  if (font.usable()) {
    std::printf("\nFont: %s (%s), %zu characters a sentence\n",
                font.catalog.families[font.family].name.c_str(), font.file.c_str(),
                font.characters.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Row& row : rows) {
    benchmark::RegisterBenchmark((std::string(row.name) + "/quillo").c_str(), ours, row.drawing)
        ->MinTime(0.2);
    benchmark::RegisterBenchmark((std::string(row.name) + "/freetype").c_str(), freetype,
                                 row.drawing)
        ->MinTime(0.2);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Listing the fonts takes a while: not in the first timing.
  defaultFont();
  quillo::bench::RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
