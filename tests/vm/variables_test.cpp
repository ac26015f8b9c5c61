/*
 * Tests the variable store: a table of records indexed by variable number, sized from
 * highestVariable, which createVariableTable must build before any declaration. declareVariable
 * gives a record a type, sizes and an initial value. The read and write calls then reach single
 * elements, resizeVector reshapes a record into one dimension, and a parsed catalogue creates
 * globals at start and locals per script. Every allocation is counted against memoryLimit in
 * memoryUsed. Refusals show up only through errors.lastNumber and loop.quitFlag, which
 * forgetReports clears. System variable numbers read values computed from engine, task and
 * platform state.
 */
#include "vm/variables.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/object_roots.h"
#include "objects/object_tree.h"
#include "support/test_game.h"
#include "writers/data_writers.h"

namespace quillo {
namespace {

// Gives variable numbers 0 to 1100, so highestVariable + 1 is the first number without a record.
constexpr uint32_t highestVariable = 1100;

// Expression code pushing a string literal, as the compiler writes it.
std::vector<uint8_t> stringLiteral(std::string_view text) {
  const std::string payload = '"' + std::string(text) + '"';
  std::vector<uint8_t> code{'M', static_cast<uint8_t>(payload.size()),
                            static_cast<uint8_t>(payload.size() >> 8)};
  for (char c : payload) code.push_back(static_cast<uint8_t>(c));
  return code;
}

struct Variables : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};

  void SetUp() override {
    engine.data.format.highestVariable = highestVariable;
    ASSERT_EQ(createVariableTable(engine), 0);
  }

  // Gives variable `number` a type and shape and creates it, as the array commands do.
  int declare(uint32_t number, uint8_t type, std::vector<uint32_t> sizes, InitialValue value = {}) {
    return declareVariable(engine, number, type, sizes, value);
  }

  void useCatalogue(const std::vector<VariableSource>& sources) {
    engine.data.variables.file = writeVariableCatalogue(sources);
    ASSERT_TRUE(
        parseVariableCatalogue(engine.data.variables.file, engine.data.variables.declarations));
  }

  // Starts a fresh observation of reports.
  void forgetReports() {
    // Clears both report channels, so the next assertion sees only what the calls after this one
    // reported.
    engine.errors.lastNumber = 0;
    engine.loop.quitFlag = 0;
  }

  std::string text(uint32_t number, int64_t element = 0) {
    const std::string* value = readString(engine, number, element);
    return value ? *value : "<none>";
  }
};

TEST_F(Variables, ElementCountIsTheSignedProductOfTheSizesWithinLimits) {
  struct Case {
    std::vector<uint32_t> sizes;
    ErrorNumber error;  // 0: created
    int64_t elements;
  };
  // The count is the product of the sizes taken as signed. It must lie between 1 and 4 000 000:
  // 2000 x 2001 = 4 002 000 gets 101100, while a zero or negative product gets 101110.
  const Case cases[] = {
      {{}, 0, 1},
      {{10, 20}, 0, 200},
      {{4'000'000}, 0, 4'000'000},
      {{4'000'001}, 101100, 0},
      {{2000, 2001}, 101100, 0},
      {{10, 0}, 101110, 0},
      {{0xFFFFFFFF}, 101110, 0},                  // -1 as a signed size
      {{0xFFFFFFFF, 0xFFFFFFFF}, 0, 1},           // (-1) x (-1)
      {{65536, 65536, 65536, 65536}, 101110, 0},  // 2^64 wraps to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.sizes.size() << " sizes, first " << (c.sizes.empty() ? 0 : c.sizes[0]));
    forgetReports();
    EXPECT_EQ(declare(1000, integerValue, c.sizes, {.integer = 7}), c.error ? -1 : 0);
    EXPECT_EQ(engine.errors.lastNumber, c.error);
    EXPECT_EQ(engine.loop.quitFlag, c.error ? 1 : 0);
    if (c.error == 0) {
      // Reading the last element, elementCount - 1, shows the initial value reached every element.
      EXPECT_EQ(engine.vm.variables.table[1000].elementCount, c.elements);
      EXPECT_EQ(readInteger(engine, 1000, c.elements - 1), 7);
    }
  }
}

TEST_F(Variables, RecreationReplacesTheElementsAndARefusedOneLeavesNone) {
  ASSERT_EQ(declare(1000, integerValue, {3}, {.integer = 5}), 0);
  // Re-declaring as a string drops the integer storage entirely, so element 0 no longer reads 5.
  ASSERT_EQ(declare(1000, stringValue, {2}, {.text = "x"}), 0);
  EXPECT_EQ(engine.vm.variables.table[1000].elementCount, 2);
  EXPECT_EQ(text(1000, 1), "x");
  EXPECT_EQ(readInteger(engine, 1000, 0), 0);
  EXPECT_TRUE(engine.vm.variables.table[1000].integers.empty());

  // A size of 0 is refused after the old elements are already gone. The reports are cleared only
  // afterwards, so the reads and the write below must add none of their own.
  EXPECT_EQ(declare(1000, floatValue, {0}), -1);
  forgetReports();
  EXPECT_EQ(readFloat(engine, 1000, 0), 0.0);
  EXPECT_EQ(text(1000, 0), "<none>");
  EXPECT_EQ(writeFloat(engine, 1000, 0, 1.0), -1);
  EXPECT_EQ(engine.errors.lastNumber, 0);
}

