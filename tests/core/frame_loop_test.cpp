#include <gtest/gtest.h>

#include <chrono>

#include "core/engine.h"
#include "support/script_run.h"
#include "support/test_game.h"

namespace quillo {
namespace {

struct PacedEngine : testing::Test {
  test::RecordingPlatform platform;
  Engine engine{platform};

  void SetUp() override {
    platform.advance(5000);
    resetPacingClock(engine);
  }
  // Runs pace after `work` ms of frame work; returns the frame's whole length.
  uint32_t pacedFrame(uint32_t work, int* skip = nullptr) {
    const uint32_t start = platform.millis();
    platform.advance(work);
    const int result = pace(engine);
    if (skip) *skip = result;
    return platform.millis() - start;
  }
};

TEST_F(PacedEngine, SixtyFramesPerSecondRunSixteenSeventeenSeventeen) {
  std::vector<uint32_t> periods;
  for (int i = 0; i < 9; ++i) periods.push_back(pacedFrame(i % 3 * 4));
  // The step is truncated to 16.16, so the third period falls just short of 17;
  // from there 16, 17, 17 repeats and every three frames last 50 ms.
  EXPECT_EQ(periods, (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16}));
}

TEST_F(PacedEngine, LateFramesAskForASkipOnlyWhenFarBehindAndAllowed) {
  struct Case {
    uint32_t elapsed;
    int32_t frameSkip;
    int expected;
  };
  for (const Case& c : {Case{70, 1, 1}, Case{70, 0, 0}, Case{60, 1, 0}, Case{300, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.elapsed << " ms, frameSkip " << c.frameSkip);
    engine.loop.frameSkip = c.frameSkip;
    resetPacingClock(engine);
    int skip = -1;
    pacedFrame(c.elapsed, &skip);
    EXPECT_EQ(skip, c.expected);
  }
}

TEST_F(PacedEngine, AStallIsForgottenWithoutABurst) {
  pacedFrame(300);
  // The frames after the stall keep their full period instead of catching up.
  std::vector<uint32_t> periods;
  for (int i = 0; i < 3; ++i) periods.push_back(pacedFrame(0));
  EXPECT_EQ(periods, (std::vector<uint32_t>{17, 16, 17}));
}

TEST_F(PacedEngine, CountsFramesPerSecond) {
  for (int i = 0; i < 120; ++i) pacedFrame(0);
  EXPECT_EQ(engine.loop.logicFramesLastSecond, 60);
}

void askForTwoReruns(Engine& engine) {
  if (engine.loop.passCounter < 3) engine.loop.rerunFlag = 1;
}

TEST(MachinePasses, RerunRequestsRepeatThePassAndCountEach) {
  test::RecordingPlatform platform;
  Engine engine(platform);
  EXPECT_EQ(runMachinePasses(engine, askForTwoReruns), 0);
  EXPECT_EQ(engine.loop.passCounter, 3u);
  EXPECT_EQ(runMachinePasses(engine, askForTwoReruns), 0);
  EXPECT_EQ(engine.loop.passCounter, 4u);
}

void requestQuit(Engine& engine) {
  engine.loop.quitFlag = 1;
  engine.loop.rerunFlag = 1;
}

TEST(MachinePasses, AQuitRequestEndsThePasses) {
  test::RecordingPlatform platform;
  Engine engine(platform);
  EXPECT_EQ(runMachinePasses(engine, requestQuit), 1);
  EXPECT_EQ(engine.loop.passCounter, 1u);
}

struct RunningEngine : testing::Test {
  test::GameFolder game;
  test::RecordingPlatform platform;
  Engine engine{platform};

  void SetUp() override {
    engine.startup.launch.gameFolder = game.path();
    computePaths(engine);
    ASSERT_EQ(initialise(engine), 0);
  }
  void TearDown() override { shutdown(engine); }
};

TEST_F(RunningEngine, WhilePausedOnlyTheFrameCounterMoves) {
  frame(engine);
  const uint32_t clock = platform.millis();
  const uint64_t passes = engine.loop.passCounter;
  const int presents = platform.presentCount(engine.display.windows[0].handle);
  engine.loop.pauseFlag = 1;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(engine), 0);
  EXPECT_EQ(engine.loop.frameCounter, 6u);
  EXPECT_EQ(engine.loop.passCounter, passes);
  EXPECT_EQ(platform.millis(), clock);
  EXPECT_EQ(platform.presentCount(engine.display.windows[0].handle), presents);
}

TEST_F(RunningEngine, FirstFrameShowsTheMainWindowBlack) {
  const WindowId main = engine.display.windows[0].handle;
  EXPECT_FALSE(platform.window(main)->desc.visible);
  frame(engine);
  EXPECT_TRUE(platform.window(main)->desc.visible);
  const auto picture = platform.lastPresented(main);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(picture->height, 480);
  for (uint32_t pixel : picture->pixels) ASSERT_EQ(pixel & 0xFFFFFF, 0u);
}

TEST_F(RunningEngine, FrozenTimeDoesNotCountOnRunningTimers) {
  frame(engine);
  engine.loop.runWhileInactive = 0;
  engine.loop.timerRunning[1] = 0;
  const auto bases = engine.loop.timerBase;
  Event deactivate;
  deactivate.kind = EventKind::deactivate;
  deactivate.window = engine.display.windows[0].handle;
  platform.pushEvent(deactivate);
  drainMessages(engine);
  frame(engine);
  EXPECT_EQ(engine.loop.timeFrozen, 1);
  platform.advance(3000);
  Event activate = deactivate;
  activate.kind = EventKind::activate;
  platform.pushEvent(activate);
  drainMessages(engine);
  const uint32_t frozenFor = platform.millis() - engine.loop.freezeStart;
  frame(engine);
  EXPECT_EQ(engine.loop.timeFrozen, 0);
  EXPECT_EQ(engine.loop.timerBase[0], bases[0] + frozenFor);
  EXPECT_EQ(engine.loop.timerBase[1], bases[1]);
}

int countCalls(Engine& engine) {
  ++engine.loop.passCounter;
  return 0;
}

TEST_F(RunningEngine, ACommandWaitsWhileTimeIsFrozen) {
  engine.loop.runWhileInactive = 0;
  engine.display.windows[0].active = 0;
  freezeBookkeeping(engine);
  ASSERT_EQ(engine.loop.timeFrozen, 1);
  // The window comes back in the next frame's events; the command then runs.
  std::string error;
  ASSERT_TRUE(platform.loadTimelineText("1 activate\n", error));
  const uint32_t before = platform.millis();
  EXPECT_EQ(waitWhileFrozen(engine, countCalls), 0);
  EXPECT_EQ(engine.loop.passCounter, 1u);
  EXPECT_GE(platform.millis() - before, 10u);
  EXPECT_EQ(engine.loop.timeFrozen, 0);
}

TEST_F(RunningEngine, AFrozenWaitEndsWhenTheRunQuits) {
  engine.loop.runWhileInactive = 0;
  engine.display.windows[0].active = 0;
  freezeBookkeeping(engine);
  engine.loop.quitFlag = 1;
  EXPECT_EQ(waitWhileFrozen(engine, countCalls), 1);
  EXPECT_EQ(engine.loop.passCounter, 0u);
}

TEST_F(RunningEngine, TheFrameLimitEndsTheRunNormally) {
  engine.loop.frameLimit = 60;
  // The window is gone once the run ends; its presents are counted before.
  int presents = 0;
  platform.onFrameStarted = [&](uint64_t frame) {
    if (frame == 60) presents = platform.presentCount(engine.display.windows[0].handle);
  };
  EXPECT_EQ(mainLoop(engine), 0);
  EXPECT_EQ(engine.loop.frameCounter, 60u);
  // Nothing changed after the first frame, so the picture was shown once.
  EXPECT_EQ(presents, 1);
}

TEST_F(RunningEngine, APassedDeadlineEndsTheRunAfterTheFrame) {
  engine.loop.frameLimit = 60;  // were the deadline missed, the run would end here
  engine.loop.deadline = std::chrono::steady_clock::now();
  EXPECT_EQ(mainLoop(engine), 0);
  EXPECT_EQ(engine.loop.frameCounter, 1u);
  EXPECT_EQ(engine.loop.timedOut, 1);
}

TEST(RunDeadline, EndsATaskThatNeverYields) {
  test::ScriptRun run;
  run.engine.loop.deadline = std::chrono::steady_clock::now();
  // A million passes of a loop without a wait, in the first frame.
  ASSERT_RUNS(run, R"(var int passes
*SYSTEM_START
loop 1000000
  passes += 1
end
quit
)",
              "", 5);
  EXPECT_EQ(run.engine.loop.timedOut, 1);
  EXPECT_EQ(run.engine.loop.frameCounter, 1u);
  EXPECT_GT(run.integer("passes"), 0);
  EXPECT_LT(run.integer("passes"), 10000);
}

TEST_F(RunningEngine, ClosingTheWindowEndsTheRun) {
  std::string error;
  ASSERT_TRUE(platform.loadTimelineText("10 close\n", error));
  EXPECT_EQ(mainLoop(engine), 0);
  EXPECT_EQ(engine.loop.frameCounter, 9u);
}

TEST_F(RunningEngine, AQuitReportedBetweenFramesEndsTheRun) {
  // A report with quit made by a message's handler, between two frames, leaves
  // the quit flag set with no close posted: the loop must still close the
  // window and end, not wait for a close nobody asked for.
  engine.loop.quitFlag = 1;
  EXPECT_EQ(mainLoop(engine), 0);
  EXPECT_EQ(engine.loop.running, 0);
  EXPECT_EQ(engine.loop.frameCounter, 0u);
  EXPECT_EQ(engine.display.windowExists[0], -1);
}

}  // namespace
}  // namespace quillo
