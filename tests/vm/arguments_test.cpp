/*
 * Tests the argument fetcher. Each test encodes commands and their argument records with the
 * helpers below, then writes and re-parses them as a script body through run(). It then calls
 * fetchArguments or fetchCallArguments and inspects engine.vm.args, the last error number, the
 * report text and the quit flag. The fixture installs its own command catalogue, error texts that
 * echo every report argument, a 640x480 game size and two variables. Cases cover range checks, how
 * each fetch kind fills its slot, reference outputs, text buffer reuse, resolved labels, the call
 * fetch's integer string arithmetic and malformed records, which must fail with report 900030.
 */
#include "vm/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine.h"
#include "scriptdata/command_catalogue.h"
#include "scriptdata/command_table.h"
#include "scriptdata/script_body.h"
#include "storage/data_keys.h"
#include "support/test_game.h"
#include "vm/variables.h"
#include "writers/catalogue_writer.h"
#include "writers/data_writers.h"
#include "writers/script_body_writer.h"

namespace quillo {
namespace {

// Expression code, record by record.
std::vector<uint8_t> int64Code(int64_t value) {
  // Each record is an opcode byte, a 16-bit little-endian payload length, then the payload. Here
  // the 'L' payload is the value's eight bytes, lowest first, so 258 gives 02 01 00 00 00 00 00
  // 00.
  std::vector<uint8_t> code{'L', 8, 0};
  for (int i = 0; i < 8; ++i)
    code.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
  return code;
}
std::vector<uint8_t> int32Code(int32_t value) {
  // Same layout with a four-byte payload, so the whole record is seven bytes; the malformed-offset
  // case relies on that size.
  std::vector<uint8_t> code{'I', 4, 0};
  for (int i = 0; i < 4; ++i)
    code.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
  return code;
}
std::vector<uint8_t> textCode(std::string_view text) {
  // Filling with '"' puts a quote on each side of the text. For "ab" the record is 'M', 4, 0, '"',
  // 'a', 'b', '"', and the payload length counts both quotes.
  std::vector<uint8_t> code(text.size() + 5, '"');
  code[0] = 'M';
  code[1] = static_cast<uint8_t>(text.size() + 2);
  code[2] = 0;
  std::copy(text.begin(), text.end(), code.begin() + 4);
  return code;
}
// An operator record has no payload, so both length bytes are zero.
std::vector<uint8_t> operatorCode(char opcode) { return {static_cast<uint8_t>(opcode), 0, 0}; }
// A three-byte payload: a '$', then the variable number, low byte first.
std::vector<uint8_t> variableCode(char opcode, uint16_t variable) {
  return {static_cast<uint8_t>(opcode),       3, 0, '$', static_cast<uint8_t>(variable),
          static_cast<uint8_t>(variable >> 8)};
}
// Concatenates records in order, so an expression such as 3 4 * can be built from separate pieces.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> code;
  for (const auto& part : parts) code.insert(code.end(), part.begin(), part.end());
  return code;
}

// The catalogue the tests fetch with. Its checks differ from the engine's own
// command table, so passing tests show the fetcher reads the game's catalogue.
enum TestCommand : uint8_t { checksCommand, kindsCommand, wideCommand, testCommandCount };
// Argument n of "checks" has check code n.
constexpr int checkedArguments = rangeCheckCount;
// "kinds": one argument per fetch kind, and one of a kind the engine does not know.
enum KindsArgument : uint8_t { countArgument, nameArgument, codeArgument, otherArgument };
// The fetcher does not evaluate an argument of this kind, as the stored-order test shows by
// leaving its slot untouched.
constexpr uint8_t unknownFetchKind = 7;
// "wide" has more arguments than argument numbers can address.
constexpr int wideArguments = 120;

// Owns the names and specs that the catalogue writer encodes.
struct TestCatalogue {
  std::vector<std::string> names;
  std::vector<ArgumentSpec> checks, kinds, wide;
  std::vector<CommandSpec> commands;

