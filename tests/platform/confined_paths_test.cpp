// File and folder operations confined to the game and save folders: refused
// paths and symbolic links leave everything outside untouched, and the
// operations themselves work. Every test runs twice: resolving with openat2,
// and walking component by component as on a kernel without it.
#include "platform/host/confined_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Refusals caused by a symbolic link must carry exactly this reason, since the tests compare it
// for equality rather than by prefix, so the wording has to match the implementation's to the
// letter.
constexpr std::string_view kLink = "refused: a symbolic link on the way";

// Views the characters as bytes without copying, so the span is only valid while the text lives;
// every caller passes a string literal, which lives for the whole program.
std::span<const uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void writeText(const fs::path& path, std::string_view text) {
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the next line reads or snapshots them.
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
  // Binary mode on both sides keeps the bytes exact, so "12345" read back is five bytes and
  // compares equal to what was written.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What the caller hands over: a host path with its ASCII letters lower-cased.
std::string lowered(const fs::path& path) {
  // Only A to Z change, so "/tmp/x/Save" becomes "/tmp/x/save" and every other byte stays as it
  // was, temp folder included.
  std::string text = path.string();
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Everything below `folder`, links as links, to compare before and after.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Entries are keyed by path relative to `folder`, so two snapshots of the same folder compare
  // directly and any entry added, removed or changed makes them differ.
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // A link is recorded by its target and not descended into, so a link in Save pointing at
    // Outside does not pull Outside's contents into this snapshot.
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else {
      entries[name] = readText(entry.path());
    }
  }
  return entries;
}

// Only the top level is listed; tests compare it with an exact set to show that no leftover
// temporary file sits beside the target.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The bool parameter picks the resolution: false resolves with openat2, true walks component by
// component.
class ConfinedPaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The choice is set before any folder is made, so every confined call in the test body goes
    // through the chosen resolution.
    useComponentWalkForTesting(GetParam());
    fs::create_directories(game());
    fs::create_directories(save());
    // Outside holds an empty folder and a file "secret" containing "keep": these are the targets
    // that refused operations must leave untouched.
    fs::create_directories(outside() / "empty");
    writeText(outside() / "secret", "keep");
  }
  // Resets to openat2 so that the component walk chosen for one test does not carry over into
  // tests run after it.
  void TearDown() override { useComponentWalkForTesting(false); }

  // Capitals in the folder names: the caller lower-cases absolute paths too.
  fs::path game() const { return temp.path() / "Game"; }
  fs::path save() const { return temp.path() / "Save"; }
  fs::path outside() const { return temp.path() / "Outside"; }
  // Game comes first: the tests show that a relative path such as "x.dat" lands in the game
  // folder, while only absolute paths reach the save folder.
  ConfinedRoots roots() const { return {game(), save()}; }

  test::TempFolder temp;
};

