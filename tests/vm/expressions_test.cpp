/*
 * Tests the byte-code expression evaluator: integer and float arithmetic, string results,
 * conversions between numbers and strings, literal escapes, variable and array reads, references,
 * constant mode, the evaluators chosen by value type, and failure on malformed code. The Code
 * builder writes each record as an opcode byte, a little-endian 16-bit payload length and the
 * payload. Tests pass those bytes to evaluateInteger, evaluateFloat, evaluateString or
 * evaluateStringFloat, which read variables from the table the fixture fills by number. Failures
 * show in the expression state's failed flag, engine.errors.lastNumber and engine.loop.quitFlag,
 * and clearReports resets the last two between cases. A replaced global operator new counts
 * allocations, so one test can check that a warmed-up evaluation allocates nothing.
 */
#include "vm/expressions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/engine.h"
#include "support/test_game.h"
#include "vm/variables.h"

// Counts heap allocations, so a test can show that a warmed-up evaluation makes none.
// GCC takes the malloc/free pair behind operator new and delete for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Only the running total is read, so the increments need no ordering beyond relaxed.
std::atomic<long> allocationCount{0};
}
// A zero-byte request is rounded up to 1 so that malloc still returns a distinct pointer. Failure
// throws bad_alloc, as the throwing form must.
void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
// Every form that may free what the form above allocated, and the no-throw
// forms (a sanitizer would otherwise pair its own allocations with our free).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Counts like the throwing form but returns null on failure instead of throwing.
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
// All three forms free with std::free, matching the malloc in both new forms.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace quillo {
namespace {

// Builds byte code record by record: Code().i32(7).i32(0).op('/').
class Code {
 public:
  // An operator is a record with an empty payload: op('/') gives the three bytes '/', 0, 0.
  Code& op(char opcode) { return record(opcode, {}); }
  Code& i8(int8_t value) { return constant('B', value); }
  Code& i16(int16_t value) { return constant('W', value); }
  Code& i32(int32_t value) { return constant('I', value); }
  Code& i64(int64_t value) { return constant('L', value); }
  // memcpy takes the double's bit pattern without an aliasing cast, and constant then stores it as
  // 8 little-endian bytes.
  Code& f64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return constant('F', bits);
  }
  // The literal as the compiler stores it: escapes are written out in `body`.
  Code& text(std::string_view body, uint8_t delimiter = '"') {
    // No escaping happens here. The payload is the delimiter, the body bytes as given, then the
    // delimiter again, so text("ab") gives the payload quote, a, b, quote.
    std::vector<uint8_t> payload{delimiter};
    payload.insert(payload.end(), body.begin(), body.end());
    payload.push_back(delimiter);
    return record('M', payload);
  }
  Code& read(uint16_t variable, char marker = '$') { return named('H', variable, marker); }
  // 'V' opens an index list that close() ends with ')'; the index expressions go between the two.
  Code& open(uint16_t variable, char marker = '$') { return named('V', variable, marker); }
  Code& close() { return op(')'); }
  Code& reference(uint16_t variable, char marker = '$') { return named('v', variable, marker); }
  // The length is written low byte first and keeps only its low 16 bits; the 5000-byte literal
  // used below fits.
  Code& record(char opcode, const std::vector<uint8_t>& payload) {
    bytes_.push_back(static_cast<uint8_t>(opcode));
    bytes_.push_back(static_cast<uint8_t>(payload.size()));
    bytes_.push_back(static_cast<uint8_t>(payload.size() >> 8));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  // Appends bytes with no header, for the truncated and mismatched records in the malformed-code
  // test.
  Code& raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  Code& repeat(int count, const Code& part) {
    for (int i = 0; i < count; ++i)
      bytes_.insert(bytes_.end(), part.bytes_.begin(), part.bytes_.end());
    return *this;
  }
  // The span views bytes_, so it holds only while the builder is left unchanged.
  std::span<const uint8_t> span() const { return bytes_; }

 private:
  // Each value is widened to 64 bits, and its sizeof bytes are taken low first. A negative value
  // sign-extends, so i8(-7) stores 0xF9 and i16(-300) stores 0xD4, 0xFE.
  template <typename T>
  Code& constant(char opcode, T value) {
    std::vector<uint8_t> payload;
    for (size_t i = 0; i < sizeof value; ++i)
      payload.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    return record(opcode, payload);
  }
  Code& named(char opcode, uint16_t variable, char marker) {
    // The payload is the marker, then the variable number low byte first: read(1000) gives '$',
    // 0xE8, 0x03. The tests see the '`' marker as sigil 1 and '#' as sigil 2.
    return record(opcode, {static_cast<uint8_t>(marker), static_cast<uint8_t>(variable),
                           static_cast<uint8_t>(variable >> 8)});
  }

  std::vector<uint8_t> bytes_;
};

// These are the values the fixture's constructor stores. Grid element k sits at index [k / 4][k %
// 4].
constexpr uint16_t varA = 1000;        // integer 7
constexpr uint16_t varB = 1001;        // integer 2
constexpr uint16_t varRatio = 1002;    // float 2.5
constexpr uint16_t varName = 1003;     // string "xyz"
constexpr uint16_t varGrid = 1004;     // integer 3 x 4, element k holds 100 + k
constexpr uint16_t varWeights = 1005;  // float vector of 4, element k holds k + 0.5
constexpr uint16_t varWords = 1006;    // string vector "w0", "w1", "w2"
constexpr uint16_t varIndex = 1007;    // integer vector {2, 3}
// This number lies inside the table but is never declared. beyondTable equals the table's size, so
// it is one past the last entry.
constexpr uint16_t varUndeclared = 1008;
constexpr uint16_t beyondTable = 1010;
// Reads back as 999 even though the fixture never declares it.
constexpr uint16_t systemConstant999 = 49;

class Expressions : public testing::Test {
 protected:
  Expressions() {
    // Sized so that numbers up to 1009 exist and beyondTable does not.
    engine.vm.variables.table.resize(beyondTable);
    declare(varA, integerValue, {}).integers = {7};
    declare(varB, integerValue, {}).integers = {2};
    declare(varRatio, floatValue, {}).floats = {2.5};
    declare(varName, stringValue, {}).strings = {"xyz"};
    Variable& grid = declare(varGrid, integerValue, {3, 4});
    // Values go in flat, row after row, so element 11 is grid[2][3] and holds 111.
    for (int k = 0; k < 12; ++k) grid.integers.push_back(100 + k);
    declare(varWeights, floatValue, {4}).floats = {0.5, 1.5, 2.5, 3.5};
    declare(varWords, stringValue, {3}).strings = {"w0", "w1", "w2"};
    declare(varIndex, integerValue, {2}).integers = {2, 3};
  }

