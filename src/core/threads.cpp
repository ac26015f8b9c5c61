#include "core/threads.h"

#include "core/engine.h"
#include "core/errors.h"
#include "core/frame_loop.h"

namespace quillo {

namespace {

// Polls a started thread's idle flag every millisecond until it has left its
// loop, then joins it. A thread that was never started has nothing to join.
void waitUntilLeft(Engine& engine, const std::atomic<ThreadIdle>& idle, std::thread& thread) {
  if (!thread.joinable()) return;
  while (idle.load() != ThreadIdle::left) engine.platform.sleep(1);
  thread.join();
}

}  // namespace

FrameThreadLock::FrameThreadLock(Engine& engine)
    : engine_(engine), lock_(engine.threads.engineLock) {
  ++engine_.errors.dialogsHeld;
}

FrameThreadLock::~FrameThreadLock() {
  lock_.unlock();
  --engine_.errors.dialogsHeld;
  showHeldDialog(engine_);
}

void startWorkerPool(Engine& engine) {
  Threads& threads = engine.threads;
  threads.processorCount = static_cast<int32_t>(std::thread::hardware_concurrency());
  if (threads.processorCount < 1) threads.processorCount = 1;
  threads.pool.start(workerCountFor(threads.processorCount, threads.multiCore != 0));
}

void postJob(Engine& engine, JobCode code, int32_t firstRow, int32_t endRow, JobKernel kernel,
             const void* parameters) {
  engine.threads.pool.post(static_cast<int32_t>(code), firstRow, endRow, kernel, parameters);
}

void startBackgroundThread(std::thread& thread, std::atomic<ThreadIdle>& idle,
                           std::function<void()> body) {
  idle.store(ThreadIdle::running);
  thread = std::thread([&idle, body = std::move(body)] {
    body();
    idle.store(ThreadIdle::left);
  });
}

void runGameLoop(Engine& engine) {
  if (!engine.loop.threadedGameLoop) {
    mainLoop(engine);
    return;
  }
  // The frames, the messages and every Engine record belong to the game
  // thread; this thread only runs the platform calls it hands over (windows,
  // pictures, events, dialogs) until the loop has ended.
  Threads& threads = engine.threads;
  startBackgroundThread(threads.gameThread, threads.gameThreadIdle,
                        [&engine] { mainLoop(engine); });
  engine.mainThread.serveCalls(
      [&threads] { return threads.gameThreadIdle.load() == ThreadIdle::left; });
  threads.gameThread.join();
}

void stopThreads(Engine& engine) {
  Threads& threads = engine.threads;
  // The background loops end once they see the run ending.
  engine.loop.quitFlag = 1;
  waitUntilLeft(engine, threads.soundThreadIdle, threads.soundThread);
  waitUntilLeft(engine, threads.gameThreadIdle, threads.gameThread);
  threads.pool.stop();
}

}  // namespace quillo
