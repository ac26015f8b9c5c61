// The worker pool: a few threads that split pixel work into bands of rows.
// There is no queue: a poster hands each worker its band, then waits until
// every band is finished, so a job's parameters may live on the poster's
// stack. One thread posts at a time, never from inside a kernel; posting
// allocates nothing.
#pragma once

#include <cstdint>
#include <memory>

namespace quillo {

// Runs rows [firstRow, endRow) of a job; `parameters` is the poster's record.
// Kernels are never called with an empty band.
using JobKernel = void (*)(const void* parameters, int32_t firstRow, int32_t endRow);

constexpr int32_t defaultMaxWorkers = 4;
constexpr int32_t maxWorkerSlots = 64;

// min(maxWorkers, max(1, processors)); multi-core processing off gives 1. The
// result is kept within 1..maxWorkerSlots whatever `maxWorkers` says.
int32_t workerCountFor(int32_t processors, bool multiCore, int32_t maxWorkers = defaultMaxWorkers);

class WorkerPool {
 public:
  WorkerPool();
  ~WorkerPool();  // stops the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts `workerCount` threads (clamped to 1..maxWorkerSlots), left to the
  // scheduler's placement. Does nothing while the pool runs. Should the system refuse
  // a thread, the pool runs with the workers it got (none: see post).
  void start(int32_t workerCount);
  // Splits [firstRow, endRow) into one band per worker — band i is
  // [first + i·n / count, first + (i+1)·n / count), so the last takes the
  // remainder and short ranges leave empty bands — runs `kernel` on each and
  // returns when all are done. Empty bands and a null kernel are taken and
  // finished without calling anything; an inverted range counts as empty.
  // `code` names the job for whoever watches (tests, traces).
  // Before start and after stop the whole range runs on the calling thread as
  // one band, so a caller never loses work.
  void post(int32_t code, int32_t firstRow, int32_t endRow, JobKernel kernel,
            const void* parameters);
  // Starts exactly the first `count` workers, worker i on the band [i, i + 1),
  // and waits for those (the two halves of a compressed picture). Bands beyond
  // the worker count run on the calling thread meanwhile.
  void postEach(int32_t code, int32_t count, JobKernel kernel, const void* parameters);
  // Wakes every worker to leave and joins them. Calling it again does nothing;
  // start may follow.
  void stop();

  int32_t workerCount() const;  // 0 when stopped
  bool running() const;
  // Code of the job most recently posted, 0 before any.
  int32_t lastCode() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillo
