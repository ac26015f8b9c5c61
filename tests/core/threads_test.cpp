#include "core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "core/engine.h"
#include "support/script_run.h"
#include "support/test_game.h"

namespace quillo {
namespace {

TEST(Threads, ThePoolHasOneWorkerWhenMultiCoreIsOff) {
  test::RecordingPlatform platform;
  Engine engine{platform};
  engine.threads.multiCore = 0;
  startWorkerPool(engine);
  EXPECT_EQ(engine.threads.pool.workerCount(), 1);
  EXPECT_GE(engine.threads.processorCount, 1);
  stopThreads(engine);
  EXPECT_FALSE(engine.threads.pool.running());
}

TEST(Threads, ShutdownWaitsForTheSoundThreadToLeaveBeforeStoppingThePool) {
  test::RecordingPlatform platform;
  Engine engine{platform};
  startWorkerPool(engine);
  Threads& threads = engine.threads;
  std::atomic<bool> poolRanWhileStreaming = false;
  setThreadIdle(engine, threads.soundThreadIdle, ThreadIdle::running);
  threads.soundThread = std::thread([&] {
    // Still streaming when shutdown begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    poolRanWhileStreaming = threads.pool.running();
    setThreadIdle(engine, threads.soundThreadIdle, ThreadIdle::left);
  });
  stopThreads(engine);
  EXPECT_TRUE(poolRanWhileStreaming);
  EXPECT_FALSE(threads.soundThread.joinable());
  EXPECT_FALSE(threads.pool.running());
  EXPECT_EQ(engine.loop.quitFlag, 1);
}

TEST(Threads, AGameAskingForTheThreadedLoopStillRunsItsFrames) {
  test::ScriptRun run;
  ASSERT_RUNS(run, R"(var int frames
*SYSTEM_START
loop 5
  frames += 1
  wait frames=1
end
quit
)",
              "threaded = 1", 20);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("frames"), 5);
}

}  // namespace
}  // namespace quillo
