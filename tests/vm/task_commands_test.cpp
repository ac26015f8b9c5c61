// Task commands, task and script information, and execution-state strings,
// written as games: the values a game leaves behind show what the commands did.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "objects/object_tree.h"
#include "support/script_run.h"
#include "vm/execution_state.h"

namespace quillo {
namespace {

using test::ScriptRun;

// The entries "F:who" of a log that were written in frame F, in order.
std::vector<std::string> entriesOfFrame(const std::string& log, int frame) {
  std::vector<std::string> entries;
  std::istringstream words(log);
  const std::string prefix = std::to_string(frame) + ":";
  for (std::string word; words >> word;) {
    if (word.starts_with(prefix)) entries.push_back(word.substr(prefix.size()));
  }
  return entries;
}

// The 1-based line of `source` that holds `text` first.
int64_t lineOf(const std::string& source, std::string_view text) {
  const size_t at = source.find(text);
  return 1 + std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n');
}

ScriptTask* taskNamed(ScriptRun& run, std::string_view name) {
  ObjectNode* node = findNode(run.engine, run.engine.objects.tasks, name, findPlain);
  return node ? node->task.get() : nullptr;
}

TEST(TaskCommand, OrderKeysPlaceTasksAroundSystem) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
task name="T200", label="worker", order=200, integer1=200
task name="T100", label="worker", order=100, integer1=100
task name="T10", label="worker", order=10, integer1=10
task name="T1", label="worker", integer1=1
loop
  log += str($frameCounter) + ":S "
  wait frames=1
end
*worker
loop
  log += str($frameCounter) + ":" + str($taskInteger[1]) + " "
  wait frames=1
end
)",
              "global string log\n", 4);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Key 100 runs before "SYSTEM" too (the later of equal keys runs first); a
  // task without a key has key 1.
  const std::vector<std::string> expected{"200", "100", "S", "10", "1"};
  EXPECT_EQ(entriesOfFrame(run.text("log"), 3), expected) << run.text("log");
}

TEST(TaskCommand, KeyOperatorsChangeTheKeyOnceEvenWithRunNow) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int keys[6]
*SYSTEM_START
task name="T", label="idle", order=50
task name="T", order+=5
taskInformation name="T", result=keys[0], order=1
task name="T", order-=100
taskInformation name="T", result=keys[1], order=1
task name="T", order*=3
taskInformation name="T", result=keys[2], order=1
task name="T", order/=0
taskInformation name="T", result=keys[3], order=1
task name="T", order=40
task name="T", order+=5, runNow=1
taskInformation name="T", result=keys[4], order=1
task order/=4
taskInformation result=keys[5], order=1
quit
*idle
wait frames=100
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // 55; 55 - 100 is below 1, so 1; 3; dividing by 0 changes nothing; 45 with
  // runNow given; "SYSTEM" (100) divided by 4.
  const int64_t expected[] = {55, 1, 3, 3, 45, 25};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(run.integer("keys", i), expected[i]) << "step " << i;
}

TEST(TaskCommand, RunNowStartsATaskAboveTheRunningOneInTheSameFrame) {
  for (const bool runNow : {false, true}) {
    ScriptRun run;
    ASSERT_RUNS(run,
                std::string(R"(
*SYSTEM_START
started = $frameCounter
task name="T", label="first", order=200)") +
                    (runNow ? ", runNow=1" : "") + R"(
wait frames=5
quit
*first
ran = $frameCounter
endTask
)",
                "global int started\nglobal int ran\n", 8);
    EXPECT_EQ(run.errors(), std::vector<int>{});
    EXPECT_EQ(run.integer("ran") - run.integer("started"), runNow ? 0 : 1) << "runNow " << runNow;
  }
}

TEST(TaskCommand, ParametersAndLabelsGiveATaskItsStart) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
task name="T", label="worker", integer1=7, integer10=-3, float2=9, enabledB=0
wait frames=2
taskInformation name="T", result=before, enabledB=1
task name="T", enabledB=1
wait frames=2
quit
*worker
got = $taskInteger[1] + $taskInteger[10] + $taskInteger[2]
half = $taskFloat[2] / 2
endTask
)",
              "global int got\nglobal float half\nglobal int before = -1\n", 6);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("before"), 0);
  EXPECT_EQ(run.integer("got"), 4);
  EXPECT_EQ(run.floating("half"), 4.5);
}

