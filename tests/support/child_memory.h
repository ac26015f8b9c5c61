// Running a piece of a test in a forked child to see how much memory it takes:
// a hostile file must be refused small, and a child's peak is its own.
#pragma once

#include <functional>

namespace quillo::test {

// How far a child running a refused file may grow: a plain build measures
// closely, while the sanitizers keep freed memory for a while.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long mostGrowthMiB = 512;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr long mostGrowthMiB = 512;
#else
constexpr long mostGrowthMiB = 96;
#endif
#else
constexpr long mostGrowthMiB = 96;
#endif

// Runs `body` in a forked child: how far its resident memory grew at the most
// beyond ours, in MiB; -1 when a check in it failed or it crashed.
long peakGrowthMiBInChild(const std::function<void()>& body);

}  // namespace quillo::test
