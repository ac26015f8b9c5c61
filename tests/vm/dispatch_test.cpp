/*
 * Exercises runTaskTree, the pass that dispatches script tasks held under the engine's task tree.
 * Each test builds tasks with createTaskNode and gives them a ScriptBody whose handlers append the
 * running task's name to the shared ran list. It then runs passes and compares the recorded order.
 * The tests cover ordering by key and by insertion, frame and time waits, disabled groups, a task
 * relinked during a pass, tasks that run off the end of their body, and the body the SYSTEM task
 * starts with after winMain.
 */
#include "vm/dispatch.h"

#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/object_roots.h"
#include "objects/object_tree.h"
#include "support/test_game.h"
#include "vm/task_commands.h"

namespace quillo {
namespace {

// Handlers record which task ran them.
std::vector<std::string> ran;

// Returning 0 lets the task go on to its next command within the same pass: the two-command body
// in ATaskThatRunsPastItsLastCommandStops records twice in one pass.
int recordAndGoOn(Engine& engine) {
  ran.push_back(engine.vm.currentTaskNode->name);
  return 0;
}
// Returning 1 ends the task's turn for this pass, so each pass records such a task once.
int recordAndYield(Engine& engine) {
  recordAndGoOn(engine);
  return 1;
}

// A body of `count` commands, each running `handler`.
ScriptBody bodyOf(uint32_t count, CommandHandler handler) {
  ScriptBody body;
  body.commandCount = count;
  // Both handler tables get the same handler, so each command records whichever table dispatch
  // reads.
  body.handlers[0].assign(count, handler);
  body.handlers[1].assign(count, handler);
  return body;
}

struct Dispatch : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};
  // 1000 commands are enough that no task in these tests reaches the end of its body.
  ScriptBody yielding = bodyOf(1000, recordAndYield);

  void SetUp() override {
    ran.clear();
    ASSERT_EQ(createRootObjects(engine), 0);
  }
  ScriptTask& task(std::string_view path, int64_t key, const ScriptBody* body) {
    // false makes a plain task; the group test passes true to create a group.
    ObjectNode* node = createTaskNode(engine, path, false, key);
    node->task->body = body;
    return *node->task;
  }
  void pass() {
    ++engine.loop.passCounter;
    runTaskTree(engine);
  }
};

TEST_F(Dispatch, HigherKeysRunFirstAndLaterInsertionsBeforeEqualKeys) {
  task("low", 5, &yielding);
  task("high", 10, &yielding);
  task("alsoHigh", 10, &yielding);
  pass();
  // "SYSTEM" has no body: it stops as soon as it runs, after the tasks above it.
  EXPECT_EQ(ran, (std::vector<std::string>{"alsoHigh", "high", "low"}));
  ran.clear();
  pass();
  EXPECT_EQ(ran, (std::vector<std::string>{"alsoHigh", "high", "low"}));
}

TEST_F(Dispatch, WaitsSkipTasks) {
  ScriptTask& frames = task("frames", 1, &yielding);
  ScriptTask& past = task("past", 1, &yielding);
  ScriptTask& future = task("future", 1, &yielding);
  // The time is now 1000. The 999 deadline is already due, 1010 is not yet due, and frames waits
  // three passes.
  platform.advance(1000);
  frames.waitFrames = 3;
  past.waitUntil = 999;
  future.waitUntil = 1010;
  pass();
  EXPECT_EQ(ran, std::vector<std::string>{"past"});
  EXPECT_EQ(past.waitUntil, 0u);
  pass();
  EXPECT_EQ(ran, (std::vector<std::string>{"past", "past"}));
  // At 1010 the future deadline is reached exactly. All three tasks have key 1, so the latest
  // inserted runs first.
  platform.advance(10);
  pass();  // the third dispatch of "frames"; "future" is due
  EXPECT_EQ(ran, (std::vector<std::string>{"past", "past", "future", "past", "frames"}));
}

TEST_F(Dispatch, ADisabledGroupStopsEveryTaskUnderIt) {
  ObjectNode* group = createTaskNode(engine, "chapter", true, 50);
  ASSERT_NE(group, nullptr);
  task("chapter/scene", 1, &yielding);
  task("outside", 1, &yielding);
  group->task->enabledB = 0;
  pass();
  EXPECT_EQ(ran, std::vector<std::string>{"outside"});
  group->task->enabledB = 1;
  ran.clear();
  // The group's key of 50 puts scene ahead of outside, whose key is 1, once the group is enabled
  // again.
  pass();
  EXPECT_EQ(ran, (std::vector<std::string>{"scene", "outside"}));
}

int relinkAbove(Engine& engine) {
  recordAndGoOn(engine);
  if (ran.size() == 1) moveNode(*engine.vm.currentTaskNode, 1000);
  return 1;
}

TEST_F(Dispatch, ATaskRelinkedDuringAPassRunsOnceInIt) {
  const ScriptBody relinking = bodyOf(10, relinkAbove);
  task("mover", 1, &relinking);
  // The key of 2 puts other ahead of mover in the pass.
  task("other", 2, &yielding);
  pass();
  EXPECT_EQ(ran, (std::vector<std::string>{"other", "mover"}));
}

TEST_F(Dispatch, ATaskThatRunsPastItsLastCommandStops) {
  const ScriptBody two = bodyOf(2, recordAndGoOn);
  task("short", 1, &two);
  pass();
  EXPECT_EQ(ran, (std::vector<std::string>{"short", "short"}));
  // This pass records nothing: running past the last command stopped short and removed its node.
  pass();
  EXPECT_EQ(ran.size(), 2u);
  ObjectNode* system = findNode(engine, engine.objects.tasks, "SYSTEM", findPlain);
  ASSERT_NE(system, nullptr);  // the message window's owner stays, stopped
  EXPECT_EQ(system->task->suspended, 1);
  EXPECT_EQ(findNode(engine, engine.objects.tasks, "short", findPlain), nullptr);
}

TEST_F(Dispatch, TheSystemTaskStartsAtItsLabel) {
  test::GameFolder game;
  // A local engine and platform, separate from the fixture's, are started from the game folder
  // through winMain.
  test::RecordingPlatform platform;
  Engine engine(platform);
  engine.errors.dialogEnabled = 0;
  engine.loop.frameLimit = 1;
  LaunchRequest launch;
  launch.gameFolder = game.path();
  EXPECT_EQ(winMain(engine, launch), 0);
  ObjectNode* system = findNode(engine, engine.objects.tasks, "SYSTEM", findPlain);
  ASSERT_NE(system, nullptr);
  // The SYSTEM task's body is the first loaded script body.
  EXPECT_EQ(system->task->body, engine.data.scriptBodies[0].get());
  EXPECT_NE(system->task->body, nullptr);
}

}  // namespace
}  // namespace quillo