TEST(EndTaskCommand, EndingItselfStopsAtOnceEndingAnotherGoesOn) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int exists = -1
*SYSTEM_START
task name="Self", label="self", order=200
task name="Other", label="other", order=200
wait frames=2
endTask name="Other"
atEnd = otherRuns
taskInformation name="Other", result=exists, exists=1
wait frames=3
quit
*self
endTask
selfAfter = 1
*other
loop
  otherRuns += 1
  wait frames=1
end
)",
              "global int selfAfter\nglobal int otherRuns\nglobal int atEnd = -1\n", 8);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("selfAfter"), 0);
  EXPECT_GT(run.integer("atEnd"), 0);
  EXPECT_EQ(run.integer("otherRuns"), run.integer("atEnd"));
  EXPECT_EQ(run.integer("exists"), 0);
  EXPECT_EQ(taskNamed(run, "Other"), nullptr);
}

// After a run: only the nodes still in the task tree are left, and the machine
// holds no node that was freed.
void expectOnlyLiveTaskNodes(ScriptRun& run, size_t count) {
  const ObjectTree& tasks = run.engine.objects.tasks;
  EXPECT_EQ(tasks.nodes.size(), count);
  EXPECT_EQ(std::count_if(tasks.nodes.begin(), tasks.nodes.end(),
                          [&](const auto& node) { return !isInTree(tasks, *node); }),
            0);
  const ObjectNode* last = run.engine.vm.currentTaskNode;
  EXPECT_TRUE(!last || isInTree(tasks, *last));
  EXPECT_TRUE(!last || run.engine.vm.currentTask == last->task.get());
}

TEST(EndTaskCommand, EndedTasksAreFreedSoTheTreeDoesNotGrowWithThem) {
  // Each frame starts 500 tasks with names never used before, ending in the
  // three ways a task ends; a third of them live into the next frame.
  constexpr int tasksPerFrame = 500;
  for (const int frames : {2, 200}) {
    ScriptRun run;
    ASSERT_RUNS(run, R"(
var int started
*SYSTEM_START
loop rounds
  loop tasksPerFrame
    started += 1
    if started % 3 == 0
      task name="e" + str(started), label="endsItself"
    elif started % 3 == 1
      task name="e" + str(started), label="returns"
    else
      task name="e" + str(started), label="waitsAndRunsPastTheEnd"
    end
  end
  wait frames=1
end
wait frames=2
quit
*endsItself
ended += 1
endTask
*returns
ended += 1
return
*waitsAndRunsPastTheEnd
wait frames=1
ended += 1
)",
                "global int ended\nglobal int rounds = " + std::to_string(frames) +
                    "\nglobal int tasksPerFrame = " + std::to_string(tasksPerFrame) + "\n",
                static_cast<uint64_t>(frames) + 4);
    EXPECT_EQ(run.errors(), std::vector<int>{});
    EXPECT_EQ(run.integer("ended"), frames * tasksPerFrame);
    // The root, its unnamed group and "SYSTEM", whatever the number of tasks.
    expectOnlyLiveTaskNodes(run, 3);
  }
}

TEST(EndTaskCommand, TheMachineLetsGoOfTheEndedTaskItRanLast) {
  // The one frame ends with "once", which runs below "SYSTEM" and ends itself.
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
task name="once", label="once"
wait frames=100
*once
endTask
)",
              "", 1);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.engine.vm.currentTaskNode, nullptr);
  EXPECT_EQ(run.engine.vm.currentTask, nullptr);
  expectOnlyLiveTaskNodes(run, 3);
}

