#include "core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/engine.h"
#include "core/startup.h"
#include "support/script_run.h"
#include "support/test_game.h"
#include "writers/minimal_game.h"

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
  startBackgroundThread(threads.soundThread, threads.soundThreadIdle, [&] {
    // Still streaming when shutdown begins: the loop ends once it sees the quit.
    while (!engine.loop.quitFlag) std::this_thread::yield();
    poolRanWhileStreaming = threads.pool.running();
  });
  stopThreads(engine);
  EXPECT_TRUE(poolRanWhileStreaming);
  EXPECT_FALSE(threads.soundThread.joinable());
  EXPECT_FALSE(threads.pool.running());
  EXPECT_EQ(threads.soundThreadIdle, ThreadIdle::left);
}

// A shutdown that comes before the new thread has run a single step must
// still wait for it and join it (a joinable thread left behind ends the
// process).
TEST(Threads, AThreadCountsAsRunningBeforeItRunsSoShutdownJoinsIt) {
  test::RecordingPlatform platform;
  Engine engine{platform};
  Threads& threads = engine.threads;
  std::atomic<bool> gate = false;
  startBackgroundThread(threads.soundThread, threads.soundThreadIdle, [&] {
    while (!gate) std::this_thread::yield();
  });
  EXPECT_EQ(threads.soundThreadIdle, ThreadIdle::running);
  gate = true;
  stopThreads(engine);
  EXPECT_FALSE(threads.soundThread.joinable());
}

TEST(Threads, AGameAskingForTheThreadedLoopRunsItsFramesOnAGameThread) {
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
  EXPECT_EQ(run.engine.threads.gameThreadIdle, ThreadIdle::left);
  EXPECT_FALSE(run.engine.threads.gameThread.joinable());
}

// The headless backend with a real clock and no lock-step sound: the sound
// service runs on a thread of its own, as with a real audio output.
class RealTimePlatform : public test::RecordingPlatform {
 public:
  uint32_t millis() override {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool soundInLockStep() const override { return false; }
  MessageAnswer messageBox(const std::string& caption, const std::string& text,
                           MessageButtons buttons) override {
    boxThreads.push_back(std::this_thread::get_id());
    return RecordingPlatform::messageBox(caption, text, buttons);
  }
  std::vector<std::thread::id> boxThreads;
};

// A file that is not what its name says fails on the sound thread; the frame
// thread shows that error once and ends the run as an error does.
TEST(SoundThread, AFailingLoadIsReportedOnceByTheFrameThread) {
  test::TempFolder game;
  const qasm::CompileResult compiled = test::compileGame({{"main.qs", R"(*SYSTEM_START
sound channel="music", file="broken.ogg", play=1
wait frames=600
)"}});
  ASSERT_TRUE(compiled.ok()) << test::compileErrors(compiled);
  ASSERT_TRUE(writeGameFiles(game.path(), compiled.files));
  std::ofstream(game.path() / "broken.ogg") << "this is no Ogg stream";

  RealTimePlatform platform;
  Engine engine{platform};
  engine.errors.dialogEnabled = 0;
  engine.loop.frameLimit = 600;
  LaunchRequest launch;
  launch.gameFolder = game.path();
  EXPECT_EQ(winMain(engine, launch), 1);

  EXPECT_EQ(engine.threads.soundThreadIdle, ThreadIdle::left);
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].caption, "DEBUG Message");
  EXPECT_NE(platform.messageBoxes[0].text.find("1030"), std::string::npos)
      << platform.messageBoxes[0].text;
  EXPECT_EQ(platform.boxThreads[0], std::this_thread::get_id());
  EXPECT_LT(engine.loop.frameCounter, 600u) << "the error ended the run";
}

}  // namespace
}  // namespace quillo
