/*
 * Tests the assignment, array declaration, variableOperation and variableInformation commands by
 * calling their slot handlers directly on a small engine. The fixture parses a command catalogue
 * and error texts, builds a variable table up to number 1100, fills the command slots and declares
 * a set of test variables. Each argument is written as a chain of byte records (opcode, 16-bit
 * little-endian length, payload), packed into a one-command script body with the script key,
 * parsed back and run. Results are read from the variable table, the last error number and report,
 * the quit flag and the recorded message boxes.
 */
#include "vm/variable_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "scriptdata/command_args.h"
#include "scriptdata/command_catalogue.h"
#include "scriptdata/command_table.h"
#include "scriptdata/script_body.h"
#include "storage/data_keys.h"
#include "support/test_game.h"
#include "commands/command_handlers.h"
#include "vm/variables.h"
#include "writers/catalogue_writer.h"
#include "writers/data_writers.h"
#include "writers/script_body_writer.h"

namespace quillo {
namespace {

using Code = std::vector<uint8_t>;

// Both writeScriptBody and parseScriptBody in run use this same key, so every body written here
// parses back.
const std::array<uint8_t, 4> scriptKey = buildScriptKey(defaultScriptKeyWord);

// Value types selecting the evaluator: integer, float and string results.
constexpr uint8_t integerType = 1, floatType = 2, stringType = 3;

// The test variables sit between the system variable numbers exercised below (up to 405) and
// highestVariable, which the fixture sets to 1100.
constexpr uint16_t integerVariable = 1000;
constexpr uint16_t floatVariable = 1001;
constexpr uint16_t textVariable = 1002;
constexpr uint16_t secondText = 1003;
constexpr uint16_t vectorVariable = 1004;
// Elements are laid out row by row: element [1][2] is flat index 1 * 3 + 2 = 5, as the assignment
// test shows.
constexpr uint16_t gridVariable = 1005;  // 2 x 3 integers
constexpr uint16_t resultVariable = 1006;
// Used only to show that an array declaration can create a variable that was never declared.
constexpr uint16_t freshVariable = 1007;  // never created

// The length goes in as two bytes, low then high, so a payload must fit in 16 bits; integer(5),
// for example, gives 'L', 8, 0 and then the 8 value bytes.
Code record(char opcode, const std::vector<uint8_t>& payload = {}) {
  Code code{static_cast<uint8_t>(opcode), static_cast<uint8_t>(payload.size()),
            static_cast<uint8_t>(payload.size() >> 8)};
  code.insert(code.end(), payload.begin(), payload.end());
  return code;
}

// Concatenates the parts in the given order with no separators, so postfix expressions can be
// built from operand and operator records.
Code join(std::initializer_list<Code> parts) {
  Code code;
  for (const Code& part : parts) code.insert(code.end(), part.begin(), part.end());
  return code;
}

// memcpy copies the int64 in host byte order; floating below does the same for a double, so both
// follow the host's layout.
Code integer(int64_t value) {
  std::vector<uint8_t> payload(8);
  std::memcpy(payload.data(), &value, 8);
  return record('L', payload);
}

Code floating(double value) {
  std::vector<uint8_t> payload(8);
  std::memcpy(payload.data(), &value, 8);
  return record('F', payload);
}

// The bytes are quoted but not converted, so callers must pass Shift-JIS; a 200-byte string gives
// a 202-byte payload.
Code text(std::string_view sjis) {
  std::vector<uint8_t> payload{'"'};
  payload.insert(payload.end(), sjis.begin(), sjis.end());
  payload.push_back('"');
  return record('M', payload);
}

// A leading 0, then the number low byte first: 1002 (0x3EA) becomes {0, 0xEA, 0x03}.
std::vector<uint8_t> variablePayload(uint16_t number) {
  return {0, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
}

// Refers to a whole variable; scalars and the first element are what the tests read through it.
Code read(uint16_t number) { return record('H', variablePayload(number)); }

// number[indices...]
Code element(uint16_t number, std::initializer_list<Code> indices) {
  // Index expressions follow the 'V' record directly, and an empty ')' record closes the list.
  Code code = record('V', variablePayload(number));
  for (const Code& index : indices) code.insert(code.end(), index.begin(), index.end());
  return join({code, record(')')});
}

// extra carries the assignment operator on a target and the resize mode on a resize argument; the
// designated initializers need C++20.
ArgumentSource argument(uint8_t number, Code code, uint8_t valueType = integerType,
                        uint8_t extra = 0) {
  return {.number = number, .valueType = valueType, .extra = extra, .code = std::move(code)};
}

class VariableCommands : public testing::Test {
 protected:
  // highestVariable must be set before createVariableTable so the table can take numbers up to
  // 1100. The single error text "%s|%s" for 101450 lets a test find command and selector names in
  // lastReport.
  VariableCommands() {
    // The catalogue's names point into this vector, so it must stay untouched while the catalogue
    // is in use.
    catalogueFile = writeCommandCatalogue(commandTable());
    EXPECT_TRUE(parseCommandCatalogue(catalogueFile, engine.data.catalogue));
    engine.data.format.highestVariable = 1100;
    EXPECT_EQ(createVariableTable(engine), 0);
    fillCommandSlots(engine.vm.commandSlots);
    engine.errors.dialogEnabled = 0;
    errorTextFile = writeErrorTexts(std::vector<ErrorTextEntry>{{101450, "%s|%s"}});
    EXPECT_TRUE(parseErrorTexts(errorTextFile.data(), errorTextFile.size(), engine.errors.table));

    // Empty sizes declare a scalar, {3} a vector and {2, 3} the grid.
    declare(integerVariable, integerValue, {});
    declare(floatVariable, floatValue, {});
    declare(textVariable, stringValue, {});
    declare(secondText, stringValue, {});
    declare(vectorVariable, integerValue, {3});
    declare(gridVariable, integerValue, {2, 3});
    declare(resultVariable, integerValue, {});
  }

  // Also used inside tests to redeclare a variable, which resets its shape and contents between
  // cases.
  void declare(uint16_t number, uint8_t type, std::vector<uint32_t> sizes) {
    ASSERT_EQ(declareVariable(engine, number, type, sizes, {}), 0);
  }

  Variable& variable(uint16_t number) { return engine.vm.variables.table[number]; }

  // Runs one command made of `arguments` through its slot's handler.
  int run(uint8_t command, std::vector<ArgumentSource> arguments) {
    // The body is rebuilt on every call and the task points at it. The error number, quit flag and
    // message boxes are cleared first, so each check sees only this command's effects. The
    // handler's return value is passed back: 0 on success, -1 when refused.
    const CommandSource source{.command = command, .arguments = std::move(arguments)};
    body = ScriptBody{};
    EXPECT_TRUE(parseScriptBody(writeScriptBody({&source, 1}, scriptKey), scriptKey, body));
    task.body = &body;
    task.position = 1;
    engine.vm.currentTask = &task;
    engine.vm.currentCommand = 0;
    engine.errors.lastNumber = 0;
    engine.loop.quitFlag = 0;
    platform.messageBoxes.clear();
    return engine.vm.commandSlots[command](engine);
  }

  // The operator rides in the target argument's extra byte: 0 store, 1 add, 2 subtract, 3
  // multiply, 4 divide, 5 remainder, 6 and, 7 or, 8 xor. valueType picks the value's evaluator.
  int assign(Code target, int op, Code value, uint8_t valueType = integerType) {
    return run(slot::assign, {argument(arg::assign::target, std::move(target), integerType,
                                       static_cast<uint8_t>(op)),
                              argument(arg::assign::value, std::move(value), valueType)});
  }

  // Cleared at the start of run, so 0 means the last command reported nothing.
  ErrorNumber reported() const { return engine.errors.lastNumber; }
  std::string textOf(uint16_t number, int64_t index = 0) {
    const std::string* value = readString(engine, number, index);
    return value ? *value : "<none>";
  }

  test::RecordingPlatform platform;
  // platform is declared first, so it is built before the engine that holds a reference to it.
  Engine engine{platform};
  std::vector<uint8_t> catalogueFile;  // the catalogue's names point into it
  std::vector<uint8_t> errorTextFile;
  // run points engine.vm.currentTask at task and task.body at body, so both must live as long as
  // the fixture.
  ScriptTask task;
  ScriptBody body;
};

// ---- Assignment ----

TEST_F(VariableCommands, IntegerAssignmentAppliesEachOperatorAndKeepsTheTargetOnZeroDivisors) {
  struct Case {
    int64_t before;
    int op;
    int64_t value;
    int64_t after;
  };
  // Worked numbers: INT64_MAX + 1 wraps to INT64_MIN; 2^62 * 4 = 2^64 wraps to 0; -7 / 2 gives -3;
  // INT64_MIN / -1 is left as it is; -7 % 3 takes the dividend's sign, giving -1.
  const Case cases[] = {
      {5, 0, 9, 9},
      {5, 1, 9, 14},
      {5, 2, 9, -4},
      {INT64_MAX, 1, 1, INT64_MIN},  // wraps
      {int64_t{1} << 62, 3, 4, 0},   // 64-bit multiplication wraps
      {-7, 4, 2, -3},                // truncates toward zero
      {7, 4, 0, 7},                  // division by zero leaves the target
      {INT64_MIN, 4, -1, INT64_MIN},
      {-7, 5, 3, -1},
      {7, 5, 0, 7},
      {0b1100, 6, 0b1010, 0b1000},
      {0b1100, 7, 0b1010, 0b1110},
      {0b1100, 8, 0b1010, 0b0110},
  };
  // The target persists between cases, so each one sets its starting value first. A zero divisor
  // reports no error.
  for (const Case& c : cases) {
    variable(integerVariable).integers[0] = c.before;
    EXPECT_EQ(assign(read(integerVariable), c.op, integer(c.value)), 0);
    EXPECT_EQ(variable(integerVariable).integers[0], c.after)
        << c.before << " op " << c.op << " " << c.value;
    EXPECT_EQ(reported(), 0);
  }
}

TEST_F(VariableCommands, FloatAssignmentTruncatesForRemainderAndBitwiseOperators) {
  struct Case {
    double before;
    int op;
    double value;
    double after;
  };
  // Remainder and bitwise operators truncate both sides to integers: 7.9 % 3.5 becomes 7 % 3 = 1;
  // 12.7 and 10.2 become 12 and 10, giving 8, 14 and 6.
  const Case cases[] = {
      {1.5, 0, 2.25, 2.25}, {1.5, 1, 2.25, 3.75},  {1.5, 2, 2.25, -0.75}, {1.5, 3, 2.0, 3.0},
      {3.0, 4, 2.0, 1.5},   {3.0, 4, 0.0, 3.0},    {7.9, 5, 3.5, 1.0},    {7.9, 5, 0.0, 7.9},
      {7.9, 5, 0.5, 7.9},  // a divisor truncated to 0 leaves the target too
      {12.7, 6, 10.2, 8.0}, {12.7, 7, 10.2, 14.0}, {12.7, 8, 10.2, 6.0},
  };
  for (const Case& c : cases) {
    variable(floatVariable).floats[0] = c.before;
    EXPECT_EQ(assign(read(floatVariable), c.op, floating(c.value), floatType), 0);
    EXPECT_DOUBLE_EQ(variable(floatVariable).floats[0], c.after)
        << c.before << " op " << c.op << " " << c.value;
  }
  // The value is evaluated with float arithmetic whatever its value type.
  EXPECT_EQ(assign(read(floatVariable), 0, floating(2.5), integerType), 0);
  EXPECT_DOUBLE_EQ(variable(floatVariable).floats[0], 2.5);
}

TEST_F(VariableCommands, StringAssignmentStoresOrAppendsAndRejectsOtherOperators) {
  EXPECT_EQ(assign(read(textVariable), 0, text("abc"), stringType), 0);
  EXPECT_EQ(textOf(textVariable), "abc");
  EXPECT_EQ(assign(read(textVariable), 1, text("def"), stringType), 0);
  EXPECT_EQ(textOf(textVariable), "abcdef");
  // Subtract, multiply, divide, remainder and xor on a string each return -1 with 101140 and leave
  // the text as "abcdef".
  for (int op : {2, 3, 4, 5, 8}) {
    EXPECT_EQ(assign(read(textVariable), op, text("x"), stringType), -1);
    EXPECT_EQ(reported(), 101140) << op;
    EXPECT_EQ(textOf(textVariable), "abcdef");
  }
  // An appended result stops at the string limit.
  variable(textVariable).strings[0] = std::string(4000, 'a');
  // 4000 + 200 = 4200 bytes, kept to 4095.
  EXPECT_EQ(assign(read(textVariable), 1, text(std::string(200, 'b')), stringType), 0);
  EXPECT_EQ(textOf(textVariable).size(), 4095u);
}

TEST_F(VariableCommands, TextsGrowingByConcatenationStopAtTheMemoryBudget) {
  // Room for a text buffer of 1 000 bytes beyond what the variables hold now.
  engine.vm.variables.memoryLimit = engine.vm.variables.memoryUsed + 1000;
  // Three appends of 300 bytes reach 900, within the 1000-byte room. A fourth would need 1200, so
  // it reports 100010, sets the quit flag and keeps the text at 900.
  const std::string piece(300, 'a');
  for (int k = 0; k < 3; ++k)
    ASSERT_EQ(assign(read(textVariable), 1, text(piece), stringType), 0) << k;
  EXPECT_EQ(reported(), 0);
  // Only the reported error, the quit flag and the unchanged text are checked here.
  assign(read(textVariable), 1, text(piece), stringType);
  EXPECT_EQ(reported(), 100010);
  EXPECT_EQ(engine.loop.quitFlag, 1);
  EXPECT_EQ(textOf(textVariable).size(), 900u);
}

TEST_F(VariableCommands, AssignmentReachesTheIndexedElement) {
  // Indices 1 and 2 reach flat element 5 of the 2 x 3 grid, which was 0, so adding 42 leaves 42.
  EXPECT_EQ(assign(element(gridVariable, {integer(1), integer(2)}), 1, integer(42)), 0);
  EXPECT_EQ(variable(gridVariable).integers, (std::vector<int64_t>{0, 0, 0, 0, 0, 42}));
}

TEST_F(VariableCommands, SystemVariablesTakeAssignmentsOnlyWhereWritable) {
  struct Case {
    uint16_t number;
    ErrorNumber error;
  };
  // Numbers 15, 107, 134, 404, 118 and 113 take an addition. 99, 405, 119 and 0 are refused with
  // 101150, which also sets the quit flag.
  const Case cases[] = {{15, 0},  {107, 0},     {134, 0},      {404, 0},      {118, 0},
                        {113, 0}, {99, 101150}, {405, 101150}, {119, 101150}, {0, 101150}};
  for (const Case& c : cases) {
    EXPECT_EQ(assign(read(c.number), 1, integer(1)), c.error ? -1 : 0) << c.number;
    EXPECT_EQ(reported(), c.error) << c.number;
    EXPECT_EQ(engine.loop.quitFlag, c.error ? 1 : 0) << c.number;
  }
}

// ---- Array declarations ----

TEST_F(VariableCommands, ArrayDeclarationsRecreateWithTheCommandsTypeAndShape) {
  // Larger than the current shape: the old sizes neither limit nor check the new ones.
  EXPECT_EQ(run(slot::integerArray, {argument(arg::integerArray::array,
                                              element(vectorVariable, {integer(4), integer(5)})),
                                     argument(arg::integerArray::initialValue, integer(7))}),
            0);
  // The 3-element vector becomes 4 x 5 with all 20 elements set to 7; the unused dimension sizes
  // read as 0.
  const Variable& grid = variable(vectorVariable);
  EXPECT_EQ(grid.type, integerValue);
  EXPECT_EQ(grid.dimensionCount, 2);
  EXPECT_EQ(grid.dimensionSize, (std::array<uint32_t, 8>{4, 5}));
  EXPECT_EQ(grid.integers, std::vector<int64_t>(20, 7));

  // Any variable takes the command's type, even one never created.
  EXPECT_EQ(run(slot::floatArray,
                {argument(arg::floatArray::array, element(integerVariable, {integer(3)})),
                 argument(arg::floatArray::initialValue, floating(0.5), floatType)}),
            0);
  // An integer scalar becomes a 3-element float array; the old type and shape are ignored.
  EXPECT_EQ(variable(integerVariable).type, floatValue);
  EXPECT_EQ(variable(integerVariable).floats, std::vector<double>(3, 0.5));

  // The index expression is postfix, 1 1 +, giving a size of 2, so the fresh variable gets two
  // "hi" strings.
  EXPECT_EQ(run(slot::stringArray,
                {argument(arg::stringArray::array,
                          element(freshVariable, {join({integer(1), integer(1), record('+')})})),
                 argument(arg::stringArray::initialValue, text("hi"), stringType)}),
            0);
  EXPECT_EQ(variable(freshVariable).type, stringValue);
  EXPECT_EQ(variable(freshVariable).strings, std::vector<std::string>(2, "hi"));

  // Leaving out the initial value makes the declaration fail with 101110.
  EXPECT_EQ(run(slot::integerArray,
                {argument(arg::integerArray::array, element(resultVariable, {integer(0)}))}),
            -1);
  EXPECT_EQ(reported(), 101110);
}

// ---- Variable operation ----

class VariableOperation : public VariableCommands {
 protected:
  // variableOperation with argument 0 = textVariable, the `selector` argument
  // and any more.
  int operate(uint8_t selector, std::vector<ArgumentSource> more = {},
              uint16_t subject = textVariable) {
    // The variable argument goes first and the selector, with value 1, last, so the extras fall
    // between them. The subject defaults to textVariable.
    more.insert(more.begin(), argument(arg::variableOperation::variable, read(subject)));
    more.push_back(argument(selector, integer(1)));
    return run(slot::variableOperation, std::move(more));
  }
  ArgumentSource start(int64_t value) {
    return argument(arg::variableOperation::start, integer(value));
  }
  ArgumentSource count(int64_t value) {
    return argument(arg::variableOperation::count, integer(value));
  }
  ArgumentSource into(uint16_t number) {
    return argument(arg::variableOperation::second, read(number));
  }
};

TEST_F(VariableOperation, SubstringAndRemoveCountShiftJisCharacters) {
  namespace a = arg::variableOperation;
  // "aあいbう": the second and third characters are double-byte.
  const std::string source = "a" + sjisFromUtf8("あい") + "b" + sjisFromUtf8("う");
  struct Case {
    uint8_t selector;
    int64_t start, count;
    std::string result;  // UTF-8
    ErrorNumber error;
  };
  // Start is a 1-based character index into a(1) あ(2) い(3) b(4) う(5), and starts below 2 count
  // from the first. Start 6 with count 0 is one past the end and allowed; 7 is refused. A range
  // running past the end, 4 to 6, is refused. Removing 2 with count 3 drops あいb, and count -1
  // removes nothing.
  const Case cases[] = {
      {a::substring, 2, 3, "あいb", 0},
      {a::substring, 0, 2, "aあ", 0},  // below 2: from the first character
      {a::substring, 5, 1, "う", 0},
      {a::substring, 3, 0, "", 0},
      {a::substring, 6, 0, "", 0},
      {a::substring, 7, 0, "", 120010},
      {a::substring, 4, 3, "", 120020},
      {a::remove, 2, 3, "aう", 0},
      {a::remove, 2, -1, "aあいbう", 0},
      {a::remove, 7, 1, "", 120110},
      {a::remove, 5, 2, "", 120120},
  };
  // Both texts are reset each case. On error the destination keeps "old", and the source is never
  // changed when a second variable is given.
  for (const Case& c : cases) {
    variable(textVariable).strings[0] = source;
    variable(secondText).strings[0] = "old";
    const int result = operate(c.selector, {into(secondText), start(c.start), count(c.count)});
    EXPECT_EQ(reported(), c.error) << int{c.selector} << " " << c.start << "," << c.count;
    EXPECT_EQ(result, c.error ? -1 : 0);
    EXPECT_EQ(textOf(secondText), c.error ? "old" : sjisFromUtf8(c.result));
    EXPECT_EQ(textOf(textVariable), source);
  }
  // Without a second variable the result replaces the text.
  EXPECT_EQ(operate(a::remove, {start(1), count(2)}), 0);
  // Characters 1 and 2, a and あ, are removed from the subject itself.
  EXPECT_EQ(textOf(textVariable), sjisFromUtf8("いbう"));
}

TEST_F(VariableOperation, StringOperationsOnNumbersReport108220) {
  namespace a = arg::variableOperation;
  // Each string-only selector applied to an integer subject returns -1 with 108220.
  for (uint8_t selector :
       {a::substring, a::remove, a::toFullWidth, a::toHalfWidth, a::upperCase, a::lowerCaseWide}) {
    EXPECT_EQ(operate(selector, {}, integerVariable), -1);
    EXPECT_EQ(reported(), 108220) << int{selector};
  }
  // A number as the destination of a substring.
  EXPECT_EQ(operate(a::substring, {into(integerVariable)}), -1);
  EXPECT_EQ(reported(), 108220);
}

TEST_F(VariableOperation, WidthAndCaseConversions) {
  namespace a = arg::variableOperation;
  struct Case {
    uint8_t selector;
    std::string before;  // Shift-JIS
    std::string after;
  };
  // Widening turns half-width letters, digits, space and katakana into full width, and leaves a
  // kanji alone. The plain case mappings change only ASCII letters. The wide ones also map
  // full-width Latin, Greek and Cyrillic.
  const Case cases[] = {
      // Half-width katakana and a following sound mark stay two characters.
      {a::toFullWidth,
       "\xB6\xDE"
       "a1 ",
       sjisFromUtf8("カ゛ａ１　")},
      {a::toFullWidth, sjisFromUtf8("漢"), sjisFromUtf8("漢")},
      {a::toHalfWidth, sjisFromUtf8("ガパＡ１　ー。ひ"),
       "\xB6\xDE\xCA\xDF"
       "A1 \xB0\xA1" +
           sjisFromUtf8("ひ")},
      {a::upperCase, "ab" + sjisFromUtf8("ａ") + "z", "AB" + sjisFromUtf8("ａ") + "Z"},
      {a::upperCaseWide, "ab" + sjisFromUtf8("ａωя"), "AB" + sjisFromUtf8("ＡΩЯ")},
      {a::lowerCase, "AB" + sjisFromUtf8("Ａ"), "ab" + sjisFromUtf8("Ａ")},
      {a::lowerCaseWide, "AB" + sjisFromUtf8("ＡΩЯ"), "ab" + sjisFromUtf8("ａωя")},
  };
  for (const Case& c : cases) {
    variable(textVariable).strings[0] = c.before;
    variable(secondText).strings[0] = "";
    // Every conversion here succeeds.
    EXPECT_EQ(operate(c.selector, {into(secondText)}), 0);
    // Widening and narrowing work in place; the case mappings copy.
    const bool inPlace = c.selector == a::toFullWidth || c.selector == a::toHalfWidth;
    EXPECT_EQ(textOf(inPlace ? textVariable : secondText), c.after) << int{c.selector};
  }
}

TEST_F(VariableOperation, ConvertsBetweenNumbersAndText) {
  namespace a = arg::variableOperation;
  // The target comes first and the source is passed as the second variable; the direction follows
  // their types.
  const auto convert = [&](uint16_t target, uint16_t source) {
    return run(slot::variableOperation,
               {argument(a::variable, read(target)), argument(a::second, read(source)),
                argument(a::convert, integer(1))});
  };
  // Text is parsed with a hex prefix accepted, so "0x1F" gives 31. A float written as text gets
  // six decimals: 0.5 becomes "0.500000".
  variable(textVariable).strings[0] = "0x1F";
  EXPECT_EQ(convert(integerVariable, textVariable), 0);
  EXPECT_EQ(variable(integerVariable).integers[0], 31);
  variable(textVariable).strings[0] = "-2.75";
  EXPECT_EQ(convert(floatVariable, textVariable), 0);
  EXPECT_DOUBLE_EQ(variable(floatVariable).floats[0], -2.75);
  variable(integerVariable).integers[0] = -12;
  EXPECT_EQ(convert(textVariable, integerVariable), 0);
  EXPECT_EQ(textOf(textVariable), "-12");
  variable(floatVariable).floats[0] = 0.5;
  EXPECT_EQ(convert(textVariable, floatVariable), 0);
  EXPECT_EQ(textOf(textVariable), "0.500000");

  // Trailing junk such as "12a" fails with 108210. Number to number and text to text both fail
  // with 108200, so one side must be text and the other a number.
  variable(textVariable).strings[0] = "12a";
  EXPECT_EQ(convert(integerVariable, textVariable), -1);
  EXPECT_EQ(reported(), 108210);
  EXPECT_EQ(convert(integerVariable, floatVariable), -1);
  EXPECT_EQ(reported(), 108200);
  EXPECT_EQ(convert(textVariable, secondText), -1);
  EXPECT_EQ(reported(), 108200);
}

TEST_F(VariableOperation, VectorResizeInsertAndDelete) {
  namespace a = arg::variableOperation;
  // Resize mode 1 grows the vector by the value, and insertAt 0 then shifts every element right,
  // leaving 0 in the new first slot.
  variable(vectorVariable).integers = {1, 2, 3};
  // Grow by one and shift right from index 0 in one command.
  EXPECT_EQ(run(slot::variableOperation, {argument(a::variable, read(vectorVariable)),
                                          argument(a::resize, integer(1), integerType, 1),
                                          argument(a::insertAt, integer(0))}),
            0);
  EXPECT_EQ(variable(vectorVariable).integers, (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(variable(vectorVariable).dimensionSize[0], 4u);

  // Deleting the last element only clears it; deleting inside shifts left.
  EXPECT_EQ(run(slot::variableOperation,
                {argument(a::variable, read(vectorVariable)), argument(a::deleteAt, integer(3))}),
            0);
  // Deleting index 3, the last element, only zeroes it. Deleting index 1 of {0, 1, 2, 0} shifts
  // left to {0, 2, 0, 0}.
  EXPECT_EQ(variable(vectorVariable).integers, (std::vector<int64_t>{0, 1, 2, 0}));
  EXPECT_EQ(run(slot::variableOperation,
                {argument(a::variable, read(vectorVariable)), argument(a::deleteAt, integer(1))}),
            0);
  EXPECT_EQ(variable(vectorVariable).integers, (std::vector<int64_t>{0, 2, 0, 0}));

  struct Case {
    int extra;
    int64_t value;
    int64_t size;  // 0: refused
  };
  // On a 4-element vector: mode 0 sets the size (6); 2 shrinks by the value (3); 3 multiplies
  // (12); 4 divides (2), and dividing by 0 keeps 4. Results of 0, from 4 - 4 or setting 0, are
  // refused.
  const Case cases[] = {{0, 6, 6}, {2, 1, 3}, {3, 3, 12}, {4, 2, 2},
                        {4, 0, 4}, {2, 4, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    // Redeclaring restores 4 elements before each case. A refusal leaves elementCount at 4 and
    // shows one message box.
    declare(vectorVariable, integerValue, {4});
    const int result =
        run(slot::variableOperation, {argument(a::variable, read(vectorVariable)),
                                      argument(a::resize, integer(c.value), integerType, c.extra)});
    EXPECT_EQ(result, c.size ? 0 : -1) << c.extra << " " << c.value;
    EXPECT_EQ(variable(vectorVariable).elementCount, c.size ? c.size : 4);
    EXPECT_EQ(platform.messageBoxes.size(), c.size ? 0u : 1u);
  }
}

TEST_F(VariableOperation, VectorOperationsRefuseOtherShapesWithAPlainMessage) {
  namespace a = arg::variableOperation;
  // The 2 x 3 grid is refused with a message box that has an empty caption, without an error
  // number or the quit flag.
  for (uint8_t selector : {a::resize, a::insertAt, a::deleteAt}) {
    EXPECT_EQ(operate(selector, {}, gridVariable), -1);
    ASSERT_EQ(platform.messageBoxes.size(), 1u);
    EXPECT_EQ(platform.messageBoxes[0].caption, "");
    EXPECT_NE(platform.messageBoxes[0].text.find("１次元配列ではありません"), std::string::npos);
    EXPECT_EQ(reported(), 0);
    EXPECT_EQ(engine.loop.quitFlag, 0);
  }
}

// ---- Variable information ----

class VariableInformation : public VariableCommands {
 protected:
  // variableInformation with argument 0 = `subject`, the result into resultVariable.
  int ask(uint16_t subject, std::vector<ArgumentSource> selectors) {
    // The subject and result arguments are put before the selectors, so the selectors keep their
    // given order after them.
    selectors.insert(selectors.begin(),
                     {argument(arg::variableInformation::variable, read(subject)),
                      argument(arg::variableInformation::result, read(resultVariable))});
    return run(slot::variableInformation, std::move(selectors));
  }
  // resultVariable is an integer scalar, so only element 0 is read.
  int64_t result() { return variable(resultVariable).integers[0]; }
};

TEST_F(VariableInformation, ReportsTypeShapeAndCharacterFacts) {
  namespace a = arg::variableInformation;
  variable(textVariable).strings[0] = sjisFromUtf8("あい") + "x";
  struct Case {
    uint16_t subject;
    uint8_t selector;
    int64_t result;
  };
  // Float and string types read 2 and 3. A missing third dimension reads 0. For "あいx",
  // characterWidth gives the first character's byte width, 2, and characterCount gives 3
  // characters.
  const Case cases[] = {
      {floatVariable, a::type, 2},          {textVariable, a::type, 3},
      {gridVariable, a::dimensionCount, 2}, {gridVariable, a::dimensionSize1, 2},
      {gridVariable, a::dimensionSize2, 3}, {gridVariable, a::dimensionSize3, 0},
      {textVariable, a::characterWidth, 2}, {textVariable, a::characterCount, 3},
  };
  for (const Case& c : cases) {
    // Reset to -99 so that a selector which writes nothing would show up.
    variable(resultVariable).integers[0] = -99;
    EXPECT_EQ(ask(c.subject, {argument(c.selector, integer(1))}), 0);
    EXPECT_EQ(result(), c.result) << c.subject << " " << int{c.selector};
  }
  variable(textVariable).strings[0] = "x";
  EXPECT_EQ(ask(textVariable, {argument(a::characterWidth, integer(1))}), 0);
  EXPECT_EQ(result(), 1);

  // The first given selector in order decides.
  EXPECT_EQ(
      ask(gridVariable, {argument(a::dimensionCount, integer(1)), argument(a::type, integer(1))}),
      0);
  // The result 1 is not the grid's dimension count 2, so dimensionCount does not win here despite
  // coming first in the argument list.
  EXPECT_EQ(result(), 1);
}

TEST_F(VariableInformation, ReportsWhatCannotBeAnswered) {
  namespace a = arg::variableInformation;
  // The fixture's text variable is empty here. characterWidth on it fails with 101450, and the
  // "%s|%s" text puts the command and selector names into the report.
  EXPECT_EQ(ask(textVariable, {argument(a::characterWidth, integer(1))}), -1);
  EXPECT_EQ(reported(), 101450);
  EXPECT_NE(engine.errors.lastReport.find("variableInformation|characterWidth"), std::string::npos);
  EXPECT_EQ(ask(integerVariable, {argument(a::characterCount, integer(1))}), -1);
  EXPECT_EQ(reported(), 108220);
  EXPECT_EQ(run(slot::variableInformation,
                {argument(a::variable, read(integerVariable)),
                 argument(a::result, read(textVariable)), argument(a::type, integer(1))}),
            -1);
  // Writing the type into a text result fails with 101140.
  EXPECT_EQ(reported(), 101140);
}

TEST_F(VariableInformation, SearchFindsTheFirstEqualElementFromTheStartIndex) {
  namespace a = arg::variableInformation;
  variable(vectorVariable).integers = {5, 7, 5};
  // Float and text variables are redeclared as 3-element vectors so every search type has
  // something to scan.
  declare(floatVariable, floatValue, {3});
  variable(floatVariable).floats = {1.5, 2.0, 2.0};
  declare(textVariable, stringValue, {3});
  variable(textVariable).strings = {"a", "b", "a"};
  struct Case {
    uint16_t subject;
    ArgumentSource sought;
    int64_t from;  // -1: not given
    int64_t result;
  };
  // With no start index the search begins at 0. A start past the last match, or past the end,
  // gives -1. An integer expression 2 matches 2.0. Text comparison is case-sensitive, so "A" is
  // not found.
  const Case cases[] = {
      {vectorVariable, argument(a::findInteger, integer(5)), -1, 0},
      {vectorVariable, argument(a::findInteger, integer(5)), 1, 2},
      {vectorVariable, argument(a::findInteger, integer(5)), 3, -1},
      {vectorVariable, argument(a::findInteger, integer(6)), 0, -1},
      {vectorVariable, argument(a::findInteger, integer(7)), 0, 1},
      {floatVariable, argument(a::findFloat, integer(2)), 0, 1},
      {textVariable, argument(a::findText, text("a"), stringType), 1, 2},
      {textVariable, argument(a::findText, text("A"), stringType), 0, -1},
  };
  for (const Case& c : cases) {
    // The find flag and the sought value are always sent; findFrom is added only when the case
    // gives a start.
    std::vector<ArgumentSource> selectors{argument(a::find, integer(1)), c.sought};
    if (c.from != -1) selectors.push_back(argument(a::findFrom, integer(c.from)));
    EXPECT_EQ(ask(c.subject, selectors), 0);
    EXPECT_EQ(result(), c.result) << c.subject << " from " << c.from;
  }
}

}  // namespace
}  // namespace quillo
