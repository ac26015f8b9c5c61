/*
 * Tests the engine's error reporting. formatText must apply printf-like conversions to typed
 * arguments while staying under errorTextLimit. errorText must pick built-in texts before those
 * from a game's file. reportError and reportErrorPlain must open dialogs, record diagnostics and
 * set quit flags, and located reports must prefix the script and line. Finally, parseErrorTexts
 * and loadErrorTexts must accept or refuse an error-text file. Fixtures pair a RecordingPlatform
 * with an Engine so each test can read what the platform was asked to show.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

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
      {"[%c]", {65}, "[A]"},
      {"end %", {"x"}, "end %"},
      {"%999999999d", {1}, nullptr},  // huge widths stay inside the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // formatText takes a braced list, so each case's vector is spread by its size; every case has
    // one to four arguments.
    const std::string result =
        c.args.size() == 1   ? formatText(c.format, {c.args[0]})
        : c.args.size() == 2 ? formatText(c.format, {c.args[0], c.args[1]})
        : c.args.size() == 3 ? formatText(c.format, {c.args[0], c.args[1], c.args[2]})
                             : formatText(c.format, {c.args[0], c.args[1], c.args[2], c.args[3]});
    // A null expectation leaves only the length limit to check.
    if (c.expected) {
      EXPECT_EQ(result, c.expected);
    }
    EXPECT_LT(result.size(), errorTextLimit);
  }
}

TEST(FormatText, LongResultsAreCutAtTheLimit) {
  const std::string longText(3000, 'x');
  // The 3001 composed bytes are cut to errorTextLimit - 1.
  EXPECT_EQ(formatText("%s%s", {longText, "y"}).size(), errorTextLimit - 1);
  // The cut keeps the start, so the literal prefix and the argument's first bytes survive.
  EXPECT_EQ(formatText("ab%s", {longText}).substr(0, 3), "abx");
}

// platform is declared first, so it is built before engine and destroyed after it.
struct Reports : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
};

TEST_F(Reports, BuiltInTextsAndTheInternalErrorFallback) {
  // 100010 and 104060 have built-in texts; 123456 has none and gets the internal-error text.
  EXPECT_EQ(sjisToUtf8(errorText(engine, 100010)), "メモリ不足です。");
  EXPECT_EQ(sjisToUtf8(errorText(engine, 104060)), "[%s]ファイルが\n存在しません。");
  EXPECT_EQ(
      sjisToUtf8(errorText(engine, 123456)),
      "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。");
}

TEST_F(Reports, OnlyTheFirstReportOpensTheDialogAndAWarningKeepsAPendingQuit) {
  // The first call asks to quit (1), the second does not (0). Only the first opens a dialog, but
  // both are logged as diagnostics.
  reportErrorPlain(engine, 104060, 1, {"bg.png"});
  reportErrorPlain(engine, 104010, 0, {"se.ogg"});
  ASSERT_EQ(platform.errorDialogs.size(), 1u);
  EXPECT_EQ(platform.errorDialogs[0].request.caption, "QUILLO Debug Info.");
  EXPECT_EQ(platform.errorDialogs[0].request.text, "[bg.png]ファイルが\n存在しません。");
  // The failed command's quit stands: the run must not go on past it.
  EXPECT_EQ(engine.loop.quitFlag, 1);
  EXPECT_EQ(engine.errors.quitByError, 1);
  ASSERT_EQ(platform.diagnostics.size(), 2u);
  // A diagnostic is "error <number>" on its own line, then the formatted text.
  EXPECT_EQ(platform.diagnostics[1], "error 104010\n[se.ogg]ファイルを\n読み込めませんでした。");
}

TEST_F(Reports, TheDialogOfAReportMadeUnderTheEngineLockWaitsForItsRelease) {
  {
    // While the lock is alive the dialog is held back; it reaches the platform when the lock's
    // scope ends.
    FrameThreadLock lock(engine);
    reportErrorPlain(engine, 104060, 0, {"bg.png"});
    EXPECT_EQ(platform.errorDialogs.size(), 0u);
    EXPECT_EQ(platform.diagnostics.size(), 1u) << "the report itself is not held";
  }
  ASSERT_EQ(platform.errorDialogs.size(), 1u);
  EXPECT_EQ(platform.errorDialogs[0].request.text, "[bg.png]ファイルが\n存在しません。");
}

TEST_F(Reports, WithoutArgumentsTheTextStandsAsItIs) {
  // With no argument list the %s is left in the text, not converted.
  reportErrorPlain(engine, 104060, 1);
  EXPECT_EQ(sjisToUtf8(engine.errors.lastReport), "[%s]ファイルが\n存在しません。");
  EXPECT_EQ(engine.loop.quitFlag, 1);
}

TEST_F(Reports, PlainMessagesConvertShiftJisAtTheEdge) {
  // Caption and format go in as Shift-JIS; the platform must receive UTF-8 after formatting.
  showMessage(engine, sjisFromUtf8("エラー"), sjisFromUtf8("X=%d, Y=%d"), {9000, 16});
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].caption, "エラー");
  EXPECT_EQ(platform.messageBoxes[0].text, "X=9000, Y=16");
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// An error-text file: 8 header bytes, the count, 4 unused bytes, then entries.
std::vector<uint8_t> errorTextFile(const std::vector<std::pair<uint32_t, std::string>>& entries,
                                   uint32_t announced) {
  // Numbers are written least significant byte first, and each entry is a 4-byte number, its text
  // and a zero byte.
  std::vector<uint8_t> file(16, 0);
  // Puts the count at bytes 8..11, e.g. 2 becomes 02 00 00 00.
  for (int i = 0; i < 4; ++i) file[8 + i] = static_cast<uint8_t>(announced >> (8 * i));
  for (const auto& [number, text] : entries) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(number >> (8 * i)));
    file.insert(file.end(), text.begin(), text.end());
    file.push_back(0);
  }
  return file;
}

std::vector<uint8_t> errorTextFile(const std::vector<std::pair<uint32_t, std::string>>& entries) {
  // Announces exactly the number of entries given.
  return errorTextFile(entries, static_cast<uint32_t>(entries.size()));
}

struct GameTexts : Reports {
  void load(const std::vector<uint8_t>& file) {
    // The bytes are stored in the engine's table first, and that stored copy is what gets parsed.
    engine.errors.table.file = file;
    ASSERT_TRUE(parseErrorTexts(engine.errors.table.file.data(), engine.errors.table.file.size(),
                                engine.errors.table));
  }
};

TEST_F(GameTexts, TextsComeFromTheFileUnlessBuiltIn) {
  // 100010 is also built in, and 101000 appears twice, to test which text wins.
  load(errorTextFile({{100010, "game's memory text"}, {101000, "range %d"}, {101000, "second"}}));
  struct Case {
    ErrorNumber number;
    const char* expected;  // UTF-8
  };
  const Case cases[] = {
      {100010, "メモリ不足です。"},  // the built-in text wins
      {101000, "range %d"},          // the first entry of a number counts
      {108010,
       "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(sjisToUtf8(errorText(engine, c.number)), c.expected);
  }
}

TEST_F(GameTexts, ALocatedReportNamesTheScriptAndLine) {
  load(errorTextFile({{101000, "value %d out of range"}}));
  struct Case {
    const char* name;
    bool commandRunning;
    bool located;
    ErrorNumber number;
    std::vector<ErrorArg> args;
    const char* expected;
  };
  // The prefix a located report carries: script name, line, then the text body.
  const std::string header = "[対象ファイル]\nscenario\\start.txt\n\n[場所]\n12 行目\n\n[内容]\n\n";
  const Case cases[] = {
      {"command runs", true, true, 101000, {7}, "value 7 out of range"},
      {"missing text",
       true,
       true,
       108010,
       {},
       "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"},
      {"plain report", true, false, 101000, {7}, nullptr},
      {"no command", false, true, 101000, {7}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the running command, script and line before reporting.
    engine.vm.commandRunning = c.commandRunning;
    engine.vm.runningScript = "scenario\\start.txt";
    engine.vm.runningLine = 12;
    if (c.located) {
      // reportError may add the location; reportErrorPlain is never expected to.
      c.args.empty() ? reportError(engine, c.number, 1)
                     : reportError(engine, c.number, 1, {c.args[0]});
    } else {
      reportErrorPlain(engine, c.number, 1, {c.args[0]});
    }
    const bool headed = c.commandRunning && c.located;
    const std::string body = c.expected ? c.expected : "value 7 out of range";
    EXPECT_EQ(sjisToUtf8(engine.errors.lastReport), headed ? header + body : body);
    EXPECT_EQ(engine.errors.hasErrorFile, headed);
    EXPECT_EQ(engine.errors.errorLine, headed ? 12 : 1);
    EXPECT_EQ(engine.errors.errorFile, headed ? "scenario\\start.txt" : "");
  }
}

TEST_F(GameTexts, APercentInTheScriptNameIsNotAConversion) {
  load(errorTextFile({{101000, "[%s]"}}));
  engine.vm.commandRunning = true;
  // The script name goes into the header literally; only the body's %s takes the argument.
  engine.vm.runningScript = "100%s.txt";
  engine.vm.runningLine = 3;
  reportError(engine, 101000, 1, {"arg"});
  EXPECT_EQ(sjisToUtf8(engine.errors.lastReport),
            "[対象ファイル]\n100%s.txt\n\n[場所]\n3 行目\n\n[内容]\n\n[arg]");
}

TEST_F(GameTexts, ComposedTextsAreCutAt1023Bytes) {
  // 101000 is 1100 bytes on its own; 101010 is 1000 'y' followed by a %s that receives 100 'z'.
  load(errorTextFile({{101000, std::string(1100, 'x')}, {101010, std::string(1000, 'y') + "%s"}}));
  engine.vm.commandRunning = true;
  engine.vm.runningScript = "a.txt";
  reportError(engine, 101000, 1);
  // Header plus body is cut to 1023 bytes.
  EXPECT_EQ(engine.errors.lastReport.size(), 1023u);
  reportErrorPlain(engine, 101010, 1, {std::string(100, 'z')});
  // 1000 + 23 = 1023, so only 23 of the 100 'z' fit.
  EXPECT_EQ(engine.errors.lastReport, std::string(1000, 'y') + std::string(23, 'z'));
}

TEST(ErrorTextFile, DamagedFilesAreRefusedAndLongOnesStopAt256) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool accepted;
    size_t count;
  };
  std::vector<std::pair<uint32_t, std::string>> many;
  // 300 entries numbered 100000 to 100299.
  for (uint32_t i = 0; i < 300; ++i) many.push_back({100000 + i, "t"});
  auto unterminated = errorTextFile({{1, "abc"}});
  // Dropping the final zero leaves the last text unterminated.
  unterminated.pop_back();
  // Files longer than 256 entries are accepted but stop at 256. A header under 16 bytes, a count
  // past the data, a missing terminator or a huge count must be refused.
  const Case cases[] = {
      {"empty table", errorTextFile({}), true, 0},
      {"two entries", errorTextFile({{1, "a"}, {2, ""}}), true, 2},
      {"300 entries", errorTextFile(many), true, 256},
      {"short header", std::vector<uint8_t>(15, 0), false, 0},
      {"count beyond the data", errorTextFile({{1, "a"}}, 2), false, 0},
      {"text without its end", unterminated, false, 0},
      {"huge count", errorTextFile({{1, "a"}}, 0xFFFFFFFF), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorTextTable table;
    EXPECT_EQ(parseErrorTexts(c.file.data(), c.file.size(), table), c.accepted);
    if (c.accepted) {
      // The count is checked only for accepted files.
      EXPECT_EQ(table.count, c.count);
    }
  }
}

TEST(ErrorTextFile, LoadingReportsAMissingOrDamagedFile) {
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> file;
    const char* diagnostic;
  };
  // A missing file reports 104060 and an unreadable one 104010, both naming qlbin\qle.qbn.
  const Case cases[] = {
      {"missing", std::nullopt, "error 104060\n[qlbin\\qle.qbn]ファイルが\n存在しません。"},
      {"damaged", std::vector<uint8_t>(10, 0),
       "error 104010\n[qlbin\\qle.qbn]ファイルを\n読み込めませんでした。"},
      {"good", errorTextFile({{101000, "t"}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own temporary game folder, platform and engine, so diagnostics never mix.
    test::TempFolder game;
    test::RecordingPlatform platform;
    Engine engine(platform);
    engine.startup.hostGameFolder = game.path();
    // For the missing case neither the file nor the qlbin folder is created.
    if (c.file) {
      std::filesystem::create_directory(game.path() / "qlbin");
      std::ofstream(game.path() / "qlbin" / "qle.qbn", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.file->data()),
                 static_cast<std::streamsize>(c.file->size()));
    }
    // loadErrorTexts returns 1 and sets quitFlag on failure, and returns 0 once the texts load.
    EXPECT_EQ(loadErrorTexts(engine), c.diagnostic ? 1 : 0);
    if (c.diagnostic) {
      ASSERT_EQ(platform.diagnostics.size(), 1u);
      EXPECT_EQ(platform.diagnostics[0], c.diagnostic);
      EXPECT_EQ(engine.loop.quitFlag, 1);
    } else {
      // A loaded file makes its text available through errorText.
      EXPECT_EQ(sjisToUtf8(errorText(engine, 101000)), "t");
    }
  }
}

}  // namespace
}  // namespace quillo
