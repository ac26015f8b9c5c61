/*
 * Tests a pool that splits a row range into per-worker bands and calls a kernel on each band with
 * an opaque parameter pointer, and tests the helper that picks how many workers to start. Each
 * pool test starts workers, then posts a job. The job is either post, which splits a range into
 * bands, or postEach, which runs one single-row band per index. The test then reads a CallLog the
 * kernel filled in, to see which rows ran on which thread. The log is read straight after each
 * post with no waiting, since the tests expect every band to be done by then. A pool that is not
 * running does the work on the calling thread.
 */
#include "jobs/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

namespace quillo {
namespace {

struct WorkerCountCase {
  int32_t processors;
  bool multiCore;
  int32_t maxWorkers;
  int32_t expected;
};

// The expected counts never drop below 1: zero or negative processors, a single-core machine and a
// limit of 0 all give 1. Eight processors under the default limit give 4, an explicit limit of 8
// gives 8, and 200 under a limit of 200 is cut to maxWorkerSlots.
TEST(WorkerCountFor, TakesOnePerProcessorUpToTheLimit) {
  const WorkerCountCase cases[] = {
      {1, true, defaultMaxWorkers, 1},
      {8, true, defaultMaxWorkers, 4},
      {8, false, defaultMaxWorkers, 1},
      {0, true, defaultMaxWorkers, 1},
      {-3, true, defaultMaxWorkers, 1},
      {3, true, defaultMaxWorkers, 3},
      {8, true, 8, 8},
      {8, true, 0, 1},
      {200, true, 200, maxWorkerSlots},
  };
  for (const WorkerCountCase& c : cases) {
    EXPECT_EQ(workerCountFor(c.processors, c.multiCore, c.maxWorkers), c.expected)
        << c.processors << " processors, multi-core " << c.multiCore << ", max " << c.maxWorkers;
  }
}

// One logged kernel call, as a half-open row band plus the thread that ran it. The defaulted ==
// lets a whole expected log be compared at once.
struct Call {
  int32_t firstRow;
  int32_t endRow;
  std::thread::id thread;
  bool operator==(const Call&) const = default;
};

// gtest looks this overload up by name and uses it to print a Call in failure messages.
void PrintTo(const Call& call, std::ostream* out) {
  *out << "[" << call.firstRow << ", " << call.endRow << ") on " << call.thread;
}

// Logs every kernel call, whichever thread makes it; the log is a fixed array,
// so a call needs nothing but its slot.
struct CallLog {
  // Both fields are mutable because the kernel only gets the log through a const void pointer.
  // fetch_add gives each call its own slot, so concurrent kernels never write the same element.
  mutable std::atomic<int32_t> calls{0};
  mutable std::array<Call, maxWorkerSlots> slots{};

  // Calls past maxWorkerSlots still raise the counter but are not stored, so an excess shows in
  // calls alone.
  static void kernel(const void* parameters, int32_t firstRow, int32_t endRow) {
    const auto& log = *static_cast<const CallLog*>(parameters);
    const int32_t slot = log.calls.fetch_add(1);
    if (slot < maxWorkerSlots) log.slots[slot] = {firstRow, endRow, std::this_thread::get_id()};
  }

