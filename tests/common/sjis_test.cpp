#include "common/sjis.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(ShiftJis, ScansStepOverSecondBytes) {
  // 0x83 0x5C is a katakana whose second byte is '\'; 0x82 0x60 is a full-width 'A'.
  const std::string text = "AB\x83\x5C\\\x82\x60Z";
  EXPECT_EQ(lowerAscii(text), "ab\x83\x5C\\\x82\x60z");
  EXPECT_EQ(replaceAsciiChar(text, '\\', ':'), "AB\x83\x5C:\x82\x60Z");
}

TEST(ShiftJis, ConvertsToAndFromUtf8) {
  const std::string utf8 = "ファイル\\a";
  std::string sjis;
  ASSERT_TRUE(utf8ToSjis(utf8, sjis));
  EXPECT_EQ(sjis, "\x83\x74\x83\x40\x83\x43\x83\x8B\\a");
  EXPECT_EQ(sjisToUtf8(sjis), utf8);
}

TEST(ShiftJis, UnconvertibleTextIsReplacedNotDropped) {
  std::string sjis;
  EXPECT_FALSE(
      utf8ToSjis("a\xF0\x9F\x98\x80"
                 "b",
                 sjis));  // an emoji has no Shift-JIS form
  EXPECT_EQ(sjis, "a?b");
  EXPECT_EQ(sjisToUtf8("a\x81"), "a\xEF\xBF\xBD");  // a lead byte cut off at the end
  EXPECT_EQ(sjisToUtf8("\xFD"
                       "b"),
            "\xEF\xBF\xBD"
            "b");  // not a character at all
}

}  // namespace
}  // namespace quillo
