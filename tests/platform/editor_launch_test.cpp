// Opening a script at a line in the user's editor: how the command is read
// from the user's settings, and that no program from the game folder starts.
#include "platform/host/editor_launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

using test::ScopedEnv;

void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  // The add option sets only the owner's execute bit and keeps the mode the file was created with.
  if (executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
}

TEST(EditorLaunch, CommandsSplitIntoWordsWithoutAShell) {
  struct Case {
    const char* text;
    std::optional<Words> words;
  };
  // No shell expansion is done: $HOME, ~, globs, ; | and backticks stay literal. Adjacent quoted
  // and unquoted parts join into one word, so a"b c"d'e f' gives "ab cde f". An unclosed quote or
  // a trailing backslash gives nullopt, while empty text gives no words at all.
  const Case cases[] = {
      {"code -g {file}:{line}", Words{"code", "-g", "{file}:{line}"}},
      {"  vim\t\t-p   x  ", Words{"vim", "-p", "x"}},
      {"", Words{}},
      {"'a b' \"c d\"", Words{"a b", "c d"}},
      {"a\"b c\"d'e f'", Words{"ab cde f"}},
      {"\"\" ''", Words{"", ""}},
      {R"("a\"b\\c\d")", Words{R"(a"b\c\d)"}},
      {R"('a\' b\ c \$x)", Words{R"(a\)", "b c", "$x"}},
      {"$HOME ~/bin/ed *.qs a;b|c `x`", Words{"$HOME", "~/bin/ed", "*.qs", "a;b|c", "`x`"}},
      {"\"open", std::nullopt},
      {"'open", std::nullopt},
      {"ends\\", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host::splitCommandWords(c.text), c.words);
  }
}

