// Every construct of the script language, compiled and run: the values the
// game leaves behind show that the compiled code does what the source says.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "scriptdata/command_args.h"
#include "scriptdata/script_body.h"
#include "support/script_run.h"
#include "vm/machine.h"

namespace quillo {
namespace {

using test::ScriptRun;

// Worked values: b = 7 + 6 - -1 = 14; bits = 3 | (8 ^ 1) = 11 because ^ binds tighter than |;
// compare = 1 + 0 * 10 + 0 * 100 + 1 * 1000 = 1001, since each comparison yields 0 or 1.
TEST(Language, ExpressionsFollowPrecedenceAndTheArithmeticOfTheirTypes) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int a = 7
var int b
var int c
var float f
var float g
var int h
var int bits
var int logic
var int compare
var int negative
var int big
*SYSTEM_START
b = a + 2 * 3 - -1       // 14
c = (a + 2) * 3 % 5      // 27 % 5 = 2
f = a / 2                // a float variable takes its value computed in floats: 3.5
g = a / 2 + 0.5          // a float anywhere: float arithmetic, 4.0
h = a / 2 + 0.5          // stored into an int: truncated 4
bits = (a & 3) | 8 ^ 1   // 3 | (8 ^ 1) = 11
logic = a > 5 && !(a == 8) || 0
compare = (a <= 7) + (a >= 8) * 10 + (a != 7) * 100 + (a < 8) * 1000
negative = -a * 2
big = 0x7FFFFFFFFFFFFFFF - 9223372036854775807 + 300000 * 100000
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("b"), 14);
  EXPECT_EQ(run.integer("c"), 2);
  EXPECT_EQ(run.floating("f"), 3.5);
  EXPECT_EQ(run.floating("g"), 4.0);
  EXPECT_EQ(run.integer("h"), 4);
  EXPECT_EQ(run.integer("bits"), 11);
  EXPECT_EQ(run.integer("logic"), 1);
  EXPECT_EQ(run.integer("compare"), 1001);
  EXPECT_EQ(run.integer("negative"), -14);
  // 0x7FFFFFFFFFFFFFFF and 9223372036854775807 are the same value, so big is 300000 * 100000 =
  // 3e10, which fits only because script integers are 64-bit.
  EXPECT_EQ(run.integer("big"), 30'000'000'000);
}

// In Shift_JIS the second byte of ソ and of 表 is 0x5C, the backslash byte, so this passes only if
// those bytes are not read as escapes inside the literal.
TEST(Language, TextsConcatenateConvertAndKeepShiftJis) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string s = "ソ\\表\"" + "x"
var string t
var string u
var int n
var float r
var int same
*SYSTEM_START
t = "値:" + str(6 * 7)
t += "!"
u = str(1.5)
n = num("0x1F") + num("12")
r = num("12.5") * 1.0
same = ("ab" + "c" == "abc") + ("a" != "b") * 2
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.text("s"), sjisFromUtf8("ソ\\表\"x"));
  EXPECT_EQ(run.text("t"), sjisFromUtf8("値:42!"));
  // str of a float gives six decimal places, and num reads a 0x prefix as hexadecimal, so n = 31 +
  // 12 = 43.
  EXPECT_EQ(run.text("u"), "1.500000");
  EXPECT_EQ(run.integer("n"), 43);
  EXPECT_EQ(run.floating("r"), 12.5);
  // String == and != compare contents and give 0 or 1, so same = 1 + 1 * 2 = 3.
  EXPECT_EQ(run.integer("same"), 3);
}

TEST(Language, AssignmentOperatorsCombineLikeTheirNames) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int v[9] = 12
var float x = 7.5
*SYSTEM_START
v[0] = 5
v[1] += 3
v[2] -= 3
v[3] *= 3
v[4] /= 5
v[5] %= 5
v[6] &= 10
v[7] |= 3
v[8] ^= 10
x /= 2
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Every element starts at 12, so the row traces as 12+3, 12-3, 12*3, 12/5 = 2 (integer
  // division), 12%5, 12&10 = 8, 12|3 = 15 and 12^10 = 6.
  const int64_t expected[] = {5, 15, 9, 36, 2, 2, 8, 15, 6};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(run.integer("v", i), expected[i]) << "element " << i;
  EXPECT_EQ(run.floating("x"), 3.75);
}