TEST_F(Variables, NumberWritesTakeTheVariablesKind) {
  ASSERT_EQ(declare(1000, integerValue, {}), 0);
  ASSERT_EQ(declare(1001, floatValue, {}), 0);
  struct Case {
    uint32_t variable;
    bool floatWrite;
    double value;
    int64_t integer;  // read back from the integer variable
    double floating;  // read back from the float variable
  };
  // A float written into an integer variable is truncated toward zero (2.9 to 2, -2.9 to -2).
  // 1e300 is out of range and yields the int64 minimum.
  const Case cases[] = {
      {1000, true, 2.9, 2, 0},
      {1000, true, -2.9, -2, 0},
      {1000, true, 1e300, std::numeric_limits<int64_t>::min(), 0},
      {1000, false, 9, 9, 0},
      {1001, false, 7, 0, 7.0},
      {1001, true, 2.5, 0, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.variable << " <- " << c.value);
    const int result = c.floatWrite ? writeFloat(engine, c.variable, 0, c.value)
                                    : writeNumber(engine, c.variable, 0, int64_t(c.value));
    EXPECT_EQ(result, 0);
    if (c.variable == 1000) {
      EXPECT_EQ(readInteger(engine, 1000, 0), c.integer);
    } else {
      EXPECT_EQ(readFloat(engine, 1001, 0), c.floating);
    }
  }
}

TEST_F(Variables, WritesOfTheWrongKindReportAndQuit) {
  ASSERT_EQ(declare(1000, integerValue, {}), 0);
  ASSERT_EQ(declare(1001, floatValue, {}), 0);
  ASSERT_EQ(declare(1002, stringValue, {}, {.text = "kept"}), 0);
  struct Case {
    const char* what;
    int (*write)(Engine&);
  };
  // Each mismatch between the value's kind and the variable's type, and a write to an undeclared
  // number, gets the same report 101140 and a quit.
  const Case cases[] = {
      {"number into string", [](Engine& e) { return writeNumber(e, 1002, 0, 1); }},
      {"float into string", [](Engine& e) { return writeFloat(e, 1002, 0, 1.5); }},
      {"text into integer", [](Engine& e) { return writeString(e, 1000, 0, "1"); }},
      {"text into float", [](Engine& e) { return writeString(e, 1001, 0, "1"); }},
      {"number into undeclared", [](Engine& e) { return writeNumber(e, 1003, 0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetReports();
    EXPECT_EQ(c.write(engine), -1);
    EXPECT_EQ(engine.errors.lastNumber, 101140);
    EXPECT_EQ(engine.loop.quitFlag, 1);
  }
  // A refused write leaves the stored value untouched.
  EXPECT_EQ(text(1002), "kept");
  EXPECT_EQ(readInteger(engine, 1000, 0), 0);
}

TEST_F(Variables, ElementsOutsideAVariableReadAsNothingAndRefuseWritesSilently) {
  ASSERT_EQ(declare(1000, integerValue, {5}, {.integer = 1}), 0);
  ASSERT_EQ(declare(1001, floatValue, {5}, {.floating = 1}), 0);
  ASSERT_EQ(declare(1002, stringValue, {5}, {.text = "a"}), 0);
  ASSERT_EQ(declare(117, stringValue, {256}), 0);
  forgetReports();
  // Tries the first index past the end, a negative index and one far beyond 32 bits. None of them
  // reports anything.
  for (int64_t element : {int64_t{5}, int64_t{-1}, int64_t{1} << 40}) {
    SCOPED_TRACE(element);
    EXPECT_EQ(readInteger(engine, 1000, element), 0);
    EXPECT_EQ(readFloat(engine, 1001, element), 0.0);
    EXPECT_EQ(readString(engine, 1002, element), nullptr);
    EXPECT_EQ(writeNumber(engine, 1000, element, 3), -1);
    EXPECT_EQ(writeFloat(engine, 1001, element, 3), -1);
    EXPECT_EQ(writeString(engine, 1002, element, "b"), -1);
    // Writing a number into a string would report 101140, but the index check comes first and
    // fails silently.
    EXPECT_EQ(writeNumber(engine, 1002, element, 3), -1);  // out of range before the kind
  }
  // A system variable is bounded by its own record too.
  EXPECT_EQ(readString(engine, 117, 256), nullptr);
  // Numbers beyond the table have no record at all.
  EXPECT_EQ(readInteger(engine, highestVariable + 1, 0), 0);
  EXPECT_EQ(writeNumber(engine, highestVariable + 1, 0, 1), -1);
  EXPECT_EQ(engine.errors.lastNumber, 0);
  EXPECT_EQ(engine.loop.quitFlag, 0);
}

TEST_F(Variables, StringWritesKeepTheTextUpToItsTerminator) {
  ASSERT_EQ(declare(1000, stringValue, {2}), 0);
  EXPECT_EQ(writeString(engine, 1000, 1, "long enough to grow the buffer"), 0);
  EXPECT_EQ(text(1000, 1), "long enough to grow the buffer");
  // The stored text ends at the first NUL, so "ab\0cd" keeps only "ab".
  EXPECT_EQ(writeString(engine, 1000, 1, std::string_view("ab\0cd", 5)), 0);
  EXPECT_EQ(text(1000, 1), "ab");
  EXPECT_EQ(text(1000, 0), "");
}

TEST_F(Variables, ResizingAStringVectorKeepsTheLeadingTexts) {
  ASSERT_EQ(declare(1000, stringValue, {3}), 0);
  for (int i = 0; i < 3; ++i) writeString(engine, 1000, i, std::string(1, char('a' + i)));

  ASSERT_EQ(resizeVector(engine, 1000, 5), 0);
  EXPECT_EQ(engine.vm.variables.table[1000].elementCount, 5);
  std::vector<std::string> texts;
  for (int i = 0; i < 5; ++i) texts.push_back(text(1000, i));
  // Growing keeps the existing texts in order and fills the new elements with empty texts.
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "", ""}));

  ASSERT_EQ(resizeVector(engine, 1000, 1), 0);
  EXPECT_EQ(text(1000, 0), "a");
  EXPECT_EQ(readString(engine, 1000, 1), nullptr);
  // Shrinking erases the trailing strings themselves, not just the count.
  EXPECT_EQ(engine.vm.variables.table[1000].strings.size(), 1u);
}

