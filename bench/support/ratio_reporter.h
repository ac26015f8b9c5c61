// The console reporter of the benchmarks that set our routines beside a peer
// doing the same work (pixman, memcpy). Every run's "pixels" counter, a rate,
// is kept as Mpixel/s under the benchmark's registered name (the console adds
// "/real_time" to it), and a summary table of ours against the peers can
// follow the run. When given a counter name, such as "vs_pixman", each run
// also shows its rate over its peer's (above 1 ours is faster): 1 for a run
// that is no one's "ours", such as a peer itself, and nothing while the peer
// has not run (filtered out or registered later).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quillo::bench {

// One of our benchmarks and the one it is measured against, by registered
// name. One of ours may have several peers; the counter uses the first.
struct Comparison {
  std::string ours;
  std::string peer;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // An empty `ratioCounter` adds no counter.
  RatioReporter(std::vector<Comparison> comparisons, std::string ratioCounter);

  void ReportRuns(const std::vector<Run>& runs) override;

  // Mpixel/s of a benchmark, or 0 when it did not run.
  double megapixels(const std::string& name) const;

  // Under `title`, a line for every comparison whose two benchmarks ran: the
  // names, their Mpixel/s and ours / the peer's.
  void printSummary(const std::string& title) const;

 private:
  std::vector<Comparison> comparisons_;
  std::map<std::string, std::string> firstPeers_;
  std::string ratioCounter_;
  std::map<std::string, double> megapixels_;
};

}  // namespace quillo::bench
