// The file query command (fileInformation), the registry command and the
// registry file behind it, and the desktop's associated programs. The games
// place their files in the game folder and point the XDG folders at
// temporary ones before they run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis.h"
#include "files/registry_file.h"
#include "support/scoped_env.h"
#include "support/script_run.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;
using test::TempFolder;

// Parent folders are created first, so nested names such as bg/ev01.psd need no separate setup.
// The bytes are written unchanged in binary mode.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using test::ScopedEnv;

// A host path as the engine writes it: Shift-JIS, '\' between components.
std::string engineForm(const fs::path& path) {
  // The generic string always separates components with '/'. Converting to Shift-JIS before the
  // swap only changes real '/' bytes, since Shift-JIS trail bytes never take the value 0x2F.
  std::string text = sjisFromUtf8(path.generic_string());
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// ---- fileInformation ----

TEST(FileInformationCommand, AnswersExistenceAndSizeForEachKindOfName) {
  // Each case holds the arguments to one fileInformation call and the integer it must store.
  const struct {
    const char* arguments;
    int64_t expected;
  } cases[] = {
      {"folderPath=\"bg\", exists=1", 1},
      {"folderPath=\"BG\", exists=1", 1},  // names ignore case
      {"folderPath=\"data.txt\", exists=1", 0},
      {"folderPath=\"none\", exists=1", 0},
      {"folderPath=\"表\", exists=1", 1},  // its trail byte is the one of '\'
      {"dataPath=\"data.txt\", exists=1", 1},
      {"dataPath=\"bg\\\\ev01.psd\", exists=1", 1},
      {"dataPath=\"se/hit\", exists=1", 0},  // data names get no extension
      {"dataPath=\"Data.TXT\", size=1", 5},
      {"dataPath=\"ア.TXT\", size=1", 2},  // its trail byte is the one of 'A'
      {"dataPath=\"bg\", size=1", 0},
      {"dataPath=\"missing.txt\", size=1", 0},
      {"imagePath=\"bg/ev01\", exists=1", 1},  // only the .psd exists
      {"imagePath=\"bg/ev02\", exists=1", 0},
      {"imagePath=\"bg/ev01.psd\", size=1", 0},  // sizes are for data names
      {"soundPath=\"se/HIT\", exists=1", 1},
      {"soundPath=\"bg/ev01\", exists=1", 0},
      // The argument with the higher number names the object and asks the question.
      {"folderPath=\"bg\", dataPath=\"data.txt\", size=1", 5},
      {"dataPath=\"data.txt\", size=1, exists=1", 5},
  };
  // The game folder gets a 5-byte data.txt, bg/ev01.psd, se/hit.wav, a 2-byte ア.txt and an empty
  // folder 表. The cases query these by folder, data, image and sound names.
  ScriptRun run;
  writeFile(run.game.path() / "data.txt", "12345");
  writeFile(run.game.path() / "bg" / "ev01.psd", "psd");
  writeFile(run.game.path() / "se" / "hit.wav", "wav");
  writeFile(run.game.path() / "ア.txt", "ab");
  fs::create_directories(run.game.path() / "表");

  // Every element of r starts at -1, so a case the command leaves unanswered shows as -1 rather
  // than as a 0 answer.
  std::string script = "var int r[" + std::to_string(std::size(cases)) + "] = -1\n" +
                       "var float f[3] = -1\nvar int untouched = -1\n*SYSTEM_START\n";
  // Case i stores into r[i], and the check loop below reads it back by the same index.
  for (size_t i = 0; i < std::size(cases); ++i) {
    script += "fileInformation " + std::string(cases[i].arguments) + ", result=r[" +
              std::to_string(i) + "]\n";
  }
  // The float results check that answers also go into floats. The two calls into untouched each
  // lack either a name or a question. The last call has no result at all and must still raise no
  // error.
  script += R"(fileInformation dataPath="data.txt", exists=1, result=f[0]
fileInformation folderPath="none", exists=1, result=f[1]
fileInformation dataPath="data.txt", size=1, result=f[2]
fileInformation dataPath="data.txt", result=untouched
fileInformation exists=1, result=untouched
fileInformation dataPath="data.txt", exists=1
quit
)";
  ASSERT_RUNS(run, script);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(run.integer("r", static_cast<int64_t>(i)), cases[i].expected) << cases[i].arguments;
  }
  // Existence comes back into a float as 1.0 or 0.0, matching the integer answers.
  EXPECT_EQ(run.floating("f", 0), 1.0);
  EXPECT_EQ(run.floating("f", 1), 0.0);
  EXPECT_EQ(run.floating("f", 2), 5.0);
  EXPECT_EQ(run.integer("untouched"), -1);  // no name or no question: no answer
}

