/*
 * Drives start-up through `winMain` on a recording platform and checks how the command line, the
 * game folder and the executable image decide what a run does. Outcomes include running frames,
 * leaving at once, spawning a program, or showing a notice. `GameRun` pairs a `RecordingPlatform`
 * with an `Engine`, and its `run` sets the frame limit before each launch. The platform's frame
 * hooks let a test act in the middle of a run, for example to start a second run or to report an
 * error. Results are read back from the engine's state and from the platform's records of spawns,
 * message boxes and diagnostics.
 */
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "core/engine.h"
#include "support/test_game.h"

namespace quillo {
namespace {

// The original arguments are the folder and "--headless", and the restart test expects exactly
// this list as the arguments of the spawned program.
LaunchRequest launchOf(const std::filesystem::path& game, std::vector<std::string> gameArgs = {}) {
  LaunchRequest launch;
  launch.gameFolder = game;
  launch.gameArgs = gameArgs;
  launch.originalArgs = {game.string(), "--headless"};
  return launch;
}

struct GameRun {
  test::RecordingPlatform platform;
  Engine engine{platform};
  // The dialog flag is cleared once, before any run.
  GameRun() { engine.errors.dialogEnabled = 0; }
  // The return value is `winMain`'s exit code: the tests expect 0 for a normal end or a silent
  // leave, and 1 after `/INFO` or an error report with quit.
  int run(const std::filesystem::path& game, uint64_t frames, std::vector<std::string> args = {}) {
    engine.loop.frameLimit = frames;
    return winMain(engine, launchOf(game, args));
  }
};

TEST(Startup, AnEmptyGameRunsItsFramesAndEndsNormally) {
  test::GameFolder game;
  GameRun run;
  EXPECT_EQ(run.run(game.path(), 60), 0);
  EXPECT_EQ(run.engine.loop.frameCounter, 60u);
  ASSERT_TRUE(run.engine.display.finalPicture);
  EXPECT_EQ(run.engine.display.finalPicture->width, 640);
  EXPECT_TRUE(run.platform.spawns.empty());
}

TEST(Startup, PathsAndInstanceNamesDeriveFromTheGameFolder) {
  test::GameFolder game;
  GameRun run;
  // The folder is given as "Sub/..", and the expectations below use the plain folder, so
  // `computePaths` must resolve the dot-dot segment.
  run.engine.startup.launch = launchOf(game.path() / "Sub" / "..");
  computePaths(run.engine);
  const Startup& s = run.engine.startup;
  // The expected folder has '/' turned into '\\' plus a trailing backslash, so /tmp/g becomes
  // \tmp\g\.
  const std::string folder = replaceAsciiChar(game.path().string(), '/', '\\') + "\\";
  EXPECT_EQ(s.exeFolder, folder);
  // `instanceName` comes from the lowercased exe path and so includes the file name, while
  // `folderInstanceName` comes from the folder alone; that is why the two differ.
  EXPECT_EQ(s.exePath, lowerAscii(folder + s.hostExePath.filename().string()));
  EXPECT_EQ(s.instanceName, replaceAsciiChar(s.exePath, '\\', ':'));
  EXPECT_EQ(s.folderInstanceName, replaceAsciiChar(folder, '\\', ':'));
  EXPECT_NE(s.instanceName, s.folderInstanceName);
}

TEST(Startup, CommandArgsCountClampsAtEight) {
  GameRun run;
  // Ten arguments are given and only eight are kept. `args[0]` holds the count "8", `args[2]` the
  // first argument and `args[9]` the eighth, "h".
  run.engine.startup.launch.gameArgs = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  buildCommandArgs(run.engine);
  const auto& args = run.engine.startup.commandArgs;
  EXPECT_EQ(args[0], "8");
  EXPECT_EQ(args[2], "a");
  EXPECT_EQ(args[9], "h");
  // A second build with one argument must rewrite every slot: the count becomes "1" and `args[3]`,
  // which held "b" before, is now empty.
  run.engine.startup.launch.gameArgs = {"/x"};
  buildCommandArgs(run.engine);
  EXPECT_EQ(args[0], "1");
  EXPECT_EQ(args[2], "/x");
  EXPECT_EQ(args[3], "");
}

// Starts a second run at frame 3 of a first one; returns the second run's exit code.
struct SideBySide {
  GameRun first;
  GameRun second;
  int secondCode = -1;
  void run(const std::filesystem::path& firstGame, const std::filesystem::path& secondGame) {
    // The second run is started synchronously inside frame 3 of the first, so both engines and
    // both platforms are alive at the same time.
    first.platform.onFrame = [&](uint64_t frame) {
      if (frame == 3) secondCode = second.run(secondGame, 5);
    };
    // The first run still finishes all ten frames, whatever the second one did.
    EXPECT_EQ(first.run(firstGame, 10), 0);
    EXPECT_EQ(first.engine.loop.frameCounter, 10u);
  }
};

TEST(Startup, ASecondCopyOfTheSameGameLeavesWithCodeZero) {
  test::GameFolder game;
  SideBySide runs;
  runs.run(game.path(), game.path());
  EXPECT_EQ(runs.secondCode, 0);
  // The same folder in the second run: it leaves with code 0, runs no frame, and shows -1 for its
  // main window.
  EXPECT_EQ(runs.second.engine.loop.frameCounter, 0u);
  EXPECT_EQ(runs.second.engine.display.windowExists[0], -1);
}

TEST(Startup, TwoDifferentGamesRunSideBySide) {
  test::GameFolder game, other;
  SideBySide runs;
  runs.run(game.path(), other.path());
  EXPECT_EQ(runs.secondCode, 0);
  EXPECT_EQ(runs.second.engine.loop.frameCounter, 5u);
}

TEST(Startup, TheGameCanStartAgainAfterItEnded) {
  test::GameFolder game;
  GameRun first, second;
  // Runs one after the other: once the first has ended, the same game may start again.
  EXPECT_EQ(first.run(game.path(), 2), 0);
  EXPECT_EQ(second.run(game.path(), 2), 0);
  EXPECT_EQ(second.engine.loop.frameCounter, 2u);
}

TEST(Startup, ARestartRequestStartsTheProgramAgainWithItsArguments) {
  test::GameFolder game;
  GameRun run;
  run.platform.onFrame = [&](uint64_t frame) {
    // The request is set mid-run; the spawn happens after the run ends and uses the host
    // executable with the original arguments.
    if (frame == 2) run.engine.startup.restartOnExit = 1;
  };
  EXPECT_EQ(run.run(game.path(), 4), 0);
  ASSERT_EQ(run.platform.spawns.size(), 1u);
  EXPECT_EQ(run.platform.spawns[0].program, run.engine.startup.hostExePath);
  EXPECT_EQ(run.platform.spawns[0].args,
            (std::vector<std::string>{game.path().string(), "--headless"}));
}

TEST(Startup, InfoShowsTheLicenseNoticesAsError100000) {
  test::GameFolder game;
  GameRun run;
  // `/INFO` runs no frame and exits with 1, leaving one diagnostic that starts with "error 100000"
  // and mentions libpng.
  EXPECT_EQ(run.run(game.path(), 10, {"/INFO"}), 1);
  EXPECT_EQ(run.engine.loop.frameCounter, 0u);
  EXPECT_EQ(run.engine.errors.caption, "License Information");
  ASSERT_EQ(run.platform.diagnostics.size(), 1u);
  EXPECT_EQ(run.platform.diagnostics[0].rfind("error 100000\n", 0), 0u);
  EXPECT_NE(run.platform.diagnostics[0].find("libpng"), std::string::npos);
}

TEST(Startup, QlcfgStartsTheSettingsToolInsteadOfTheGame) {
  // Both letter cases of the word must give the same result.
  for (const char* word : {"/qlcfg", "/QLCFG"}) {
    test::GameFolder game;
    GameRun run;
    EXPECT_EQ(run.run(game.path(), 10, {word}), 0);
    EXPECT_EQ(run.engine.loop.frameCounter, 0u);
    ASSERT_EQ(run.platform.spawns.size(), 1u);
    // The engine binary itself, in its settings mode, for this game's folder.
    EXPECT_EQ(run.platform.spawns[0].program, run.engine.startup.hostExePath);
    EXPECT_EQ(run.platform.spawns[0].args,
              (std::vector<std::string>{"--settings", game.path().string()}));
  }
}

// Builds an image whose appended header holds the given bytes, next to the built size and the file
// size.
ExecutableImage imageWith(uint32_t builtSize, uint64_t fileSize, std::string block) {
  ExecutableImage image;
  image.builtSize = builtSize;
  image.fileSize = fileSize;
  image.appendedHeader.assign(block.begin(), block.end());
  return image;
}

TEST(Startup, TheAppendedBlockMarksAPackagedGame) {
  struct Case {
    const char* name;
    ExecutableImage image;
    uint8_t packaged;
    uint32_t offset;
  };
  // The length 16 is given explicitly because the blocks contain zero bytes; built from a plain C
  // string, the text would stop at the first zero.
  const std::string qler("QLER\x78\x56\x34\x12\0\0\0\0\0\0\0\0", 16);
  const std::string other("QLEX\x78\x56\x34\x12\0\0\0\0\0\0\0\0", 16);
  // The offset is read even when the block is not accepted, as with "wrong magic" and "built size
  // 4". Only the first case, with a file larger than the built size and the right magic, sets the
  // packaged flags.
  const Case cases[] = {
      {"appended", imageWith(1000, 5000, qler), 1, 0x12345678},
      {"nothing appended", imageWith(1000, 1000, ""), 0, 0},
      {"wrong magic", imageWith(1000, 5000, other), 0, 0x12345678},
      {"built size 4", imageWith(4, 5000, qler), 0, 0x12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::GameFolder game;
    GameRun run;
    // Every case still runs its single frame, packaged or not.
    run.platform.image = c.image;
    EXPECT_EQ(run.run(game.path(), 1), 0);
    EXPECT_EQ(run.engine.startup.packagedData, c.packaged);
    EXPECT_EQ(run.engine.startup.appendedData, c.packaged);
    EXPECT_EQ(run.engine.startup.appendedOffset, c.offset);
    EXPECT_EQ(run.engine.loop.frameCounter, 1u);
  }
}

TEST(Startup, AnExecutableWithoutABuiltSizeSaysFSAndLeaves) {
  test::GameFolder game;
  GameRun run;
  // A built size of 0 shows one box reading "FS", runs no frame, and exits with 0.
  run.platform.image = imageWith(0, 5000, "");
  EXPECT_EQ(run.run(game.path(), 10), 0);
  ASSERT_EQ(run.platform.messageBoxes.size(), 1u);
  EXPECT_EQ(run.platform.messageBoxes[0].text, "FS");
  EXPECT_EQ(run.engine.loop.frameCounter, 0u);
}

TEST(Startup, AScreenSaverBuildHandlesItsArguments) {
  struct Case {
    std::vector<std::string> args;
    bool runs;
    bool showsVersion;
  };
  const Case cases[] = {
      {{}, false, true},           {{"/c"}, false, true},          {{"-C"}, false, true},
      {{"/a", "1"}, false, false}, {{"/p", "1234"}, false, false}, {{"/s"}, true, false},
  };
  // With this block the arguments decide. No argument, "/c" or "-C" shows one version box; "/a"
  // and "/p" leave silently; only "/s" runs a frame.
  const std::string block("QLER\0\0\0\0\x40\0\0\0\0\0\0\0", 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    test::GameFolder game;
    GameRun run;
    run.platform.image = imageWith(1000, 5000, block);
    EXPECT_EQ(run.run(game.path(), 1, c.args), 0);
    EXPECT_EQ(run.engine.loop.frameCounter, c.runs ? 1u : 0u);
    ASSERT_EQ(run.platform.messageBoxes.size(), c.showsVersion ? 1u : 0u);
    if (c.showsVersion) {
      EXPECT_EQ(run.platform.messageBoxes[0].caption, "情報");
      EXPECT_EQ(run.platform.messageBoxes[0].text, "スクリーンセーバー\n\nVersion 1.00");
    }
  }
}

TEST(Startup, AnErrorReportWithQuitEndsTheRunWithCodeOne) {
  test::GameFolder game;
  GameRun run;
  run.platform.onFrame = [&](uint64_t frame) {
    // The report at frame 3 ends the run there with exit code 1, even though the limit is 100
    // frames.
    if (frame == 3) reportErrorPlain(run.engine, 104060, 1, {"a.png"});
  };
  EXPECT_EQ(run.run(game.path(), 100), 1);
  EXPECT_EQ(run.engine.loop.frameCounter, 3u);
}

}  // namespace
}  // namespace quillo
