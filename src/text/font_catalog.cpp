#include "text/font_catalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>

namespace quillo {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* objects) const { FcObjectSetDestroy(objects); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* fonts) const { FcFontSetDestroy(fonts); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// A number fontconfig may store as an integer, a double or (variable fonts) a
// range; a range counts by its start.
double numberIn(const FcPattern* pattern, const char* object, double absent) {
  FcValue value;
  if (FcPatternGet(pattern, object, 0, &value) != FcResultMatch) return absent;
  switch (value.type) {
    case FcTypeInteger:
      return value.u.i;
    case FcTypeDouble:
      return value.u.d;
    case FcTypeRange: {
      double begin = absent, end = absent;
      FcRangeGetDouble(value.u.r, &begin, &end);
      return begin;
    }
    default:
      return absent;
  }
}

// A family name's language tag: "ja", or Japanese of some territory.
bool isJapanese(const FcChar8* lang) {
  const std::string_view tag = reinterpret_cast<const char*>(lang);
  return tag == "ja" || tag.starts_with("ja-") || tag.starts_with("ja_");
}

// One installed face, reduced to what the catalog needs.
struct Face {
  std::vector<std::string> names;
  std::vector<bool> namesJapanese;  // the name's language is Japanese
  bool coversJapanese = false;
  FontPitch pitch = FontPitch::variable;
  double distanceFromRegular = 0;  // 0 for the family's plain upright face
  std::string file;
};

Face readFace(const FcPattern* pattern) {
  Face face;
  FcChar8* text = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &text) == FcResultMatch; ++i) {
    face.names.emplace_back(reinterpret_cast<const char*>(text));
    FcChar8* lang = nullptr;
    face.namesJapanese.push_back(
        FcPatternGetString(pattern, FC_FAMILYLANG, i, &lang) == FcResultMatch && isJapanese(lang));
  }
  FcLangSet* langs = nullptr;
  face.coversJapanese =
      FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) == FcResultMatch &&
      FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
  face.pitch = spacing == FC_DUAL || spacing == FC_MONO || spacing == FC_CHARCELL
                   ? FontPitch::fixed
                   : FontPitch::variable;
  // Faces of one family may disagree (a bold face marked otherwise); the one
  // closest to regular weight, upright and normal width speaks for the family.
  face.distanceFromRegular =
      std::abs(numberIn(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR) +
      std::abs(numberIn(pattern, FC_SLANT, FC_SLANT_ROMAN) - FC_SLANT_ROMAN) +
      std::abs(numberIn(pattern, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL);
  if (FcPatternGetString(pattern, FC_FILE, 0, &text) == FcResultMatch) {
    face.file = reinterpret_cast<const char*>(text);
  }
  return face;
}

// The faces of one family, the most regular first (ties by file, so that the
// result does not depend on the order of fontconfig's cache).
FontFamily familyOf(std::vector<Face>& faces) {
  std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    return std::tie(a.distanceFromRegular, a.file) < std::tie(b.distanceFromRegular, b.file);
  });
  FontFamily family;
  family.pitch = faces.front().pitch;
  std::vector<std::string> names;
  const std::string* japaneseName = nullptr;
  for (const Face& face : faces) {
    family.coversJapanese = family.coversJapanese || face.coversJapanese;
    for (size_t i = 0; i < face.names.size(); ++i) {
      if (std::find(names.begin(), names.end(), face.names[i]) == names.end()) {
        names.push_back(face.names[i]);
      }
      if (japaneseName == nullptr && face.namesJapanese[i]) japaneseName = &face.names[i];
    }
  }
  // A Japanese system lists a family by its Japanese name.
  family.name = japaneseName != nullptr ? *japaneseName : names.front();
  for (std::string& name : names) {
    if (name != family.name) family.otherNames.push_back(std::move(name));
  }
  return family;
}

// The first family name of the face fontconfig picks for Japanese text.
std::string japaneseMatchName() {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return {};
  FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* name = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(name);
}

FontCatalog queryInstalledFonts() {
  FontCatalog catalog;
  PatternPtr scalable(
      FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, static_cast<char*>(nullptr)));
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_LANG, FC_SPACING, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                       FC_FILE, static_cast<char*>(nullptr)));
  if (!scalable || !objects) return catalog;
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
      FcFontList(nullptr, scalable.get(), objects.get()));
  if (!fonts) return catalog;

  // Faces go to the family fontconfig names first for them.
  std::map<std::string, std::vector<Face>> facesByFamily;
  for (int i = 0; i < fonts->nfont; ++i) {
    Face face = readFace(fonts->fonts[i]);
    if (face.names.empty()) continue;
    std::string key = face.names.front();
    facesByFamily[key].push_back(std::move(face));
  }

  const std::string matchName = japaneseMatchName();
  std::string matchFamily;
  for (auto& [key, faces] : facesByFamily) {
    FontFamily family = familyOf(faces);
    if (key == matchName) matchFamily = family.name;
    catalog.families.push_back(std::move(family));
  }

  std::stable_sort(catalog.families.begin(), catalog.families.end(),
                   [](const FontFamily& a, const FontFamily& b) { return a.name < b.name; });
  // Two families that go by the same name are one family to the engine.
  std::vector<FontFamily> unique;
  for (FontFamily& family : catalog.families) {
    if (unique.empty() || unique.back().name != family.name) {
      unique.push_back(std::move(family));
      continue;
    }
    FontFamily& kept = unique.back();
    kept.coversJapanese = kept.coversJapanese || family.coversJapanese;
    for (std::string& name : family.otherNames) {
      if (std::find(kept.otherNames.begin(), kept.otherNames.end(), name) ==
          kept.otherNames.end()) {
        kept.otherNames.push_back(std::move(name));
      }
    }
  }
  catalog.families = std::move(unique);

  for (size_t i = 0; i < catalog.families.size(); ++i) {
    if (!matchFamily.empty() && catalog.families[i].name == matchFamily &&
        catalog.families[i].coversJapanese) {
      catalog.japaneseMatch = static_cast<int32_t>(i);
    }
  }
  return catalog;
}

}  // namespace

FontCatalog listInstalledFonts() {
  // The installed fonts are taken as fixed for the run: fontconfig is asked once.
  static const FontCatalog installed = queryInstalledFonts();
  return installed;
}

int32_t chooseDefaultFont(const FontCatalog& catalog) {
  auto indexOf = [&](std::string_view name) -> int32_t {
    for (size_t i = 0; i < catalog.families.size(); ++i) {
      if (catalog.families[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
  };
  if (int32_t gothic = indexOf("ＭＳ ゴシック"); gothic >= 0) return gothic;
  int32_t choice = -1;
  for (std::string_view name : {"標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"}) {
    if (int32_t found = indexOf(name); found >= 0) choice = found;
  }
  if (choice >= 0) return choice;
  return catalog.japaneseMatch >= 0 ? catalog.japaneseMatch : 0;
}

}  // namespace quillo
