/*
 * Starts build programs as child processes with posix_spawn and waits for them. startProcess
 * builds the argument vector with the program path first, and an environment with the setup's
 * entries ahead of the inherited ones. It adds file actions for the two output streams and the
 * current folder, then returns a ChildProcess. Its wait reaps the child with wait4 and keeps the
 * peak memory from the resource usage. runProcess does both in one call.
 */
#include "support/process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace quillo::test {

namespace {

namespace fs = std::filesystem;

// Sends the child's `stream` (1 or 2) to `file`, or away when it is empty.
void redirect(posix_spawn_file_actions_t& actions, int stream, const fs::path& file) {
  if (file.empty()) {
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, stream, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
}

}  // namespace

int ChildProcess::wait() {
  if (pid < 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  peakKiB = usage.ru_maxrss;
  // A child ended by a signal maps above 128; for example SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ChildProcess startProcess(const fs::path& program, const std::vector<std::string>& args,
                          const ProcessSetup& setup) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv and envp point into `words` and `entries`, local copies that stay alive until posix_spawn
  // has returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = setup.environment;
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  redirect(actions, 1, setup.output);
  // When both streams name the same file, it is opened once as stdout and descriptor 1 is
  // duplicated onto 2. Both streams then share one offset, so two truncating opens cannot
  // overwrite each other.
  if (!setup.errors.empty() && setup.errors == setup.output) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    redirect(actions, 2, setup.errors);
  }
  if (!setup.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.folder.c_str());
  ChildProcess child;
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

int runProcess(const fs::path& program, const std::vector<std::string>& args,
               const ProcessSetup& setup, long* peakKiB) {
  ChildProcess child = startProcess(program, args, setup);
  const int code = child.wait();
  if (peakKiB) *peakKiB = child.peakKiB;
  return code;
}

}  // namespace quillo::test
