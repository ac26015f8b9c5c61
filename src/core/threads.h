// The worker pool and the background threads (sound, game loop), as the
// engine uses them.
//
// Threads: the main thread starts and stops everything here; the frame thread
// (the main thread, or the game thread) is the only poster of jobs. The idle
// flags are atomics: the main thread polls them while the other threads run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "jobs/worker_pool.h"

namespace quillo {

struct Engine;

// What the workers are asked to do, by the code a job carries.
enum class JobCode : int32_t {
  rescaleNearest = 11,    // presentation: nearest-neighbour rescale of the frame
  rescaleBilinear = 21,   // presentation: bilinear rescale of the frame
  resampleRows = 41,      // image operations: fractional-coordinate bilinear rows
  boxReduce = 42,         // presentation: box-average reduction by an integer factor
  drawLayer = 101,        // composition: a layer's rows with its blend routine
  drawMaskedLayer = 102,  // composition: the same through a transition mask
  drawSecondKind = 103,   // composition: 101 for the second pixel kind
  drawMaskedSecondKind = 104,
  inflateImageHalf = 1001,  // image loading: one of the two compressed halves
};

// A background thread's state as shutdown sees it.
enum class ThreadIdle : int8_t { neverStarted = -1, running = 0, left = 1 };

struct Threads {
  int32_t processorCount = 1;
  uint8_t multiCore = 1;  // the player's settings may turn it off
  WorkerPool pool;
  // Guards what the sound thread shares with the frame thread: the request
  // queue, the channels and the sound tree. Never held while waiting for
  // another thread or for the player.
  std::mutex engineLock;
  // Set to running by the thread that starts one, before it starts.
  std::atomic<ThreadIdle> gameThreadIdle{ThreadIdle::neverStarted};
  std::atomic<ThreadIdle> soundThreadIdle{ThreadIdle::neverStarted};
  std::thread gameThread;
  std::thread soundThread;
};

// The engine lock as the frame thread takes it. No one waits for the player
// while holding it: an error dialog that a report opens meanwhile is held back
// and shown once the lock is released.
class FrameThreadLock {
 public:
  explicit FrameThreadLock(Engine& engine);
  ~FrameThreadLock();
  FrameThreadLock(const FrameThreadLock&) = delete;
  FrameThreadLock& operator=(const FrameThreadLock&) = delete;

 private:
  Engine& engine_;
  std::unique_lock<std::mutex> lock_;
};

// Starts one worker per processor core in use (at most 4; 1 with multi-core
// processing off).
void startWorkerPool(Engine& engine);
// Splits rows [firstRow, endRow) over the workers and returns when all are done.
void postJob(Engine& engine, JobCode code, int32_t firstRow, int32_t endRow, JobKernel kernel,
             const void* parameters);
// Runs the frames until the run ends. With a threaded game loop they run on a
// game thread while this (the main) thread serves the platform's calls and
// keeps the windows answering; otherwise on this thread.
void runGameLoop(Engine& engine);
// Starts a background thread, its idle flag set to running first, so that a
// shutdown that comes before the thread runs still waits for it and joins it.
void startBackgroundThread(std::thread& thread, std::atomic<ThreadIdle>& idle,
                           std::function<void()> body);
// Waits for the sound thread, then the game thread, to leave their loops and
// joins them, then stops the pool.
void stopThreads(Engine& engine);

}  // namespace quillo