  Variable& declare(uint16_t number, uint8_t type, std::initializer_list<uint32_t> sizes) {
    // Only the shape is set here; callers store the values through the returned reference.
    Variable& variable = engine.vm.variables.table[number];
    variable.type = type;
    // A scalar has no dimensions and one element; grid's sizes {3, 4} give an elementCount of 12.
    variable.dimensionCount = static_cast<uint8_t>(sizes.size());
    variable.elementCount = 1;
    int k = 0;
    for (uint32_t size : sizes) {
      variable.dimensionSize[k++] = size;
      variable.elementCount *= size;
    }
    return variable;
  }

  void clearReports() {
    // Error tests expect a failure to set both fields, so each case starts from zero.
    engine.errors.lastNumber = 0;
    engine.loop.quitFlag = 0;
  }
  std::string stringOf(const Code& code) {
    // The preset text shows whether the evaluator wrote to out at all.
    std::string out = "unchanged";
    evaluateString(engine, code.span(), out);
    return out;
  }
  std::string stringFloatOf(const Code& code) {
    std::string out = "unchanged";
    evaluateStringFloat(engine, code.span(), out);
    return out;
  }
  const ExpressionState& state() const { return engine.vm.expressions; }
  ErrorNumber reported() const { return engine.errors.lastNumber; }