TEST(Language, VariablesHaveScopesShapesAndInitialValues) {
  ScriptRun run;
  ASSERT_RUNS(run,
              {{"main.qs", R"(
var float local = -2.5
var int grid[3][4] = 9
*SYSTEM_START
grid[2][3] = grid[1][1] + 1
total = grid[2][3] + grid[0][0]
jump other
)"},
               {"other.qs", R"(
var string mine = "other's"
*other
names[2] = mine
kept = kept + 1
quit
)"}},
              "global int total\nglobal string names[3] = \"n\"\nglobal2 int kept = 41\n");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.floating("local"), -2.5);
  // grid is stored row-major, so grid[2][3] is element 2 * 4 + 3 = 11; total = (9 + 1) + 9 = 19.
  // The main.qs local is still readable after the jump into other.qs.
  EXPECT_EQ(run.integer("grid", 11), 10);
  EXPECT_EQ(run.integer("total"), 19);
  EXPECT_EQ(run.text("names", 0), "n");
  EXPECT_EQ(run.text("names", 2), "other's");
  EXPECT_EQ(run.integer("kept"), 42);
  // Globals are numbered first, from 1000, in the order they are declared.
  EXPECT_EQ(run.numberOf("total"), 1000);
  // kept is declared with global2 yet takes 1002, so it shares one numbering sequence with the
  // global lines, names taking 1001 between them.
  EXPECT_EQ(run.numberOf("kept"), 1002);
}

// $loopIteration counts from 1 (the inner count in the next test shows it), so passes 1 to 3 take
// the if and elifs and pass 4 falls to else; the nested if sees picks[0] set on pass 1.
TEST(Language, BranchesTakeTheFirstHoldingAlternative) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int picks[4]
var int i
*SYSTEM_START
loop 4
  i = $loopIteration
  if i == 1
    picks[0] = 10
  elif i == 2
    picks[1] = 20
  elif i == 3
    if picks[0] == 10
      picks[2] = 30
    else
      picks[2] = -1
    end
  else
    picks[3] = 40
  end
end
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("picks", 0), 10);
  EXPECT_EQ(run.integer("picks", 1), 20);
  EXPECT_EQ(run.integer("picks", 2), 30);
  EXPECT_EQ(run.integer("picks", 3), 40);
}

TEST(Language, LoopsCountBreakAndGoOnOverLevels) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int counted
var int skipped
var int endless
var int inner
*SYSTEM_START
loop 3
  counted += 1
end
loop 0
  skipped = 1
end
loop
  endless += 1
  if endless == 4
    break
  end
  loop 5
    inner += 1
    if $loopIteration == 2
      next 2
    end
  end
end
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("counted"), 3);
  EXPECT_EQ(run.integer("skipped"), 0);
  EXPECT_EQ(run.integer("endless"), 4);
  // Each of the three outer passes before the break runs the inner loop twice, because next 2 at
  // $loopIteration 2 skips the remaining inner passes and goes on with the outer loop: 3 * 2 = 6.
  EXPECT_EQ(run.integer("inner"), 6);
}

TEST(Language, CallsPassParametersAndReturnValues) {
  ScriptRun run;
  ASSERT_RUNS(run, {{"main.qs", R"(
var int sum
var int givenSecond
var float half
var string word
*SYSTEM_START
call add, 1, , 3
sum = $returnedInteger[1]
givenSecond = $returnedInteger[2]
half = $returnedFloat[3]
word = $returnedString[4]
quit
)"},
                    {"lib.qs", R"(
*add
return $callInteger[1] + $callInteger[3], $callGiven[2], 0.5, "done"
)"}});
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("sum"), 4);
  // The second argument was left empty, so $callGiven[2] is 0 while the first and third sum to 4;
  // each returned value lands at its own position in the array of its type.
  EXPECT_EQ(run.integer("givenSecond"), 0);
  EXPECT_EQ(run.floating("half"), 0.5);
  EXPECT_EQ(run.text("word"), "done");
}

TEST(Language, JumpsAndCallsReachComputedLabels) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string where = "tar"
var int reached
*SYSTEM_START
call ("tar" + "get")
jump (where + "get2")
*target
reached += 1
return
*target2
reached += 10
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // 11 shows each label ran once: the call returns to the jump, and the computed jump never comes
  // back.
  EXPECT_EQ(run.integer("reached"), 11);
}

