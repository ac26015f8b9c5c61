// Programs of the build (quillo, qasm, an engine binary with an archive
// appended) run as child processes, the way a player or a tool starts them:
// with an argument vector, never through a shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillo::test {

struct ProcessSetup {
  // Where the child's standard output and standard error go, each file
  // created or emptied first; an empty path throws the stream away. The same
  // path for both puts them in one file in the order they were written.
  // Each field has an initialiser, so that a caller may name only those it sets
  // ({.errors = file}) without a missing-initialiser warning.
  std::filesystem::path output{};
  std::filesystem::path errors{};
  std::filesystem::path folder{};          // the child's current folder; empty: ours
  std::vector<std::string> environment{};  // entries put before our own environment
};

struct ChildProcess {
  pid_t pid = -1;    // -1 when it could not be started
  long peakKiB = 0;  // the most memory it held, once wait has returned

  // Waits for its end: its exit code, 128 + the signal that ended it, or -1
  // when it never started.
  int wait();
};

// Starts `program` with `args` (its first argument is the program's own path).
ChildProcess startProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& args, const ProcessSetup& setup = {});

// Starts it and waits for its end: the result of ChildProcess::wait, and the
// most memory it held in `peakKiB` when given.
int runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ProcessSetup& setup = {}, long* peakKiB = nullptr);

}  // namespace quillo::test
