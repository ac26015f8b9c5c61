#include "text/glyph_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillo {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};
struct CharSetDeleter {
  void operator()(FcCharSet* chars) const { FcCharSetDestroy(chars); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

const FcChar8* fcText(const std::string& text) {
  return reinterpret_cast<const FcChar8*>(text.c_str());
}

std::string firstFamilyName(const FcPattern* pattern) {
  FcChar8* name = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, 0, &name) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(name);
}

// A face of one family in one weight, opened on first use.
struct OpenFace {
  bool tried = false;
  FT_Face face = nullptr;  // null when the family's file could not be opened
  bool syntheticBold = false;
  // The cell in font units: above and below the baseline.
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t sizedForCell = 0;  // the cell height the face is set to; 0 none yet
};

// The cell as Windows measures it for a positive font height: the OS/2 table's
// Windows ascent and descent, else the horizontal header's.
bool readCellMetrics(FT_Face face, OpenFace& open) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    open.ascent = os2->usWinAscent;
    open.descent = os2->usWinDescent;
    return true;
  }
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (hhea != nullptr && hhea->Ascender - hhea->Descender > 0) {
    open.ascent = hhea->Ascender;
    open.descent = -hhea->Descender;
    return true;
  }
  if (face->ascender - face->descender > 0) {
    open.ascent = face->ascender;
    open.descent = -face->descender;
    return true;
  }
  return false;
}

// FreeType's errors other than memory leave the glyph blank: one broken
// character does not make the font unavailable.
RasterStatus statusOf(FT_Error error) {
  return error == FT_Err_Out_Of_Memory ? RasterStatus::outOfMemory : RasterStatus::ok;
}

constexpr char32_t noCodepoint = 0xFFFFFFFF;

// Which family draws a character the requested family lacks; -1 when none.
struct FallbackChoice {
  char32_t codepoint = noCodepoint;
  int32_t family = -1;
};

}  // namespace

struct GlyphRasterizer::Faces {
  FT_Library library = nullptr;
  std::vector<FontFamily> families;
  std::unordered_map<std::string, int32_t> familyByName;  // every name of every family
  std::vector<OpenFace> open;                             // family * 2 + bold
  // Direct-mapped by codepoint: bounded, and a miss costs one fontconfig query.
  std::array<FallbackChoice, 512> fallbacks{};
  std::vector<uint8_t> monoRows;  // FreeType's one-bit rendering, 8 pixels a byte

  explicit Faces(const FontCatalog& catalog) : families(catalog.families) {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    open.resize(families.size() * 2);
    for (size_t i = 0; i < families.size(); ++i) {
      familyByName.emplace(families[i].name, static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < families.size(); ++i) {
      for (const std::string& name : families[i].otherNames) {
        familyByName.emplace(name, static_cast<int32_t>(i));
      }
    }
  }

  ~Faces() {
    for (OpenFace& face : open) {
      if (face.face != nullptr) FT_Done_Face(face.face);
    }
    if (library != nullptr) FT_Done_FreeType(library);
  }

  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;

  bool isFamilyName(int32_t family, const std::string& name) const {
    const FontFamily& entry = families[family];
    return name == entry.name || std::find(entry.otherNames.begin(), entry.otherNames.end(),
                                           name) != entry.otherNames.end();
  }

  // The family's face in the weight asked for, or nullptr.
  OpenFace* faceFor(int32_t family, bool bold) {
    OpenFace& entry = open[static_cast<size_t>(family) * 2 + (bold ? 1 : 0)];
    if (!entry.tried) {
      entry.tried = true;
      openFace(family, bold, entry);
    }
    return entry.face != nullptr ? &entry : nullptr;
  }

  void openFace(int32_t family, bool bold, OpenFace& entry) {
    if (library == nullptr) return;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return;
    FcPatternAddString(pattern.get(), FC_FAMILY, fcText(families[family].name));
    for (const std::string& name : families[family].otherNames) {
      FcPatternAddString(pattern.get(), FC_FAMILY, fcText(name));
    }
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* file = nullptr;
    // fontconfig substitutes another family when this one has vanished; that
    // one is not the family asked for.
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
        !isFamilyName(family, firstFamilyName(match.get()))) {
      return;
    }
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    // fontconfig marks a regular face matched for bold as emboldened (and may
    // report the weight asked for); a face lighter than bold is emboldened too.
    double weight = FC_WEIGHT_REGULAR;
    FcPatternGetDouble(match.get(), FC_WEIGHT, 0, &weight);
    FcBool embolden = FcFalse;
    FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden);