TEST(EndTaskCommand, EndingAnotherTaskInThePassStopsItThereAndFreesItAfter) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
task name="early", label="member", order=200, integer1=1
task name="ender", label="ender", order=50
task name="late", label="member", order=10, integer1=1
wait frames=3
quit
*ender
endTask name="early"
endTask name="late"
task name="early", label="member", integer1=2
endTask
*member
loop
  log += str($frameCounter) + ":" + $taskName + str($taskInteger[1]) + " "
  wait frames=1
end
)",
              "global string log\n", 6);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Frame 2 runs "early" above "SYSTEM" and "ender" below it. "ender" ends
  // "early", which ran, and "late", which has not; the new "early" it starts
  // with key 1 still runs in that pass.
  EXPECT_EQ(run.text("log"), "1:late1 2:early1 2:early2 3:early2 ");
  expectOnlyLiveTaskNodes(run, 4);
}

TEST(EndTaskCommand, EndingTheGroupOfTheRunningTaskLetsThePassFinishTheGroup) {
  // "//" names the unnamed group that start-up makes, the one group a script
  // can reach; "//first" is a task in it.
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
task name="//first", label="endsTheGroup", order=3
task name="//second", label="member", order=2
task name="outside", label="member", order=1
wait frames=3
quit
*endsTheGroup
log += str($frameCounter) + ":first "
endTask name="//"
log += str($frameCounter) + ":first-goes-on "
wait frames=1
log += "resumed "
*member
loop
  log += str($frameCounter) + ":" + $taskName + " "
  wait frames=1
end
)",
              "global string log\n", 6);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Frame 1 reaches only "outside", the group having been passed when the
  // tasks were made. In frame 2 "first" ends its group and goes on, and
  // "second" still runs; from frame 3 on the group is gone.
  EXPECT_EQ(run.text("log"), "1:outside 2:first 2:first-goes-on 2:second 2:outside 3:outside ");
  // The root, "SYSTEM" and "outside".
  expectOnlyLiveTaskNodes(run, 3);
}

TEST(TaskCount, CountsTheRootsEntriesAsTasksStartAndEnd) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int counts[7] = -1
*SYSTEM_START
counts[0] = $taskCount
task name="A", label="idle"
task name="B", label="endsItself"
task name="C", label="runsPastTheEnd"
task name="//member", label="idle"
counts[1] = $116
endTask name="A"
counts[2] = $taskCount
task name="A", label="idle"
task name="A", label="idle"
counts[3] = $taskCount
wait frames=3
counts[4] = $taskCount
endTask name="//"
counts[5] = $taskCount
endTask name="A"
counts[6] = $taskCount
quit
*idle
wait frames=100
*endsItself
endTask
*runsPastTheEnd
wait frames=1
)",
              "", 8);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Start-up's unnamed group and "SYSTEM"; A, B and C, but not the member of
  // the group; A ended; A again, once however often it is started; B and C
  // ended by themselves; the group ended; A ended: "SYSTEM" alone.
  const int64_t expected[] = {2, 5, 4, 5, 3, 2, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(run.integer("counts", i), expected[i]) << "step " << i;
}

TEST(TaskCommands, RefuseWhatTheyCannotDo) {
  const struct {
    const char* line;
    int error;
  } cases[] = {
      {"endTask name=\"SYSTEM\"", 101420},
      {"endTask", 101420},  // "SYSTEM" owns the message window
      {"endTask name=\"nobody\"", 101400},
      {"task name=\"nobody\", order=5", 101400},
      {"task name=\"group/\", label=\"SYSTEM_START\"", 101293},
      {"task name=\"T\", label=\"noSuchLabel\"", 108180},
      {"task name=\"missing/T\", label=\"SYSTEM_START\"", 100230},
      {"taskInformation result=text, exists=1", 101140},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run, std::string("var string text\n*SYSTEM_START\n") + c.line + "\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.line;
  }
}