  // Calls in band order.
  std::vector<Call> sorted() const {
    // Copies only filled slots, and the min keeps an overflowing count from reading past the
    // array. Sorting by firstRow turns thread-arrival order into band order.
    std::vector<Call> result(slots.begin(), slots.begin() + std::min(calls.load(), maxWorkerSlots));
    std::sort(result.begin(), result.end(),
              [](const Call& a, const Call& b) { return a.firstRow < b.firstRow; });
    return result;
  }
};

std::vector<std::pair<int32_t, int32_t>> bandsOf(const std::vector<Call>& calls) {
  std::vector<std::pair<int32_t, int32_t>> bands;
  for (const Call& call : calls) bands.emplace_back(call.firstRow, call.endRow);
  return bands;
}

struct SplitCase {
  int32_t workers;
  int32_t firstRow;
  int32_t endRow;
  std::vector<std::pair<int32_t, int32_t>> bands;  // the non-empty ones, in order
};

// The expected bands follow start of band i = firstRow + rows * i / workers, rounded down, with
// the last band ending at endRow. For 4 workers over [10, 23) the 13 rows give starts 10, 13, 16
// and 19. In the wide case rows is 4000000000, and 4000000000 / 3 = 1333333333 puts the first
// split at -666666667. Empty and reversed ranges produce no calls at all.
TEST(WorkerPool, SplitsTheRangeIntoOneBandPerWorker) {
  const SplitCase cases[] = {
      {4, 10, 23, {{10, 13}, {13, 16}, {16, 19}, {19, 23}}},
      {3, 0, 3, {{0, 1}, {1, 2}, {2, 3}}},
      {1, -5, 5, {{-5, 5}}},
      // Wider than 32 bits: the split has to be worked out in 64.
      {3,
       -2000000000,
       2000000000,
       {{-2000000000, -666666667}, {-666666667, 666666666}, {666666666, 2000000000}}},
      // Fewer rows than workers: bands 0 and 2 of [5, 7) are empty.
      {4, 5, 7, {{5, 6}, {6, 7}}},
      {4, 7, 7, {}},
      {4, 9, 3, {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.workers << " workers over [" << c.firstRow << ", " << c.endRow << ")");
    WorkerPool pool;
    pool.start(c.workers);
    ASSERT_EQ(pool.workerCount(), c.workers);
    CallLog log;
    pool.post(7, c.firstRow, c.endRow, &CallLog::kernel, &log);
    const std::vector<Call> calls = log.sorted();
    EXPECT_EQ(bandsOf(calls), c.bands);
    // Each band on a worker of its own, never on the poster.
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_NE(calls[i].thread, std::this_thread::get_id());
      for (size_t j = 0; j < i; ++j) EXPECT_NE(calls[i].thread, calls[j].thread);
    }
    EXPECT_EQ(pool.lastCode(), 7);
  }
}

// Learns which thread is worker i by handing every worker its own band.
std::vector<std::thread::id> workerThreads(WorkerPool& pool) {
  CallLog log;
  // Index i is the band [i, i + 1), so after sorting threads[i] is the thread that ran index i.
  pool.postEach(1, pool.workerCount(), &CallLog::kernel, &log);
  std::vector<std::thread::id> threads;
  for (const Call& call : log.sorted()) threads.push_back(call.thread);
  return threads;
}

TEST(WorkerPool, BandIGoesToWorkerI) {
  WorkerPool pool;
  pool.start(4);
  const std::vector<std::thread::id> threads = workerThreads(pool);
  ASSERT_EQ(threads.size(), 4u);
  CallLog log;
  // 400 rows on 4 workers make four bands of 100, one per worker, in band order.
  pool.post(2, 0, 400, &CallLog::kernel, &log);
  const std::vector<Call> calls = log.sorted();
  ASSERT_EQ(calls.size(), 4u);
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].thread, threads[i]) << "band " << i;
}

TEST(WorkerPool, PostEachRunsExactlyTheFirstWorkers) {
  WorkerPool pool;
  pool.start(4);
  const std::vector<std::thread::id> threads = workerThreads(pool);
  ASSERT_EQ(threads.size(), 4u);
  CallLog log;
  // A count of 2 on a 4-worker pool runs only workers 0 and 1; workers 2 and 3 get no call.
  pool.postEach(3, 2, &CallLog::kernel, &log);
  EXPECT_EQ(log.sorted(), (std::vector<Call>{{0, 1, threads[0]}, {1, 2, threads[1]}}));
  EXPECT_EQ(pool.lastCode(), 3);
}

TEST(WorkerPool, PostEachRunsBandsBeyondTheWorkersOnTheCaller) {
  WorkerPool pool;
  pool.start(2);
  CallLog log;
  // Bands 0 and 1 go to the two workers. Band 2 has no worker, so it runs on the calling thread
  // before postEach returns.
  pool.postEach(3, 3, &CallLog::kernel, &log);
  const std::vector<Call> calls = log.sorted();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  EXPECT_NE(calls[1].thread, std::this_thread::get_id());
  EXPECT_EQ(calls[2], (Call{2, 3, std::this_thread::get_id()}));
}

TEST(WorkerPool, NullKernelFinishes) {
  WorkerPool pool;
  pool.start(3);
  pool.post(4, 0, 100, nullptr, nullptr);
  pool.postEach(5, 3, nullptr, nullptr);
  // The workers are free again.
  CallLog log;
  // All three bands of this post still run, so the null posts left the pool usable.
  pool.post(6, 0, 3, &CallLog::kernel, &log);
  EXPECT_EQ(log.calls.load(), 3);
}

