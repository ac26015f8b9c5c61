#include "writers/default_error_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_numbers.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "support/test_game.h"

namespace quillo {
namespace {

struct ReportedNumber {
  ErrorNumber number;
  std::string_view arguments;  // what the reporting sites pass: 's' text, 'd' integer
};

// Every number of the error table, with the arguments of its reports in order.
constexpr ReportedNumber catalogue[] = {
#define ERROR_ENTRY(name, number, kinds, text) {number, kinds},
#define ERROR_ALIAS(name, number)
#define ERROR_UNNAMED(number, kinds, text) {number, kinds},
#include "common/errors.def"
#undef ERROR_ENTRY
#undef ERROR_ALIAS
#undef ERROR_UNNAMED
};

// The numbers that have a second constant.
constexpr ErrorNumber aliasNumbers[] = {
#define ERROR_ENTRY(name, number, kinds, text)
#define ERROR_ALIAS(name, number) number,
#define ERROR_UNNAMED(number, kinds, text)
#include "common/errors.def"
#undef ERROR_ENTRY
#undef ERROR_ALIAS
#undef ERROR_UNNAMED
};

// The argument kind each printf conversion of a Shift-JIS text takes, in order:
// 's' text, 'd' integer, 'f' floating, '?' a conversion the formatter does not know.
std::string conversionKinds(std::string_view text) {
  std::string kinds;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isLeadByte(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    if (text[i] != '%') continue;
    size_t end = i + 1;
    while (end < text.size() &&
           std::string_view("-+ #0123456789.hlLqjzt").find(text[end]) != std::string_view::npos)
      ++end;
    const char conversion = end < text.size() ? text[end] : '\0';
    if (conversion == '%') {
    } else if (conversion == 's') {
      kinds += 's';
    } else if (std::string_view("diuxXoc").find(conversion) != std::string_view::npos) {
      kinds += 'd';
    } else if (std::string_view("eEfFgGaA").find(conversion) != std::string_view::npos) {
      kinds += 'f';
    } else {
      kinds += '?';
    }
    i = end;
  }
  return kinds;
}

// The text formatted with made-up arguments of the given kinds.
std::string formatWithSamples(std::string_view text, std::string_view kinds,
                              std::vector<std::string>& samples) {
  std::vector<ErrorArg> args;
  // The arguments view the samples: they must not move while more are added.
  samples.reserve(kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    samples.push_back("<" + std::to_string(i) + ">");
    if (kinds[i] == 's') {
      args.emplace_back(samples.back());
    } else {
      args.emplace_back(int64_t{7000} + static_cast<int64_t>(i));
      samples.back() = std::to_string(7000 + i);
    }
  }
  switch (args.size()) {
    case 0:
      return formatText(text, {});
    case 1:
      return formatText(text, {args[0]});
    case 2:
      return formatText(text, {args[0], args[1]});
    case 3:
      return formatText(text, {args[0], args[1], args[2]});
    case 4:
      return formatText(text, {args[0], args[1], args[2], args[3]});
    case 5:
      return formatText(text, {args[0], args[1], args[2], args[3], args[4]});
    default:
      return formatText(text, {args[0], args[1], args[2], args[3], args[4], args[5]});
  }
}

TEST(DefaultErrorTexts, EveryReportedNumberHasExactlyOneTextInOrder) {
  const std::vector<ErrorTextEntry>& texts = defaultErrorTexts();
  ASSERT_EQ(texts.size(), std::size(catalogue));
  // Spot values keep a lost or added entry from passing unseen.
  EXPECT_EQ(texts.size(), 111u);
  EXPECT_EQ(texts.front().number, error::licenseNotices);
  EXPECT_EQ(texts.back().number, error::packUnopenable);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].number, catalogue[i].number);
    if (i > 0) {
      EXPECT_LT(texts[i - 1].number, texts[i].number);
    }
  }
  // A second name shares the text of its number.
  EXPECT_EQ(error::unsupportedFile, error::unsupportedImage);
  for (const ErrorNumber number : aliasNumbers) {
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [number](const ErrorTextEntry& entry) {
      return entry.number == number;
    })) << number;
  }
}