TEST(Language, DimRecreatesAnArrayWithComputedSizes) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int n = 3
var int cells[1]
var string words[1]
var int count
*SYSTEM_START
dim int cells[n * 2] = 4
dim string words[n] = "w"
variableInformation variable=cells, result=count, dimensionSize1=1
cells[5] += 1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // dim replaces the one-element arrays: count reads 6 from the new first dimension, and cells[5]
  // = 4 + 1 proves the last index exists.
  EXPECT_EQ(run.integer("count"), 6);
  EXPECT_EQ(run.integer("cells", 5), 5);
  EXPECT_EQ(run.text("words", 2), "w");
}

TEST(Language, CommandsTakeNamedArgumentsAndTheirOperators) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int numbers[3] = 5
var int found
var string word = "abcdef"
var string cut
*SYSTEM_START
variableOperation variable=word, second=cut, substring=1, start=2, count=3
variableOperation variable=numbers, resize+=1
variableInformation variable=numbers, result=found, dimensionSize1=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // start counts from 1, so characters 2 to 4 of abcdef are bcd; resize+=1 grows the three
  // elements to four.
  EXPECT_EQ(run.text("cut"), "bcd");
  EXPECT_EQ(run.integer("found"), 4);
}

TEST(Language, SystemVariablesAndMarkersAreReachable) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int version
var int constant
var float pi
var int sigil
var string task
*SYSTEM_START
task = $taskName
version = $dataFormatVersion
constant = $49
pi = $pi
sigil = #version + `version
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("version"), 480);
  EXPECT_EQ(run.integer("constant"), 999);
  EXPECT_DOUBLE_EQ(run.floating("pi"), 3.141592653589793);
  EXPECT_EQ(run.integer("sigil"), 960);
  EXPECT_EQ(run.text("task"), "SYSTEM");
}

TEST(Language, StoryLinesBecomeTextValueTextAndBlockEnds) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int score = 3
*SYSTEM_START
> こんにちは {score * 2} 点{{!}}
> 二行目

> 次の段落
quit
)");
  const ScriptBody& loaded = *run.engine.data.scriptBodies[0];
  // A blank line between story lines ends one block and starts the next.
  EXPECT_EQ(loaded.commandNumbers,
            (std::vector<uint8_t>{slot::text, slot::valueText, slot::text, slot::messageSettings,
                                  slot::text, slot::endMessage, slot::text, slot::endMessage,
                                  slot::quit}));
  // Text arguments are fetched raw, so the first argument's expression holds the literal bytes,
  // with {{!}} already turned into a literal {!}.
  const auto raw = [&](uint32_t command) {
    const auto code = loaded.expression(loaded.argument(command, 0));
    return std::string(code.begin(), code.end());
  };
  EXPECT_EQ(raw(0), sjisFromUtf8("こんにちは "));
  EXPECT_EQ(raw(2), sjisFromUtf8(" 点{!}"));
  EXPECT_EQ(raw(4), sjisFromUtf8("二行目"));
}

TEST(Language, LabelsRecordTheirBlockDepths) {
  ScriptRun run;
  // Trace: pass 1 sets reached to 1 and jumps back to inside, making 2; pass 2 makes 3.
  ASSERT_RUNS(run, R"(
var int reached
*SYSTEM_START
loop 2
  if 1
*inside
    reached += 1
    if reached == 1
      jump inside
    end
  end
end
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The jump back to a label inside one loop and one branch keeps the depths
  // consistent, so the loop still counts its two passes.
  EXPECT_EQ(run.integer("reached"), 3);
}

}  // namespace
}  // namespace quillo
