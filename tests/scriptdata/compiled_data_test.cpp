// Start-up reads the compiled files in a fixed order and stops at the first one
// it cannot have.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "core/engine.h"
#include "support/test_game.h"
#include "writers/minimal_game.h"

namespace quillo {
namespace {

struct GameRun {
  test::RecordingPlatform platform;
  Engine engine{platform};
  int start(const std::filesystem::path& game) {
    engine.errors.dialogEnabled = 0;
    engine.loop.frameLimit = 2;
    LaunchRequest launch;
    launch.gameFolder = game;
    return winMain(engine, launch);
  }
};

std::string missingReport(const std::string& name) {
  return "error 104060\n[" + name + "]ファイルが\n存在しません。";
}

TEST(CompiledData, ACompleteGameLoadsAndRuns) {
  test::GameFolder game;
  GameRun run;
  EXPECT_EQ(run.start(game.path()), 0);
  EXPECT_EQ(run.engine.loop.frameCounter, 2u);
  EXPECT_TRUE(run.platform.diagnostics.empty());
  EXPECT_EQ(run.engine.data.catalogue.commands.size(), static_cast<size_t>(commandSlotCount));
  EXPECT_EQ(run.engine.data.scripts.scriptNames.at(0), "main.qs");
  EXPECT_EQ(findLabel(run.engine.data.labels, "SYSTEM_START"), 0);
}

TEST(CompiledData, TheFirstMissingFileInStartUpOrderIsReported) {
  std::vector<GameFile> files = minimalGameFiles();
  // Script bodies are read when a task first runs their script, not with the data.
  std::erase_if(files, [](const GameFile& file) { return file.name.starts_with("qlbin\\qlt0"); });
  // Leaving out file i (and, to show the order, every file after it) reports file i.
  for (size_t missing = 0; missing < files.size(); ++missing) {
    for (bool laterToo : {false, true}) {
      SCOPED_TRACE(files[missing].name + (laterToo ? " and every later file" : ""));
      test::TempFolder game;
      std::vector<GameFile> present;
      for (size_t i = 0; i < files.size(); ++i) {
        if (i != missing && !(laterToo && i > missing)) present.push_back(files[i]);
      }
      ASSERT_TRUE(writeGameFiles(game.path(), present));
      GameRun run;
      EXPECT_EQ(run.start(game.path()), 1);
      EXPECT_EQ(run.engine.loop.frameCounter, 0u);
      ASSERT_EQ(run.platform.diagnostics.size(), 1u);
      EXPECT_EQ(run.platform.diagnostics[0], missingReport(files[missing].name));
    }
  }
}

}  // namespace
}  // namespace quillo
