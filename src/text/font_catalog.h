// The installed font families, as fontconfig reports them, and the engine's
// default choice among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillo {

// How a family spaces its characters.
enum class FontPitch : uint8_t {
  fixed = 0,     // every single-byte character half a cell, every double-byte one a cell
  variable = 1,  // proportional
  other = 255,
};

struct FontFamily {
  std::string name;                     // UTF-8; the Japanese name when the family has one
  std::vector<std::string> otherNames;  // UTF-8; the family's other names, in fontconfig's order
  bool coversJapanese = false;          // the family supports the Japanese language
  FontPitch pitch = FontPitch::variable;
};

struct FontCatalog {
  // Sorted by name (byte order of the UTF-8), each family once, so that a font's
  // number does not depend on the order of fontconfig's cache.
  std::vector<FontFamily> families;
  // The family fontconfig matches first for Japanese text; -1 when no installed
  // family covers Japanese.
  int32_t japaneseMatch = -1;
};

// Asks fontconfig for every installed scalable family.
FontCatalog listInstalledFonts();

// The slots' default font: "ＭＳ ゴシック" when present; otherwise the last present
// of "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝" (each one found
// replaces the choice); with none of them the Japanese match, and without one
// font 0. Names are compared with `name` exactly.
int32_t chooseDefaultFont(const FontCatalog& catalog);

}  // namespace quillo