TEST_F(Variables, ResizingMakesANumberVariableOneDimensional) {
  // A 2 x 3 array of 4s becomes one dimension of 8. The six old values stay in storage order and
  // the two new ones are 0, as the check below shows.
  ASSERT_EQ(declare(1000, integerValue, {2, 3}, {.integer = 4}), 0);
  ASSERT_EQ(resizeVector(engine, 1000, 8), 0);
  const Variable& variable = engine.vm.variables.table[1000];
  EXPECT_EQ(variable.dimensionCount, 1);
  EXPECT_EQ(variable.dimensionSize[0], 8u);
  // The second size is reset to 0 along with dimensionCount.
  EXPECT_EQ(variable.dimensionSize[1], 0u);
  std::vector<int64_t> values;
  for (int i = 0; i < 8; ++i) values.push_back(readInteger(engine, 1000, i));
  EXPECT_EQ(values, (std::vector<int64_t>{4, 4, 4, 4, 4, 4, 0, 0}));

  ASSERT_EQ(declare(1001, floatValue, {4}, {.floating = 1.5}), 0);
  ASSERT_EQ(resizeVector(engine, 1001, 2), 0);
  // Shrinking to 2 and then growing to 3 brings back a zero, not the 1.5 held before.
  ASSERT_EQ(resizeVector(engine, 1001, 3), 0);
  EXPECT_EQ(readFloat(engine, 1001, 1), 1.5);
  EXPECT_EQ(readFloat(engine, 1001, 2), 0.0);  // the dropped element does not come back
}

TEST_F(Variables, ResizingToAnInvalidCountIsRefusedAndChangesNothing) {
  ASSERT_EQ(declare(1000, integerValue, {3}, {.integer = 4}), 0);
  for (auto [count, error] :
       {std::pair<int64_t, ErrorNumber>{0, 101110}, {-2, 101110}, {4'000'001, 101100}}) {
    SCOPED_TRACE(count);
    forgetReports();
    EXPECT_EQ(resizeVector(engine, 1000, count), -1);
    EXPECT_EQ(engine.errors.lastNumber, error);
    EXPECT_EQ(engine.vm.variables.table[1000].elementCount, 3);
    EXPECT_EQ(readInteger(engine, 1000, 2), 4);
  }
}

