// The error dialog's Edit: in a development run it opens the failing script at
// its line in the editor the user chose, and never a program of the game folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/threads.h"
#include "support/file_io.h"
#include "support/scoped_env.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnv;

void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

// A program that writes its arguments, one a line, to `output`, then marks
// `output`.done, with shell built-ins only (the test's $PATH has no tools).
void writeRecorder(const fs::path& program, const fs::path& output) {
  writeFile(program,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + output.string() + "'\n: > '" +
                output.string() + ".done'\n",
            true);
}

// The arguments a recorder wrote; waits (not a timing check) for the program,
// which the engine started without waiting for it.
std::optional<std::string> recordedArguments(const fs::path& output) {
  for (int attempt = 0; attempt < 1000 && !fs::exists(output.string() + ".done"); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!fs::exists(output.string() + ".done")) return std::nullopt;
  return test::readText(output);
}

// Records what starts and starts it.
class SpawningPlatform : public test::RecordingPlatform {
 public:
  bool spawnProcess(const fs::path& program, const std::vector<std::string>& args) override {
    RecordingPlatform::spawnProcess(program, args);
    return HeadlessPlatform::spawnProcess(program, args);
  }
};

// A user of their own: home, configuration and desktop folders in `root`, no
// $VISUAL or $EDITOR, and `path` as $PATH.
struct UserEnvironment {
  explicit UserEnvironment(const fs::path& root, const std::string& path)
      : home("HOME", (root / "home").c_str()),
        configHome("XDG_CONFIG_HOME", (root / "home/.config").c_str()),
        configDirs("XDG_CONFIG_DIRS", (root / "etc").c_str()),
        dataHome("XDG_DATA_HOME", (root / "home/.local/share").c_str()),
        dataDirs("XDG_DATA_DIRS", (root / "share").c_str()),
        visual("VISUAL", nullptr),
        editor("EDITOR", nullptr),
        searchPath("PATH", path.c_str()) {}
  ScopedEnv home, configHome, configDirs, dataHome, dataDirs, visual, editor, searchPath;
};

// A game of sources whose script fails at line 4 of "scenes/first act.qs".
void writeFailingGame(const fs::path& game) {
  writeFile(game / "game.qlp", "title = \"Broken\"\nglobal int answer = 0\n");
  writeFile(game / "scenes" / "first act.qs",
            "*SYSTEM_START\nanswer = 1\n\njump (\"no\" + \"where\")\n");
}

fs::path currentFolderOrTemporary() {
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  return error ? fs::temp_directory_path() : folder;
}

// Runs the game in this process as a development run (qasm beside the test
// compiles it), the error dialog answered by `timeline`.
struct DevelopmentRun {
  SpawningPlatform platform;
  Engine engine{platform};
  // The run moves into the game folder; an earlier in-process run may have
  // left this process in a folder that is gone.
  fs::path startFolder = currentFolderOrTemporary();

  DevelopmentRun(const fs::path& game, const fs::path& timelineFile, const std::string& timeline) {
    writeFile(timelineFile, timeline);
    std::string error;
    EXPECT_TRUE(platform.loadTimeline(timelineFile, error)) << error;
    engine.errors.dialogEnabled = 1;
    engine.loop.frameLimit = 10;
    LaunchRequest launch;
    launch.gameFolder = game;
    winMain(engine, launch);
  }
  ~DevelopmentRun() { fs::current_path(startFolder); }

  std::string diagnostics() const {
    std::string all;
    for (const std::string& line : platform.diagnostics) all += line + "\n";
    return all;
  }
};

TEST(EditorJump, EditOpensTheFailingLineInTheUsersEditor) {
  test::TempFolder root, game;
  writeFailingGame(game.path());
  const fs::path editor = root.path() / "bin" / "my editor";
  const fs::path output = root.path() / "arguments";
  writeRecorder(editor, output);
  writeFile(root.path() / "home/.config/quillo/editor.conf",
            "# the editor of this test\neditor = '" + editor.string() + "' --line {line} {file}\n");
  UserEnvironment user(root.path(), (root.path() / "bin").string());

  DevelopmentRun run(game.path(), root.path() / "run.timeline", "0 answer edit\n");
  ASSERT_EQ(run.platform.errorDialogs.size(), 1u) << run.diagnostics();
  const auto& dialog = run.platform.errorDialogs[0];
  EXPECT_TRUE(dialog.request.hasEdit);
  EXPECT_TRUE(dialog.request.editEnabled);
  EXPECT_EQ(dialog.edits, 1);
  EXPECT_NE(dialog.request.text.find("scenes/first act.qs"), std::string::npos)
      << dialog.request.text;

  const fs::path script = game.path() / "scenes" / "first act.qs";
  EXPECT_EQ(recordedArguments(output), "--line\n4\n" + script.string() + "\n") << run.diagnostics();
}

