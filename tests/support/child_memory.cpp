/*
 * Forks, so that the body's memory peak is measured in a fresh child. The peak comes from wait4's
 * resource usage, minus the parent's resident size at the moment of the fork.
 */
#include "support/child_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace quillo::test {

namespace {

int failedChecks() {
  const testing::TestResult& result =
      *testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result.total_part_count(); ++i) {
    failed += result.GetTestPartResult(i).failed();
  }
  return failed;
}

}  // namespace

long peakGrowthMiBInChild(const std::function<void()>& body) {
  long residentPages = 0;
  // The second field of statm is the resident page count; reading twice keeps that one.
  std::ifstream("/proc/self/statm") >> residentPages >> residentPages;
  const long residentKiB = residentPages * (sysconf(_SC_PAGESIZE) / 1024);
  // Flushed so that the child cannot write the parent's buffered output a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int failedBefore = failedChecks();
    body();
    std::fflush(nullptr);
    // _exit skips the exit handlers copied from the parent; the exit code carries whether the body
    // added failed checks.
    _exit(failedChecks() > failedBefore ? 1 : 0);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::max(0L, usage.ru_maxrss - residentKiB) / 1024;
}

}  // namespace quillo::test