// The test names carry the resolution, false as Openat2 and true as ComponentWalk, so a failure
// shows which way of resolving broke.
INSTANTIATE_TEST_SUITE_P(Resolution, ConfinedPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComponentWalk" : "Openat2"; });

TEST_P(ConfinedPaths, RefusedPathsTouchNothing) {
  fs::create_directories(game() / "a");
  writeText(game() / "a" / "f", "mine");
  // "Gameover" begins with "Game", so a plain string-prefix check against the game folder would
  // wrongly take it to lie inside.
  fs::create_directories(temp.path() / "Gameover");
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"empty", ""},
      {"climbing out of the game folder", "../Outside/secret"},
      {"climbing out after a step down", "a/../../Outside/secret"},
      {"climbing out to a new name", "../Outside/newdir"},
      {"any .. at all, even one that stays inside", "a/../a/f"},
      {"absolute, outside both folders", (outside() / "secret").string()},
      {"absolute, to an empty folder outside", (outside() / "empty").string()},
      {"absolute, a sibling whose name begins like the game folder",
       (temp.path() / "Gameover" / "f").string()},
      {"absolute, climbing out of the save folder", lowered(save()) + "/../Outside/secret"},
      {"a drive letter and a slash", "c:/x"},
      {"a drive letter before a name", "c:x"},
      {"a drive letter alone", "c:"},
  };
  // The whole temp folder is snapshotted, game and save included, so even a partial file left
  // inside the roots by a refused call is caught.
  const auto before = snapshot(temp.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each path is tried with all six operations; the copy is tried in both directions, with "a/f"
    // as the other end because it exists, so only the path under test can cause the refusal.
    const ConfinedResult results[] = {
        replaceFileConfined(roots(), c.path, bytes("evil")),
        deleteFileConfined(roots(), c.path),
        removeEmptyFolderConfined(roots(), c.path),
        makeFolders(roots(), c.path),
        copyFileConfined(roots(), "a/f", c.path),
        copyFileConfined(roots(), c.path, "copied"),
    };
    for (const ConfinedResult& result : results) {
      EXPECT_FALSE(result.ok);
      // The "refused: " prefix separates confinement refusals from ordinary failures such as "no
      // such file".
      EXPECT_TRUE(result.why.starts_with("refused: ")) << result.why;
    }
    // A refused path is reported as absent, so stat tells nothing about what lies outside.
    EXPECT_FALSE(statConfined(roots(), c.path).exists);
  }
  EXPECT_EQ(snapshot(temp.path()), before);
  // Reading a system file out through a copy is refused as well.
  EXPECT_FALSE(copyFileConfined(roots(), "/etc/passwd", "copied").ok);
  // The relative target "copied" would have landed in the game folder, so its absence shows the
  // refused copy wrote nothing.
  EXPECT_FALSE(fs::exists(game() / "copied"));
}

TEST_P(ConfinedPaths, AbsolutePathsBelowEitherFolderAreTakenBelowIt) {
  const std::string savePath = lowered(save());
  EXPECT_TRUE(replaceFileConfined(roots(), savePath + "/s.dat", bytes("save")).ok);
  EXPECT_TRUE(replaceFileConfined(roots(), lowered(game()) + "/g.dat", bytes("game")).ok);
  // Doubled slashes and "." are accepted and collapsed here, unlike "..", so this makes
  // Save/deep/er.
  EXPECT_TRUE(makeFolders(roots(), savePath + "//deep/./er").ok);
  EXPECT_EQ(readText(save() / "s.dat"), "save");
  EXPECT_EQ(readText(game() / "g.dat"), "game");
  EXPECT_TRUE(fs::is_directory(save() / "deep" / "er"));
  // A trailing slash on the save folder itself resolves to the folder, which then reports itself
  // as one.
  const ConfinedStat saveFolder = statConfined(roots(), savePath + "/");
  EXPECT_TRUE(saveFolder.exists && saveFolder.folder);
}

