// The console reporter of benchmarks that print their own summary table: the
// console output as usual, and each benchmark's rate (one counter, by name)
// kept under its function name — its one run, or the median of its repetitions.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quillo::bench {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  explicit RateReporter(std::string counter);
  void ReportRuns(const std::vector<Run>& runs) override;
  // The kept rate of a benchmark, or 0 when it did not run.
  double rate(const std::string& functionName) const;

 private:
  std::string counter_;
  std::map<std::string, double> rates_;
};

}  // namespace quillo::bench