// Plain, unsynchronised memory: only the pool's hand-over orders the poster's
// writes before the kernels' and the kernels' before the poster's reads.
struct Tally {
  // 13 rows on 4 workers give bands of 3, 3, 3 and 4 rows, so the last band is the widest.
  static constexpr int32_t rows = 13;
  int64_t job = 0;
  int64_t sums[rows] = {};

  static void kernel(const void* parameters, int32_t firstRow, int32_t endRow) {
    // The const is stripped because the kernel signature takes const void; the Tally belongs to
    // the test.
    auto& tally = *const_cast<Tally*>(static_cast<const Tally*>(parameters));
    for (int32_t row = firstRow; row < endRow; ++row) tally.sums[row] += tally.job;
  }
};

TEST(WorkerPool, ManyJobsInARowAllFinish) {
  WorkerPool pool;
  pool.start(4);
  Tally tally;
  constexpr int64_t jobs = 10000;
  int64_t lateRows = 0;
  // After job n every row has gained 1 + 2 + ... + n; for n = 4 that is 10. A row that missed a
  // band or saw a stale job number counts toward lateRows.
  for (int64_t job = 1; job <= jobs; ++job) {
    tally.job = job;
    pool.post(1, 0, Tally::rows, &Tally::kernel, &tally);
    // Every band is done by the time post returns, the last one included.
    const int64_t expected = job * (job + 1) / 2;
    lateRows += std::count_if(std::begin(tally.sums), std::end(tally.sums),
                              [&](int64_t sum) { return sum != expected; });
  }
  EXPECT_EQ(lateRows, 0);
  // After 10000 jobs each row holds 10000 * 10001 / 2 = 50005000.
  for (int64_t sum : tally.sums) EXPECT_EQ(sum, jobs * (jobs + 1) / 2);
}

TEST(WorkerPool, RunsOnTheCallerWhenNotRunning) {
  WorkerPool pool;
  CallLog before;
  // Before start, the whole range goes to a single kernel call on the caller, with no split.
  pool.post(1, 0, 10, &CallLog::kernel, &before);
  EXPECT_EQ(before.sorted(), (std::vector<Call>{{0, 10, std::this_thread::get_id()}}));

  pool.start(2);
  pool.stop();
  CallLog after;
  pool.post(2, 0, 10, &CallLog::kernel, &after);
  EXPECT_EQ(after.sorted(), (std::vector<Call>{{0, 10, std::this_thread::get_id()}}));
  CallLog each;
  pool.postEach(3, 2, &CallLog::kernel, &each);
  EXPECT_EQ(each.sorted(), (std::vector<Call>{{0, 1, std::this_thread::get_id()},
                                              {1, 2, std::this_thread::get_id()}}));
  EXPECT_EQ(pool.lastCode(), 3);
}

TEST(WorkerPool, StopIsIdempotentAndStartMayFollow) {
  WorkerPool pool;
  EXPECT_EQ(pool.lastCode(), 0);
  pool.stop();  // never started
  pool.start(3);
  EXPECT_TRUE(pool.running());
  pool.start(2);  // already running: unchanged
  EXPECT_EQ(pool.workerCount(), 3);
  pool.stop();
  pool.stop();
  EXPECT_FALSE(pool.running());
  EXPECT_EQ(pool.workerCount(), 0);

  pool.start(2);
  CallLog log;
  pool.post(1, 0, 2, &CallLog::kernel, &log);
  const std::vector<Call> calls = log.sorted();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  EXPECT_NE(calls[1].thread, std::this_thread::get_id());
}  // the destructor stops the second run

TEST(WorkerPool, StartKeepsTheCountWithinTheSlots) {
  WorkerPool few;
  // start clamps its argument: 0 becomes 1 worker, and maxWorkerSlots + 5 becomes maxWorkerSlots.
  few.start(0);
  EXPECT_EQ(few.workerCount(), 1);
  WorkerPool many;
  many.start(maxWorkerSlots + 5);
  EXPECT_EQ(many.workerCount(), maxWorkerSlots);
  CallLog log;
  many.postEach(1, maxWorkerSlots, &CallLog::kernel, &log);
  EXPECT_EQ(log.calls.load(), maxWorkerSlots);
}

}  // namespace
}  // namespace quillo
