// A released game: every file packed with qpack, run from the archive alone and
// from the archive appended to the engine binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "qasm/compiler.h"
#include "qpack/qpack.h"
#include "storage/data_keys.h"
#include "support/file_io.h"
#include "support/process_run.h"
#include "support/test_game.h"
#include "vm/variable_dump.h"
#include "writers/data_writers.h"
#include "writers/minimal_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Packs every file below `source` into `archive` as `qpack create --recovery` does.
void packGame(const fs::path& source, const fs::path& archive,
              const PermutationTable& table = qpack::defaultPermutationTable()) {
  qpack::CreateOptions options;
  options.recovery = true;
  options.table = table;
  std::string problem;
  fs::create_directories(archive.parent_path());
  ASSERT_TRUE(qpack::createArchive(archive, std::vector<fs::path>{source}, options, problem))
      << problem;
}

struct GameRun {
  int code = -1;
  std::string errors;     // what the run reported
  std::string variables;  // the user variables as JSON
};

// Runs the game in `gameFolder` in this process, headless, for a few frames.
GameRun runInProcess(const fs::path& gameFolder, uint8_t* packagedData = nullptr) {
  test::RecordingPlatform platform;
  Engine engine(platform);
  engine.errors.dialogEnabled = 0;
  engine.loop.frameLimit = 3;
  LaunchRequest launch;
  launch.gameFolder = gameFolder;
  GameRun run;
  run.code = winMain(engine, launch);
  for (const std::string& line : platform.diagnostics) run.errors += line + "\n";
  run.variables = variablesJson(engine);
  if (packagedData) *packagedData = engine.startup.packagedData;
  return run;
}

// Writes the engine binary with `archive` appended into `folder` and runs it
// there without naming a game folder.
GameRun runAppendedBinary(const fs::path& archive, const fs::path& folder) {
  const fs::path binary = folder / "packed-game";
  std::string problem;
  GameRun run;
  if (!qpack::appendArchive(QUILLO_BINARY, archive, binary, problem)) {
    run.errors = problem;
    return run;
  }
  const fs::path variables = folder / "variables.json";
  const fs::path errors = folder / "stderr.txt";
  // Started from elsewhere, so that only the binary can lead it to its folder.
  test::ChildProcess child = test::startProcess(
      binary, {"--headless", "--frames", "3", "--dump-variables", variables.string()},
      {.errors = errors, .folder = "/"});
  if (child.pid < 0) {
    run.errors = "cannot start " + binary.string();
    return run;
  }
  run.code = child.wait();
  run.errors = test::readText(errors);
  run.variables = test::readText(variables);
  return run;
}

// The example game compiled, as its released files.
void writeHelloGame(const fs::path& folder) {
  const qasm::CompileResult hello =
      qasm::compileGameFolder(fs::path(QUILLO_SOURCE_DIR) / "examples/hello");
  ASSERT_TRUE(hello.ok());
  ASSERT_TRUE(writeGameFiles(folder, hello.files));
}

// What the example game leaves behind: its Fibonacci numbers.
bool ranHello(const std::string& variables) {
  return variables.find("\"values\":[0,1,1,2,3,5,8,13,21,34]") != std::string::npos;
}

// The smallest game whose run shows that it ran: variable 1000 starts at `mark`.
void writeMarkedGame(const fs::path& folder, int64_t mark) {
  VariableSource marked;
  marked.variable = 1000;
  marked.initialInteger = mark;
  const VariableSource declarations[] = {marked};
  std::vector<GameFile> files = minimalGameFiles();
  files.push_back({"qlbin\\qlv.qbn", writeVariableCatalogue(declarations)});
  ASSERT_TRUE(writeGameFiles(folder, files));
}

TEST(PackedGame, RunsFromTheArchiveAlone) {
  test::TempFolder work;
  writeHelloGame(work.path() / "source");
  const fs::path game = work.path() / "game";
  packGame(work.path() / "source", game / "pac" / "data.qpf");
  uint8_t packagedData = 0;
  const GameRun run = runInProcess(game, &packagedData);
  EXPECT_EQ(run.code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(packagedData, 1);
  EXPECT_TRUE(ranHello(run.variables)) << run.variables;
}

TEST(PackedGame, RunsFromTheArchiveAppendedToTheEngine) {
  test::TempFolder work;
  // The game keeps its own name permutation in quillo.ini beside the binary:
  // names decode only when the binary's folder is the game folder.
  std::string pairs = "permutationPairs = ";
  std::array<BytePair, permutationPairCount> custom;
  for (int i = 0; i < permutationPairCount; ++i) {
    custom[i] = {static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>(0x90 + i)};
    char pair[8];
    std::snprintf(pair, sizeof pair, "%s%02x:%02x", i ? "," : "", 0x10 + i, 0x90 + i);
    pairs += pair;
  }
  const fs::path game = work.path() / "game";
  fs::create_directories(game);
  std::ofstream(game / "quillo.ini") << pairs << "\n";
  writeHelloGame(work.path() / "source");
  packGame(work.path() / "source", work.path() / "data.qpf", buildPermutationTable(custom));
  // Another game's archive in the folder is not read.
  writeMarkedGame(work.path() / "other", 7);
  packGame(work.path() / "other", game / "data.qpf", buildPermutationTable(custom));

  const GameRun run = runAppendedBinary(work.path() / "data.qpf", game);
  EXPECT_EQ(run.code, 0) << run.errors;
  EXPECT_TRUE(ranHello(run.variables)) << run.variables << run.errors;
}

}  // namespace
}  // namespace quillo
