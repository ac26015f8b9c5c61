/*
 * Copies each batch of runs and records Mpixel/s for every plain iteration run that has a "pixels"
 * counter. When a ratio counter is named, it is added to the copy before the console prints it.
 * The ratio reads the peer's stored rate, so the peer's run must already have been reported.
 */
#include "support/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quillo::bench {

RatioReporter::RatioReporter(std::vector<Comparison> comparisons, std::string ratioCounter)
    : ConsoleReporter(OO_Tabular),
      comparisons_(std::move(comparisons)),
      ratioCounter_(std::move(ratioCounter)) {
  // emplace keeps the first peer given for a name, so later comparisons of the same "ours" do not
  // change which peer the counter uses.
  for (const Comparison& c : comparisons_) firstPeers_.emplace(c.ours, c.peer);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown = runs;
  for (Run& run : shown) {
    const auto pixels = run.counters.find("pixels");
    if (run.run_type != Run::RT_Iteration || run.error_occurred || pixels == run.counters.end()) {
      continue;
    }
    const std::string& name = run.run_name.function_name;
    const double rate = pixels->second.value / 1e6;
    megapixels_[name] = rate;
    if (ratioCounter_.empty()) continue;
    const auto peer = firstPeers_.find(name);
    // A run with no peer entry divides by its own rate and shows 1. A peer that has not run reads
    // 0, so no counter is added. For example, 300 over 200 Mpx/s shows 1.5.
    const double peerRate = peer == firstPeers_.end() ? rate : megapixels(peer->second);
    if (peerRate > 0) run.counters[ratioCounter_] = rate / peerRate;
  }
  ConsoleReporter::ReportRuns(shown);
}

double RatioReporter::megapixels(const std::string& name) const {
  const auto found = megapixels_.find(name);
  return found == megapixels_.end() ? 0 : found->second;
}

void RatioReporter::printSummary(const std::string& title) const {
  std::vector<const Comparison*> ran;
  int oursWidth = 4;
  int peerWidth = 4;
  for (const Comparison& c : comparisons_) {
    if (megapixels(c.ours) <= 0 || megapixels(c.peer) <= 0) continue;
    ran.push_back(&c);
    oursWidth = std::max(oursWidth, static_cast<int>(c.ours.size()));
    peerWidth = std::max(peerWidth, static_cast<int>(c.peer.size()));
  }
  // Nothing is printed, not even the title, when no comparison had both sides run.
  if (ran.empty()) return;
  std::printf("\n%s\n", title.c_str());
  std::printf("%-*s  %-*s %10s %10s %7s\n", oursWidth, "ours", peerWidth, "peer", "ours Mpx/s",
              "peer Mpx/s", "ratio");
  for (const Comparison* c : ran) {
    const double ours = megapixels(c->ours);
    const double peer = megapixels(c->peer);
    std::printf("%-*s  %-*s %10.1f %10.1f %7.2f\n", oursWidth, c->ours.c_str(), peerWidth,
                c->peer.c_str(), ours, peer, ours / peer);
  }
}

}  // namespace quillo::bench