TEST(EditorLaunch, TheEditorLineOfTheConfigurationFile) {
  struct Case {
    const char* text;
    std::optional<std::string> editorTemplate;
  };
  // Only a line whose key is exactly "editor", followed by "=", counts. Values are trimmed, "\r"
  // included, and "#" lines are skipped. The last such line wins, so a blank final value gives
  // nullopt even when an earlier line had one.
  const Case cases[] = {
      {"editor = code -g {file}:{line}\n", "code -g {file}:{line}"},
      {"# editor = nano\n\n  editor=vim  \r\n", "vim"},
      {"editor = a\nother = b\neditor = kate -l {line} {file}", "kate -l {line} {file}"},
      {"editor = a\neditor =   \n", std::nullopt},
      {"editors = x\nEditor = y\neditor\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host::editorTemplate(c.text), c.editorTemplate);
  }
}

TEST(EditorLaunch, TheUsersChoiceGivesTheCommand) {
  const fs::path file = "/games/my game/main.qs";
  struct Case {
    const char* what;
    host::EditorChoice choice;
    int32_t line;
    std::optional<Words> words;  // empty: the desktop's program
  };
  // The choice is {template, VISUAL, EDITOR}. The template is split first and the placeholders are
  // filled in afterwards, so a path with a space stays one word; without {file} the file is
  // appended. VISUAL and EDITOR get "+line" and then the file, and a blank VISUAL falls through to
  // EDITOR.
  const Case cases[] = {
      {"template",
       {"code -g {file}:{line}", "vi", "nano"},
       12,
       Words{"code", "-g", "/games/my game/main.qs:12"}},
      {"template without {file}", {"gedit", "", ""}, 12, Words{"gedit", "/games/my game/main.qs"}},
      {"placeholders inside quotes",
       {"ed '{line}<{file}>'", "", ""},
       7,
       Words{"ed", "7</games/my game/main.qs>"}},
      {"VISUAL before EDITOR",
       {std::nullopt, "emacsclient -n", "vi"},
       12,
       Words{"emacsclient", "-n", "+12", "/games/my game/main.qs"}},
      {"EDITOR", {std::nullopt, " ", "'my vi'"}, 3, Words{"my vi", "+3", "/games/my game/main.qs"}},
      {"no line is line 1",
       {std::nullopt, "", "nano"},
       0,
       Words{"nano", "+1", "/games/my game/main.qs"}},
      {"nothing chosen", {std::nullopt, "", ""}, 12, Words{}},
      {"broken template", {"'code", "vi", ""}, 12, std::nullopt},
      {"empty template", {"''", "vi", ""}, 12, std::nullopt},
      {"broken VISUAL", {std::nullopt, "\"vi", "nano"}, 12, std::nullopt},
      {"VISUAL without a program", {std::nullopt, "'' -f", "nano"}, 12, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    EXPECT_EQ(host::editorWords(c.choice, file, c.line, problem), c.words);
    // A problem is reported exactly when no words come back.
    EXPECT_EQ(problem.empty(), c.words.has_value()) << problem;
  }

  // A file name holding a placeholder is put in as it stands.
  std::string problem;
  // Placeholders are filled in only once, so "{line}" inside the file name is not replaced by 5.
  EXPECT_EQ(host::editorWords({"ed {file}", "", ""}, "/g/{line}.qs", 5, problem),
            (Words{"ed", "/g/{line}.qs"}));
}

TEST(EditorLaunch, ProgramsOfTheGameFolderAreNeverFound) {
  test::TempFolder root;
  const fs::path bin = root.path() / "bin";
  const fs::path game = root.path() / "game";
  writeFile(bin / "ed", "#!/bin/sh\n", true);
  writeFile(bin / "notes", "not a program\n");
  writeFile(game / "ed", "#!/bin/sh\n", true);
  writeFile(game / "vim", "#!/bin/sh\n", true);
  fs::create_symlink(game / "vim", bin / "vim");
  fs::create_directory_symlink(game, root.path() / "game-link");

  struct Case {
    const char* what;
    std::string word;
    std::vector<fs::path> searchPath;
    fs::path untrusted;
    fs::path program;  // empty: refused
  };
  // The first match on the search path decides, so the game's "ed" ahead of bin's is refused
  // rather than skipped. Relative entries, "bin" and the empty one, give no match. Links and ".."
  // are resolved before the result is compared with the untrusted folder, which is itself matched
  // through links. An empty untrusted folder restricts nothing.
  const Case cases[] = {
      {"from $PATH", "ed", {bin, game}, game, bin / "ed"},
      {"the first on $PATH is the game's", "ed", {game, bin}, game, {}},
      {"a link into the game folder", "vim", {bin}, game, {}},
      {"not executable", "notes", {bin}, game, {}},
      {"missing", "nano", {bin}, game, {}},
      {"relative folders of $PATH", "ed", {"bin", ""}, game, {}},
      {"an absolute path", (bin / "ed").string(), {}, game, bin / "ed"},
      {"an absolute path into the game", (game / "ed").string(), {}, game, {}},
      {"a path climbing into the game", (bin / ".." / "game" / "ed").string(), {}, game, {}},
      {"the game folder named by a link",
       (game / "ed").string(),
       {},
       root.path() / "game-link",
       {}},
      {"a relative path", "./ed", {bin}, {}, {}},
      {"a relative path with folders", "bin/ed", {bin}, {}, {}},
      {"no untrusted folder", "ed", {game}, {}, game / "ed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    EXPECT_EQ(host::resolveProgram(c.word, c.searchPath, c.untrusted, problem), c.program);
    EXPECT_EQ(problem.empty(), !c.program.empty()) << problem;
  }
}

// Records what would start, and stands in for the desktop's program.
class EditorPlatform : public test::RecordingPlatform {
 public:
  // Returns the same program whatever the file; empty means the desktop offers none.
  fs::path associatedProgram(const fs::path&) override { return desktopProgram; }
  fs::path desktopProgram;
};

TEST(EditorLaunch, TheFirstSettingOfTheUserStartsWithAnArgumentVector) {
  test::TempFolder root;
  const fs::path bin = root.path() / "bin";
  const fs::path game = root.path() / "game";
  const fs::path config = root.path() / "config";
  const fs::path file = game / "main.qs";
  // Every program exists both in bin and in the game folder, so each refusal case has a game copy
  // it could wrongly pick.
  for (const char* name : {"code", "vi", "nano", "xdg-open", "mousepad"})
    writeFile(bin / name, "#!/bin/sh\n", true);
  for (const char* name : {"code", "vi", "nano", "xdg-open", "mousepad"})
    writeFile(game / name, "#!/bin/sh\n", true);

  struct Case {
    const char* what;
    const char* editorConf;  // null: no file
    const char* visual;
    const char* editor;
    std::string path;
    fs::path desktopProgram;
    std::optional<test::RecordingPlatform::Spawn> started;
  };
  const std::string usersPath = bin.string();
  // Puts the game folder and a relative "." ahead of the user's bin, so any lookup meets the
  // game's copy first.
  const std::string gameFirst = game.string() + ":.:" + bin.string();
  // The order is editor.conf under XDG_CONFIG_HOME/quillo, then VISUAL, then EDITOR, then the
  // desktop's program, then xdg-open from $PATH. Any refusal, a broken editor.conf included,
  // starts nothing and does not try the next source.
  const Case cases[] = {
      {"editor.conf",
       "editor = code -g {file}:{line}\n",
       "vi",
       "nano",
       usersPath,
       {},
       test::RecordingPlatform::Spawn{bin / "code", {"-g", file.string() + ":42"}}},
      {"VISUAL",
       nullptr,
       "vi",
       "nano",
       usersPath,
       {},
       test::RecordingPlatform::Spawn{bin / "vi", {"+42", file.string()}}},
      {"EDITOR",
       "# nothing chosen\n",
       nullptr,
       "nano",
       usersPath,
       {},
       test::RecordingPlatform::Spawn{bin / "nano", {"+42", file.string()}}},
      {"the desktop's program", nullptr, nullptr, nullptr, usersPath, bin / "mousepad",
       test::RecordingPlatform::Spawn{bin / "mousepad", {file.string()}}},
      {"xdg-open",
       nullptr,
       nullptr,
       nullptr,
       usersPath,
       {},
       test::RecordingPlatform::Spawn{bin / "xdg-open", {file.string()}}},
      {"a broken editor.conf", "editor = 'code\n", "vi", nullptr, usersPath, {}, std::nullopt},
      {"$PATH leads into the game folder", nullptr, "vi", nullptr, gameFirst, {}, std::nullopt},
      {"xdg-open of the game folder", nullptr, nullptr, nullptr, gameFirst, {}, std::nullopt},
      {"the desktop names the game's program", nullptr, nullptr, nullptr, usersPath,
       game / "mousepad", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The config folder is cleared for each case so an earlier case's editor.conf cannot decide a
    // later one.
    fs::remove_all(config);
    if (c.editorConf) writeFile(config / "quillo" / "editor.conf", c.editorConf);
    // Each ScopedEnv lasts only one iteration, so each case sees its own settings.
    ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    ScopedEnv visual("VISUAL", c.visual);
    ScopedEnv editor("EDITOR", c.editor);
    ScopedEnv path("PATH", c.path.c_str());
    EditorPlatform platform;
    platform.desktopProgram = c.desktopProgram;

    std::string problem;
    const bool started = platform.openInEditor(file, 42, game, problem);
    EXPECT_EQ(started, c.started.has_value()) << problem;
    EXPECT_EQ(problem.empty(), started) << problem;
    // ASSERT stops the case before spawns[0] is read when nothing was started.
    ASSERT_EQ(platform.spawns.size(), c.started ? 1u : 0u);
    if (c.started) {
      EXPECT_EQ(platform.spawns[0].program, c.started->program);
      EXPECT_EQ(platform.spawns[0].args, c.started->args);
    }
  }
}

}  // namespace
}  // namespace quillo
