// Rasterising characters with the installed IPA Gothic and DejaVu fonts: where
// the ink lands in the cell, weight, the fallback family and the errors.
#include "text/glyph_rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string_view>

namespace quillo {
namespace {

const FontCatalog& catalog() {
  static const FontCatalog installed = listInstalledFonts();
  return installed;
}

GlyphRasterizer& rasterizer() {
  static GlyphRasterizer shared(catalog());
  return shared;
}

int32_t familyIndex(std::string_view name) {
  for (size_t i = 0; i < catalog().families.size(); ++i) {
    if (catalog().families[i].name == name) return static_cast<int32_t>(i);
  }
  ADD_FAILURE() << "no installed family " << name;
  return -1;
}

struct InkBox {
  int32_t count = 0;
  int32_t top = INT32_MAX;
  int32_t bottom = -1;
  int32_t left = INT32_MAX;
  int32_t right = -1;
};

InkBox inkOf(const GlyphBitmap& bitmap) {
  InkBox box;
  for (int32_t y = 0; y < bitmap.side; ++y) {
    for (int32_t x = 0; x < bitmap.side; ++x) {
      if (bitmap.ink[static_cast<size_t>(y) * bitmap.side + x] == 0) continue;
      ++box.count;
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
    }
  }
  return box;
}

// The smallest bitmap the engine gives a cell: that of a four times oversampled
// character.
int32_t sideFor(int32_t cellHeight) { return glyphBitmapSide((cellHeight + 3) / 4); }

GlyphBitmap draw(std::string_view family, int32_t cellHeight, bool bold, char32_t codepoint) {
  GlyphBitmap bitmap;
  const RasterStatus status = rasterizer().rasterise(familyIndex(family), cellHeight, bold,
                                                     codepoint, sideFor(cellHeight), bitmap);
  EXPECT_EQ(status, RasterStatus::ok);
  return bitmap;
}

constexpr char32_t hiraganaA = U'あ';

TEST(GlyphRasterizer, DrawsAJapaneseCharacterAcrossItsCell) {
  const int32_t cell = 80;
  GlyphBitmap bitmap;
  ASSERT_EQ(rasterizer().rasterise(familyIndex("IPAゴシック"), cell, false, hiraganaA,
                                   glyphBitmapSide(20), bitmap),
            RasterStatus::ok);
  ASSERT_EQ(bitmap.side, glyphBitmapSide(20));
  ASSERT_EQ(bitmap.ink.size(), static_cast<size_t>(bitmap.side) * bitmap.side);
  EXPECT_TRUE(std::all_of(bitmap.ink.begin(), bitmap.ink.end(), [](uint8_t v) { return v <= 1; }));

  const InkBox ink = inkOf(bitmap);
  EXPECT_GT(ink.count, 0);
  EXPECT_LT(ink.bottom, cell);
  EXPECT_LT(ink.right, cell);
  // Sized to the cell (not to a quarter of it, nor to its double) and sitting
  // in it as a full-width character does: over most of its height, about the middle.
  EXPECT_GT(ink.bottom - ink.top, cell / 2);
  EXPECT_GT(ink.right - ink.left, cell / 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, cell / 2, cell / 8);
}

TEST(GlyphRasterizer, WidthFollowsTheFamilysPitch) {
  const int32_t cell = 80;
  // Proportional: "i" ends well before "W" does.
  EXPECT_LT(inkOf(draw("IPA Pゴシック", cell, false, U'i')).right,
            inkOf(draw("IPA Pゴシック", cell, false, U'W')).right);
  // Fixed pitch: a single-byte character stays in the left half of the cell.
  const InkBox fixedW = inkOf(draw("IPAゴシック", cell, false, U'W'));
  EXPECT_GT(fixedW.count, 0);
  EXPECT_LT(fixedW.right, cell / 2);
}

TEST(GlyphRasterizer, BoldDrawsMoreInkWithinTheCell) {
  struct Case {
    const char* family;
    char32_t codepoint;
  };
  // IPA Gothic has no bold face and is emboldened; DejaVu Sans has one.
  const Case cases[] = {{"IPAゴシック", hiraganaA}, {"IPAゴシック", U'l'}, {"DejaVu Sans", U'W'}};
  const int32_t cell = 80;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.family);
    const InkBox regular = inkOf(draw(test.family, cell, false, test.codepoint));
    const InkBox bold = inkOf(draw(test.family, cell, true, test.codepoint));
    EXPECT_GT(bold.count, regular.count);
    EXPECT_GT(bold.right - bold.left, regular.right - regular.left);
    EXPECT_LT(bold.bottom, cell);
  }
}

