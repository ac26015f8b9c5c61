#include "platform/host/termination_signals.h"

#include <atomic>
#include <csignal>

namespace quillo::host {

namespace {

// A signal handler may only touch lock-free atomics.
std::atomic<bool> terminationSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void noteTerminationSignal(int) { terminationSignalled.store(true); }

}  // namespace

void catchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = noteTerminationSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: the engine's reads and waits carry on and it notices the flag at its
  // next poll. SA_RESETHAND: the next signal of the kind finds the default action.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signalNumber, &action, nullptr);
  }
}

bool terminationRequested() { return terminationSignalled.load(); }

}  // namespace quillo::host