    FT_Face opened = nullptr;
    if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &opened) != 0) return;
    if (!FT_IS_SCALABLE(opened) || !readCellMetrics(opened, entry)) {
      FT_Done_Face(opened);
      return;
    }
    entry.face = opened;
    entry.syntheticBold = bold && (embolden == FcTrue || weight < FC_WEIGHT_BOLD);
  }

  // The family fontconfig prefers for a character (Japanese faces first), or
  // -1 when no installed family has it.
  int32_t fallbackFamily(char32_t codepoint) {
    FallbackChoice& choice = fallbacks[codepoint % fallbacks.size()];
    if (choice.codepoint == codepoint) return choice.family;
    choice = {codepoint, findFallback(codepoint)};
    return choice.family;
  }

  int32_t findFallback(char32_t codepoint) const {
    std::unique_ptr<FcCharSet, CharSetDeleter> chars(FcCharSetCreate());
    PatternPtr pattern(FcPatternCreate());
    if (!chars || !pattern || !FcCharSetAddChar(chars.get(), codepoint)) return -1;
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
    if (!sorted) return -1;
    for (int i = 0; i < sorted->nfont; ++i) {
      FcCharSet* has = nullptr;
      if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
          !FcCharSetHasChar(has, codepoint)) {
        continue;
      }
      auto found = familyByName.find(firstFamilyName(sorted->fonts[i]));
      if (found != familyByName.end()) return found->second;
    }
    return -1;
  }

  RasterStatus rasterise(int32_t family, int32_t cellHeight, bool bold, char32_t codepoint,
                         GlyphBitmap& bitmap) {
    if (family < 0 || static_cast<size_t>(family) >= families.size()) {
      return RasterStatus::fontUnavailable;
    }
    OpenFace* chosen = faceFor(family, bold);
    if (chosen == nullptr) return RasterStatus::fontUnavailable;
    if (cellHeight <= 0 || bitmap.side == 0) return RasterStatus::ok;

    FT_UInt glyph = FT_Get_Char_Index(chosen->face, codepoint);
    if (glyph == 0) {
      const int32_t fallback = fallbackFamily(codepoint);
      OpenFace* other = fallback >= 0 ? faceFor(fallback, bold) : nullptr;
      const FT_UInt otherGlyph = other != nullptr ? FT_Get_Char_Index(other->face, codepoint) : 0;
      // Without a family that has the character, the family's missing glyph.
      if (otherGlyph != 0) {
        chosen = other;
        glyph = otherGlyph;
      }
    }
    return draw(*chosen, glyph, cellHeight, bitmap);
  }

  RasterStatus draw(OpenFace& face, FT_UInt glyph, int32_t cellHeight, GlyphBitmap& bitmap);
};

RasterStatus GlyphRasterizer::Faces::draw(OpenFace& face, FT_UInt glyph, int32_t cellHeight,
                                          GlyphBitmap& bitmap) {
  const int32_t side = bitmap.side;
  const int32_t cellUnits = face.ascent + face.descent;
  if (face.sizedForCell != cellHeight) {
    // The em that makes the cell cellHeight pixels tall, in whole pixels:
    // TrueType hints at whole sizes (FreeType would round the size itself), and
    // rounding down keeps the glyphs that reach the cell's edges inside it.
    const double em = static_cast<double>(face.face->units_per_EM) * cellHeight / cellUnits;
    const auto pixelsPerEm = static_cast<FT_UInt>(std::max(1.0, std::floor(em)));
    if (FT_Set_Pixel_Sizes(face.face, 0, pixelsPerEm) != 0) return RasterStatus::fontUnavailable;
    face.sizedForCell = cellHeight;
  }
  // Outlines only: the same shapes at every size, and they can be emboldened.
  if (FT_Error error = FT_Load_Glyph(face.face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP)) {
    return statusOf(error);
  }
  FT_GlyphSlot slot = face.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return RasterStatus::ok;
  if (face.syntheticBold) {
    // Windows widens a simulated bold glyph to the right by about a pixel for
    // every 20 pixels of height (at least one), and keeps its height.
    const FT_Pos strength = std::max<FT_Pos>(64, FT_Pos{cellHeight} * 64 / 20);
    FT_Outline_EmboldenXY(&slot->outline, strength, 0);
  }
  // FreeType's bitmap has y upwards from its bottom row; the baseline lies at
  // the cell's ascent from the top.
  const auto baseline =
      static_cast<FT_Pos>(std::lround(static_cast<double>(face.ascent) * cellHeight / cellUnits));
  FT_Outline_Translate(&slot->outline, 0, (FT_Pos{side} - baseline) * 64);

  const int32_t pitch = (side + 7) / 8;
  monoRows.assign(static_cast<size_t>(pitch) * side, 0);
  FT_Bitmap target{};
  target.rows = static_cast<unsigned>(side);
  target.width = static_cast<unsigned>(side);
  target.pitch = pitch;
  target.buffer = monoRows.data();
  target.num_grays = 2;
  target.pixel_mode = FT_PIXEL_MODE_MONO;
  if (FT_Error error = FT_Outline_Get_Bitmap(library, &slot->outline, &target)) {
    return statusOf(error);
  }

  for (int32_t y = 0; y < side; ++y) {
    const uint8_t* bits = monoRows.data() + static_cast<size_t>(y) * pitch;
    uint8_t* row = bitmap.ink.data() + static_cast<size_t>(y) * side;
    for (int32_t byte = 0; byte < pitch; ++byte) {
      if (bits[byte] == 0) continue;
      const int32_t end = std::min(side, byte * 8 + 8);
      for (int32_t x = byte * 8; x < end; ++x) {
        row[x] = (bits[byte] >> (7 - (x & 7))) & 1;
      }
    }
  }
  return RasterStatus::ok;
}

GlyphRasterizer::GlyphRasterizer(const FontCatalog& catalog)
    : faces_(std::make_unique<Faces>(catalog)) {}

GlyphRasterizer::~GlyphRasterizer() = default;

RasterStatus GlyphRasterizer::rasterise(int32_t family, int32_t cellHeight, bool bold,
                                        char32_t codepoint, int32_t side, GlyphBitmap& bitmap) {
  side = std::max(side, 0);
  try {
    bitmap.ink.assign(static_cast<size_t>(side) * side, 0);
    bitmap.side = side;
    // Had before drawing, so that drawing does not fail for memory half-way.
    faces_->monoRows.reserve(static_cast<size_t>((side + 7) / 8) * side);
    return faces_->rasterise(family, cellHeight, bold, codepoint, bitmap);
  } catch (const std::bad_alloc&) {
    // Opening a face or looking for a fallback family can run out as well.
    bitmap.side = 0;
    bitmap.ink.clear();
    return RasterStatus::outOfMemory;
  }
}

}  // namespace quillo