TEST_F(Variables, TheCatalogueCreatesGlobalsAtStartAndLocalsWithTheirScript) {
  // 1000 (scope 1) and 1001 (scope 3) are created by the start call with -1. 1002 and 1003 (scope
  // 2) wait for scripts 4 and 5, and 1004 has a type that carries no value.
  useCatalogue({
      {.scope = 1, .variable = 1000, .type = 1, .sizes = {2, 3}, .initialInteger = -9},
      {.scope = 3, .variable = 1001, .type = 2, .initialFloat = 0.25},
      {.scope = 2,
       .script = 4,
       .variable = 1002,
       .type = 3,
       .sizes = {2},
       .initialStringCode = stringLiteral("abc")},
      {.scope = 2, .script = 5, .variable = 1003, .type = 1, .initialInteger = 8},
      {.scope = 1, .variable = 1004, .type = 7, .sizes = {4}},
  });
  const auto& table = engine.vm.variables.table;

  // Six elements come from the 2 x 3 sizes, and the last one holds the initial value.
  ASSERT_EQ(createDeclaredVariables(engine, -1), 0);
  EXPECT_EQ(table[1000].elementCount, 6);
  EXPECT_EQ(readInteger(engine, 1000, 5), -9);
  EXPECT_EQ(readFloat(engine, 1001, 0), 0.25);
  EXPECT_EQ(table[1002].type, noValue);
  EXPECT_EQ(table[1003].type, noValue);
  EXPECT_EQ(table[1004].type, 7);  // declared, but a type without a value holds nothing
  EXPECT_TRUE(table[1004].integers.empty() && table[1004].strings.empty());

  // Only the entry for script 4 applies here. Its initial text is evaluated from the expression
  // code, and the entry for script 5 stays uncreated.
  ASSERT_EQ(createDeclaredVariables(engine, 4), 0);
  EXPECT_EQ(text(1002, 1), "abc");
  EXPECT_EQ(table[1003].type, noValue);
  EXPECT_EQ(readInteger(engine, 1000, 5), -9);  // globals are not created again
}

TEST_F(Variables, ACatalogueNumberBeyondTheTableStopsCreation) {
  // Checked for every entry, also one that does not apply to this run.
  useCatalogue({
      {.scope = 1, .variable = 1000, .type = 1, .initialInteger = 1},
      {.scope = 2, .script = 9, .variable = highestVariable + 1, .type = 1},
      {.scope = 1, .variable = 1001, .type = 1, .initialInteger = 1},
  });
  // 1000 is created before the bad entry is reached, and 1001, listed after it, never is. The
  // out-of-range number is found even though its script is not the one being run.
  EXPECT_NE(createDeclaredVariables(engine, -1), 0);
  EXPECT_EQ(engine.errors.lastNumber, 900070);
  EXPECT_EQ(engine.loop.quitFlag, 1);
  EXPECT_EQ(readInteger(engine, 1000, 0), 1);
  EXPECT_EQ(engine.vm.variables.table[1001].type, noValue);
}

TEST_F(Variables, ADeclarationOfMoreThanEightDimensionsIsAMalformedCatalogue) {
  // Nine sizes, each 1, are refused with 104010. The report names the catalogue file.
  useCatalogue({{.scope = 1, .variable = 1000, .type = 1, .sizes = {1, 1, 1, 1, 1, 1, 1, 1, 1}}});
  EXPECT_NE(createDeclaredVariables(engine, -1), 0);
  EXPECT_EQ(engine.errors.lastNumber, 104010);
  EXPECT_NE(engine.errors.lastReport.find("qlv.qbn"), std::string::npos);
}

TEST(VariableTable, StartUpBuildsTheTableAndTheGlobals) {
  test::RecordingPlatform platform;
  Engine engine(platform);
  engine.data.format.highestVariable = 1200;
  const std::vector<VariableSource> sources{{.scope = 1, .variable = 1200, .initialInteger = 3}};
  engine.data.variables.file = writeVariableCatalogue(sources);
  ASSERT_TRUE(
      parseVariableCatalogue(engine.data.variables.file, engine.data.variables.declarations));

  // createStartupVariables both builds highestVariable + 1 records and runs the global creation,
  // so 1200 already holds its initial value.
  ASSERT_EQ(createStartupVariables(engine), 0);
  EXPECT_EQ(engine.vm.variables.table.size(), 1201u);
  EXPECT_EQ(readInteger(engine, 1200, 0), 3);
}

TEST(VariableTable, AHugeDescriptorGetsOnlyTheRecordsSixteenBitNumbersReach) {
  test::RecordingPlatform platform;
  Engine engine(platform);
  // A number this large would ask for over four billion records. The table is capped at 65536,
  // covering numbers 0 to 65535, and nothing is reported.
  engine.data.format.highestVariable = 0xFFFFFFFF;
  EXPECT_EQ(createVariableTable(engine), 0);
  EXPECT_EQ(engine.vm.variables.table.size(), 65536u);
  EXPECT_EQ(engine.loop.quitFlag, 0);
}

// The variables' memory budget, set small as a game's quillo.ini may set it.
struct VariableBudget : Variables {
  // 64 << 20 is 67 108 864 bytes. One 4 000 000-element integer array takes 32 000 000 bytes, so
  // two fit and a third would go over.
  static constexpr uint64_t limit = 64 << 20;  // room for two integer arrays of 4 M elements
  static constexpr uint64_t textRecord = sizeof(std::string);
  VariableStore& store = engine.vm.variables;

  void SetUp() override {
    Variables::SetUp();
    store.memoryLimit = limit;
  }
};

