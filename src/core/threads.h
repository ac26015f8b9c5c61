// The worker pool and the background threads (sound, game loop), as the
// engine uses them.
//
// Threads: the frame thread starts and stops everything here and is the only
// poster of jobs. The idle flags are read and written only under engineLock.
#pragma once

#include <cstdint>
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
  // Guards the idle flags (and what the sound thread shares with commands).
  std::mutex engineLock;
  ThreadIdle gameThreadIdle = ThreadIdle::neverStarted;
  ThreadIdle soundThreadIdle = ThreadIdle::neverStarted;
  std::thread gameThread;
  std::thread soundThread;
};

// Starts one worker per processor core in use (at most 4; 1 with multi-core
// processing off).
void startWorkerPool(Engine& engine);
// Splits rows [firstRow, endRow) over the workers and returns when all are done.
void postJob(Engine& engine, JobCode code, int32_t firstRow, int32_t endRow, JobKernel kernel,
             const void* parameters);
// Starts the game thread when the configuration asks for a threaded game loop.
void startGameThread(Engine& engine);
// Waits for the sound thread, then the game thread, to leave their loops, then
// stops the pool.
void stopThreads(Engine& engine);

// A background thread's body marks itself inside and out under the lock.
void setThreadIdle(Engine& engine, ThreadIdle& flag, ThreadIdle value);

}  // namespace quillo
