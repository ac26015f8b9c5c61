// Running a piece of a test in a forked child to see how much memory it takes:
// a hostile file must be refused small, and a child's peak is its own.
#pragma once

#include <functional>

namespace quillo::test {

// Built with AddressSanitizer or ThreadSanitizer: their runtimes reserve
// terabytes of address space and keep freed memory for a while, so memory
// caps and peaks are measured only in a plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool sanitizedBuild = true;
#else
inline constexpr bool sanitizedBuild = false;
#endif
#else
inline constexpr bool sanitizedBuild = false;
#endif

// How far a child running a refused file may grow: a plain build measures
// closely, while the sanitizers keep freed memory for a while.
constexpr long mostGrowthMiB = sanitizedBuild ? 512 : 96;

// Runs `body` in a forked child: how far its resident memory grew at the most
// beyond ours, in MiB; -1 when a check in it failed or it crashed.
long peakGrowthMiBInChild(const std::function<void()>& body);

}  // namespace quillo::test