TEST_F(VariableBudget, ACatalogueOfHugeArraysStopsAtTheBudgetBeforeAllocating) {
  // 4 000 integer arrays of 4 M elements, each within the element limit, would want 128 GB.
  engine.data.format.highestVariable = 4999;
  ASSERT_EQ(createVariableTable(engine), 0);
  std::vector<VariableSource> sources;
  for (uint16_t k = 0; k < 4000; ++k) {
    sources.push_back({.scope = 1,
                       .variable = static_cast<uint16_t>(1000 + k),
                       .type = integerValue,
                       .sizes = {4'000'000}});
  }
  useCatalogue(sources);

  // Arrays 1000 and 1001 are created, taking 64 000 000 bytes. The third, 1002, is refused by the
  // budget check before any storage is reserved, which leaves capacity 0.
  EXPECT_NE(createDeclaredVariables(engine, -1), 0);
  EXPECT_EQ(engine.errors.lastNumber, 100010);
  EXPECT_EQ(engine.loop.quitFlag, 1);
  const auto& table = store.table;
  EXPECT_EQ(table[1001].elementCount, 4'000'000);
  EXPECT_EQ(table[1002].elementCount, 0);
  EXPECT_EQ(table[1002].integers.capacity(), 0u);
  EXPECT_EQ(table[1003].type, noValue);  // the walk stopped
  EXPECT_EQ(store.memoryUsed, 2 * 32'000'000u);
}

TEST_F(VariableBudget, AStringArrayIsMeasuredWithItsTexts) {
  // 4 M copies of a 4 000-byte text would want 16 GB.
  const std::string text4000(4000, 'x');
  // Each text is counted as its record plus its length plus one byte. 4 000 000 x (record + 4001)
  // exceeds the budget, so nothing is reserved and memoryUsed stays 0.
  EXPECT_EQ(declare(1000, stringValue, {4'000'000}, {.text = text4000}), -1);
  EXPECT_EQ(engine.errors.lastNumber, 100010);
  EXPECT_EQ(store.table[1000].strings.capacity(), 0u);
  EXPECT_EQ(store.memoryUsed, 0u);

  forgetReports();
  ASSERT_EQ(declare(1000, stringValue, {1000}, {.text = text4000}), 0);
  // 1000 elements, each a record plus a 4001-byte buffer.
  EXPECT_EQ(store.memoryUsed, 1000 * (textRecord + 4001));
  EXPECT_EQ(text(1000, 999), text4000);
}

TEST_F(VariableBudget, CreationAndResizingCountWhatTheVectorsHold) {
  // A re-creation gives its old elements back first, so it fits where they did.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(declare(1000, integerValue, {4'000'000}), 0);
  ASSERT_EQ(declare(1000, floatValue, {1000}), 0);
  // 1000 floats at 8 bytes each. The old integer array no longer counts.
  EXPECT_EQ(store.memoryUsed, 8000u);
  ASSERT_EQ(resizeVector(engine, 1000, 1500), 0);  // the capacity doubles
  // Growing to 1500 reserves capacity for 2000 floats, which is 16 000 bytes.
  EXPECT_EQ(store.memoryUsed, 16000u);
  ASSERT_EQ(resizeVector(engine, 1000, 10), 0);  // and stays when the vector shrinks
  EXPECT_EQ(store.memoryUsed, 16000u);

  ASSERT_EQ(declare(1001, stringValue, {4}, {.text = std::string(100, 'a')}), 0);
  // Four records plus four 101-byte buffers (100 characters and the terminator).
  EXPECT_EQ(store.memoryUsed, 16000 + 4 * (textRecord + 101));
  ASSERT_EQ(resizeVector(engine, 1001, 1), 0);  // the dropped texts give their buffers back
  // The record capacity stays at 4, but the three erased texts no longer count their buffers,
  // leaving one 101.
  EXPECT_EQ(store.memoryUsed, 16000 + 4 * textRecord + 101);
  EXPECT_EQ(engine.errors.lastNumber, 0);
}

TEST_F(VariableBudget, AGrowthPastTheBudgetLeavesTheVectorAsItWas) {
  ASSERT_EQ(declare(1000, integerValue, {1000}, {.integer = 3}), 0);
  // Growing by one doubles the capacity: 8 000 bytes more.
  store.memoryLimit = 8000 + 7999;
  EXPECT_EQ(resizeVector(engine, 1000, 1001), -1);
  EXPECT_EQ(engine.errors.lastNumber, 100010);
  EXPECT_EQ(engine.loop.quitFlag, 1);
  const Variable& variable = store.table[1000];
  EXPECT_EQ(variable.elementCount, 1000);
  // The refusal happens before anything changes: the count, the size, the capacity and the values
  // all stay as they were.
  EXPECT_EQ(variable.dimensionSize[0], 1000u);
  EXPECT_EQ(variable.integers.capacity(), 1000u);
  EXPECT_EQ(readInteger(engine, 1000, 999), 3);
  EXPECT_EQ(store.memoryUsed, 8000u);

  forgetReports();
  store.memoryLimit = 16000;
  // A limit of exactly 16 000 is enough, so the check allows usage equal to the limit.
  EXPECT_EQ(resizeVector(engine, 1000, 1001), 0);
  EXPECT_EQ(store.memoryUsed, 16000u);
}

