/*
 * Passes each batch of runs to the console unchanged, then keeps the named counter's value under
 * each run's function name, so rate() can be read once RunSpecifiedBenchmarks returns. A later run
 * of the same name overwrites an earlier one.
 */
#include "support/rate_reporter.h"

#include <unistd.h>

#include <cstdio>

namespace quillo::bench {

RateReporter::RateReporter(std::string counter)
    : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular),
      counter_(std::move(counter)) {}

void RateReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    const auto counter = run.counters.find(counter_);
    // Of the aggregates, only the median is kept; the others are skipped.
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) continue;
    if (!run.error_occurred && counter != run.counters.end()) {
      rates_[run.run_name.function_name] = counter->second.value;
    }
  }
}

double RateReporter::rate(const std::string& functionName) const {
  const auto found = rates_.find(functionName);
  return found == rates_.end() ? 0.0 : found->second;
}

}  // namespace quillo::bench