  TestCatalogue() {
    // Reserving the full count first means no name moves while later specs are built from
    // names[n].
    names.reserve(checkedArguments + wideArguments);
    for (int n = 0; n < checkedArguments; ++n) names.push_back("c" + std::to_string(n));
    for (int n = 0; n < wideArguments; ++n) names.push_back("w" + std::to_string(n));
    for (int n = 0; n < checkedArguments; ++n)
      checks.push_back({uint8_t(n), names[n], FetchKind::number, uint8_t(n)});
    kinds = {{countArgument, "count", FetchKind::number, 0},
             {nameArgument, "name", FetchKind::text, 0},
             {codeArgument, "code", FetchKind::raw, 0},
             {otherArgument, "other", FetchKind{unknownFetchKind}, 0}};
    for (int n = 0; n < wideArguments; ++n)
      wide.push_back({uint8_t(n), names[checkedArguments + n], FetchKind::number, 0});
    commands = {{checksCommand, "checks", checks},
                {kindsCommand, "kinds", kinds},
                {wideCommand, "wide", wide}};
  }
};

const std::array<uint8_t, 4> scriptKey = buildScriptKey(defaultScriptKeyWord);

constexpr uint16_t arrayVariable = 1000;  // integer vector of 4
constexpr uint16_t otherVariable = 1001;

class ArgumentFetch : public testing::Test {
 protected:
  ArgumentFetch() {
    // Built once on the first construction and shared by every later test.
    static const TestCatalogue catalogue;
    // The catalogue goes through the writer and back through the parser, so the fetcher reads it
    // the way it would read a game's file.
    engine.data.catalogue.file = writeCommandCatalogue(catalogue.commands);
    EXPECT_TRUE(parseCommandCatalogue(engine.data.catalogue.file, engine.data.catalogue));

    // Every report text shows all the arguments it was given; unused
    // conversions stay as written.
    std::vector<ErrorTextEntry> texts;
    // Five %s conversions cover the most arguments these reports give. A report that gives three
    // leaves two literal %s at the end, as the expected texts show.
    for (ErrorNumber number : {101000, 101010, 101020, 101030, 101210, 101220})
      texts.push_back({number, "%s|%s|%s|%s|%s"});
    engine.errors.table.file = writeErrorTexts(texts);
    EXPECT_TRUE(parseErrorTexts(engine.errors.table.file.data(), engine.errors.table.file.size(),
                                engine.errors.table));

    // Check codes 26 and 27 take their upper limits from these, 639 and 479.
    engine.config.gameWidth = 640;
    engine.config.gameHeight = 480;
    // 1002 entries, so that both indexes 1000 and 1001 exist.
    engine.vm.variables.table.resize(otherVariable + 1);
    Variable& array = engine.vm.variables.table[arrayVariable];
    array.type = integerValue;
    array.dimensionCount = 1;
    array.dimensionSize[0] = 4;
    array.elementCount = 4;
    // Element 2 holds 12, which the reference test reads back through an index.
    array.integers = {10, 11, 12, 13};
    engine.vm.variables.table[otherVariable].type = integerValue;
    engine.vm.variables.table[otherVariable].integers = {0};

    engine.vm.currentTask = &task;
  }

  // Makes `commands` the running body, positioned on command `current`.
  void run(const std::vector<CommandSource>& commands, int32_t current = 0) {
    // Resetting first drops any sections left by an earlier run in the same test.
    body = ScriptBody{};
    ASSERT_TRUE(parseScriptBody(writeScriptBody(commands, scriptKey), scriptKey, body));
    task.body = &body;
    // Set again because a malformed case clears the task pointer before a later iteration calls
    // run.
    engine.vm.currentTask = &task;
    engine.vm.currentCommand = current;
    // Clearing the error and quit state lets each loop iteration judge only its own fetch.
    engine.errors.lastNumber = 0;
    engine.errors.lastReport.clear();
    engine.loop.quitFlag = 0;
  }

  // Slots in at[] are 1-based: position[number] gives an argument's slot, and 0 means the argument
  // was not given.
  const Arguments& args() const { return engine.vm.args; }
  ErrorNumber reported() const { return engine.errors.lastNumber; }