TEST(FileInformationCommand, AnAnswerOfTheWrongKindIsReported) {
  const struct {
    const char* what;
    const char* script;
  } cases[] = {
      {"a number into a string",
       "var string s\nvar int after\n*SYSTEM_START\n"
       "fileInformation dataPath=\"x\", exists=1, result=s\nafter = 1\nquit\n"},
      {"a program into a number",
       "var int n\nvar int after\n*SYSTEM_START\n"
       "fileInformation folderPath=\"x\", program=1, result=n\nafter = 1\nquit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run;
    ASSERT_RUNS(run, c.script);
    // Both kinds of mismatch raise the one error 101140. The line after the command is never run,
    // so after stays 0, unlike the file command's failed write, where the script went on.
    EXPECT_EQ(run.errors(), std::vector<int>{101140});
    EXPECT_EQ(run.integer("after"), 0);
  }
}

// A desktop's files in a temporary folder: the MIME globs, the default
// applications and their desktop entries, and a program on $PATH.
class DesktopSetup {
 public:
  // Each ScopedEnv points one variable at a folder under root_ for as long as the object lives.
  // PATH holds only bin, so the bare name notes can resolve only to root/bin/notes. XDG_DATA_DIRS
  // puts a relative entry before share.
  DesktopSetup()
      : configHome_("XDG_CONFIG_HOME", (root_.path() / "config").string()),
        configDirs_("XDG_CONFIG_DIRS", (root_.path() / "etc").string()),
        dataHome_("XDG_DATA_HOME", (root_.path() / "data").string()),
        dataDirs_("XDG_DATA_DIRS", "relative/ignored:" + (root_.path() / "share").string()),
        path_("PATH", (root_.path() / "bin").string()) {
    const fs::path& root = root_.path();
    // The lines are weight:type:pattern. Here *.txt maps to text/plain at weight 40, and
    // README.txt to text/x-readme at 90 with the cs flag.
    writeFile(root / "data/mime/globs2",
              "# weight:type:pattern\n50:image/png:*.png\n40:text/plain:*.txt\n"
              "90:text/x-readme:README.txt:cs\n");
    // The higher weight wins over the data home's own line.
    writeFile(root / "share/mime/globs2", "60:text/x-notes:*.txt\r\n");
    // The user's Default Applications list gone.desktop, which has no file, before viewer.desktop.
    // The Added Associations entry other.desktop must not be the answer for image/png.
    writeFile(root / "config/mimeapps.list",
              "[Added Associations]\nimage/png=other.desktop;\n"
              "[Default Applications]\nimage/png=gone.desktop;viewer.desktop;\n");
    // The system list writes the type in capitals, yet it must still match text/x-notes.
    writeFile(root / "etc/mimeapps.list", "[Default Applications]\nTEXT/X-NOTES=notes.desktop\n");
    // Exec quotes a program path containing a blank and adds %f. Only the path is returned, with
    // its '/' turned to '\\'. The Exec of the Edit action is not used.
    writeFile(root / "data/applications/viewer.desktop",
              "[Desktop Entry]\nName=Viewer\nExec=\"/opt/pic view/viewer\" %f\n"
              "[Desktop Action Edit]\nExec=/bin/false\n");
    writeFile(root / "data/applications/other.desktop", "[Desktop Entry]\nExec=/bin/other\n");
    // Exec gives notes by bare name, so it is looked up on PATH and returned as a full path.
    writeFile(root / "share/applications/notes.desktop", "[Desktop Entry]\nExec=notes --open %U\n");
    writeFile(root / "bin/notes", "#!/bin/sh\n");
    // bin/notes is made executable, as a program found on PATH must be.
    fs::permissions(root / "bin/notes", fs::perms::owner_all);
  }
  const fs::path& root() const { return root_.path(); }

 private:
  // root_ is declared before the ScopedEnvs, so it is built first and its path can be used in
  // their initializers. It is also destroyed last, after the variables have been restored.
  TempFolder root_;
  ScopedEnv configHome_, configDirs_, dataHome_, dataDirs_, path_;
};

TEST(FileInformationCommand, ProgramNamesTheDesktopsDefaultApplication) {
  DesktopSetup desktop;
  ScriptRun run;
  // Every p element starts as "old", so an empty result shows the command actually stored "".
  ASSERT_RUNS(run, R"(
var string p[5] = "old"
*SYSTEM_START
fileInformation dataPath="cg/Title.PNG", program=1, result=p[0]
fileInformation imagePath="memo.txt", program=1, result=p[1]
fileInformation soundPath="x.unknown", program=1, result=p[2]
fileInformation folderPath="bg", program=1, result=p[3]
fileInformation dataPath="README.TXT", program=1, result=p[4]
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Title.PNG is lowered to title.png and typed image/png. gone.desktop is skipped because it has
  // no file, so viewer.desktop answers, and its quoted Exec path comes back in engine form.
  EXPECT_EQ(run.text("p", 0), "\\opt\\pic view\\viewer");
  // memo.txt is typed text/x-notes by the higher weight, and that type's program notes is found on
  // PATH.
  EXPECT_EQ(run.text("p", 1), engineForm(desktop.root() / "bin/notes"));
  EXPECT_EQ(run.text("p", 2), "");  // no type
  EXPECT_EQ(run.text("p", 3), "");  // folders have no program
  // Names are lower-cased first, so the case-sensitive pattern never matches.
  EXPECT_EQ(run.text("p", 4), engineForm(desktop.root() / "bin/notes"));
}

// ---- registry ----

TEST(RegistryCommand, ReadsStringValuesFromTheGamesRegistryFile) {
  // XDG_CONFIG_HOME is pointed at a temporary folder. registryFilePath then derives the file under
  // it from the game folder, the same place the engine reads from.
  TempFolder config;
  ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  ScriptRun run;
  // "あ" 600 times in UTF-8, 1200 bytes in Shift-JIS.
  std::string wide;
  for (int i = 0; i < 600; ++i) wide += "あ";
  // The file holds a comment line, a section naming the key with '\\', an unquoted value, a quoted
  // name with quoted text, a 1030-byte value and the 1200-byte wide one.
  writeFile(registryFilePath(config.path(), run.game.path()),
            "; written by the installer\n"
            "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\n"
            "InstallPath=C:\\Games\\Game\n"
            "\"Value With Spaces\"=\"テキスト\"\n"
            "Long=" +
                std::string(1030, 'x') + "\nWide=" + wide + "\n");

  ASSERT_RUNS(run, R"(
var string s[8] = "old"
var int n[2] = 7
var float f = 2.5
*SYSTEM_START
registry key="HKEY_CURRENT_USER\\Software\\Maker\\Game", valueName="InstallPath", result=s[0]
registry key="HKEY_CURRENT_USER/software/maker/game", valueName="value with spaces", result=s[1]
registry key="HKEY_CURRENT_USER/Software/Maker/Game", valueName="Missing", result=s[2]
registry key="HKEY_LOCAL_MACHINE/Software/Maker/Game", valueName="InstallPath", result=s[3]
registry key="hkey_current_user/Software/Maker/Game", valueName="InstallPath", result=s[4]
registry key="HKEY_CURRENT_USER", valueName="InstallPath", result=s[5]
registry key="HKEY_CURRENT_USER/Software/Maker/Game", valueName="Long", result=s[6]
registry key="HKEY_CURRENT_USER/Software/Maker/Game", valueName="Wide", result=s[7]
registry key="HKEY_CURRENT_USER/Software/Maker/Game", valueName="InstallPath", result=n[0]
registry key="HKEY_CURRENT_USER/Software/Maker/Game", valueName="Missing", result=n[1]
registry key="HKEY_CURRENT_USER/Software/Maker/Game", valueName="Missing", result=f
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.text("s", 0), "C:\\Games\\Game");
  // The file is UTF-8, and the value comes back converted to Shift-JIS.
  EXPECT_EQ(run.text("s", 1), sjisFromUtf8("テキスト"));
  EXPECT_EQ(run.text("s", 2), "");
  EXPECT_EQ(run.text("s", 3), "");     // another root is another key
  EXPECT_EQ(run.text("s", 4), "old");  // roots are named in capitals
  EXPECT_EQ(run.text("s", 5), "old");  // a root alone names no key
  // The 1030-byte value is cut to 1023 bytes.
  EXPECT_EQ(run.text("s", 6), std::string(1023, 'x'));
  std::string cutWide;
  // 511 characters make 1022 bytes, and a 512th would reach 1024, past the 1023-byte limit. So the
  // text stops one byte short rather than split a character.
  for (int i = 0; i < 511; ++i) cutWide += "あ";
  EXPECT_EQ(run.text("s", 7), sjisFromUtf8(cutWide));  // no character cut in half
  EXPECT_EQ(run.integer("n", 0), 7);  // a number learns nothing from a found string
  // A missing value clears a number to 0 and a float to 0.0, as it clears a string to "".
  EXPECT_EQ(run.integer("n", 1), 0);
  EXPECT_EQ(run.floating("f"), 0.0);
}

TEST(RegistryCommand, WithoutAFileEveryValueIsMissing) {
  TempFolder config;
  ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string s = "old"
var int n = 7
*SYSTEM_START
registry key="HKEY_CURRENT_USER/Software/X", valueName="Y", result=s
registry key="HKEY_CURRENT_USER/Software/X", valueName="Y", result=n
registry key="HKEY_CURRENT_USER/Software/X", valueName="Y"
quit
)");
  // The third call has no result and must still raise no error.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Both results are cleared even though no registry file exists.
  EXPECT_EQ(run.text("s"), "");
  EXPECT_EQ(run.integer("n"), 0);
}

TEST(RegistryFile, ParsesSectionsValuesQuotesAndComments) {
  const struct {
    const char* what;
    std::string_view file;
    const char* key;
    const char* name;
    const char* expected;  // nullptr: no such value
  } cases[] = {
      {"plain value", "[HKEY_USERS\\A]\nname=value\n", "HKEY_USERS\\A", "name", "value"},
      {"blanks around name and text go", "[K]\n  name \t=  some text  \n", "K", "name",
       "some text"},
      {"keys and names ignore case, '/' is '\\'", "[HKEY_USERS\\Soft\\X]\nName=v\n",
       "hkey_users/soft/X", "NAME", "v"},
      {"a '\\' ending the section counts for nothing", "[K\\]\na=1\n", "K", "a", "1"},
      {"quoted name and text keep their insides", "[K]\n\"a = b\" = \"  c  \"\n", "K", "a = b",
       "  c  "},
      {"no escapes inside quotes", "[K]\np=\"C:\\dir\\\"\n", "K", "p", "C:\\dir\\"},
      {"the first '=' of an unquoted name splits", "[K]\na=b=c\n", "K", "a", "b=c"},
      {"an empty text is a value", "[K]\na=\n", "K", "a", ""},
      {"@ is the unnamed value", "[K]\n@=default\n", "K", "", "default"},
      {"the later line wins", "[K]\na=1\n[L]\na=3\n[K]\na=2\n", "K", "a", "2"},
      {"CR LF, lone CR and a byte order mark", "\xEF\xBB\xBF[K]\r\na=1\rb=2\r\n", "K", "b", "2"},
      {"';' comments", "[K]\n;a=1\n", "K", ";a", nullptr},
      {"'#' comments", "[K]\n# a=1\n", "K", "# a", nullptr},
      {"values before any section", "a=1\n[K]\n", "", "a", nullptr},
      {"values below an unclosed section", "[K]\na=1\n[L\na=2\n", "K", "a", "1"},
      {"an unclosed quoted name", "[K]\n\"a=1\n", "K", "\"a", nullptr},
      {"a quoted name without '='", "[K]\n\"a\" 1\n", "K", "a", nullptr},
      {"a line without '='", "[K]\njust words\n", "K", "just words", nullptr},
      {"an empty unquoted name", "[K]\n=1\n", "K", "", nullptr},
      {"a last line without a line end", "[K]\na=1", "K", "a", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case parses only its own text. find takes the key and name as a script would give them,
    // so the case and '/' rules apply when looking up.
    const RegistryValues values = parseRegistryFile(c.file);
    // find returns a pointer into values, or null when the key or name is absent.
    const std::string* found = values.find(c.key, c.name);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, c.expected);
    }
  }
}

TEST(RegistryFile, TheGamesFolderNameBecomesAFileNameSafeWord) {
  const struct {
    fs::path gameFolder;
    const char* expected;
  } cases[] = {
      {"/games/My Game", "my game"}, {"/games/Foo/", "foo"}, {"/games/.hidden", "_hidden"},
      {"/games/a:b\tc", "a_b_c"},    {"/", "game"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(registryGameName(c.gameFolder), c.expected) << c.gameFolder;
  }
  // The file sits at the config folder, then quillo, then the game name, then registry.ini.
  EXPECT_EQ(registryFilePath("/home/u/.config", "/games/Foo"),
            fs::path("/home/u/.config/quillo/foo/registry.ini"));
}

}  // namespace
}  // namespace quillo
