#include "core/threads.h"

#include "core/engine.h"

namespace quillo {

namespace {

ThreadIdle readIdle(Engine& engine, const ThreadIdle& flag) {
  std::lock_guard guard(engine.threads.engineLock);
  return flag;
}

// Polls a started thread's idle flag every millisecond until it has left its
// loop; the lock is never held while waiting.
void waitUntilLeft(Engine& engine, const ThreadIdle& flag, std::thread& thread) {
  if (readIdle(engine, flag) == ThreadIdle::neverStarted) return;
  while (readIdle(engine, flag) != ThreadIdle::left) engine.platform.sleep(1);
  if (thread.joinable()) thread.join();
}

}  // namespace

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

// Frames run on the main thread for now: the platform presents pictures from
// the thread that made its windows, so a game thread must first hand its
// pictures over. Until then a game that asks for the threaded loop gets the
// same frames on the main thread (the main loop would otherwise wait for
// frames nobody runs).
void startGameThread(Engine& engine) { engine.loop.threadedGameLoop = 0; }

void setThreadIdle(Engine& engine, ThreadIdle& flag, ThreadIdle value) {
  std::lock_guard guard(engine.threads.engineLock);
  flag = value;
}

void stopThreads(Engine& engine) {
  Threads& threads = engine.threads;
  {
    // The background loops end once they see the run ending.
    std::lock_guard guard(threads.engineLock);
    engine.loop.quitFlag = 1;
  }
  waitUntilLeft(engine, threads.soundThreadIdle, threads.soundThread);
  waitUntilLeft(engine, threads.gameThreadIdle, threads.gameThread);
  engine.loop.quitFlag = 1;
  threads.pool.stop();
}

}  // namespace quillo
