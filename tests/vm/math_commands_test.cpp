// Math functions, scaled placement, waits, system settings, timers and switches,
// written as games: the values a game leaves behind show what the commands did.
#include <gtest/gtest.h>

#include <cmath>

#include "support/script_run.h"

namespace quillo {
namespace {

using test::ScriptRun;

// Each mathFunction line writes its own slot, so one run checks the result types, several
// selectors, selector precedence and the case with no selector.
TEST(MathFunction, EachFunctionEvaluatesItsOperandsInItsOwnArithmetic) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var float f[8]
var int n[4]
*SYSTEM_START
mathFunction result=f[0], x=3/2, sine=1
mathFunction result=f[1], x=3/2, tangent=1
mathFunction result=n[0], x=-7, absolute=1
mathFunction result=f[2], x=-2.5, absolute=1
mathFunction result=f[3], x=1, y=2, arcTangent2=1
mathFunction result=f[4], x=2, y=10, power=1
mathFunction result=f[5], x=0.5, cosine=1, sine=1
mathFunction result=f[6], x=0.5, arcSine=1, tangent=1
mathFunction result=f[7], x=100, logarithm10=1
mathFunction result=n[1], text="123456789", crc32=1
mathFunction result=n[2], x=9, squareRoot=1
mathFunction result=n[3], x=5
quit
)");
  // An empty error list shows that every selector, including crc32 on a text operand, was
  // accepted.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // sine evaluates the integer-typed 3/2 in floats (1.5); tangent in integers (1).
  EXPECT_DOUBLE_EQ(run.floating("f", 0), std::sin(1.5));
  EXPECT_DOUBLE_EQ(run.floating("f", 1), std::tan(1.0));
  // The integer slot n[0] gets 7 from absolute of -7, and the float slot f[2] gets 2.5 from -2.5,
  // so the result keeps the type of its variable.
  EXPECT_EQ(run.integer("n", 0), 7);
  // EXPECT_EQ is exact here because 2.5 is representable in binary.
  EXPECT_EQ(run.floating("f", 2), 2.5);
  // x goes to the first argument of atan2 and y to the second, so x=1, y=2 gives atan2(1, 2)
  // rather than atan2(2, 1).
  EXPECT_DOUBLE_EQ(run.floating("f", 3), std::atan2(1.0, 2.0));
  // power raises x to y: 2 to the 10th is 1024, which compares exactly.
  EXPECT_EQ(run.floating("f", 4), 1024.0);
  // The first selector in the command's order wins: sine before cosine,
  // tangent before arcsine.
  EXPECT_DOUBLE_EQ(run.floating("f", 5), std::sin(0.5));
  EXPECT_DOUBLE_EQ(run.floating("f", 6), std::tan(0.5));
  // log10(100) is 2.
  EXPECT_DOUBLE_EQ(run.floating("f", 7), 2.0);
  // The CRC-32 check value, whose top bit is set, stays positive.
  EXPECT_EQ(run.integer("n", 1), 0xCBF43926);
  // squareRoot of 9 is 3, stored into the integer slot n[2].
  EXPECT_EQ(run.integer("n", 2), 3);
  EXPECT_EQ(run.integer("n", 3), 0);  // no selector: nothing written
}

// x=5, y=1 gives the bounds in reverse order, and the 400 draws must still cover exactly 1 to 5.
TEST(MathFunction, RandomIntegersStayWithinTheirBounds) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int r
var int low = 100
var int high = -100
var int seen[6]
var int same = 1
*SYSTEM_START
loop 400
  mathFunction result=r, x=5, y=1, random=1
  if r < low
    low = r
  end
  if r > high
    high = r
  end
  if r >= 1 && r <= 5
    seen[r] = 1
  end
  mathFunction result=r, x=-3, y=-3, random=1
  if r != -3
    same = 0
  end
end
mathFunction result=r, x=-9223372036854775807 - 1, y=9223372036854775807, random=1
quit
)");
  // The last draw spans the whole 64-bit range, which is 2^64 values and does not fit in int64;
  // the run must still report no error.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // A low of 1 and a high of 5 show that both bounds are inclusive and that the reversed order of
  // x and y does not matter.
  EXPECT_EQ(run.integer("low"), 1);
  EXPECT_EQ(run.integer("high"), 5);
  // Missing one of five values in 400 draws has a chance of about 5 * 0.8^400, so each of 1 to 5
  // is expected to appear.
  for (int v = 1; v <= 5; ++v) EXPECT_EQ(run.integer("seen", v), 1) << v;
  // Equal bounds leave a single value, so every draw with x=y=-3 must return -3.
  EXPECT_EQ(run.integer("same"), 1);
}