  test::RecordingPlatform platform;
  Engine engine{platform};
};

// ---- Arithmetic ----

struct NumberCase {
  // Each case is evaluated in both arithmetics. integer is what evaluateInteger must return and
  // floating is what evaluateFloat must return for the same code.
  const char* name;
  Code code;
  int64_t integer;  // mode 1
  double floating;  // mode 2
};

TEST_F(Expressions, OperatorsInBothArithmetics) {
  const int64_t minimum = std::numeric_limits<int64_t>::min();
  // Division by zero gives 0 in both arithmetics. Under floats, remainder and the bitwise
  // operators give the left operand, so 7 % 2 is 7. Integer overflow wraps: min / -1 and max + 1
  // both give min, while floats give 2^63. A float too large for int64 converts to min.
  const NumberCase cases[] = {
      {"7 / 0", Code().i8(7).i8(0).op('/'), 0, 0},
      {"7 % 0", Code().i8(7).i8(0).op('%'), 0, 7},
      {"7 % 2 (float leaves L)", Code().i8(7).i8(2).op('%'), 1, 7},
      {"-7 / 2 truncates", Code().i8(-7).i8(2).op('/'), -3, -3.5},
      {"-7 % 2", Code().i8(-7).i8(2).op('%'), -1, -7},
      {"2.9 truncated", Code().f64(2.9), 2, 2.9},
      {"-2.9 truncated", Code().f64(-2.9), -2, -2.9},
      {"1 + 2.9", Code().i8(1).f64(2.9).op('+'), 3, 3.9},
      {"7 - 10", Code().i8(7).i8(10).op('-'), -3, -3},
      {"-300 * 1000", Code().i16(-300).i32(1000).op('*'), -300000, -300000},
      {"int64 constant", Code().i64(1LL << 40), 1LL << 40, 1099511627776.0},
      {"negate", Code().i8(5).op('R'), -5, -5},
      {"6 A 3 (float leaves L)", Code().i8(6).i8(3).op('A'), 2, 6},
      {"6 O 3", Code().i8(6).i8(3).op('O'), 7, 6},
      {"6 ^ 3", Code().i8(6).i8(3).op('^'), 5, 6},
      {"3 < 5", Code().i8(3).i8(5).op('<'), 1, 1},
      {"5 < 3", Code().i8(5).i8(3).op('<'), 0, 0},
      {"-1 > 3 is signed", Code().i8(-1).i8(3).op('>'), 0, 0},
      {"3 S 3", Code().i8(3).i8(3).op('S'), 1, 1},
      {"2 Z 3", Code().i8(2).i8(3).op('Z'), 0, 0},
      {"2 = 2", Code().i8(2).i8(2).op('='), 1, 1},
      {"2 ! 2", Code().i8(2).i8(2).op('!'), 0, 0},
      {"0.5 = 0 (equal once truncated)", Code().f64(0.5).i8(0).op('='), 1, 0},
      {"0.5 & 1 (0.5 is 0 as an integer)", Code().f64(0.5).i8(1).op('&'), 0, 1},
      {"2 & 0", Code().i8(2).i8(0).op('&'), 0, 0},
      {"0 | 0.5", Code().i8(0).f64(0.5).op('|'), 0, 1},
      {"0 | 3", Code().i8(0).i8(3).op('|'), 1, 1},
      {"no-op records", Code().op(',').i8(4).op(',').op(','), 4, 4},
      {"min / -1 wraps", Code().i64(minimum).i8(-1).op('/'), minimum, 9223372036854775808.0},
      {"min % -1", Code().i64(minimum).i8(-1).op('%'), 0, -9223372036854775808.0},
      {"max + 1 wraps", Code().i64(std::numeric_limits<int64_t>::max()).i8(1).op('+'), minimum,
       9223372036854775808.0},
      {"huge float has no integer form", Code().f64(1e300), minimum, 1e300},
  };
  // Every case must succeed in both modes, and the check after the loop shows that none reported
  // an error.
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(evaluateInteger(engine, c.code.span()), c.integer);
    EXPECT_DOUBLE_EQ(evaluateFloat(engine, c.code.span()), c.floating);
    EXPECT_FALSE(state().failed);
  }
  EXPECT_EQ(reported(), 0);
}

TEST_F(Expressions, ComparisonsOfAStringUseItsZeroNumber) {
  // A string operand compares as 0, so "9" < 1 holds, and 0 Z "x" compares 0 with 0.
  EXPECT_EQ(evaluateInteger(engine, Code().text("9").i8(1).op('<').span()), 1);
  EXPECT_EQ(evaluateInteger(engine, Code().i8(0).text("x").op('Z').span()), 1);
  EXPECT_EQ(reported(), 0);
}

// ---- Strings ----

TEST_F(Expressions, StringResultsAndConcatenation) {
  EXPECT_EQ(stringOf(Code().text("abc").text("def").op('+')), "abcdef");
  // evaluateStringFloat gives the same concatenation; the two string forms differ only in how
  // numbers become text.
  EXPECT_EQ(stringFloatOf(Code().text("abc").text("def").op('+')), "abcdef");
  EXPECT_EQ(stringOf(Code().text("abc").read(varName).op('+')), "abcxyz");
  EXPECT_EQ(stringOf(Code().text("")), "");
  // A number result leaves the caller's buffer alone and returns length 0.
  std::string out = "kept";
  EXPECT_EQ(evaluateString(engine, Code().i8(5).span(), out), 0u);
  EXPECT_EQ(out, "kept");
  // A string result replaces out and returns its length, 3 for "abc".
  EXPECT_EQ(evaluateString(engine, Code().text("a").text("bc").op('+').span(), out), 3u);
  EXPECT_EQ(out, "abc");
}

TEST_F(Expressions, StringsAreCutAt4095Bytes) {
  const std::string half(3000, 'x');
  // 3000 + 3000 bytes concatenate to 6000 and are cut to maxStringLength; a single 5000-byte
  // literal is cut the same way.
  EXPECT_EQ(stringOf(Code().text(half).text(half).op('+')).size(), maxStringLength);
  EXPECT_EQ(stringOf(Code().text(std::string(5000, 'y'))).size(), maxStringLength);
}

TEST_F(Expressions, StringEqualityIsByteByByte) {
  EXPECT_EQ(evaluateInteger(engine, Code().text("abc").text("abc").op('=').span()), 1);
  EXPECT_EQ(evaluateInteger(engine, Code().text("abc").text("abd").op('=').span()), 0);
  // Strings of different lengths compare unequal, so "abc" ! "ab" gives 1.
  EXPECT_EQ(evaluateInteger(engine, Code().text("abc").text("ab").op('!').span()), 1);
  EXPECT_DOUBLE_EQ(evaluateFloat(engine, Code().text("a").text("a").op('=').span()), 1.0);
}