  test::RecordingPlatform platform;
  Engine engine{platform};
  ScriptTask task;
  ScriptBody body;
};

// ---- Range checks ----

struct CheckCase {
  uint8_t code;
  int64_t value;
  ErrorNumber error;       // 0: accepted
  std::string reportText;  // the report's arguments as "%s|%s|..." shows them
};

std::vector<CheckCase> checkCases() {
  std::vector<CheckCase> cases = {
      {0, INT64_MIN, 0, ""},
      {0, INT64_MAX, 0, ""},
      {1, 0, 0, ""},
      {1, -1, 101010, "checks|c1|-1|0|%s"},
      // Codes 1 and 2 compare all 64 bits: the low word of this value is 0.
      {1, -4294967296, 101010, "checks|c1|-4294967296|0|%s"},
      {2, 1, 0, ""},
      {2, 0, 101010, "checks|c2|0|1|%s"},
      {2, 4294967296, 0, ""},
      // Codes 3-23 compare the low word only.
      {3, 4294967297, 0, ""},
      {3, 4294967298, 101000, "checks|c3|4294967298|0|1"},
      {3, -1, 101000, "checks|c3|-1|0|1"},
      {6, 0, 101000, "checks|c6|0|1|3"},
      {24, -1, 0, ""},
      {24, 0, 0, ""},
      {24, 0xFFFFFF, 0, ""},
      {24, 0x1000000, 101020, "checks|c24|16777216|%s|%s"},
      {24, -2, 101020, "checks|c24|-2|%s|%s"},
      {25, 0, 0, ""},
      {25, 0xFFFFFF, 0, ""},
      {25, 0x1000000, 101030, "checks|c25|16777216|%s|%s"},
      {25, -1, 101030, "checks|c25|-1|%s|%s"},
      {26, 639, 0, ""},
      {26, 640, 101000, "checks|c26|640|0|639"},
      {26, -1, 101000, "checks|c26|-1|0|639"},
      {27, 479, 0, ""},
      {27, 480, 101000, "checks|c27|480|0|479"},
      {28, 0, 0, ""},
      {28, 3, 0, ""},
      {28, -1, 101220, "checks|c28|-1|%s|%s"},
      {28, 4, 101210, "checks|c28|4|3|%s"},
      // Code 28 compares all 64 bits: the low word of this value is 1.
      {28, 4294967297, 101210, "checks|c28|4294967297|3|%s"},
  };
  // Both edges of every low-word range, written out here rather than taken from
  // the engine's table so that a wrong entry there shows.
  struct LowWordRange {
    uint8_t code;
    int64_t minimum, maximum;
  };
  const LowWordRange ranges[] = {
      {3, 0, 1},     {4, 0, 2},      {5, 0, 3},       {6, 1, 3},     {7, 0, 4},     {8, 0, 8},
      {9, 1, 8},     {10, 0, 15},    {11, 0, 18},     {12, 0, 256},  {13, 1, 256},  {14, 0, 512},
      {15, 0, 1024}, {16, 1, 1024},  {17, 128, 1024}, {18, 0, 2048}, {19, 1, 2048}, {20, 0, 8192},
      {21, 1, 8192}, {22, 16, 8192}, {23, 128, 8192},
  };
  for (const LowWordRange& range : ranges) {
    const std::string name = "checks|c" + std::to_string(range.code) + "|";
    const std::string limits =
        "|" + std::to_string(range.minimum) + "|" + std::to_string(range.maximum);
    // Four cases per range: both edges are accepted, and one below and one above are rejected with
    // 101000. For code 17 that means 127 and 1025.
    cases.push_back({range.code, range.minimum, 0, ""});
    cases.push_back({range.code, range.maximum, 0, ""});
    cases.push_back(
        {range.code, range.minimum - 1, 101000, name + std::to_string(range.minimum - 1) + limits});
    cases.push_back(
        {range.code, range.maximum + 1, 101000, name + std::to_string(range.maximum + 1) + limits});
  }
  return cases;
}

TEST_F(ArgumentFetch, EveryCheckCodeAcceptsItsRangeAndReportsWhatItRejects) {
  for (const CheckCase& c : checkCases()) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " value " + std::to_string(c.value));
    // Each value is sent as argument number c.code, whose spec carries check code c.code, and it
    // lands in slot 1.
    run({{checksCommand, 0, {{c.code, 1, 0, int64Code(c.value)}}}});
    const int result = fetchArguments(engine, checksCommand);
    // Any nonzero result counts as a failure.
    EXPECT_EQ(result != 0, c.error != 0);
    EXPECT_EQ(reported(), c.error);
    EXPECT_EQ(engine.loop.quitFlag, c.error ? 1 : 0);
    if (c.error) {
      EXPECT_EQ(engine.errors.lastReport, c.reportText);
    }
    // The value is stored in its slot even when the check rejects it.
    EXPECT_EQ(args().at[1].value, c.value);
  }
}

