#include "jobs/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace quillo {

int32_t workerCountFor(int32_t processors, bool multiCore, int32_t maxWorkers) {
  if (!multiCore) maxWorkers = 1;
  const int32_t count = std::min(maxWorkers, std::max<int32_t>(1, processors));
  return std::clamp<int32_t>(count, 1, maxWorkerSlots);
}

namespace {

// Workers are not pinned to cores. A preferred core is only a hint to a
// scheduler that supports one; Linux offers a hard affinity instead, and a
// worker pinned to a core that another program keeps busy cannot move away,
// so a whole job would wait for its slowest band.

// One worker's job record and its two hand-over counters. The poster fills the
// record and then bumps `started` (release); the worker reads the record only
// after it sees the new value (acquire), runs it, and publishes that value in
// `finished` (release), which the poster waits for (acquire). So the record
// needs no lock, and the kernel's writes are visible to the poster once it
// returns. A counter that has moved on cannot be waited past, so no wake-up is
// lost. Each worker has its own cache line: hand-overs to neighbours do not
// contend.
struct alignas(64) Worker {
  int32_t code = 0;
  int32_t firstRow = 0;
  int32_t endRow = 0;
  JobKernel kernel = nullptr;
  const void* parameters = nullptr;
  std::atomic<uint32_t> started{0};   // written by the poster
  std::atomic<uint32_t> finished{0};  // written by the worker
  std::thread thread;
};

void runBand(JobKernel kernel, const void* parameters, int32_t firstRow, int32_t endRow) {
  if (kernel != nullptr && firstRow < endRow) kernel(parameters, firstRow, endRow);
}

// `seen` is the value of `started` when the thread was made, read by the
// starter: a post may bump it before the thread first looks.
void workerLoop(Worker& worker, const std::atomic<bool>& stopping, uint32_t seen) {
  for (;;) {
    worker.started.wait(seen, std::memory_order_acquire);
    seen = worker.started.load(std::memory_order_acquire);
    // stop() sets the flag before it bumps `started`, so the acquire above shows it.
    if (stopping.load(std::memory_order_relaxed)) return;
    runBand(worker.kernel, worker.parameters, worker.firstRow, worker.endRow);
    worker.finished.store(seen, std::memory_order_release);
    worker.finished.notify_one();
  }
}

void handOver(Worker& worker, int32_t code, int32_t firstRow, int32_t endRow, JobKernel kernel,
              const void* parameters) {
  worker.code = code;
  worker.firstRow = firstRow;
  worker.endRow = endRow;
  worker.kernel = kernel;
  worker.parameters = parameters;
  worker.started.fetch_add(1, std::memory_order_release);
  worker.started.notify_one();
}

void waitUntilFinished(Worker& worker) {
  const uint32_t target = worker.started.load(std::memory_order_relaxed);
  for (uint32_t seen = worker.finished.load(std::memory_order_acquire); seen != target;
       seen = worker.finished.load(std::memory_order_acquire)) {
    worker.finished.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace

struct WorkerPool::State {
  Worker workers[maxWorkerSlots];
  int32_t count = 0;  // workers running; only the owning thread changes it
  std::atomic<bool> stopping{false};
  std::atomic<int32_t> lastCode{0};
};

WorkerPool::WorkerPool() : state_(std::make_unique<State>()) {}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::start(int32_t workerCount) {
  State& state = *state_;
  if (state.count > 0) return;
  workerCount = std::clamp<int32_t>(workerCount, 1, maxWorkerSlots);
  // The threads made below see this through their creation.
  state.stopping.store(false, std::memory_order_relaxed);
  for (int32_t i = 0; i < workerCount; ++i) {
    Worker& worker = state.workers[i];
    const uint32_t seen = worker.started.load(std::memory_order_relaxed);
    try {
      worker.thread = std::thread(
          [&worker, &stopping = state.stopping, seen] { workerLoop(worker, stopping, seen); });
    } catch (const std::system_error&) {
      break;
    }
    state.count = i + 1;
  }
}

void WorkerPool::post(int32_t code, int32_t firstRow, int32_t endRow, JobKernel kernel,
                      const void* parameters) {
  State& state = *state_;
  state.lastCode.store(code, std::memory_order_relaxed);
  const int32_t count = state.count;
  if (count == 0) {
    runBand(kernel, parameters, firstRow, endRow);
    return;
  }
  // 64-bit: the row count and i·rows overflow 32 bits on wide ranges.
  const int64_t rows = std::max<int64_t>(0, int64_t{endRow} - firstRow);
  const auto bandStart = [&](int32_t i) {
    return static_cast<int32_t>(firstRow + int64_t{i} * rows / count);
  };
  for (int32_t i = 0; i < count; ++i) {
    handOver(state.workers[i], code, bandStart(i), bandStart(i + 1), kernel, parameters);
  }
  for (int32_t i = 0; i < count; ++i) waitUntilFinished(state.workers[i]);
}

void WorkerPool::postEach(int32_t code, int32_t count, JobKernel kernel, const void* parameters) {
  State& state = *state_;
  state.lastCode.store(code, std::memory_order_relaxed);
  const int32_t handed = std::clamp<int32_t>(count, 0, state.count);
  for (int32_t i = 0; i < handed; ++i) {
    handOver(state.workers[i], code, i, i + 1, kernel, parameters);
  }
  for (int32_t i = handed; i < count; ++i) runBand(kernel, parameters, i, i + 1);
  for (int32_t i = 0; i < handed; ++i) waitUntilFinished(state.workers[i]);
}

void WorkerPool::stop() {
  State& state = *state_;
  if (state.count == 0) return;
  state.stopping.store(true, std::memory_order_relaxed);
  for (int32_t i = 0; i < state.count; ++i) {
    Worker& worker = state.workers[i];
    worker.started.fetch_add(1, std::memory_order_release);
    worker.started.notify_one();
  }
  for (int32_t i = 0; i < state.count; ++i) state.workers[i].thread.join();
  state.count = 0;
}

int32_t WorkerPool::workerCount() const { return state_->count; }

bool WorkerPool::running() const { return state_->count > 0; }

int32_t WorkerPool::lastCode() const { return state_->lastCode.load(std::memory_order_relaxed); }

}  // namespace quillo
