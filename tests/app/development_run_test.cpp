// quillo started on a game folder that holds only sources: the qasm installed
// beside it compiles them through the compiler link and the game runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_game.h"

extern char** environ;

namespace quillo {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs quillo to its end with standard error in `errors`; the exit code. The
// most memory the run held goes to `peakKiB` when given.
int runQuillo(std::vector<std::string> args, const fs::path& errors, long* peakKiB = nullptr) {
  std::vector<char*> argv{const_cast<char*>(QUILLO_BINARY)};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, QUILLO_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (peakKiB) *peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DevelopmentRun, AFolderOfSourcesIsCompiledAndRun) {
  test::TempFolder game, output;
  std::ofstream(game.path() / "game.qlp") << "title = \"Linked\"\nglobal int answer = 0\n";
  std::ofstream(game.path() / "main.qs") << "*SYSTEM_START\nanswer = 42\nquit\n";
  const fs::path dump = output.path() / "variables.json";
  const fs::path errors = output.path() / "stderr.txt";

  EXPECT_EQ(runQuillo({game.path().string(), "--headless", "--frames", "5", "--dump-variables",
                       dump.string()},
                      errors),
            0)
      << readFile(errors);
  EXPECT_NE(readFile(dump).find("{\"number\":1000,\"type\":\"int\",\"dims\":[],\"values\":[42]}"),
            std::string::npos)
      << readFile(dump);
  EXPECT_FALSE(fs::exists(game.path() / "qlbin")) << "the files came through the link";
}

TEST(DevelopmentRun, ACompilerNamedOnTheCommandLineIsTheOneStarted) {
  test::TempFolder game, output;
  std::ofstream(game.path() / "game.qlp") << "title = \"Linked\"\n";
  const fs::path compiler = output.path() / "my-compiler";
  const fs::path marker = output.path() / "marker";
  std::ofstream(compiler) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(compiler, fs::perms::owner_exec, fs::perm_options::add);
  const fs::path errors = output.path() / "stderr.txt";

  // The compiler leaves without compiling, so the run ends at start-up.
  EXPECT_EQ(
      runQuillo({game.path().string(), "--headless", "--compiler", compiler.string()}, errors), 1);
  EXPECT_TRUE(fs::exists(marker)) << readFile(errors);
}

TEST(DevelopmentRun, HugeDeclaredArraysStopAtTheGamesVariableBudget) {
  // Against a budget of 64 MiB: 2 000 integer arrays of 4 M elements (64 GB),
  // and one array of 4 M texts of 4 000 bytes (16 GB).
  std::string integerArrays;
  for (int k = 0; k < 2000; ++k)
    integerArrays += "global int a" + std::to_string(k) + "[4000000]\n";
  const std::string sources[] = {
      integerArrays,
      "global string texts[4000000] = \"" + std::string(4000, 'x') + "\"\n",
  };
  for (const std::string& declarations : sources) {
    SCOPED_TRACE(declarations.substr(0, 40));
    test::TempFolder game, output;
    std::ofstream(game.path() / "game.qlp") << "title = \"Greedy\"\n" << declarations;
    std::ofstream(game.path() / "main.qs") << "*SYSTEM_START\nquit\n";
    std::ofstream(game.path() / "quillo.ini") << "variableMemoryLimit = 64\n";
    const fs::path errors = output.path() / "stderr.txt";
    long peakKiB = 0;
    EXPECT_EQ(runQuillo({game.path().string(), "--headless", "--frames", "5"}, errors, &peakKiB),
              1);
    EXPECT_NE(readFile(errors).find("error 100010\n"), std::string::npos) << readFile(errors);
    EXPECT_LT(peakKiB, 512 * 1024);
  }
}

}  // namespace
}  // namespace quillo