TEST_P(ConfinedPaths, LinksOutOfTheSaveFolderAreNeverFollowed) {
  // Three links in Save point out: to the Outside folder, to the file secret, and to the empty
  // folder.
  fs::create_directory_symlink(outside(), save() / "out");
  fs::create_symlink(outside() / "secret", save() / "secretlink");
  fs::create_directory_symlink(outside() / "empty", save() / "emptylink");
  writeText(game() / "mine", "mine");
  const std::string s = lowered(save());
  const auto before = snapshot(outside());

  // Each result is computed in this initializer in order, so a case that wrongly succeeded would
  // change what later cases see.
  const struct {
    const char* what;
    ConfinedResult result;
  } cases[] = {
      {"write a file there", replaceFileConfined(roots(), s + "/out/secret", bytes("evil"))},
      {"write a new file there", replaceFileConfined(roots(), s + "/out/new", bytes("evil"))},
      {"delete a file there", deleteFileConfined(roots(), s + "/out/secret")},
      {"make a folder there", makeFolders(roots(), s + "/out/newdir")},
      {"make a folder through a last link", makeFolders(roots(), s + "/emptylink/x")},
      {"take a link to a folder for a folder", makeFolders(roots(), s + "/emptylink")},
      {"remove a folder there", removeEmptyFolderConfined(roots(), s + "/out/empty")},
      {"remove the linked folder", removeEmptyFolderConfined(roots(), s + "/emptylink")},
      {"copy to there", copyFileConfined(roots(), "mine", s + "/out/secret")},
      {"copy from there", copyFileConfined(roots(), s + "/out/secret", "stolen")},
      {"copy from a link to a file", copyFileConfined(roots(), s + "/secretlink", "stolen")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.result.ok);
    // Equality with kLink shows that the refusal comes from the link check rather than from some
    // other failure along the way.
    EXPECT_EQ(c.result.why, kLink);
  }
  EXPECT_FALSE(statConfined(roots(), s + "/out/secret").exists);
  EXPECT_EQ(snapshot(outside()), before);
  EXPECT_FALSE(fs::exists(game() / "stolen"));

  // A link as the last component is the link itself, which lies inside.
  const ConfinedStat link = statConfined(roots(), s + "/secretlink");
  EXPECT_TRUE(link.exists);
  EXPECT_FALSE(link.folder);
  // The link's target holds "keep", four bytes, yet the size is 0, which shows that stat reports
  // the link itself and does not read through it.
  EXPECT_EQ(link.size, 0u);
  // Replacing puts a regular file in place of the link instead of writing through it, which the
  // two checks below confirm.
  EXPECT_TRUE(replaceFileConfined(roots(), s + "/secretlink", bytes("new")).ok);
  EXPECT_FALSE(fs::is_symlink(save() / "secretlink"));
  EXPECT_EQ(readText(save() / "secretlink"), "new");
  // A link to a folder counts as a file to delete, so it goes while the folder it named stays.
  EXPECT_TRUE(deleteFileConfined(roots(), s + "/emptylink").ok);
  EXPECT_FALSE(fs::is_symlink(save() / "emptylink"));
  EXPECT_EQ(snapshot(outside()), before);
}

TEST_P(ConfinedPaths, AFolderSwappedForALinkIsNotFollowed) {
  fs::create_directories(game() / "sub");
  writeText(game() / "sub" / "f", "mine");
  writeText(outside() / "f", "keep");
  // The first resolution succeeds. The folder is then swapped for a link, so the calls below must
  // check the path again and not reuse anything they learned before.
  EXPECT_TRUE(statConfined(roots(), "sub/f").exists);

  fs::remove_all(game() / "sub");
  fs::create_directory_symlink(outside(), game() / "sub");
  EXPECT_EQ(deleteFileConfined(roots(), "sub/f").why, kLink);
  EXPECT_EQ(replaceFileConfined(roots(), "sub/f", bytes("evil")).why, kLink);
  EXPECT_FALSE(statConfined(roots(), "sub/f").exists);
  EXPECT_EQ(readText(outside() / "f"), "keep");
}

TEST_P(ConfinedPaths, MakesEveryMissingLevel) {
  EXPECT_TRUE(makeFolders(roots(), "a/b/c").ok);
  EXPECT_TRUE(fs::is_directory(game() / "a" / "b" / "c"));
  // Making folders that already exist succeeds, so the call can be repeated safely.
  EXPECT_TRUE(makeFolders(roots(), "a/b/c").ok);
  writeText(game() / "a" / "file", "x");
  EXPECT_FALSE(makeFolders(roots(), "a/file").ok);
  // A file in the way fails, whether it is the last component or a middle one.
  EXPECT_FALSE(makeFolders(roots(), "a/file/d").ok);
  // A save folder not made yet is made with the first folder in it.
  fs::remove_all(save());
  // With the save folder gone, the call makes the save folder itself along with "slot".
  EXPECT_TRUE(makeFolders(roots(), lowered(save()) + "/slot").ok);
  EXPECT_TRUE(fs::is_directory(save() / "slot"));
}