TEST(MathFunction, ANumberIntoAStringVariableIsRefused) {
  ScriptRun run;
  // A sine result is a number, so writing it into string s raises 101140.
  ASSERT_RUNS(run, "var string s\n*SYSTEM_START\nmathFunction result=s, x=1, sine=1\nquit\n");
  EXPECT_EQ(run.errors(), std::vector<int>{101140});
}

TEST(ScaledPlacement, ComputesPositionAndSizeFromTheArrays) {
  // Values set into the arrays, then X, Y, W, H expected in elements 31-34.
  const struct {
    const char* name;
    const char* setup;
    double expected[4];
  } cases[] = {
      {"fixed", "i[7] = 1\nf[13] = 100\nf[18] = 50\nf[16] = 20\n", {90, 0, 20, 0}},
      // P = 2, Q = 1, cx = 1, cy = 2; the layer keeps its own centre.
      {"scaled",
       "i[1] = 1\ni[5] = 640\ni[6] = 480\nf[3] = 4\nf[4] = 3\nf[6] = 30\nf[7] = 40\n"
       "f[9] = 5\nf[10] = 6\nf[11] = 10\nf[12] = 20\nf[13] = 50\nf[14] = 25\nf[15] = 100\n"
       "f[16] = 50\nf[17] = 75\nf[18] = 10\nf[19] = 8\nf[20] = 100\nf[21] = 200\n"
       "f[27] = 100\nf[28] = 1\nf[29] = 2\n",
       {425, 384, 50, 75}},
      // The same with the centre of another layer (I[4] set, Q from F[24]).
      {"other centre",
       "i[1] = 1\ni[4] = 1\ni[5] = 640\ni[6] = 480\nf[3] = 4\nf[4] = 3\nf[6] = 30\n"
       "f[7] = 40\nf[9] = 5\nf[10] = 6\nf[11] = 10\nf[12] = 20\nf[13] = 50\nf[14] = 25\n"
       "f[15] = 100\nf[16] = 50\nf[17] = 75\nf[18] = 10\nf[19] = 8\nf[20] = 100\n"
       "f[21] = 200\nf[22] = 10\nf[23] = 5\nf[24] = 100\nf[25] = 3\nf[26] = 4\n"
       "f[27] = 100\nf[28] = 1\nf[29] = 2\n",
       {432, 390, 50, 75}},
  };
  // Each case gets a new ScriptRun, so no array value carries over from the case before it.
  for (const auto& c : cases) {
    ScriptRun run;
    // f has 35 elements, so elements 31 to 34 exist to hold the outputs. Both arrays are passed
    // with &.
    ASSERT_RUNS(run, std::string("var int i[8]\nvar float f[35]\n*SYSTEM_START\n") + c.setup +
                         "scaledPlacement integers=&i, floats=&f\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{}) << c.name;
    for (int k = 0; k < 4; ++k) {
      // EXPECT_DOUBLE_EQ tolerates the rounding that comes from computing positions in floating
      // point.
      EXPECT_DOUBLE_EQ(run.floating("f", 31 + k), c.expected[k]) << c.name << " element " << 31 + k;
    }
  }
}

TEST(Wait, PausesForFramesOrMillisecondsOfTheHeadlessClock) {
  ScriptRun run;
  ASSERT_RUNS(
      run, R"(
*SYSTEM_START
frames0 = $frameCounter
wait frames=3
frames1 = $frameCounter
t0 = $timer[0]
wait milliseconds=500
t1 = $timer[0]
pass0 = $passCounter
wait frames=0, milliseconds=0
pass1 = $passCounter
quit
)",
      "global int frames0\nglobal int frames1\nglobal int t0\nglobal int t1\nglobal int pass0\n"
      "global int pass1 = -1\n",
      60);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // $frameCounter advances by exactly the three frames that were waited.
  EXPECT_EQ(run.integer("frames1") - run.integer("frames0"), 3);
  // The task runs again in the first frame at or after the time; frames last
  // 16 or 17 ms at 60 frames per second.
  const int64_t waited = run.integer("t1") - run.integer("t0");
  EXPECT_GE(waited, 500);
  EXPECT_LT(waited, 517);
  // A wait of zero frames and zero milliseconds does not give up the pass. pass1 starts at -1, so
  // it only matches pass0 if it was actually written.
  EXPECT_EQ(run.integer("pass1"), run.integer("pass0"));
}

