// Branches, loops, jumps and calls as scripts write them: each script appends
// what it passes through to `trace`, so the trace shows the path taken.
#include <gtest/gtest.h>

#include "support/script_run.h"

namespace quillo {
namespace {

// Each test gets a fresh ScriptRun, which traceOf uses and the test then inspects for errors and
// engine state.
struct ControlFlowScript : testing::Test {
  test::ScriptRun run;

  // Runs the scripts with a global `trace` and returns it.
  std::string traceOf(std::vector<std::pair<std::string, std::string>> scripts,
                      uint64_t frames = 3) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. On a failed compile the errors are printed and whatever `trace` holds is
    // returned.
    EXPECT_TRUE(run.run(std::move(scripts), "global string trace\n", frames))
        << test::compileErrors(run.compiled);
    return run.text("trace");
  }
  // A single script runs under the name "main.qs".
  std::string traceOf(const std::string& main) { return traceOf({{"main.qs", main}}); }
};

TEST_F(ControlFlowScript, LoopsCountRepeatSkipAndLeaveOverTwoLevels) {
  // $loopIteration counts from 1. In the endless loop, passes 1 and 2 record 10, 7 and 20 before
  // `next 2` moves on. On pass 3, `outer` is 3 at the inner first pass, so 10 is recorded and
  // `break 2` leaves both loops.
  EXPECT_EQ(traceOf(R"(
*SYSTEM_START
loop 3
  trace += str($loopIteration) + " "
  next                       // counts like reaching the end
  trace += "never "
end
loop 0
  trace += "never "
end
var int outer
loop                         // endless
  outer = $loopIteration
  loop 4
    trace += str($loopIteration * 10) + " "
    if $loopIteration == 2
      next 2                 // on with the outer loop's next pass
    end
    if outer == 3
      break 2                // out of both
    end
    trace += "7 "
  end
  trace += "never "
end
trace += "after"
quit
)"),
            "1 2 3 10 7 20 10 7 20 10 after");
  EXPECT_EQ(run.errors(), std::vector<int>{});
}

TEST_F(ControlFlowScript, BranchesTakeTheFirstHoldingAlternativeExitAndRestart) {
  // With restartBranch, `count` goes 0 to 1 and records "1 ", then re-tests 1 < 2 and records "2
  // ". Then 2 < 2 fails, and the branch is skipped.
  EXPECT_EQ(traceOf(R"(
*SYSTEM_START
loop 4
  if $loopIteration == 1
    trace += "10 "
  elif $loopIteration == 2
    trace += "20 "
  elif $loopIteration == 3
    trace += "30 "
  else
    trace += "40 "
  end
end
// Two levels left at once: the outer end closes the outer branch.
if 1
  if 1
    exitBranch levels=2
    trace += "never "
  end
  trace += "never "
end
// The opening command runs again while its condition holds.
var int count
if count < 2
  count += 1
  trace += str(count) + " "
  restartBranch
end
quit
)"),
            "10 20 30 40 1 2 ");
  EXPECT_EQ(run.errors(), std::vector<int>{});  // a wrong depth would trip an end command
}

TEST_F(ControlFlowScript, CallsPassParametersAndReturnAcrossScripts) {
  // `call sub, 5, , 7` leaves the second parameter empty. So $callGiven[2] reads 0 while
  // $callGiven[3] reads 1, and after `return 11, 22` $returnedGiven[0] reads 2.
  EXPECT_EQ(traceOf({{"main.qs", R"(
*SYSTEM_START
call sub, 5, , 7
trace += str($returnedInteger[1]) + " " + str($returnedInteger[2]) + " "
trace += str($returnedGiven[0]) + " "
jump far
*sub
trace += str($callInteger[1]) + " " + str($callGiven[2]) + " " + str($callGiven[3]) + " "
trace += str($callInteger[3]) + " "
return 11, 22
)"},
                     {"far.qs", R"(
*far
call back                   // into a third script and back across bodies
trace += "77"
quit
)"},
                     {"zback.qs", R"(
*back
trace += "66 "
return
)"}}),
            "5 0 1 7 11 22 2 66 77");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Bodies 1 and 2 are loaded by the jump and the call into the other scripts.
  EXPECT_NE(run.engine.data.scriptBodies[1], nullptr);  // loaded by the jump
  EXPECT_NE(run.engine.data.scriptBodies[2], nullptr);
}

TEST_F(ControlFlowScript, LabelTestAndQuit) {
  // With test=1 the result is 1 for an existing label and 0 otherwise. found[2] keeps its initial
  // 5, giving "105".
  EXPECT_EQ(traceOf({{"main.qs", R"(
var int found[3] = 5
*SYSTEM_START
labelExists label="sub", result=found[0], test=1
labelExists label="none", result=found[1], test=1
labelExists label="sub", result=found[2]     // without the test nothing is written
trace = str(found[0]) + str(found[1]) + str(found[2])
quit restart=0x100000001                     // the low byte counts
trace += "never"
*sub
)"}},
                    10),
            "105");
  // Only the low byte of 0x100000001 is kept, which is 1. The run ends before the 10-frame limit.
  EXPECT_EQ(run.engine.startup.restartOnExit, 1);
  EXPECT_LT(run.engine.loop.frameCounter, 10u);
}

TEST_F(ControlFlowScript, RunTimeFaultsAreReported) {
  const struct {
    const char* name;
    const char* script;
    int error;
    std::string trace;  // what ran before the fault
  } cases[] = {
      // Depths 0 to 63 each add a dot; the call from depth 63 is refused.
      {"63 calls deep", "*SYSTEM_START\n*deep\ntrace += \".\"\ncall deep\n", 101600,
       std::string(64, '.')},
      {"a computed label that does not exist",
       "*SYSTEM_START\ntrace = \"a\"\njump (\"no\" + \"where\")\ntrace = \"never\"\n", 108180, "a"},
      {"a return in the message owner", "*SYSTEM_START\nreturn\n", 101300, ""},
      {"leaving more loops than are open", "*SYSTEM_START\nloop 2\nbreak 2\nend\n", 101300, ""},
      {"restarting more branches than are open",
       "*SYSTEM_START\nif 1\nrestartBranch levels=2\nend\n", 101300, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptRun single;
    ASSERT_TRUE(single.run(c.script, "global string trace\n"))
        << test::compileErrors(single.compiled);
    // Guarded fatally because front() on an empty vector would be undefined.
    ASSERT_FALSE(single.errors().empty());
    EXPECT_EQ(single.errors().front(), c.error);
    EXPECT_EQ(single.text("trace"), c.trace);
  }
}

}  // namespace
}  // namespace quillo