TEST_F(ArgumentFetch, ChecksUseTheGameHeightAsConfigured) {
  engine.config.gameHeight = 100;
  // At height 100 the last row is 99, so the value 100 is rejected and the report shows 99 as its
  // limit.
  run({{checksCommand, 0, {{27, 1, 0, int64Code(100)}}}});
  EXPECT_NE(fetchArguments(engine, checksCommand), 0);
  EXPECT_EQ(engine.errors.lastReport, "checks|c27|100|0|99");
}

TEST_F(ArgumentFetch, AFailedCheckStopsTheFetchAtThatArgument) {
  // Argument 0 passes, argument 3 fails because 2 lies outside 0..1, and argument 1 is never
  // reached.
  run({{checksCommand,
        0,
        {{0, 1, 0, int64Code(5)}, {3, 1, 0, int64Code(2)}, {1, 1, 0, int64Code(9)}}}});
  // Slot 3 would hold the third record, so an unchanged -99 shows that nothing was written after
  // the failure.
  engine.vm.args.at[3].value = -99;
  EXPECT_NE(fetchArguments(engine, checksCommand), 0);
  EXPECT_EQ(reported(), 101000);
  EXPECT_EQ(args().position[0], 1);
  EXPECT_EQ(args().position[3], 2);
  EXPECT_EQ(args().position[1], 0);
  EXPECT_EQ(args().at[3].value, -99);
}

// ---- What a fetch hands over ----

TEST_F(ArgumentFetch, ACommandWithoutArgumentsClearsEveryPosition) {
  run({{kindsCommand,
        0,
        {{countArgument, 1, 0, int32Code(1)}, {nameArgument, 1, 0, textCode("a")}}},
       {kindsCommand, 0, {}}});
  ASSERT_EQ(fetchArguments(engine, kindsCommand), 0);
  ASSERT_EQ(args().fetchedCount, 2);

  // This command has no records, so the fetch must wipe the two positions the first fetch set.
  engine.vm.currentCommand = 1;
  EXPECT_EQ(fetchArguments(engine, kindsCommand), 0);
  EXPECT_EQ(args().fetchedCount, 0);
  for (int n = 0; n < maxArgumentNumber; ++n) EXPECT_EQ(args().position[n], 0) << n;
  EXPECT_FALSE(args().given(countArgument));
  // The accessors return their defaults for an argument that was not given.
  EXPECT_EQ(args().value(countArgument, -7), -7);
  EXPECT_EQ(args().text(nameArgument, "none"), "none");
  EXPECT_TRUE(args().raw(codeArgument).empty());
}

TEST_F(ArgumentFetch, EachFetchKindHandsOverItsValueInStoredOrder) {
  // Fetched as raw code, so 3 4 * is handed over without being evaluated.
  const std::vector<uint8_t> rawCode = join({int32Code(3), int32Code(4), operatorCode('*')});
  run({{kindsCommand,
        0,
        {{codeArgument, 1, 0, rawCode},
         {otherArgument, 1, 0, int32Code(55)},
         {countArgument, 1, 9, join({int32Code(40), int32Code(2), operatorCode('+')})},
         {nameArgument, 2, 0, textCode("abc")}}}});
  // Slot 2 will hold the unknown-kind argument, and -99 shows whether anything is written there.
  engine.vm.args.at[2].value = -99;
  ASSERT_EQ(fetchArguments(engine, kindsCommand), 0);
  EXPECT_EQ(reported(), 0);

  EXPECT_EQ(args().fetchedCount, 4);
  // Slots follow the order in which the records are stored, not the argument numbers.
  EXPECT_EQ(args().position[codeArgument], 1);
  EXPECT_EQ(args().position[otherArgument], 2);
  EXPECT_EQ(args().position[countArgument], 3);
  EXPECT_EQ(args().position[nameArgument], 4);

  const FetchedArgument& count = args().at[3];
  EXPECT_EQ(count.number, countArgument);
  EXPECT_EQ(count.valueType, 1);
  EXPECT_EQ(count.extra, 9);
  // The number kind evaluates 40 2 + to 42.
  EXPECT_EQ(args().value(countArgument, 0), 42);
  EXPECT_EQ(args().text(nameArgument), "abc");
  EXPECT_EQ(args().at[4].valueType, 2);

  const FetchedArgument& code = args().at[1];
  EXPECT_EQ(code.length, static_cast<int32_t>(rawCode.size()));
  EXPECT_EQ(std::vector<uint8_t>(code.raw.begin(), code.raw.end()), rawCode);
  // The raw bytes point into the body's expression section at the record's offset, not into a
  // copy.
  EXPECT_EQ(code.raw.data(), body.expression(body.argument(0, 0)).data());
  EXPECT_EQ(code.offset, 0);
  // Offsets accumulate through the section: the second record starts right after the first one's
  // bytes.
  EXPECT_EQ(args().at[2].offset, static_cast<int32_t>(rawCode.size()));
  // A fetch kind the engine does not know evaluates nothing.
  EXPECT_EQ(args().at[2].value, -99);
}