TEST(EditorJump, WithoutAChoiceTheGameFoldersProgramsNeverStart) {
  test::TempFolder root, game;
  writeFailingGame(game.path());
  // Programs named like editors in the game folder, which is the current folder
  // of the run; each would leave a mark.
  const fs::path gameMark = root.path() / "game-program-ran";
  for (const char* name : {"xdg-open", "vi", "nano", "code", "gedit"})
    writeFile(game.path() / name, "#!/bin/sh\n: > '" + gameMark.string() + "'\n", true);
  const fs::path userOpener = root.path() / "bin" / "xdg-open";
  const fs::path output = root.path() / "arguments";
  writeRecorder(userOpener, output);
  const fs::path script = game.path() / "scenes" / "first act.qs";

  struct Case {
    const char* what;
    std::string path;
    bool userOpenerStarts;
  };
  const Case cases[] = {
      {"the current folder on $PATH", ".::" + (root.path() / "bin").string(), true},
      {"the game folder on $PATH", game.path().string() + ":" + (root.path() / "bin").string(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(output);
    fs::remove(output.string() + ".done");
    UserEnvironment user(root.path(), c.path);
    DevelopmentRun run(game.path(), root.path() / "run.timeline", "0 answer edit\n");
    ASSERT_EQ(run.platform.errorDialogs.size(), 1u) << run.diagnostics();
    EXPECT_EQ(run.platform.errorDialogs[0].edits, 1);
    if (c.userOpenerStarts) {
      ASSERT_EQ(run.platform.spawns.size(), 1u) << run.diagnostics();
      EXPECT_EQ(run.platform.spawns[0].program, userOpener);
      EXPECT_EQ(recordedArguments(output), script.string() + "\n");
    } else {
      EXPECT_TRUE(run.platform.spawns.empty());
      EXPECT_NE(run.diagnostics().find("game folder"), std::string::npos) << run.diagnostics();
    }
    EXPECT_FALSE(fs::exists(gameMark));
  }
}

// The dialog a report asks for, shown at once or held while the frame thread
// holds the engine lock; Edit starts the configured editor either way.
TEST(EditorJump, TheDialogCarriesEditWhereItCanBeUsed) {
  test::TempFolder root, game;
  const fs::path editor = root.path() / "bin" / "ed";
  writeFile(editor, "#!/bin/sh\n", true);
  writeFile(root.path() / "home/.config/quillo/editor.conf",
            "editor = " + editor.string() + " {file}:{line}\n");
  UserEnvironment user(root.path(), (root.path() / "bin").string());
  writeFile(root.path() / "edit.timeline", "0 answer edit\n");

  struct Case {
    const char* what;
    bool held;
    uint8_t packaged;
    std::optional<std::string> script;  // the running command's script, when one runs
    bool hasEdit;
    std::optional<fs::path> opened;  // what Edit opens, when it can be used
  };
  const Case cases[] = {
      {"a script line", false, 0, "scenes\\a.qs", true, game.path() / "scenes/a.qs:9"},
      {"held under the engine lock", true, 0, "scenes\\a.qs", true, game.path() / "scenes/a.qs:9"},
      {"no script runs", false, 0, std::nullopt, true, std::nullopt},
      {"held, no script runs", true, 0, std::nullopt, true, std::nullopt},
      {"a name leading out of the game", false, 0, "..\\..\\etc\\passwd", true, std::nullopt},
      {"a packaged game", false, 1, "scenes\\a.qs", false, std::nullopt},
      {"a packaged game, held", true, 1, "scenes\\a.qs", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::RecordingPlatform platform;
    std::string error;
    ASSERT_TRUE(platform.loadTimeline(root.path() / "edit.timeline", error)) << error;
    Engine engine(platform);
    engine.errors.dialogEnabled = 1;
    engine.startup.hostGameFolder = game.path();
    engine.startup.packagedData = c.packaged;
    if (c.script) {
      engine.vm.commandRunning = true;
      engine.vm.runningScript = sjisFromUtf8(*c.script);
      engine.vm.runningLine = 9;
    }
    if (c.held) {
      FrameThreadLock lock(engine);
      reportError(engine, 108180, 1);
      EXPECT_TRUE(platform.errorDialogs.empty());
    } else {
      reportError(engine, 108180, 1);
    }

    ASSERT_EQ(platform.errorDialogs.size(), 1u);
    const ErrorDialogRequest& request = platform.errorDialogs[0].request;
    EXPECT_EQ(request.caption, "QUILLO Debug Info.");
    EXPECT_EQ(request.text, sjisToUtf8(engine.errors.lastReport));
    EXPECT_EQ(request.hasEdit, c.hasEdit);
    EXPECT_EQ(request.editEnabled, c.opened.has_value());
    if (c.opened) {
      ASSERT_EQ(platform.spawns.size(), 1u);
      EXPECT_EQ(platform.spawns[0].program, editor);
      EXPECT_EQ(platform.spawns[0].args, std::vector<std::string>{c.opened->string()});
    } else {
      EXPECT_TRUE(platform.spawns.empty());
    }
  }
}

}  // namespace
}  // namespace quillo