TEST(TaskInformation, ReportsAnotherTasksPlaceAndStacks) {
  const std::string main = R"(
var int facts[11]
var string where
var string caller
*SYSTEM_START
task name="T", label="worker", order=200
wait frames=2
taskInformation name="T", result=facts[0], callDepth=1
taskInformation name="T", result=facts[1], loopDepth=1
taskInformation name="T", result=facts[2], branchDepth=1
taskInformation name="T", result=facts[3], line=1
taskInformation name="T", result=facts[4], callerLine=1
taskInformation name="T", result=facts[5], scriptNumber=1
taskInformation name="T", result=facts[6], callerScriptNumber=1
taskInformation name="T", result=where, scriptName=1
taskInformation name="T", result=caller, callerScriptName=1
taskInformation name="T", result=facts[7], exists=1, enabledA=1
taskInformation result=facts[8], line=1
taskInformation name="nobody", result=facts[9], order=1
taskInformation name="T", result=facts[10], scriptNumber=1, callDepth=1
quit
*worker
loop 3
  call inLib
end
)";
  const std::string lib = R"(
*inLib
if 1
  wait frames=100
end
return
)";
  ScriptRun run;
  ASSERT_RUNS(run, {{"main.qs", main}, {"lib.qs", lib}}, "script \"main.qs\"\nscript \"lib.qs\"\n",
              6);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The task waits inside a branch of a subroutine called from a loop.
  const int64_t expected[] = {1, 1, 1, lineOf(lib, "wait frames=100"),  lineOf(main, "call inLib"),
                              1, 0, 1, lineOf(main, "result=facts[8]"), 0,
                              1};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(run.integer("facts", i), expected[i]) << "fact " << i;
  EXPECT_EQ(run.text("where"), "lib.qs");
  EXPECT_EQ(run.text("caller"), "main.qs");
}

TEST(ScriptInformation, ReadsTheScriptList) {
  ScriptRun run;
  ASSERT_RUNS(run,
              {{"main.qs", R"(
var int numbers[5]
var string names[2]
*SYSTEM_START
scriptInformation result=numbers[0], scriptCount=1
scriptInformation result=numbers[1], index=2, scriptValue=1, scriptName=1
scriptInformation result=numbers[2], index=3, scriptValue=1
scriptInformation result=numbers[3], emoteInUse=1
numbers[4] = 9
scriptInformation result=numbers[4]
scriptInformation result=names[0], index=2, scriptName=1
scriptInformation result=names[1], index=0, scriptName=1
quit
)"},
               {"other.qs", "*other\nquit\n"}},
              "script \"main.qs\", 3\nscript \"other.qs\", 7\n");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const int64_t expected[] = {2, 7, 0, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run.integer("numbers", i), expected[i]) << "number " << i;
  EXPECT_EQ(run.text("names", 0), "other.qs");
  EXPECT_EQ(run.text("names", 1), "");
}

// A worker that takes its own execution state in its loop's second pass, two
// calls deep (main.qs calls into lib.qs), and counts per task what it does
// after that point. A task restored from the state does only the rest: one
// more "after", one more "pass".
const std::string workerMain = R"(
*worker
loop 2
  call first
  passes[$taskInteger[1]] += 1
end
done[$taskInteger[1]] = 1
endTask
*first
call second
return
*SYSTEM_START
)";
const std::string workerLib = R"(
*elsewhere
wrong += 1
return
*second
if captured == 0 && $loopIteration == 2
  captured = 1
  taskInformation result=saved, state=1
  taskInformation result=calls, callDepth=1
  taskInformation result=loops, loopDepth=1
end
after[$taskInteger[1]] += 1
return
)";
const std::string workerGlobals =
    "global string saved\nglobal int captured\nglobal int calls\nglobal int loops\n"
    "global int after[3]\nglobal int passes[3]\nglobal int done[3]\nglobal int wrong\n";

std::string projectWithOrder(const char* first, const char* second, const char* third) {
  return workerGlobals + "script \"" + first + "\"\nscript \"" + second + "\"\nscript \"" + third +
         "\"\n";
}

void expectRestoredWorker(ScriptRun& run) {
  EXPECT_EQ(run.integer("wrong"), 0);
  EXPECT_EQ(run.integer("after", 2), 1);
  EXPECT_EQ(run.integer("passes", 2), 1);
  EXPECT_EQ(run.integer("done", 2), 1);
}