TEST_F(VariableBudget, TextStoresCountTheirBuffersAndStopAtTheBudget) {
  ASSERT_EQ(declare(1000, stringValue, {4}), 0);
  const uint64_t records = 4 * textRecord;
  // Room for the four records and 9000 bytes of text, which is two 4001-byte buffers but not
  // three.
  store.memoryLimit = records + 9000;
  const std::string text4000(4000, 'x');
  EXPECT_EQ(writeString(engine, 1000, 0, text4000), 0);
  EXPECT_EQ(store.memoryUsed, records + 4001);
  // A shorter text keeps the buffer, which still counts; a text that fits it needs no more.
  EXPECT_EQ(writeString(engine, 1000, 0, "short"), 0);
  // 3000 characters fit in the 4001-byte buffer kept from the first write, so nothing more is
  // counted.
  EXPECT_EQ(writeString(engine, 1000, 0, std::string(3000, 'y')), 0);
  EXPECT_EQ(store.memoryUsed, records + 4001);
  EXPECT_EQ(writeString(engine, 1000, 1, text4000), 0);

  // A third 4001-byte buffer would bring the text total to 12 003, over the 9000 allowed. The
  // element keeps its empty text.
  EXPECT_EQ(writeString(engine, 1000, 2, text4000), -1);
  EXPECT_EQ(engine.errors.lastNumber, 100010);
  EXPECT_EQ(engine.loop.quitFlag, 1);
  EXPECT_EQ(text(1000, 2), "");
  EXPECT_EQ(store.memoryUsed, records + 8002);

  // The texts go with their variable.
  ASSERT_EQ(declare(1000, integerValue, {}), 0);
  // Re-declaring as an integer scalar returns the records and all text buffers, leaving only 8
  // bytes.
  EXPECT_EQ(store.memoryUsed, 8u);
}

TEST_F(VariableBudget, ARefusalFirstCountsWhatChangesOutsideTheStoreFreed) {
  ASSERT_EQ(declare(1000, stringValue, {2}), 0);
  // Room for one 4000-character text (4001 bytes) but not two.
  store.memoryLimit = 2 * textRecord + 5000;
  ASSERT_EQ(writeString(engine, 1000, 0, std::string(4000, 'x')), 0);
  // The vector operations move texts between elements themselves; a standard
  // library may free the buffer a move replaces.
  std::string& replaced = store.table[1000].strings[0];
  replaced.clear();
  replaced.shrink_to_fit();

  // The count still holds 4001 for element 0. This write is allowed only because the store
  // measures again before refusing and finds that buffer gone. Afterwards only the new text
  // counts.
  EXPECT_EQ(writeString(engine, 1000, 1, std::string(4000, 'y')), 0);
  EXPECT_EQ(engine.errors.lastNumber, 0);
  EXPECT_EQ(store.memoryUsed, 2 * textRecord + 4001);
}

TEST(VariableTable, TheBudgetDefaultsToHalfOfPhysicalMemory) {
  struct KnownMemory : test::RecordingPlatform {
    uint64_t total = 0;
    MemoryStatus memoryStatus() override { return {.totalBytes = total}; }
  };
  // 6 GiB of physical memory gives a 3 GiB budget. A platform reporting 0 bytes gives
  // fallbackVariableMemoryLimit.
  for (auto [total, budget] : {std::pair<uint64_t, uint64_t>{uint64_t{6} << 30, uint64_t{3} << 30},
                               {0, fallbackVariableMemoryLimit}}) {
    SCOPED_TRACE(total);
    KnownMemory platform;
    platform.total = total;
    Engine engine(platform);
    engine.data.format.highestVariable = 1000;
    ASSERT_EQ(createVariableTable(engine), 0);
    // The budget is checked after a declaration has gone through the store, not right after the
    // table is built.
    ASSERT_EQ(declareVariable(engine, 1000, integerValue, {}, {}), 0);
    EXPECT_EQ(engine.vm.variables.memoryLimit, budget);
  }
}

// System variables are records like any other; their reads are computed.
struct SystemVariables : Variables {
  void SetUp() override {
    Variables::SetUp();
    // Gives the system numbers that the tests read their records and types. The computed values
    // are checked element by element, so they must fit inside these sizes.
    for (uint32_t number : {0u, 1u, 48u, 50u, 53u, 54u, 57u, 58u}) {
      ASSERT_EQ(declare(number, integerValue, {20}), 0);
    }
    for (uint32_t number : {51u, 55u, 59u}) ASSERT_EQ(declare(number, floatValue, {20}), 0);
    for (uint32_t number : {12u, 14u, 52u, 56u, 60u, 117u}) {
      ASSERT_EQ(declare(number, stringValue, {256}), 0);
    }
  }
};