TEST_F(ArgumentFetch, ReferenceOutputsOfTheEvaluationAreCopied) {
  run({{kindsCommand,
        0,
        {{countArgument, 1, 0,
          join({variableCode('V', arrayVariable), int32Code(2), operatorCode(')')})},
         {nameArgument, 1, 0, join({variableCode('v', otherVariable), operatorCode('s')})}}}});
  ASSERT_EQ(fetchArguments(engine, kindsCommand), 0);
  const FetchedArgument& indexed = args().at[1];
  EXPECT_EQ(indexed.value, 12);
  EXPECT_EQ(indexed.refVariable, arrayVariable);
  EXPECT_EQ(indexed.refElement, 2);
  // The indexed read leaves refFlag at 0, while the plain 'v' reference below sets it to 1.
  EXPECT_EQ(indexed.refFlag, 0);
  const FetchedArgument& reference = args().at[2];
  EXPECT_EQ(reference.refVariable, otherVariable);
  EXPECT_EQ(reference.refElement, 0);
  EXPECT_EQ(reference.refFlag, 1);
}

TEST_F(ArgumentFetch, TextBuffersAreKeptAndHoldNothingStale) {
  run({{kindsCommand, 0, {{nameArgument, 1, 0, textCode("first")}}},
       {kindsCommand, 0, {{nameArgument, 1, 0, textCode("second")}}},
       {kindsCommand, 0, {{nameArgument, 1, 0, int32Code(5)}}}});
  ASSERT_EQ(fetchArguments(engine, kindsCommand), 0);
  // The address of slot 1's text storage, compared after the next fetch to show that the buffer is
  // reused.
  const char* buffer = args().at[1].text.data();
  EXPECT_GE(args().at[1].text.capacity(), maxStringLength);

  engine.vm.currentCommand = 1;
  ASSERT_EQ(fetchArguments(engine, kindsCommand), 0);
  EXPECT_EQ(args().text(nameArgument), "second");
  EXPECT_EQ(args().at[1].text.data(), buffer);

  // A number where a string belongs leaves the text empty, not the last command's.
  engine.vm.currentCommand = 2;
  ASSERT_EQ(fetchArguments(engine, kindsCommand), 0);
  // An empty string rather than the default shows that the argument counts as given while its text
  // is cleared.
  EXPECT_EQ(args().text(nameArgument, "omitted"), "");
}

TEST_F(ArgumentFetch, AResolvedJumpLabelIsHandedOverWithoutCode) {
  run({{kindsCommand, 0, {{codeArgument, 1, 0, textCode("label")}}}});
  ArgumentRecord record = body.argument(0, 0);
  // A length of resolvedLabelMarker plus an amount marks the record as a resolved label. The fetch
  // keeps that length and hands over no code.
  record.length = resolvedLabelMarker + 5;
  body.setArgument(0, 0, record);

  ASSERT_EQ(fetchArguments(engine, kindsCommand), 0);
  EXPECT_EQ(reported(), 0);
  EXPECT_TRUE(args().given(codeArgument));
  EXPECT_TRUE(args().raw(codeArgument).empty());
  EXPECT_EQ(args().at[1].length, static_cast<int32_t>(resolvedLabelMarker + 5));
}