TEST(ExecutionState, RestoresATaskInsideTwoCallsAndALoop) {
  ScriptRun run;
  ASSERT_RUNS(run,
              {{"main.qs", workerMain + R"(
task name="T", label="worker", integer1=1
wait frames=3
task name="U", label="worker", integer1=2, state=saved
wait frames=3
quit
)"},
               {"lib.qs", workerLib},
               {"pad.qs", "*pad\nquit\n"}},
              projectWithOrder("main.qs", "lib.qs", "pad.qs"), 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("calls"), 2);
  EXPECT_EQ(run.integer("loops"), 1);
  const std::string saved = run.text("saved");
  // Marker, one branch, two call frames, one loop, three words, the name.
  EXPECT_EQ(saved.size(), 8u + 2 + 18 + 2 + 2 * 20 + 2 + 34 + 3 * 8 + 6);
  EXPECT_TRUE(saved.ends_with("lib.qs"));
  EXPECT_EQ(run.integer("after", 1), 2);
  EXPECT_EQ(run.integer("passes", 1), 2);
  expectRestoredWorker(run);
}

TEST(ExecutionState, FindsItsScriptByNameAfterTheScriptsWereReordered) {
  ScriptRun first;
  ASSERT_RUNS(first,
              {{"main.qs", workerMain + R"(
task name="T", label="worker", integer1=1
wait frames=3
quit
)"},
               {"lib.qs", workerLib},
               {"pad.qs", "*pad\nquit\n"}},
              projectWithOrder("main.qs", "lib.qs", "pad.qs"), 10);
  const std::string saved = first.text("saved");
  ASSERT_GT(saved.size(), 8u);

  // The letters after the marker go into the new game's source; the marker
  // bytes are made there. lib.qs is script 2 now instead of 1; the calls
  // return into main.qs, which keeps its number.
  std::string marker;
  for (int i = 1; i <= 8; ++i)
    marker += (i > 1 ? " + " : "") + ("$character[" + std::to_string(i) + "]");
  ScriptRun second;
  ASSERT_RUNS(second,
              {{"main.qs", workerMain + "captured = 1\nsaved = " + marker + " + \"" +
                               saved.substr(8) + "\"\n" + R"(
task name="U", label="worker", integer1=2, state=saved
wait frames=3
quit
)"},
               {"lib.qs", workerLib},
               {"pad.qs", "*pad\nquit\n"}},
              projectWithOrder("main.qs", "pad.qs", "lib.qs"), 10);
  EXPECT_EQ(second.errors(), std::vector<int>{});
  ASSERT_EQ(second.engine.data.scripts.scriptNames.size(), 3u);
  EXPECT_EQ(second.engine.data.scripts.scriptNames[2], "lib.qs");
  expectRestoredWorker(second);
}

TEST(ExecutionState, AMalformedStringIsReportedAndChangesNothing) {
  // Expressions of the script, with `marker` the eight marker bytes. Depths
  // 0, block word and position take 6 + 8 + 8 letters; the name length 8 more.
  const std::string emptyStacks = std::string(22, 'a');
  const struct {
    std::string state;
    int error;
  } cases[] = {
      {"marker", 900000},                                                   // nothing after it
      {"\"abcdefgh\" + \"" + emptyStacks + "aaaaaaac\" + \"zz\"", 900000},  // no marker
      {"marker + \"aq\"", 900000},                                          // a letter past 'p'
      {"marker + \"ea\"", 900000},                                          // branch depth 64
      {"marker + \"aaaaeaaa\"", 900000},                                    // loop depth 64
      {"marker + \"aabaaaaaaaaaaaaaaaaaaa\"", 900000},                      // a frame cut short
      {"marker + \"" + emptyStacks + "aaaaaaap\" + \"main.qs\"", 900000},   // name past the end
      {"marker + \"" + emptyStacks + "aaaaaaac\" + \"zz\"", 102130},        // no such script
  };
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run, std::string(R"(
var string marker
*SYSTEM_START
loop 8
  marker += $character[$loopIteration]
end
task name="V", label="worker", state=)") +
                         c.state + R"(
quit
*worker
loop 2
  wait frames=1
end
)");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.state;
    // The label had placed the task; the failed restore left it there.
    const ScriptTask* task = taskNamed(run, "V");
    ASSERT_NE(task, nullptr) << c.state;
    const LabelRecord& worker =
        run.engine.data.labels
            .labels[static_cast<size_t>(findLabel(run.engine.data.labels, "worker"))];
    EXPECT_EQ(task->position, static_cast<int32_t>(worker.position)) << c.state;
    EXPECT_EQ(task->scriptNumber, worker.script);
    EXPECT_EQ(task->branchDepth + task->callDepth + task->loopDepth, 0) << c.state;
  }
}

