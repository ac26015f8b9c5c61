/*
 * Tests the Shift-JIS text helpers: counting characters and finding their byte offsets, widening
 * and narrowing between half-width and full-width forms, and case mapping. Expected values are
 * built from UTF-8 with sjisFromUtf8, so every check compares Shift-JIS bytes.
 */
#include "common/sjis_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sjis.h"

namespace quillo {
namespace {

TEST(SjisText, CountsAndLocatesCharactersAcrossDoubleByteOnes) {
  // 'あ' takes two bytes, so the text is 4 bytes holding 3 characters.
  const std::string text = "a" + sjisFromUtf8("あ") + "b";
  EXPECT_EQ(countCharacters(text), 3u);
  EXPECT_EQ(countCharacters(""), 0u);
  EXPECT_EQ(countCharacters("a\x82"), 2u);  // a lead byte at the end is one character
  EXPECT_EQ(characterOffset(text, 0), 0u);
  // Character 2, 'b', starts at byte 3 after the two-byte 'あ'. Index 3 maps to the end offset 4,
  // and index 4 lies beyond it.
  EXPECT_EQ(characterOffset(text, 2), 3u);
  EXPECT_EQ(characterOffset(text, 3), 4u);
  EXPECT_EQ(characterOffset(text, 4), std::string::npos);
  // A second byte that looks like ASCII is not a character of its own.
  EXPECT_EQ(countCharacters(sjisFromUtf8("ソ")), 1u);
}

// The code page's own conversion of the same characters checks every table entry.
TEST(SjisText, WideningMapsEveryHalfWidthCharacterToItsFullWidthForm) {
  std::string halfWidth;
  // Bytes 0xA1 to 0xDF are the 63 single-byte half-width katakana and marks.
  for (int byte = 0xA1; byte <= 0xDF; ++byte) halfWidth.push_back(static_cast<char>(byte));
  EXPECT_EQ(widenCharacters(halfWidth),
            sjisFromUtf8("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
                         "ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜"));
  std::string ascii;
  // The full-width space stands for the leading ASCII space in the widened text.
  std::string fullWidth = sjisFromUtf8("　");
  for (int byte = 0x21; byte < 0x7F; ++byte) {
    ascii.push_back(static_cast<char>(byte));
    // Printable ASCII maps in order onto U+FF01..U+FF5E, e.g. 'A' (0x41) becomes 0xFF01 + 0x20 =
    // U+FF21.
    const char32_t wide = 0xFF01 + (byte - 0x21);
    // Builds that code point's three UTF-8 bytes by hand before converting to Shift-JIS.
    fullWidth += sjisFromUtf8(std::string{static_cast<char>(0xE0 | wide >> 12),
                                          static_cast<char>(0x80 | (wide >> 6 & 0x3F)),
                                          static_cast<char>(0x80 | (wide & 0x3F))});
  }
  EXPECT_EQ(widenCharacters(" " + ascii), fullWidth);
  EXPECT_EQ(narrowCharacters(fullWidth), " " + ascii);
  // Narrowing the widened katakana must restore the original bytes, voicing marks included.
  EXPECT_EQ(narrowCharacters(widenCharacters(halfWidth)), halfWidth);
  // Control bytes and double-byte characters stay.
  EXPECT_EQ(widenCharacters("\t" + sjisFromUtf8("漢")), "\t" + sjisFromUtf8("漢"));
}

TEST(SjisText, NarrowingSplitsVoicedKatakanaAndKeepsCharactersWithoutAHalfWidthForm) {
  // Each voiced katakana narrows to two bytes: its base form, then the voiced or semi-voiced mark.
  EXPECT_EQ(narrowCharacters(sjisFromUtf8("ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポヴ")),
            sjisFromUtf8("ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ"));
  // Hiragana and kanji have no half-width form and pass through unchanged.
  EXPECT_EQ(narrowCharacters(sjisFromUtf8("ひら漢字")), sjisFromUtf8("ひら漢字"));
}

TEST(SjisText, CaseMappingCoversAsciiAndOptionallyTheWideAlphabets) {
  const std::string lower = sjisFromUtf8("az ａｚ αω аоря ソ");
  const std::string upper = sjisFromUtf8("AZ ＡＺ ΑΩ АОРЯ ソ");
  // The Ascii variants change only ASCII letters. The Wide variants also map full-width Latin,
  // Greek and Cyrillic. ソ stays as it is in every direction.
  EXPECT_EQ(upperAscii(lower), sjisFromUtf8("AZ ａｚ αω аоря ソ"));
  EXPECT_EQ(lowerAscii(upper), sjisFromUtf8("az ＡＺ ΑΩ АОРЯ ソ"));
  EXPECT_EQ(upperWide(lower), upper);
  EXPECT_EQ(lowerWide(upper), lower);
}

}  // namespace
}  // namespace quillo