TEST_P(ConfinedPaths, CopiesOverTheTargetLeavingNoTemporary) {
  writeText(game() / "from", "new bytes");
  writeText(game() / "to", "old");
  fs::create_directories(game() / "folder" / "inside");
  EXPECT_TRUE(copyFileConfined(roots(), "from", "to").ok);
  EXPECT_EQ(readText(game() / "to"), "new bytes");
  EXPECT_EQ(readText(game() / "from"), "new bytes");
  // A relative source in the game folder can be copied to an absolute target in the save folder.
  EXPECT_TRUE(copyFileConfined(roots(), "from", lowered(save()) + "/to").ok);
  EXPECT_EQ(readText(save() / "to"), "new bytes");

  // "to" is reset so that each failed copy below can be seen to leave the old contents in place.
  writeText(game() / "to", "old");
  EXPECT_EQ(copyFileConfined(roots(), "missing", "to").why, "no such file");
  EXPECT_EQ(copyFileConfined(roots(), "folder", "to").why, "not a regular file");
  EXPECT_FALSE(copyFileConfined(roots(), "from", "folder").ok);
  EXPECT_FALSE(copyFileConfined(roots(), "from", "nowhere/to").ok);
  EXPECT_EQ(readText(game() / "to"), "old");
  EXPECT_TRUE(fs::is_directory(game() / "folder" / "inside"));
  // Exactly these three names remain, so neither the successful nor the failed copies left a
  // temporary file behind.
  EXPECT_EQ(namesIn(game()), (std::set<std::string>{"folder", "from", "to"}));
}

TEST_P(ConfinedPaths, ReplacesFilesWhole) {
  EXPECT_TRUE(replaceFileConfined(roots(), "x.dat", bytes("abc")).ok);
  // The mode is set to owner read and write only; the check below shows that the replacement keeps
  // the old file's mode.
  fs::permissions(game() / "x.dat", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(replaceFileConfined(roots(), "x.dat", bytes("de")).ok);
  EXPECT_EQ(readText(game() / "x.dat"), "de");
  EXPECT_EQ(fs::status(game() / "x.dat").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // A missing parent folder is not created, and the reason is "no such file".
  EXPECT_EQ(replaceFileConfined(roots(), "nofolder/x.dat", bytes("a")).why, "no such file");
  fs::create_directories(game() / "folder" / "inside");
  EXPECT_FALSE(replaceFileConfined(roots(), "folder", bytes("a")).ok);
  EXPECT_TRUE(fs::is_directory(game() / "folder" / "inside"));
  // Only these two names remain, so no temporary file is left beside x.dat.
  EXPECT_EQ(namesIn(game()), (std::set<std::string>{"folder", "x.dat"}));
}

TEST_P(ConfinedPaths, DeletesFilesAndEmptyFoldersOnly) {
  fs::create_directories(game() / "full" / "inside");
  fs::create_directories(game() / "empty");
  writeText(game() / "f", "x");
  // The reasons tell a folder apart from a missing file; they do not use the "refused: " prefix.
  EXPECT_EQ(deleteFileConfined(roots(), "full").why, "a folder, not a file");
  EXPECT_EQ(deleteFileConfined(roots(), "missing").why, "no such file");
  EXPECT_FALSE(removeEmptyFolderConfined(roots(), "full").ok);
  // Removing a folder refuses both a folder with something in it and a plain file.
  EXPECT_FALSE(removeEmptyFolderConfined(roots(), "f").ok);
  EXPECT_TRUE(fs::is_directory(game() / "full" / "inside"));
  EXPECT_TRUE(fs::exists(game() / "f"));

  EXPECT_TRUE(deleteFileConfined(roots(), "f").ok);
  EXPECT_TRUE(removeEmptyFolderConfined(roots(), "empty").ok);
  EXPECT_EQ(namesIn(game()), (std::set<std::string>{"full"}));
}

TEST_P(ConfinedPaths, StatsWhatIsThere) {
  fs::create_directories(game() / "sub");
  writeText(game() / "sub" / "f", "12345");
  const struct {
    const char* path;
    ConfinedStat expected;
  } cases[] = {
      {"sub", {true, true, 0}},       {"sub/f", {true, false, 5}},
      {"./sub//f", {true, false, 5}}, {"missing", {false, false, 0}},
      {"sub/f/x", {false, false, 0}}, {"missing/x", {false, false, 0}},
      {".", {true, true, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ConfinedStat stat = statConfined(roots(), c.path);
    EXPECT_EQ(stat.exists, c.expected.exists);
    EXPECT_EQ(stat.folder, c.expected.folder);
    EXPECT_EQ(stat.size, c.expected.size);
  }
}

}  // namespace
}  // namespace quillo