TEST(ExecutionState, WritesAndReadsEveryFieldAtFullDepth) {
  ScriptTask task;
  task.branchDepth = task.callDepth = task.loopDepth = maxStackDepth - 1;
  for (int i = 0; i < maxStackDepth - 1; ++i) {
    const auto k = static_cast<size_t>(i);
    task.branches[k] = {static_cast<uint8_t>(i), -i, 0x7FFFFF00 + i};
    task.callFrames[k] = std::make_unique<CallFrame>();
    task.callFrames[k]->returnTo.savedBranchDepth = static_cast<uint8_t>(i);
    task.callFrames[k]->returnTo.savedLoopDepth = static_cast<uint8_t>(62 - i);
    task.callFrames[k]->returnTo.returnPosition = 1000 + i;
    task.callFrames[k]->returnTo.returnScript = static_cast<uint16_t>(65535 - i);
    task.loops[k] = {static_cast<uint8_t>(i), 5 * i, 5 * i + 4, i == 0 ? endlessLoop : i};
    task.loopIteration[k] = 2 * i;
  }
  task.blockWordA = 0xDEADBEEF;
  task.position = 123456;
  std::string text;
  writeExecutionState(task, "scenes/\x8A\xBF.qs", text);
  EXPECT_EQ(text.find_first_not_of("abcdefghijklmnop", 8), text.size() - 12);

  ExecutionState state;
  ASSERT_TRUE(parseExecutionState(text, state));
  EXPECT_EQ(state.scriptName, "scenes/\x8A\xBF.qs");
  EXPECT_EQ(state.blockWordA, 0xDEADBEEFu);
  EXPECT_EQ(state.position, 123456);
  ASSERT_EQ(state.branchDepth, 63);
  ASSERT_EQ(state.callDepth, 63);
  ASSERT_EQ(state.loopDepth, 63);
  for (size_t k = 0; k < 63; ++k) {
    EXPECT_EQ(state.branches[k].openPosition, task.branches[k].openPosition);
    EXPECT_EQ(state.branches[k].endPosition, task.branches[k].endPosition);
    EXPECT_EQ(state.branches[k].savedLoopDepth, task.branches[k].savedLoopDepth);
    EXPECT_EQ(state.returns[k].savedLoopDepth, task.callFrames[k]->returnTo.savedLoopDepth);
    EXPECT_EQ(state.returns[k].returnPosition, task.callFrames[k]->returnTo.returnPosition);
    EXPECT_EQ(state.returns[k].returnScript, task.callFrames[k]->returnTo.returnScript);
    EXPECT_EQ(state.loops[k].exitPosition, task.loops[k].exitPosition);
    EXPECT_EQ(state.iterations[k], task.loopIteration[k]);
  }
  // Counts keep their low half only: an endless loop comes back as 2^32 - 1.
  EXPECT_EQ(state.loops[0].count, 0xFFFFFFFF);
  EXPECT_EQ(state.loops[9].count, 9);

  // A depth of 64 is refused even when the text holds all its entries.
  const std::string deep =
      text.substr(0, 8) + "ea" + std::string(64 * 18 + 2 + 2 + 16, 'a') + "aaaaaaabx";
  EXPECT_FALSE(parseExecutionState(deep, state));

  // Every cut of the text is refused, never read past.
  for (size_t size = 0; size < text.size(); ++size) {
    EXPECT_FALSE(parseExecutionState(std::string_view(text).substr(0, size), state)) << size;
  }
}

}  // namespace
}  // namespace quillo
