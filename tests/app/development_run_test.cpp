// quillo started on a game folder that holds only sources: the qasm installed
// beside it compiles them through the compiler link and the game runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_io.h"
#include "support/process_run.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Runs quillo to its end with standard error in `errors`; the exit code. The
// most memory the run held goes to `peakKiB` when given.
int runQuillo(const std::vector<std::string>& args, const fs::path& errors,
              long* peakKiB = nullptr) {
  return test::runProcess(QUILLO_BINARY, args, {.errors = errors}, peakKiB);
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
      << test::readText(errors);
  EXPECT_NE(
      test::readText(dump).find("{\"number\":1000,\"type\":\"int\",\"dims\":[],\"values\":[42]}"),
      std::string::npos)
      << test::readText(dump);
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
  EXPECT_TRUE(fs::exists(marker)) << test::readText(errors);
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
    EXPECT_NE(test::readText(errors).find("error 100010\n"), std::string::npos)
        << test::readText(errors);
    EXPECT_LT(peakKiB, 512 * 1024);
  }
}

}  // namespace
}  // namespace quillo