TEST(GlyphRasterizer, CharactersTheFamilyLacksComeFromAFamilyThatHasThem) {
  const int32_t cell = 80;
  const GlyphBitmap fallback = draw("DejaVu Sans", cell, false, hiraganaA);
  EXPECT_GT(inkOf(fallback).count, 0);
  EXPECT_TRUE(fallback.ink == draw("IPAゴシック", cell, false, hiraganaA).ink ||
              fallback.ink == draw("IPA Pゴシック", cell, false, hiraganaA).ink);

  // No family has these unassigned characters: both draw the family's missing glyph.
  const GlyphBitmap missing = draw("DejaVu Sans", cell, false, U'\u0378');
  EXPECT_GT(inkOf(missing).count, 0);
  EXPECT_EQ(missing.ink, draw("DejaVu Sans", cell, false, U'\U0010FFFD').ink);
}

TEST(GlyphRasterizer, SizesTheFontSoThatItsCellIsTheCellHeight) {
  // IPA Gothic's bar runs from the top of the font's cell down one em, and the
  // cell (Windows ascent and descent) is 2203/2048 em: a font sized by its em
  // instead overshoots by 8%.
  const int32_t cells[] = {20, 80, 256, 1024};
  for (int32_t cell : cells) {
    SCOPED_TRACE(cell);
    const InkBox bar = inkOf(draw("IPAゴシック", cell, false, U'|'));
    EXPECT_LE(bar.top, 1);
    EXPECT_NEAR(bar.bottom + 1, cell * 2048.0 / 2203.0, 1.0);
  }
}

TEST(GlyphRasterizer, TallestGlyphsStayInsideTheCell) {
  // The bar reaches the top of IPA Gothic's cell, the full-width I is as tall
  // as the capitals.
  const char* const families[] = {"IPAゴシック", "IPA Pゴシック"};
  const char32_t codepoints[] = {U'|', U'Ｉ'};
  const int32_t cells[] = {12, 20, 33, 64, 80, 127, 256, 1024};
  for (const char* family : families) {
    for (char32_t codepoint : codepoints) {
      for (int32_t cell : cells) {
        SCOPED_TRACE(testing::Message()
                     << family << " U+" << std::hex << static_cast<uint32_t>(codepoint) << std::dec
                     << " cell " << cell);
        const InkBox ink = inkOf(draw(family, cell, false, codepoint));
        EXPECT_GT(ink.count, 0);
        EXPECT_LT(ink.bottom, cell);
        EXPECT_GE(ink.bottom - ink.top + 1, cell / 2);
      }
    }
  }
}

TEST(GlyphRasterizer, RedrawsTheSameWhateverWasDrawnBefore) {
  const int32_t family = familyIndex("IPA Pゴシック");
  const int32_t side = sideFor(80);
  const GlyphBitmap fresh = draw("IPA Pゴシック", 80, false, U'i');

  GlyphBitmap reused;
  ASSERT_EQ(rasterizer().rasterise(family, 80, false, U'W', side, reused), RasterStatus::ok);
  const uint8_t* storage = reused.ink.data();
  // Another size in between re-sizes the face.
  ASSERT_EQ(rasterizer().rasterise(family, 20, false, U'W', side, reused), RasterStatus::ok);
  ASSERT_EQ(rasterizer().rasterise(family, 80, false, U'i', side, reused), RasterStatus::ok);
  EXPECT_EQ(reused.ink, fresh.ink);
  EXPECT_EQ(reused.ink.data(), storage);  // the same side keeps the bitmap's storage
}

TEST(GlyphRasterizer, UnknownFamilyIsUnavailableAndLeavesPaper) {
  const int32_t side = glyphBitmapSide(20);
  const int32_t badFamilies[] = {-1, static_cast<int32_t>(catalog().families.size()), INT32_MAX};
  for (int32_t family : badFamilies) {
    SCOPED_TRACE(family);
    GlyphBitmap bitmap{side, std::vector<uint8_t>(static_cast<size_t>(side) * side, 1)};
    EXPECT_EQ(rasterizer().rasterise(family, 80, false, hiraganaA, side, bitmap),
              RasterStatus::fontUnavailable);
    EXPECT_EQ(bitmap.side, side);
    EXPECT_EQ(std::count(bitmap.ink.begin(), bitmap.ink.end(), 0), side * side);
  }
}

}  // namespace
}  // namespace quillo
