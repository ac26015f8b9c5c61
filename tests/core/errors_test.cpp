#include <gtest/gtest.h>

#include "common/sjis.h"
#include "core/engine.h"
#include "support/test_game.h"

namespace quillo {
namespace {

TEST(FormatText, ConversionsTakeTheCallersArgumentsSafely) {
  struct Case {
    const char* format;
    std::vector<ErrorArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"[%s] at %d", {"a.png", 12}, "[a.png] at 12"},
      {"%05d|%-4s|%.2f|%x|%%", {42, "ab", 1.5, 255}, "00042|ab  |1.50|ff|%"},
      {"%s and %s", {"one"}, "one and %s"},  // a missing argument keeps the conversion
      {"%d", {"text"}, "0"},                 // the argument is converted to the asked kind
      {"%s", {7}, "7"},
      {"%lld %ld %hd", {1, 2, 3}, "1 2 3"},
      {"a%nb%s", {"c"}, "abc"},  // %n writes nothing and takes no argument
      {"%y %s", {"x"}, "%y x"},
      {"end %", {"x"}, "end %"},
      {"%999999999d", {1}, nullptr},  // huge widths stay inside the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string result =
        c.args.size() == 1   ? formatText(c.format, {c.args[0]})
        : c.args.size() == 2 ? formatText(c.format, {c.args[0], c.args[1]})
        : c.args.size() == 3 ? formatText(c.format, {c.args[0], c.args[1], c.args[2]})
                             : formatText(c.format, {c.args[0], c.args[1], c.args[2], c.args[3]});
    if (c.expected) {
      EXPECT_EQ(result, c.expected);
    }
    EXPECT_LT(result.size(), errorTextLimit);
  }
}

TEST(FormatText, LongResultsAreCutAtTheLimit) {
  const std::string longText(3000, 'x');
  EXPECT_EQ(formatText("%s%s", {longText, "y"}).size(), errorTextLimit - 1);
  EXPECT_EQ(formatText("ab%s", {longText}).substr(0, 3), "abx");
}

struct Reports : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
};

TEST_F(Reports, BuiltInTextsAndTheInternalErrorFallback) {
  EXPECT_EQ(sjisToUtf8(errorText(engine, 100010)), "メモリ不足です。");
  EXPECT_EQ(sjisToUtf8(errorText(engine, 104060)), "[%s]ファイルが\n存在しません。");
  EXPECT_EQ(
      sjisToUtf8(errorText(engine, 123456)),
      "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
}

TEST_F(Reports, OnlyTheFirstReportOpensTheDialogAndTheLastDecidesQuit) {
  reportErrorPlain(engine, 104060, 1, {"bg.png"});
  reportErrorPlain(engine, 104010, 0, {"se.ogg"});
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].caption, "QUILLO Debug Info.");
  EXPECT_EQ(platform.messageBoxes[0].text, "[bg.png]ファイルが\n存在しません。");
  EXPECT_EQ(engine.loop.quitFlag, 0);
  ASSERT_EQ(platform.diagnostics.size(), 2u);
  EXPECT_EQ(platform.diagnostics[1], "error 104010\n[se.ogg]ファイルを\n読み込めませんでした。");
}

TEST_F(Reports, WithoutArgumentsTheTextStandsAsItIs) {
  reportErrorPlain(engine, 104060, 1);
  EXPECT_EQ(sjisToUtf8(engine.errors.lastReport), "[%s]ファイルが\n存在しません。");
  EXPECT_EQ(engine.loop.quitFlag, 1);
}

TEST_F(Reports, PlainMessagesConvertShiftJisAtTheEdge) {
  showMessage(engine, sjisFromUtf8("エラー"), sjisFromUtf8("X=%d, Y=%d"), {9000, 16});
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].caption, "エラー");
  EXPECT_EQ(platform.messageBoxes[0].text, "X=9000, Y=16");
}

}  // namespace
}  // namespace quillo