TEST_F(SystemVariables, EngineCountersAndFacts) {
  engine.loop.frameCounter = 12345;
  engine.loop.passCounter = 23456;
  engine.data.format.systemCount = 77;
  engine.startup.osCode = 91;
  engine.startup.readOnlyDataFolder = 1;
  engine.config.debugMode = 1;
  engine.config.soundEnabled = 0;
  engine.startup.commandArgs[0] = "3";
  engine.display.windows[0].mouseX = 10;
  engine.display.windows[0].mouseY = 20;
  engine.display.windows[1].mouseX = 30;
  engine.display.windows[3].mouseY = 40;
  struct Case {
    uint32_t number;
    int64_t value;
  };
  // Each pair is traced from the state set above, for example 99 reads frameCounter and 100 reads
  // passCounter. 49 and 98 were never declared, yet they still read computed integers, while 47,
  // 150 and 999 read 0.
  const Case cases[] = {{49, 999}, {98, 480}, {99, 12345}, {100, 23456}, {114, 77},
                        {2, 91},   {4, 0},    {9, 1},      {11, 1},      {13, 3},
                        {123, 10}, {124, 10}, {125, 30},   {126, 0},     {128, 20},
                        {129, 20}, {132, 40}, {47, 0},     {999, 0},     {150, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(readInteger(engine, c.number, 0), c.value);
  }
  EXPECT_EQ(readFloat(engine, 10, 0), std::numbers::pi);
}

TEST_F(SystemVariables, MemoryFiguresAreConsistent) {
  // The host's memory is unknown, so only relations are checked. 5 is a positive total, 7 never
  // exceeds it, and 6 is at most 100.
  const int64_t total = readInteger(engine, 5, 0);
  EXPECT_GT(total, 0);
  EXPECT_LE(readInteger(engine, 7, 0), total);
  EXPECT_LE(readInteger(engine, 6, 0), 100);
}

TEST_F(SystemVariables, TimersCountFromTheirBaseAndAStoppedOneStands) {
  // After 1000 ms, element 0 reads the clock and elements 1 to 4 read the clock minus their base
  // (1000 - 100 = 900). The stopped timer 3 reads its stop time minus its base, 700 - 300 = 400.
  // Element 5 is past the four timers and reads 0, and 101 mirrors timer 1.
  platform.advance(1000);
  engine.loop.timerBase = {100, 200, 300, 400};
  engine.loop.timerRunning[2] = 0;
  engine.loop.timerStopTime[2] = 700;
  auto timers = [&] {
    std::vector<int64_t> values;
    for (int e = 0; e <= 5; ++e) values.push_back(readInteger(engine, 1, e));
    values.push_back(readInteger(engine, 101, 0));
    return values;
  };
  EXPECT_EQ(timers(), (std::vector<int64_t>{1000, 900, 800, 400, 600, 0, 900}));
  platform.advance(500);
  // 500 ms later every running timer has gained 500, and the stopped one still reads 400.
  EXPECT_EQ(timers(), (std::vector<int64_t>{1500, 1400, 1300, 400, 1100, 0, 1400}));
}

TEST_F(SystemVariables, DateFieldsOfTheStartTime) {
  const char* previous = getenv("TZ");
  const std::string saved = previous ? previous : "";
  // The date fields depend on the local time zone, so TZ is forced to UTC here and restored
  // afterwards.
  setenv("TZ", "UTC", 1);
  tzset();
  // Thursday 29 February 2024, 13:45:30.250 UTC.
  engine.vm.variables.startCalendarMillis = 1709214330250;
  std::vector<int64_t> fields;
  for (int e = 8; e < 16; ++e) fields.push_back(readInteger(engine, 0, e));
  // Elements 8 to 15 give year, month, day, weekday (Thursday as 4), hour, minute, second and
  // milliseconds of startCalendarMillis.
  EXPECT_EQ(fields, (std::vector<int64_t>{2024, 2, 29, 4, 13, 45, 30, 250}));
  const int64_t month = readInteger(engine, 0, 1);
  // Element 1 comes from the current clock rather than the fixed start time, so only its range is
  // checked.
  EXPECT_TRUE(month >= 1 && month <= 12);
  EXPECT_EQ(readInteger(engine, 0, 16), 0);
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(SystemVariables, CallParametersComeFromTheCurrentFrame) {
  ScriptTask task;
  // The caller's frame is filled with -1 and a full count, so any read that reached it would show
  // up.
  task.callFrames[0]->first.count = 16;  // the caller's frame is not read
  task.callFrames[0]->first.integers.fill(-1);
  task.callDepth = 1;
  task.callFrames[1] = std::make_unique<CallFrame>();
  ParameterSet& first = task.callFrames[1]->first;
  first.count = 2;
  first.integers = {11, 22, 33};
  first.floats = {1.5, 2.5};
  first.strings[0] = "p1";
  first.given = {1, 0, 1};
  ParameterSet& second = task.callFrames[1]->second;
  second.count = 1;
  second.integers = {99};
  second.floats = {9.5};
  second.strings[0] = "r1";
  second.given = {1};
  engine.vm.currentTask = &task;

  struct Case {
    uint32_t number;
    int64_t element;
    int64_t value;
  };
  // Parameters are 1-based and bounded by count, so 50[3] and 50[0] read 0. 53[0] is the count,
  // and 53[k] is the given flag of parameter k. 54 and 57 read the second set the same way.
  const Case cases[] = {{50, 1, 11}, {50, 2, 22}, {50, 3, 0},  {50, 0, 0}, {53, 0, 2}, {53, 1, 1},
                        {53, 2, 0},  {53, 3, 0},  {54, 1, 99}, {54, 2, 0}, {57, 0, 1}, {57, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << "[" << c.element << "]");
    EXPECT_EQ(readInteger(engine, c.number, c.element), c.value);
  }
  EXPECT_EQ(readFloat(engine, 51, 2), 2.5);
  EXPECT_EQ(readFloat(engine, 55, 1), 9.5);
  EXPECT_EQ(text(52, 1), "p1");
  EXPECT_EQ(text(56, 1), "r1");
  EXPECT_EQ(text(52, 0), "");

  engine.vm.currentTask = nullptr;
  // With no current task, integers read 0 and texts read empty rather than null.
  EXPECT_EQ(readInteger(engine, 50, 1), 0);
  EXPECT_EQ(text(52, 1), "");
}

TEST_F(SystemVariables, TaskParametersAndLoopIterationOfTheRunningTask) {
  ScriptTask task;
  task.integerParameters[0] = 7;
  task.integerParameters[15] = 8;
  task.floatParameters[1] = 0.5;
  task.stringParameters[2] = "third";
  task.loopDepth = 2;
  task.loopIteration[0] = 3;
  task.loopIteration[1] = 5;
  engine.vm.currentTask = &task;
  // Task parameters are 1-based, so 58[1] is integerParameters[0] and 58[16] is
  // integerParameters[15]. 0 and 17 fall outside and read 0.
  EXPECT_EQ(readInteger(engine, 58, 1), 7);
  EXPECT_EQ(readInteger(engine, 58, 16), 8);
  EXPECT_EQ(readInteger(engine, 58, 0), 0);
  EXPECT_EQ(readInteger(engine, 58, 17), 0);
  EXPECT_EQ(readFloat(engine, 59, 2), 0.5);
  EXPECT_EQ(text(60, 3), "third");
  // 48 reads the iteration of the innermost loop: with depth 2 it is loopIteration[1], 5. With
  // depth 0 it reads 0.
  EXPECT_EQ(readInteger(engine, 48, 0), 5);

  task.loopDepth = 0;
  EXPECT_EQ(readInteger(engine, 48, 0), 0);
}

TEST_F(SystemVariables, TextsOfTheEngine) {
  for (uint32_t number : {93u, 94u, 96u, 97u, 115u, 118u, 119u, 120u, 121u}) {
    // Declared holding "stale" so the checks show that each read replaces the stored text with the
    // computed one.
    ASSERT_EQ(declare(number, stringValue, {}, {.text = "stale"}), 0);
  }
  engine.startup.commandArgs = {"2", "c:\\game\\quillo.exe", "/a", "b"};
  engine.startup.exeFolder = "c:\\game\\";
  engine.startup.dataFolder = "c:\\data\\";
  engine.startup.appDataFolder = "c:\\app\\";
  engine.startup.documentsFolder = "c:\\docs\\";
  ObjectNode running;
  running.name = "SYSTEM";
  engine.vm.currentTaskNode = &running;
  ASSERT_EQ(createRootObjects(engine), 0);  // the current layer and menu paths
  struct Case {
    uint32_t number;
    int64_t element;
    std::string value;
  };
  // Element k of 12 is commandArgs[k + 1], and elements past the list read "". 117[65] is the
  // character with code 65. 118 to 121 come from the root objects created above.
  const Case cases[] = {
      {12, 0, "c:\\game\\quillo.exe"},
      {12, 1, "/a"},
      {12, 2, "b"},
      {12, 3, ""},
      {12, 9, ""},
      {93, 0, "c:\\game\\"},
      {94, 0, "c:\\data\\"},
      {96, 0, "c:\\app\\"},
      {97, 0, "c:\\docs\\"},
      {115, 0, "SYSTEM"},
      {117, 65, "A"},
      {117, 0, ""},
      {118, 0, "W0"},
      {119, 0, "S0"},
      {120, 0, ""},
      {121, 0, "M0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << "[" << c.element << "]");
    EXPECT_EQ(text(c.number, c.element), c.value);
  }
  // The text is kept in the element, where it stays valid after the read.
  EXPECT_EQ(engine.vm.variables.table[93].strings[0], "c:\\game\\");
  // A system number not declared as a string has no text.
  EXPECT_EQ(readString(engine, 49, 0), nullptr);
}

TEST_F(SystemVariables, ADroppedFileOutsideTheListIsReported) {
  forgetReports();
  EXPECT_EQ(readInteger(engine, 15, 0), 0);
  // Neither read finds a dropped file at element 0. The first read is what reports 107010 and sets
  // the quit flag.
  EXPECT_EQ(readString(engine, 14, 0), nullptr);
  EXPECT_EQ(engine.errors.lastNumber, 107010);
  EXPECT_EQ(engine.loop.quitFlag, 1);
}

}  // namespace
}  // namespace quillo