TEST_F(Expressions, StringMixedWithANumberReports160010) {
  const std::pair<const char*, Code> cases[] = {
      {"\"1\" = 1", Code().text("1").i8(1).op('=')},
      {"1 ! \"1\"", Code().i8(1).text("1").op('!')},
      {"\"a\" + 1", Code().text("a").i8(1).op('+')},
      {"1 + \"a\"", Code().i8(1).text("a").op('+')},
      {"string index", Code().open(varWeights).text("1").close()},
  };
  // In integer arithmetic, each mix sets failed, reports 160010 and sets quitFlag.
  for (const auto& [name, code] : cases) {
    SCOPED_TRACE(name);
    clearReports();
    evaluateInteger(engine, code.span());
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(reported(), 160010);
    EXPECT_EQ(engine.loop.quitFlag, 1);
  }
}

TEST_F(Expressions, NumberToString) {
  // Under integer arithmetic 's' writes a plain decimal and 1.5 becomes "1". Under floats it
  // writes six decimal places, and -0.0000004 keeps its minus sign as "-0.000000". A string passes
  // through unchanged.
  EXPECT_EQ(stringOf(Code().i8(42).op('R').op('s')), "-42");
  EXPECT_EQ(stringFloatOf(Code().i8(42).op('s')), "42.000000");
  EXPECT_EQ(stringOf(Code().f64(1.5).op('s')), "1");
  EXPECT_EQ(stringFloatOf(Code().f64(1.5).op('s')), "1.500000");
  EXPECT_EQ(stringFloatOf(Code().f64(-0.0000004).op('s')), "-0.000000");
  EXPECT_EQ(stringOf(Code().text("ab").op('s')), "ab");
  // The converted string joins other strings.
  EXPECT_EQ(stringOf(Code().text("n=").i8(3).op('s').op('+')), "n=3");
}