TEST(DefaultErrorTexts, ConversionsTakeWhatTheReportsPass) {
  const std::vector<ErrorTextEntry>& texts = defaultErrorTexts();
  ASSERT_EQ(texts.size(), std::size(catalogue));
  for (size_t i = 0; i < texts.size(); ++i) {
    const ErrorTextEntry& entry = texts[i];
    SCOPED_TRACE(entry.number);
    EXPECT_EQ(conversionKinds(entry.text), catalogue[i].arguments);
    // Formatted with its arguments, nothing of a conversion is left over and
    // every argument shows. Without arguments a text is shown as it stands, so
    // it must not hold a '%' at all.
    std::vector<std::string> samples;
    const std::string formatted = formatWithSamples(entry.text, catalogue[i].arguments, samples);
    EXPECT_EQ(formatted.find('%'), std::string::npos) << sjisToUtf8(formatted);
    size_t at = 0;
    for (const std::string& sample : samples) {
      at = formatted.find(sample, at);
      ASSERT_NE(at, std::string::npos) << sample;
    }
  }
}

TEST(DefaultErrorTexts, EachTextIsJapaneseThenEnglishInShiftJis) {
  for (const ErrorTextEntry& entry : defaultErrorTexts()) {
    SCOPED_TRACE(entry.number);
    const std::string_view text = entry.text;
    // The converter leaves '?' for a character Shift-JIS has no form for.
    EXPECT_EQ(text.find('?'), std::string_view::npos) << sjisToUtf8(text);
    const size_t firstJapanese = static_cast<size_t>(
        std::find_if(text.begin(), text.end(),
                     [](char c) { return isLeadByte(static_cast<unsigned char>(c)); }) -
        text.begin());
    ASSERT_LT(firstJapanese, text.size());
    // An English sentence: a line of ASCII only, ending with a full stop, after
    // the Japanese starts.
    bool english = false;
    size_t lineStart = text.find('\n', firstJapanese);
    while (lineStart != std::string_view::npos && !english) {
      const size_t lineEnd = std::min(text.find('\n', lineStart + 1), text.size());
      const std::string_view line = text.substr(lineStart + 1, lineEnd - lineStart - 1);
      english = line.size() > 1 && line.back() == '.' &&
                std::all_of(line.begin(), line.end(), [](char c) {
                  return c >= 0x20 && static_cast<unsigned char>(c) < 0x80;
                });
      lineStart = lineEnd < text.size() ? lineEnd : std::string_view::npos;
    }
    EXPECT_TRUE(english) << sjisToUtf8(text);
  }
}

struct EngineTexts : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
};

TEST_F(EngineTexts, BuiltInNumbersKeepTheEnginesConversions) {
  // Before the game's texts are loaded a number without a built-in text gets
  // the internal-error text.
  const std::string internalError(errorText(engine, 1));
  int builtIn = 0;
  for (const ErrorTextEntry& entry : defaultErrorTexts()) {
    const std::string_view engineText = errorText(engine, entry.number);
    if (engineText == internalError) continue;
    SCOPED_TRACE(entry.number);
    ++builtIn;
    EXPECT_EQ(conversionKinds(entry.text), conversionKinds(engineText));
    if (entry.number == 100000) continue;  // the notices are long; the file names them
    const std::string_view firstLine = engineText.substr(0, engineText.find('\n'));
    EXPECT_EQ(entry.text.substr(0, firstLine.size()), firstLine);
  }
  EXPECT_EQ(builtIn, 15);
}

TEST_F(EngineTexts, TheWrittenFileLoadsWholeAndEveryReportFitsItsBuffer) {
  const std::vector<ErrorTextEntry>& texts = defaultErrorTexts();
  ASSERT_LE(texts.size(), maxErrorTexts);
  ErrorTextTable& table = engine.errors.table;
  table.file = writeErrorTexts(texts);
  ASSERT_TRUE(parseErrorTexts(table.file.data(), table.file.size(), table));
  ASSERT_EQ(table.count, texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(table.numbers[i], texts[i].number);
    EXPECT_EQ(table.texts[i], texts[i].text);
  }
  // A located report puts the script file and line above the text; with a long
  // script name the whole still fits the report buffer uncut.
  const std::string header =
      formatText(sjisFromUtf8("[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n"),
                 {std::string(64, 'n'), 99999});
  for (const ErrorTextEntry& entry : texts) {
    SCOPED_TRACE(entry.number);
    EXPECT_LT(header.size() + entry.text.size(), errorTextLimit);
  }
}

}  // namespace
}  // namespace quillo