// ---- The call command's fetch ----

TEST_F(ArgumentFetch, CallFetchEvaluatesStringsWithIntegerArithmetic) {
  // 7 2 / is followed by 's', which turns the quotient into text; the fetch decides whether the
  // division is float or integer.
  const std::vector<uint8_t> sevenHalves =
      join({int32Code(7), int32Code(2), operatorCode('/'), operatorCode('s')});
  struct Case {
    const char* name;
    uint8_t valueType;
    bool callFetch;
    std::string text;
    ErrorNumber error;
  };
  // Type 4 gives 3.500000 in a plain fetch, while the call fetch gives 3 for every type listed,
  // including a label index.
  const Case cases[] = {
      {"float type, plain fetch", 4, false, "3.500000", 0},
      {"float type, call fetch", 4, true, "3", 0},
      {"integer type, call fetch", 1, true, "3", 0},
      // The call's label record holds its load-time label index where the value type lies.
      {"label index, call fetch", 0x2A, true, "3", 0},
      {"label index, plain fetch", 0x2A, false, "", 900030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run({{kindsCommand,
          0,
          {{nameArgument, c.valueType, 0, sevenHalves},
           {countArgument, 4, 0, join({int32Code(7), int32Code(2), operatorCode('/')})}}}});
    // The return value is not checked here; the error number is.
    c.callFetch ? fetchCallArguments(engine, kindsCommand) : fetchArguments(engine, kindsCommand);
    EXPECT_EQ(args().text(nameArgument), c.text);
    EXPECT_EQ(reported(), c.error);
    // Numbers keep their value type's arithmetic.
    EXPECT_EQ(args().value(countArgument, 0), 3);
  }
}

TEST_F(ArgumentFetch, CallFetchChecksRanges) {
  // Code 28 accepts 0 to 3, so 4 fails the same way it does in a plain fetch.
  run({{checksCommand, 0, {{28, 1, 0, int64Code(4)}}}});
  EXPECT_NE(fetchCallArguments(engine, checksCommand), 0);
  EXPECT_EQ(reported(), 101210);
}

// ---- Malformed data ----

TEST_F(ArgumentFetch, MalformedRecordsFailTheFetchWithAReport) {
  struct Case {
    const char* name;
    uint8_t command;         // fetched as
    uint8_t argumentNumber;  // of the only record
    int32_t currentCommand;
    bool withTask = true;
    bool expressionBeyondSection = false;
  };
  const Case cases[] = {
      {"argument number 100", wideCommand, 100, 0},
      {"argument number beyond the command's arguments", checksCommand, checkedArguments, 0},
      {"command beyond the catalogue", testCommandCount, 0, 0},
      {"current command beyond the body", checksCommand, 0, 1},
      {"negative current command", checksCommand, 0, -1},
      {"no running task", checksCommand, 0, 0, false},
      {"expression beyond its section", checksCommand, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run({{checksCommand, 0, {{c.argumentNumber, 1, 0, int32Code(1)}}}}, c.currentCommand);
    if (c.expressionBeyondSection) {
      ArgumentRecord record = body.argument(0, 0);
      // The section holds only the seven-byte int32 record, so starting at offset 2 would read up
      // to byte 9, past its end.
      record.offset = 2;
      body.setArgument(0, 0, record);
    }
    // Applied after run, which sets the task every time.
    engine.vm.currentTask = c.withTask ? &task : nullptr;
    EXPECT_NE(fetchArguments(engine, c.command), 0);
    EXPECT_EQ(reported(), 900030);
    EXPECT_EQ(engine.loop.quitFlag, 1);
    // The modulo keeps the index inside the position array when the argument number is 100.
    EXPECT_EQ(args().position[c.argumentNumber % maxArgumentNumber], 0);
  }
}

TEST_F(ArgumentFetch, TheWidestCommandFetchesArgumentNinetyNine) {
  // 99 is the highest argument number that these tests show being accepted.
  run({{wideCommand, 0, {{99, 1, 0, int32Code(8)}}}});
  ASSERT_EQ(fetchArguments(engine, wideCommand), 0);
  EXPECT_EQ(args().value(99, 0), 8);
}

}  // namespace
}  // namespace quillo
