// The installed families as this machine has them (the IPA Gothic and DejaVu
// packages), and the default font chosen from made-up catalogs.
#include "text/font_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {
namespace {

// Matches each family's main name exactly and never its other names, which the first test relies
// on to show that an other name is not a family of its own.
const FontFamily* findFamily(const FontCatalog& catalog, std::string_view name) {
  for (const FontFamily& family : catalog.families) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

TEST(FontCatalog, ListsInstalledFamiliesByTheirJapaneseNames) {
  const FontCatalog catalog = listInstalledFonts();
  struct Expected {
    const char* name;
    bool coversJapanese;
    FontPitch pitch;
    const char* otherName;  // nullptr: none expected
  };
  const Expected expected[] = {
      {"IPAゴシック", true, FontPitch::fixed, "IPAGothic"},  // dual spacing counts as fixed
      {"IPA Pゴシック", true, FontPitch::variable, "IPAPGothic"},
      {"DejaVu Sans", false, FontPitch::variable, nullptr},
      {"DejaVu Sans Mono", false, FontPitch::fixed, nullptr},
  };
  // Each expected family must be installed on the machine running the test; SCOPED_TRACE names the
  // family that failed.
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.name);
    const FontFamily* family = findFamily(catalog, want.name);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->coversJapanese, want.coversJapanese);
    EXPECT_EQ(family->pitch, want.pitch);
    if (want.otherName != nullptr) {
      EXPECT_NE(std::find(family->otherNames.begin(), family->otherNames.end(), want.otherName),
                family->otherNames.end());
      // The other name belongs to the same family, not to one of its own.
      EXPECT_EQ(findFamily(catalog, want.otherName), nullptr);
    }
  }
}

TEST(FontCatalog, IsSortedByBytesWithEachFamilyOnce) {
  const FontCatalog catalog = listInstalledFonts();
  ASSERT_FALSE(catalog.families.empty());
  // A strictly increasing std::string comparison checks byte order and also rules out the same
  // name appearing twice.
  for (size_t i = 1; i < catalog.families.size(); ++i) {
    EXPECT_LT(catalog.families[i - 1].name, catalog.families[i].name);
  }
  // A family's main name must not also be listed among its other names.
  for (const FontFamily& family : catalog.families) {
    EXPECT_EQ(std::count(family.otherNames.begin(), family.otherNames.end(), family.name), 0)
        << family.name;
  }
}

TEST(FontCatalog, JapaneseMatchIsAFamilyThatCoversJapanese) {
  const FontCatalog catalog = listInstalledFonts();
  // The index is checked against the range before it is used to read a family.
  ASSERT_GE(catalog.japaneseMatch, 0);
  ASSERT_LT(catalog.japaneseMatch, static_cast<int32_t>(catalog.families.size()));
  EXPECT_TRUE(catalog.families[catalog.japaneseMatch].coversJapanese);
}

// Only the names are set, so chooseDefaultFont can go by nothing but the names and the given
// japaneseMatch.
FontCatalog catalogOf(const std::vector<std::string>& names, int32_t japaneseMatch) {
  FontCatalog catalog;
  for (const std::string& name : names) {
    FontFamily family;
    family.name = name;
    catalog.families.push_back(family);
  }
  catalog.japaneseMatch = japaneseMatch;
  return catalog;
}

TEST(DefaultFont, PrefersMsGothicThenTheLastPresentOfTheFallbackNames) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int32_t japaneseMatch;
    int32_t expected;
  };
  // Expected is an index into names. Where no preferred name is present, the result is
  // japaneseMatch, or 0 when that is -1. In the exact-compare case, the halfwidth MS and the
  // ideographic space both miss, so index 0 is chosen.
  const Case cases[] = {
      {"MS Gothic wins over every other",
       {"Arial", "ＭＳ 明朝", "ＭＳ ゴシック", "標準明朝"},
       0,
       2},
      {"the later name of the list wins", {"ＭＳ 明朝", "標準明朝", "Arial"}, 0, 1},
      {"list order, not catalog order", {"標準明朝", "標準ゴシック"}, -1, 0},
      {"ＭＳ Ｐゴシック over 標準ゴシック", {"Arial", "標準ゴシック", "ＭＳ Ｐゴシック"}, 0, 2},
      {"none: the Japanese match", {"Arial", "DejaVu Sans", "IPAゴシック"}, 2, 2},
      {"names compare exactly", {"Arial", "MS ゴシック", "ＭＳ　ゴシック"}, -1, 0},
      {"none and no Japanese match: font 0", {"Arial", "DejaVu Sans"}, -1, 0},
  };
  // Each case builds its own catalog, and `what` labels the case that failed.
  for (const Case& test : cases) {
    EXPECT_EQ(chooseDefaultFont(catalogOf(test.names, test.japaneseMatch)), test.expected)
        << test.what;
  }
}

}  // namespace
}  // namespace quillo