TEST(SystemSettings, AStoppedTimerLagsByTheTimeItWasStopped) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
wait frames=2
stopped = $timer[0]
systemSettings timer2=0, timer3=1
held0 = $timer[2]
wait milliseconds=3000
held1 = $timer[2]
systemSettings timer2=1
restarted = $timer[0]
wait frames=2
t[1] = $timer[1]
t[2] = $timer[2]
t[3] = $timer[3]
t[4] = $timer[4]
quit
)",
              "global int stopped\nglobal int restarted\nglobal int held0\nglobal int held1\n"
              "global int t[5]\n",
              240);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // stopped is read before the stop and restarted after the restart, so their difference is how
  // long timer 2 was held.
  const int64_t stoppedFor = run.integer("restarted") - run.integer("stopped");
  EXPECT_GE(stoppedFor, 3000);
  EXPECT_LT(stoppedFor, 3017);
  // While stopped, timer 2 stays fixed through the 3000 ms wait.
  EXPECT_EQ(run.integer("held1"), run.integer("held0"));
  // After the restart, timer 2 trails timer 1 by exactly the time it was stopped.
  EXPECT_EQ(run.integer("t", 1) - run.integer("t", 2), stoppedFor);
  // timer3=1 asks a running timer to run, which changes nothing. Timer 4 is never touched. Both
  // stay equal to timer 1.
  EXPECT_EQ(run.integer("t", 3), run.integer("t", 1));
  EXPECT_EQ(run.integer("t", 4), run.integer("t", 1));
}

TEST(SystemSettings, AGameSizeChangesOnlyWithBothSidesGiven) {
  for (const char* line :
       {"systemSettings gameWidth=320, gameHeight=200",
        "systemSettings gameWidth=0, gameHeight=200", "systemSettings gameWidth=320"}) {
    ScriptRun run;
    ASSERT_RUNS(run, std::string("*SYSTEM_START\n") + line + "\nquit\n", "size = 640, 480\n");
    EXPECT_EQ(run.errors(), std::vector<int>{}) << line;
    // The size changes only for the first line. gameWidth=0 and a missing gameHeight both leave
    // the 640x480 from the project.
    const bool changed = std::string_view(line).find("gameHeight=200") != std::string_view::npos &&
                         std::string_view(line).find("gameWidth=320") != std::string_view::npos;
    // windows[0] is checked as the main window, and the config must agree with it.
    const WindowRecord& main = run.engine.display.windows[0];
    EXPECT_EQ(main.width, changed ? 320 : 640) << line;
    EXPECT_EQ(main.height, changed ? 200 : 480) << line;
    EXPECT_EQ(run.engine.config.gameWidth, changed ? 320 : 640) << line;
  }
}

TEST(Switches, InputAndCommandSwitchesKeepWhatScriptsSet) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
inputSwitches keyboard=0, joystick=1, mouse=0
commandSwitches command1=0, command98=0
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const SwitchState& switches = run.engine.vm.switches;
  EXPECT_EQ(switches.keyboardSampling, 0);
  EXPECT_EQ(switches.joystickSampling, 1);
  EXPECT_EQ(switches.mouseSampling, 0);
  // Switching the mouse off records cursor request 2 and hides the cursor.
  EXPECT_EQ(switches.cursorRequest, 2);
  EXPECT_EQ(switches.cursorShown, 0);
  EXPECT_EQ(switches.missingObjectErrors[1], 0);
  EXPECT_EQ(switches.missingObjectErrors[98], 0);
  // Command switches that were not named, such as 2, keep their value of 1.
  EXPECT_EQ(switches.missingObjectErrors[2], 1);

  // Turning the mouse on again asks to show the cursor; asking for the state it
  // already has changes nothing.
  ScriptRun again;
  ASSERT_RUNS(
      again,
      "*SYSTEM_START\ninputSwitches mouse=0\ninputSwitches mouse=1\ninputSwitches mouse=1\nquit\n");
  EXPECT_EQ(again.engine.vm.switches.cursorRequest, 1);
  EXPECT_EQ(again.engine.vm.switches.cursorShown, 1);
  EXPECT_EQ(again.engine.vm.switches.mouseSampling, 1);
}

// Each reserved command either checks its arguments or does nothing; reached = 1 proves the script
// ran past all seven of them.
TEST(ReservedCommands, CheckTheirArgumentsOrDoNothing) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
reserved0
reserved16
reserved65
reserved9
reserved43
reserved66
reserved73
reached = 1
quit
)",
              "global int reached\n");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("reached"), 1);
}

// movie stops the game with 900050, so the following reached = 2 never runs.
TEST(ReservedCommands, ACommandNotBuiltYetStopsTheGameWith900050) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
reached = 1
movie file="opening.mpg"
reached = 2
quit
)",
              "global int reached\n");
  EXPECT_EQ(run.errors(), std::vector<int>{900050});
  EXPECT_EQ(run.integer("reached"), 1);
}

}  // namespace
}  // namespace quillo