TEST_F(Expressions, StringToNumber) {
  struct Case {
    const char* text;
    int64_t integer;
    double floating;
  };
  // 'i' reads a 0x prefix as 64-bit hexadecimal, so sixteen f's wrap to -1. Under integers a
  // fraction truncates, 12.5 to 12. "5-3" reads as 5, "1.2.3" as 1.2, empty text and a lone minus
  // as 0, and a decimal past int64 clamps to its maximum. As a number again, "0x10" is 16 and adds
  // to 1 to give 17.
  const Case cases[] = {
      {"0x1F", 31, 31},
      {"0xffffffffffffffff", -1, -1},
      {"12.5", 12, 12.5},
      {"-12.5", -12, -12.5},
      {"42", 42, 42},
      {"-7", -7, -7},
      {"", 0, 0},
      {"-", 0, 0},
      {"5-3", 5, 5},
      {"1.2.3", 1, 1.2},
      {"99999999999999999999", std::numeric_limits<int64_t>::max(), 9223372036854775807.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Code code = Code().text(c.text).op('i');
    EXPECT_EQ(evaluateInteger(engine, code.span()), c.integer);
    EXPECT_DOUBLE_EQ(evaluateFloat(engine, code.span()), c.floating);
    EXPECT_FALSE(state().failed);
  }
  EXPECT_EQ(reported(), 0);
  // The result is a number again: it adds to numbers.
  EXPECT_EQ(evaluateInteger(engine, Code().text("0x10").op('i').i8(1).op('+').span()), 17);
}

TEST_F(Expressions, TextThatIsNotANumber) {
  // A trailing letter, a leading space, an exponent and a double-byte character each report 108210
  // and set quitFlag.
  for (const char* text : {"12a", " 1", "1e5", "\x83\x5C"}) {
    SCOPED_TRACE(text);
    clearReports();
    evaluateInteger(engine, Code().text(text).op('i').span());
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(reported(), 108210);
    EXPECT_EQ(engine.loop.quitFlag, 1);
  }
  // Malformed hexadecimal fails without a report.
  for (const char* text : {"0x", "0x1G", "0x11111111111111111", "0x-1"}) {
    SCOPED_TRACE(text);
    clearReports();
    evaluateInteger(engine, Code().text(text).op('i').span());
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(reported(), 0);
    EXPECT_EQ(engine.loop.quitFlag, 0);
  }
}

TEST_F(Expressions, LiteralEscapesAndDoubleByteCharacters) {
  struct Case {
    const char* name;
    std::string body;
    uint8_t delimiter;
    std::string expected;
  };
  // A backslash escapes the next byte. Backslash-n and backslash-t become newline and tab, and an
  // unknown escape such as backslash-q keeps the letter. A double-byte character's trail byte is
  // never taken as a backslash or as the delimiter. A NUL ends the text as the delimiter does. In
  // the record after the loop, the text ends at its second quote.
  const Case cases[] = {
      {"escapes", R"(a\\b\nc\td\"e\qf)", '"', "a\\b\nc\td\"eqf"},
      {"trail byte is a backslash",
       "\x83\x5C"
       "a",
       '"',
       "\x83\x5C"
       "a"},
      {"trail byte is the delimiter",
       "\x83\x40"
       "b",
       '@',
       "\x83\x40"
       "b"},
      {"backslash delimiter", "\x83\x5C", '\\', "\x83\x5C"},
      {"escaped double-byte character", "\\\x83\x5C", '"', "\x83\x5C"},
      {"delimiter ends the text", "ab", '"', "ab"},
      {"a NUL ends the text", std::string("a\0b", 3), '"', "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stringOf(Code().text(c.body, c.delimiter)), c.expected);
  }
  // Bytes after the closing delimiter belong to no string.
  EXPECT_EQ(stringOf(Code().record('M', {'\'', 'a', '\'', 'z', 'z'})), "a");
}

// ---- Variables ----

TEST_F(Expressions, VariableReadsFollowTheVariablesType) {
  // 7 + 2 * 3 = 13. The float 2.5 reads as 2 under integers, while under floats 2.5 * 2 = 5 and 7
  // / 2 = 3.5.
  EXPECT_EQ(evaluateInteger(engine, Code().read(varA).read(varB).i8(3).op('*').op('+').span()), 13);
  EXPECT_EQ(evaluateInteger(engine, Code().read(varRatio).span()), 2);
  EXPECT_DOUBLE_EQ(evaluateFloat(engine, Code().read(varRatio).read(varB).op('*').span()), 5.0);
  EXPECT_DOUBLE_EQ(evaluateFloat(engine, Code().read(varA).i8(2).op('/').span()), 3.5);
  EXPECT_EQ(stringOf(Code().read(varName)), "xyz");
  EXPECT_EQ(evaluateInteger(engine, Code().read(systemConstant999).span()), 999);
  EXPECT_EQ(reported(), 0);
}

TEST_F(Expressions, MissingUserVariablesReport108010) {
  // An undeclared number and one past the table both fail, whether read plainly or opened as an
  // index list.
  for (const Code& code :
       {Code().read(varUndeclared), Code().read(beyondTable),
        Code().open(varUndeclared).i8(0).close(), Code().open(beyondTable).i8(0).close()}) {
    clearReports();
    evaluateInteger(engine, code.span());
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(reported(), 108010);
    EXPECT_EQ(engine.loop.quitFlag, 1);
  }
}

TEST_F(Expressions, IndexListsFlattenRowMajor) {
  // Indices flatten row-major: [2][3] is 2 * 4 + 3 = 11, so 111; [1][0] is element 4, and [0][3]
  // is element 3.
  EXPECT_EQ(evaluateInteger(engine, Code().open(varGrid).i8(2).i8(3).close().span()), 111);
  EXPECT_EQ(state().lastVariable, varGrid);
  EXPECT_EQ(state().lastElement, 11);
  EXPECT_EQ(evaluateInteger(engine, Code().open(varGrid).i8(1).i8(0).close().span()), 104);
  EXPECT_EQ(evaluateInteger(engine, Code().open(varGrid).i8(0).i8(3).close().span()), 103);
  // Indices are integers in every mode; the element comes back in the mode's arithmetic.
  EXPECT_DOUBLE_EQ(
      evaluateFloat(engine, Code().open(varGrid).f64(2.9).f64(1.9).close().i8(2).op('/').span()),
      54.5);
  // The list above turned 2.9 and 1.9 into indices 2 and 1, giving element 9 = 109, and 109 / 2 =
  // 54.5. Here 7 / 2 selects element 3, which holds 3.5.
  EXPECT_DOUBLE_EQ(
      evaluateFloat(engine, Code().open(varWeights).i8(7).i8(2).op('/').close().span()), 3.5);
  EXPECT_EQ(stringFloatOf(Code().open(varWords).i8(2).close()), "w2");
  // Nested lists: grid[index[0]][index[1]].
  const Code nested =
      Code().open(varGrid).open(varIndex).i8(0).close().open(varIndex).i8(1).close().close();
  // varIndex holds {2, 3}, so this reads grid[2][3] again, 111.
  EXPECT_EQ(evaluateInteger(engine, nested.span()), 111);
  EXPECT_DOUBLE_EQ(evaluateFloat(engine, nested.span()), 111.0);
  EXPECT_EQ(state().lastVariable, varGrid);
  EXPECT_EQ(reported(), 0);
}

// `name[constant]` is read in one step; it must give what the three records give.
TEST_F(Expressions, AConstantIndexReadsLikeAnIndexList) {
  // Under integers weights[3] = 3.5 reads as 3, and the '#' marker shows as sigil 2.
  EXPECT_EQ(evaluateInteger(engine, Code().open(varWeights, '#').i8(3).close().span()), 3);
  EXPECT_EQ(state().lastVariable, varWeights);
  EXPECT_EQ(state().lastElement, 3);
  EXPECT_EQ(state().lastSigil, 2);
  // The float index 1.9 becomes 1, which selects 1.5.
  EXPECT_DOUBLE_EQ(evaluateFloat(engine, Code().open(varWeights).f64(1.9).close().span()), 1.5);
  EXPECT_EQ(stringOf(Code().open(varWords).i8(1).close().text("!").op('+')), "w1!");
  // Inside another list, and the whole stack used up to its last slot.
  EXPECT_EQ(evaluateInteger(engine,
                            Code().open(varGrid).open(varIndex).i8(0).close().i8(1).close().span()),
            109);
  // With 1022 values below, the list still fits. With 1023 below, the same kind of read fails in
  // MalformedByteCodeFailsWith900030.
  EXPECT_EQ(evaluateInteger(engine,
                            Code().repeat(1022, Code().i8(1)).open(varIndex).i8(1).close().span()),
            1);
  EXPECT_EQ(state().top, 1023);
  // A scalar takes any one index.
  EXPECT_EQ(evaluateInteger(engine, Code().open(varA).i8(9).close().span()), 7);
  EXPECT_EQ(reported(), 0);

  // With referenceOnly set, the variable is named but not read. An undeclared one does not fail,
  // and nothing is left on the stack.
  engine.vm.expressions.referenceOnly = 1;
  evaluateInteger(engine, Code().open(varUndeclared).i8(0).close().span());
  evaluateInteger(engine, Code().open(varWeights).i8(2).close().span());
  EXPECT_FALSE(state().failed);
  EXPECT_EQ(state().lastElement, 2);
  EXPECT_EQ(state().top, 0);
  engine.vm.expressions.referenceOnly = 0;
}

TEST_F(Expressions, IndexOutOfRangeReports107010) {
  for (const Code& code :
       {Code().open(varGrid).i8(2).i8(4).close(), Code().open(varGrid).i8(3).i8(0).close(),
        Code().open(varGrid).i8(-1).i8(0).close(),
        Code().open(varGrid).i8(0).i64(1LL << 32).close(), Code().open(varWeights).i8(4).close(),
        Code().open(varWeights).i8(-1).close(), Code().open(varWords).i64(1LL << 32).close()}) {
    clearReports();
    evaluateInteger(engine, code.span());
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(reported(), 107010);
    EXPECT_EQ(engine.loop.quitFlag, 1);
  }
}

TEST_F(Expressions, ReferencesAndSigils) {
  // A reference yields 0 as its value and marks the last variable as a reference.
  EXPECT_EQ(evaluateInteger(engine, Code().reference(varA, '#').span()), 0);
  EXPECT_EQ(state().lastVariable, varA);
  EXPECT_EQ(state().lastIsReference, 1);
  EXPECT_EQ(state().lastSigil, 2);

  // The outputs describe the last variable the code names: varB, read plainly with the '`' marker.
  evaluateInteger(engine, Code().reference(varA).read(varB, '`').op('+').span());
  EXPECT_EQ(state().lastVariable, varB);
  EXPECT_EQ(state().lastIsReference, 0);
  EXPECT_EQ(state().lastSigil, 1);

  // varB is 2, so the element is 2 * 4 + 1 = 9.
  evaluateInteger(engine, Code().open(varGrid, '`').read(varB).i8(1).close().span());
  EXPECT_EQ(state().lastVariable, varGrid);
  EXPECT_EQ(state().lastElement, 9);
  EXPECT_EQ(state().lastSigil, 1);

  // Every evaluation starts with cleared outputs.
  evaluateInteger(engine, Code().i8(1).span());
  EXPECT_EQ(state().lastVariable, 0);
  EXPECT_EQ(state().lastElement, 0);
  EXPECT_EQ(state().lastSigil, 0);
}

TEST_F(Expressions, ReferenceOnlyModeNamesWithoutReading) {
  engine.vm.expressions.referenceOnly = 1;
  evaluateInteger(engine, Code().read(varUndeclared).span());
  EXPECT_FALSE(state().failed);
  EXPECT_EQ(state().lastVariable, varUndeclared);
  EXPECT_EQ(state().top, 0);

  // Variables inside the index list are read; the array element is only named.
  evaluateInteger(engine, Code().open(varGrid).read(varB).i8(1).close().span());
  EXPECT_FALSE(state().failed);
  EXPECT_EQ(state().lastVariable, varGrid);
  EXPECT_EQ(state().lastElement, 9);
  EXPECT_EQ(state().top, 0);

  // Out of range stays an error: the element named must exist.
  evaluateInteger(engine, Code().open(varGrid).i8(3).i8(0).close().span());
  EXPECT_EQ(reported(), 107010);
  engine.vm.expressions.referenceOnly = 0;
  clearReports();
  EXPECT_EQ(reported(), 0);
}

TEST_F(Expressions, ConstantModeStopsAtVariables) {
  setConstantMode(engine, true);
  // Literals, operators and number-to-string conversion count as constant, so this succeeds with 1
  // turned into "1".
  EXPECT_EQ(stringOf(Code().text("LABEL_").i8(1).op('s').op('+')), "LABEL_1");
  EXPECT_EQ(state().notConstant, 0);
  // A variable read, an index list and a reference each stop the evaluation with notConstant set.
  for (const Code& code : {Code().text("a").read(varName).op('+'),
                           Code().open(varGrid).i8(0).i8(0).close(), Code().reference(varA)}) {
    stringOf(code);
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(state().notConstant, 1);
  }
  setConstantMode(engine, false);
  EXPECT_EQ(stringOf(Code().text("a").read(varName).op('+')), "axyz");
  EXPECT_EQ(state().notConstant, 0);
  // Stopping on a non-constant reports no error number.
  EXPECT_EQ(reported(), 0);
}

// ---- Argument evaluators by value type ----

TEST_F(Expressions, EvaluatorsByValueType) {
  const Code remainder = Code().i8(7).i8(2).op('%');  // 1 under integers, 7 under floats
  const Code half = Code().i8(7).i8(2).op('/');       // 3 or 3.5
  // Types 1 and 3 use integer arithmetic, giving a remainder of 1, and type 2 uses floats, giving
  // 7. Type 4 gives 3 for 7 / 2.
  EXPECT_EQ(evaluateIntegerOfType(engine, 1, remainder.span()), 1);
  EXPECT_EQ(evaluateIntegerOfType(engine, 2, remainder.span()), 7);
  EXPECT_EQ(evaluateIntegerOfType(engine, 3, remainder.span()), 1);
  EXPECT_EQ(evaluateIntegerOfType(engine, 4, half.span()), 3);
  // As floats, types 1 and 3 give 3, while types 2, 4 and 6 to 9 give 3.5.
  for (uint8_t type : {1, 3}) EXPECT_DOUBLE_EQ(evaluateFloatOfType(engine, type, half.span()), 3.0);
  for (uint8_t type : {2, 4, 6, 7, 8, 9})
    EXPECT_DOUBLE_EQ(evaluateFloatOfType(engine, type, half.span()), 3.5);
  std::string out;
  const Code text = Code(half).op('s');
  // As strings, types 1 to 3 give "3" with length 1, while type 4 gives "3.500000", 8 bytes long.
  for (uint8_t type : {1, 2, 3}) {
    EXPECT_EQ(evaluateStringOfType(engine, type, text.span(), out), 1u);
    EXPECT_EQ(out, "3");
  }
  EXPECT_EQ(evaluateStringOfType(engine, 4, text.span(), out), 8u);
  EXPECT_EQ(out, "3.500000");
  EXPECT_EQ(reported(), 0);

  // Value types without an evaluator are malformed byte code, not a call through nothing.
  evaluateIntegerOfType(engine, 5, half.span());
  EXPECT_EQ(reported(), 900030);
  clearReports();
  evaluateFloatOfType(engine, 0, half.span());
  EXPECT_EQ(reported(), 900030);
  clearReports();
  evaluateStringOfType(engine, 9, half.span(), out);
  EXPECT_EQ(reported(), 900030);
}

// ---- Malformed byte code ----

// Evaluates from a heap copy of exactly the code's size, so that AddressSanitizer
// sees any read past the end.
void evaluateExactCopy(Engine& engine, const Code& code, bool floatArithmetic) {
  const auto bytes = code.span();
  const auto copy = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  if (floatArithmetic)
    evaluateFloat(engine, {copy.get(), bytes.size()});
  else
    evaluateInteger(engine, {copy.get(), bytes.size()});
}

TEST_F(Expressions, MalformedByteCodeFailsWith900030) {
  // Opens depth index lists on weights, with nothing inside them and none closed.
  const auto nested = [](int depth) {
    Code code;
    for (int i = 0; i < depth; ++i) code.open(varWeights);
    return code;
  };
  // The stack and reference limits are passed at 1025 entries, the string pool at 1100
  // concatenations and nesting at 256 lists. The raw cases cut records short: a header without the
  // high byte of its length, a length beyond the bytes left, or a payload smaller than its
  // constant, such as 2 bytes for 'L' or 7 for 'F'.
  const std::pair<const char*, Code> cases[] = {
      {"unknown opcode", Code().op('x')},
      {"binary operator on an empty stack", Code().op('+')},
      {"binary operator with one operand", Code().i8(1).op('-')},
      {"float remainder with one operand", Code().i8(1).op('%')},
      {"bitwise with one operand", Code().i8(1).op('A')},
      {"comparison with one operand", Code().i8(1).op('<')},
      {"equality with one operand", Code().text("a").op('=')},
      {"logical with one operand", Code().i8(1).op('|')},
      {"negate on an empty stack", Code().op('R')},
      {"to string on an empty stack", Code().op('s')},
      {"to number on an empty stack", Code().op('i')},
      {"stack overflow", Code().repeat(1025, Code().i8(1))},
      {"reference overflow", Code().repeat(1025, Code().reference(varA))},
      {"string pool overflow", Code().text("a").repeat(1100, Code().text("b").op('+'))},
      {"')' without 'V'", Code().i8(1).close()},
      {"')' after its placeholder was consumed", Code().i8(5).open(varWeights).op('+').close()},
      {"fewer indices than dimensions", Code().open(varGrid).i8(1).close()},
      {"constant index past the stack",
       Code().repeat(1023, Code().i8(1)).open(varWeights).i8(0).close()},
      {"index lists nested past 255", nested(256)},
      {"truncated header", Code().raw({'B', 1})},
      {"opcode alone", Code().i8(1).raw({'B'})},
      {"payload past the end", Code().raw({'I', 4, 0, 1, 2})},
      {"payload shorter than the constant", Code().raw({'L', 2, 0, 1, 2})},
      {"float payload too short", Code().raw({'F', 7, 0, 1, 2, 3, 4, 5, 6, 7})},
      {"literal without closing delimiter", Code().record('M', {'"', 'a', 'b'})},
      {"literal of a delimiter only", Code().record('M', {'"'})},
      {"empty literal record", Code().record('M', {})},
      {"literal ending in a lead byte", Code().record('M', {'"', 'a', 0x83})},
      {"literal ending in a backslash", Code().record('M', {'"', 'a', '\\'})},
      {"literal ending in an escaped lead byte", Code().record('M', {'"', '\\', 0x83})},
      {"variable payload too short", Code().record('H', {'$', 0xE8})},
      {"index list payload too short", Code().record('V', {'$'})},
      {"reference payload too short", Code().record('v', {})},
  };
  // Each case runs in both arithmetics and must fail with 900030 and quitFlag set.
  for (const auto& [name, code] : cases) {
    for (const bool floatArithmetic : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (floatArithmetic ? " (float)" : " (integer)"));
      clearReports();
      evaluateExactCopy(engine, code, floatArithmetic);
      EXPECT_TRUE(state().failed);
      EXPECT_EQ(reported(), 900030);
      EXPECT_EQ(engine.loop.quitFlag, 1);
    }
  }
  // The next evaluation starts clean.
  clearReports();
  EXPECT_EQ(evaluateInteger(engine, Code().open(varGrid).i8(2).i8(3).close().span()), 111);
  EXPECT_FALSE(state().failed);
}

TEST_F(Expressions, TheDeepestLegalNestingAndFullStackWork) {
  Code nested;
  // 255 nested lists are the deepest legal nesting. Each level reads weights at the inner result,
  // and 0.5 as an index is 0, so every level gives weights[0] = 0.5.
  for (int i = 0; i < 255; ++i) nested.open(varWeights);
  nested.i8(0);
  for (int i = 0; i < 255; ++i) nested.close();
  EXPECT_DOUBLE_EQ(evaluateFloat(engine, nested.span()), 0.5);
  EXPECT_FALSE(state().failed);

  // 1024 values fill the stack exactly, and top is left at 1024.
  EXPECT_EQ(evaluateInteger(engine, Code().repeat(1024, Code().i8(3)).span()), 3);
  EXPECT_FALSE(state().failed);
  EXPECT_EQ(state().top, 1024);
  // "a" plus 1022 concatenated "b"s makes 1023 bytes.
  EXPECT_EQ(stringOf(Code().text("a").repeat(1022, Code().text("b").op('+'))).size(), 1023u);
  EXPECT_FALSE(state().failed);
  EXPECT_EQ(reported(), 0);
}

// ---- Allocation ----

TEST_F(Expressions, WarmEvaluationsAllocateNothing) {
  // The result is "abc" + "xyz", then grid[2][3] = 111 as text, then words[1] = "w1".
  const Code code = Code()
                        .text("abc")
                        .read(varName)
                        .op('+')
                        .open(varGrid)
                        .i8(2)
                        .i8(3)
                        .close()
                        .op('s')
                        .op('+')
                        .open(varWords)
                        .i8(1)
                        .close()
                        .op('+');
  std::string out;
  // Two float-mode runs come first; only the two calls counted after them must not allocate.
  for (int warm = 0; warm < 2; ++warm) evaluateStringFloat(engine, code.span(), out);
  const long before = allocationCount.load();
  evaluateStringFloat(engine, code.span(), out);
  evaluateString(engine, code.span(), out);
  EXPECT_EQ(allocationCount.load(), before);
  // The last call is the integer form, so 111 appears without decimals.
  EXPECT_EQ(out, "abcxyz111w1");
}

}  // namespace
}  // namespace quillo
