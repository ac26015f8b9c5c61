/*
 * Tests how a name from a script is found and then loaded. findFile looks in the memory cache
 * first, then the compilerOutput list, then loose files under the game folder. It matches names
 * regardless of ASCII case but keeps Shift-JIS trail bytes as part of their character, and
 * loadFoundFile then reads from the place the lookup recorded. findMediaFile tries extensions in
 * the configured order on top of normaliseMediaName's handling of dots and separators.
 * cacheAddFile keeps per-group lists, with the newest entry last and 512 entries the most a group
 * is shown to hold. Load failures report numbered errors through the platform and set the quit
 * flag.
 */
#include "storage/file_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// "ソ" and "ア" in Shift-JIS: the first has the trail byte '\', the second 'A'.
const std::string so = "\x83\x5C";
// The trail byte 0x41 is 'A'. Lowering it to 0x61 would make a different character, so the folding
// tests use it to check that trail bytes are left as they are.
const std::string a = "\x83\x41";

// The block is copied byte for byte into a string so that EXPECT_EQ can compare it and print it on
// failure.
std::string bytesOf(const FileBlock& block) { return std::string(block.begin(), block.end()); }

// A game folder (a subfolder, so that ".." has a sibling to reach) and an engine on it.
struct Game {
  // Each Game owns a fresh temporary folder, so no case sees another case's files. The image order
  // set here is the one the FindMediaFile cases replace per case.
  Game() {
    fs::create_directories(gameFolder());
    engine.startup.hostGameFolder = gameFolder();
    // With this order the cases below show code 1 as png and 2 as bmp for images. For sounds, 1
    // and 2 put ogg before wav.
    engine.config.imageExtensionOrder = {1, 2, 3, 4, 5};
    engine.config.soundExtensionOrder = {1, 2};
  }

  fs::path gameFolder() const { return folder.path() / "game"; }

  // `relative` is a host path (UTF-8) below the game folder.
  void writeFile(const fs::path& relative, std::string_view bytes) {
    // The parent folders are created first, so nested names such as "bg/sub/ev01.png" or the
    // sibling path "../common/se.ogg" can be written.
    const fs::path path = gameFolder() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void addCached(int group, std::string name, std::string_view bytes,
                 FileType type = FileType::other) {
    // Entries are appended, so the newest is last, the same order cacheAddFile keeps. The bytes
    // are held through a shared pointer to const data.
    engine.files.cache.groups[group].push_back(
        {std::move(name), type, std::make_shared<const FileBlock>(bytes.begin(), bytes.end())});
  }
  void addCompilerOutput(std::string name, std::string_view bytes) {
    engine.files.compilerOutput.push_back({std::move(name), FileBlock(bytes.begin(), bytes.end())});
  }

  struct Read {
    FileSource source = FileSource::none;
    std::string bytes;
  };
  // Find then load, as every reader does.
  Read read(std::string_view name) {
    FileLocation location;
    // A miss returns source none with empty bytes, which the cases read as "nothing was found".
    // Passing true asks findFile to set the type from the extension.
    if (findFile(engine, name, location, true) != FindStatus::found) return {};
    EXPECT_EQ(loadFoundFile(engine, location, name), LoadStatus::loaded);
    // Whatever the source, the size recorded in the location must equal the number of bytes
    // actually loaded.
    EXPECT_EQ(static_cast<size_t>(location.size), location.data.size());
    return {location.source, bytesOf(location.data)};
  }

  std::vector<std::string> cachedNames(int group) {
    std::vector<std::string> names;
    for (const CacheEntry& entry : engine.files.cache.groups[group]) names.push_back(entry.name);
    return names;
  }

  test::TempFolder folder;
  test::RecordingPlatform platform;
  Engine engine{platform};
};

// Joining Game with testing::Test lets TEST_F bodies use the Game members directly.
struct FileLookup : testing::Test, Game {};

TEST(FindFile, SourcesInLookupOrderWithNamesInAnyCase) {
  struct Placement {
    FileSource where;
    std::string name;  // Shift-JIS, or for loose files a host path below the game folder
    std::string bytes;
  };
  struct Case {
    const char* label;
    std::vector<Placement> placements;
    std::string query;
    FileSource expectedSource;
    std::string expectedBytes;
    bool appendedData = false;
  };
  using enum FileSource;
  // The precedence is the cache, then the compilerOutput list, then loose files, and an appended
  // archive changes none of it. Loose names are matched per component, an exact-case name is
  // preferred, and otherwise the first matching name in byte order wins.
  const Case cases[] = {
      {"the cache before a loose file",
       {{looseFile, "ev01.png", "disk"}, {memoryCache, "ev01.png", "cache"}},
       "ev01.png",
       memoryCache,
       "cache"},
      {"the cache before the compiler output",
       {{compilerOutput, "a.png", "compiler"}, {memoryCache, "a.png", "cache"}},
       "a.png",
       memoryCache,
       "cache"},
      {"the compiler output before a loose file",
       {{looseFile, "qlbin/qlc.qbn", "disk"}, {compilerOutput, "qlbin\\qlc.qbn", "compiler"}},
       "qlbin\\qlc.qbn",
       compilerOutput,
       "compiler"},
      {"with an appended archive the cache still comes first",
       {{looseFile, "ev01.png", "disk"}, {memoryCache, "ev01.png", "cache"}},
       "ev01.png",
       memoryCache,
       "cache",
       true},
      {"with an appended archive loose files are still found",
       {{looseFile, "bg/ev01.png", "disk"}},
       "BG\\EV01.PNG",
       looseFile,
       "disk",
       true},
      {"cache names ignore case",
       {{memoryCache, "bg\\abc.png", "cache"}},
       "BG\\ABC.PNG",
       memoryCache,
       "cache"},
      {"compiler output names ignore case",
       {{compilerOutput, "QLBIN\\QLC.QBN", "compiler"}},
       "qlbin\\qlc.qbn",
       compilerOutput,
       "compiler"},
      {"every loose component ignores case",
       {{looseFile, "bg/ev01.png", "disk"}},
       "BG\\EV01.PNG",
       looseFile,
       "disk"},
      {"'/' separates as '\\' does",
       {{looseFile, "bg/sub/ev01.png", "disk"}},
       "Bg/SUB\\ev01.png",
       looseFile,
       "disk"},
      {"'..' cancels the component before it, which need not exist",
       {{looseFile, "ev01.png", "disk"}},
       "missing\\..\\.\\EV01.png",
       looseFile,
       "disk"},
      {"'..' reaches a sibling of the game folder",
       {{looseFile, "../common/se.ogg", "sibling"}},
       "..\\COMMON\\se.ogg",
       looseFile,
       "sibling"},
      {"an exact name wins over one in another case",
       {{looseFile, "EV01.png", "upper"}, {looseFile, "ev01.png", "lower"}},
       "ev01.png",
       looseFile,
       "lower"},
      {"otherwise the first name in byte order",
       {{looseFile, "ev01.png", "lower"}, {looseFile, "EV01.png", "upper"}},
       "Ev01.PNG",
       looseFile,
       "upper"},
      {"a trail byte '\\' neither separates nor breaks the conversion",
       {{looseFile, "ソ/ソ.txt", "disk"}},
       so + "\\" + so + ".TXT",
       looseFile,
       "disk"},
      {"a folder is not found", {{looseFile, "ev01.png/inner.png", "disk"}}, "ev01.png", none, ""},
      {"a drive prefix is not found",
       {{looseFile, "C:/ev01.png", "disk"}},
       "C:\\ev01.png",
       none,
       ""},
      {"a trail byte in A-Z is not folded (ア is not ヂ)",
       {{memoryCache, a + ".png", "cache"}},
       "\x83\x61.png",
       none,
       ""},
      {"no source has the name", {{looseFile, "ev01.png", "disk"}}, "ev02.png", none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh Game per case keeps one case's placements out of the next case.
    Game game;
    game.engine.startup.appendedData = c.appendedData;
    for (const Placement& placement : c.placements) {
      switch (placement.where) {
        case looseFile:
          game.writeFile(placement.name, placement.bytes);
          break;
        case compilerOutput:
          game.addCompilerOutput(placement.name, placement.bytes);
          break;
        case memoryCache:
          // All cache placements go into group 0, because findFile is expected to search the
          // groups for any match.
          game.addCached(0, placement.name, placement.bytes);
          break;
        default:
          // FAIL() returns from the whole test body, not only from the loop.
          FAIL() << "no such placement";
      }
    }
    const Game::Read result = game.read(c.query);
    EXPECT_EQ(result.source, c.expectedSource);
    EXPECT_EQ(result.bytes, c.expectedBytes);
    // Neither a hit nor a miss may report anything through the platform: the lookup stays quiet.
    EXPECT_TRUE(game.platform.diagnostics.empty());
  }
}

// Passing false leaves the type as other even for a loose png. Passing true takes it from the
// ending whatever its case: ev01.PNG on disk gives png. A cache entry reports its stored type and
// group instead (qcg under a .png name), and the compilerOutput list always reports other.
TEST_F(FileLookup, TypeComesFromTheExtensionOnlyWhenAskedOrFromTheCacheEntry) {
  writeFile("ev01.PNG", "disk");
  addCached(2, "face.png", "cache", FileType::qcg);
  addCompilerOutput("ev02.png", "compiler");
  FileLocation location;
  ASSERT_EQ(findFile(engine, "ev01.png", location, false), FindStatus::found);
  EXPECT_EQ(location.source, FileSource::looseFile);
  EXPECT_EQ(location.type, FileType::other);
  ASSERT_EQ(findFile(engine, "ev01.png", location, true), FindStatus::found);
  EXPECT_EQ(location.source, FileSource::looseFile);
  EXPECT_EQ(location.type, FileType::png);
  ASSERT_EQ(findFile(engine, "face.png", location, true), FindStatus::found);
  EXPECT_EQ(location.source, FileSource::memoryCache);
  EXPECT_EQ(location.type, FileType::qcg);
  EXPECT_EQ(location.cacheGroup, 2);
  ASSERT_EQ(findFile(engine, "ev02.png", location, true), FindStatus::found);
  EXPECT_EQ(location.source, FileSource::compilerOutput);
  EXPECT_EQ(location.type, FileType::other);
  // A miss resets the source to none, even though this location still held the previous hit.
  ASSERT_EQ(findFile(engine, "ev03.png", location, true), FindStatus::notFound);
  EXPECT_EQ(location.source, FileSource::none);
}

// Only a whole known ending after the last dot counts. ".jpeg", "png" with no dot and "a.png.txt"
// are other, while a name that is only ".png" is png.
TEST(FileTypeOfName, EndingsIgnoringCase) {
  const std::pair<const char*, FileType> cases[] = {
      {"a.BMP", FileType::bmp}, {"a.png", FileType::png},    {"a.Jpg", FileType::jpg},
      {"a.gif", FileType::gif}, {"a.wav", FileType::wav},    {"a.OGG", FileType::ogg},
      {"a.psd", FileType::psd}, {"a.qcg", FileType::qcg},    {"a.psb", FileType::psb},
      {".png", FileType::png},  {"a.jpeg", FileType::other}, {"a.png.txt", FileType::other},
      {"png", FileType::other}, {"", FileType::other},
  };
  for (const auto& [name, type] : cases) {
    EXPECT_EQ(fileTypeOfName(name), type) << name;
  }
}

// Names are split on both '/' and '\'. "." is dropped, ".." removes the kept component before it
// if there is one, and ASCII letters outside trail bytes are lowered. For "a\b\..\..\..\c", the
// first two ".." remove b and then a, the third has nothing to remove, and c is left.
TEST(NormaliseMediaName, ResolvesDotsLowersAndUsesBackslashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"bg\\..\\ev01", "ev01"},
      {"BG/EV01.PNG", "bg\\ev01.png"},
      {".\\a\\.\\B", "a\\b"},
      {"..\\ev01", "ev01"},  // nothing before it to cancel
      {"a\\b\\..\\..\\..\\c", "c"},
      {"a\\b\\", "a\\b"},
      {"/a", "a"},
      {".hidden\\x..y", ".hidden\\x..y"},  // only whole components are special
      {so + "..\\x", so + "..\\x"},        // the trail byte '\' is no separator
      {a + "B", a + "b"},                  // the trail byte 'A' is not lowered
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(normaliseMediaName(name), expected) << name;
  }
}

TEST(FindMediaFile, ExtensionsInTheConfiguredOrder) {
  struct Case {
    const char* label;
    MediaKind kind;
    std::array<uint8_t, 5> imageOrder;
    std::vector<const char*> files;
    std::string name;
    FindStatus expectedResult;
    std::string expectedFoundName;
    FileType expectedType = FileType::other;
  };
  const std::array<uint8_t, 5> pngFirst{1, 2, 3, 4, 5};
  // With codes {0, 9, 2, 1, 0}, only bmp and then png are tried, so bmp wins. Under pngFirst the
  // last candidate is the one for code 5, psb, which a miss leaves in foundName. In the long-name
  // case, 258 bytes plus ".png" is 262, past the 260-byte limit, so nothing is tried and foundName
  // is empty.
  const Case cases[] = {
      {"png before bmp when 1 comes first",
       MediaKind::image,
       pngFirst,
       {"ev01.png", "ev01.bmp"},
       "bg\\..\\ev01",
       FindStatus::found,
       "ev01.png",
       FileType::png},
      {"bmp before png when 2 comes first",
       MediaKind::image,
       {2, 1, 3, 4, 5},
       {"ev01.png", "ev01.bmp"},
       "EV01",
       FindStatus::found,
       "ev01.bmp",
       FileType::bmp},
      {"codes outside 1-5 leave their position empty",
       MediaKind::image,
       {0, 9, 2, 1, 0},
       {"ev01.png", "ev01.bmp"},
       "ev01",
       FindStatus::found,
       "ev01.bmp",
       FileType::bmp},
      {"'.qcg' is not a known extension",
       MediaKind::image,
       pngFirst,
       {"ev01.qcg", "ev01.qcg.png"},
       "EV01.QCG",
       FindStatus::found,
       "ev01.qcg.png",
       FileType::png},
      {"not found leaves the last candidate",
       MediaKind::image,
       pngFirst,
       {"ev01.qcg"},
       "ev01.qcg",
       FindStatus::notFound,
       "ev01.qcg.psb"},
      {"a known extension is looked up as it stands",
       MediaKind::image,
       pngFirst,
       {"bg/ev01.png"},
       "BG/EV01.PNG",
       FindStatus::found,
       "bg\\ev01.png",
       FileType::png},
      {"a known extension gets no other",
       MediaKind::image,
       pngFirst,
       {"ev01.jpg.png"},
       "ev01.jpg",
       FindStatus::notFound,
       "ev01.jpg"},
      {"ogg before wav",
       MediaKind::sound,
       pngFirst,
       {"se/click.wav", "se/click.ogg"},
       "SE\\Click",
       FindStatus::found,
       "se\\click.ogg",
       FileType::ogg},
      {"wav when there is no ogg",
       MediaKind::sound,
       pngFirst,
       {"se/click.wav"},
       "se\\click",
       FindStatus::found,
       "se\\click.wav",
       FileType::wav},
      {"a sound name with an image extension gets a sound one",
       MediaKind::sound,
       pngFirst,
       {"a.png.ogg"},
       "a.png",
       FindStatus::found,
       "a.png.ogg",
       FileType::ogg},
      {"E-mote names always count as complete",
       MediaKind::emote,
       pngFirst,
       {"motion/face"},
       "Motion\\Face",
       FindStatus::found,
       "motion\\face"},
      {"a name beyond 260 bytes is not found",
       MediaKind::image,
       pngFirst,
       {},
       std::string(258, 'a'),
       FindStatus::notFound,
       ""},
      {"an unknown kind is an error",
       static_cast<MediaKind>(5),
       pngFirst,
       {"ev01.png"},
       "ev01.png",
       FindStatus::failed,
       "stale"},  // untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Game game;
    // Only the image order changes per case. The sound order stays {1, 2} from the Game
    // constructor.
    game.engine.config.imageExtensionOrder = c.imageOrder;
    // Each file holds its own name as content; only whether it exists matters to the lookup.
    for (const char* file : c.files) game.writeFile(file, file);
    FileLocation location;
    // "stale" shows whether findMediaFile writes foundName at all: an unknown kind leaves it
    // untouched, while a plain miss writes the last candidate.
    std::string foundName = "stale";
    EXPECT_EQ(findMediaFile(game.engine, location, foundName, c.name, c.kind), c.expectedResult);
    EXPECT_EQ(foundName, c.expectedFoundName);
    EXPECT_EQ(location.type, c.expectedType);
  }
}

TEST_F(FileLookup, ReAddingMovesTheEntryToTheNewestPositionWithoutReadingIt) {
  for (const char* file : {"a.png", "b.png", "c.png"}) writeFile(file, file);
  for (const char* name : {"A", "b", "c"}) {
    // "A" finds a.png through the image extension order, and the entry stores the lowered,
    // completed name.
    ASSERT_EQ(cacheAddFile(engine, 0, name, MediaKind::image), CacheStatus::cached);
  }
  EXPECT_EQ(cachedNames(0), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(engine.files.cache.groups[0][0].type, FileType::png);

  // Removing b.png from disk proves that re-adding B does not read the file. The entry just moves
  // to the end and keeps the bytes it already had.
  fs::remove(gameFolder() / "b.png");
  ASSERT_EQ(cacheAddFile(engine, 0, "B", MediaKind::image), CacheStatus::cached);
  EXPECT_EQ(cachedNames(0), (std::vector<std::string>{"a.png", "c.png", "b.png"}));
  EXPECT_EQ(bytesOf(*engine.files.cache.groups[0][2].data), "b.png");

  // Another group takes a copy of the cached bytes.
  ASSERT_EQ(cacheAddFile(engine, 1, "b", MediaKind::image), CacheStatus::cached);
  EXPECT_EQ(cachedNames(1), (std::vector<std::string>{"b.png"}));
  EXPECT_EQ(bytesOf(*engine.files.cache.groups[1][0].data), "b.png");
  // Group 0 still has all three entries, so adding B to another group did not move its entry out
  // of group 0.
  EXPECT_EQ(cachedNames(0).size(), 3u);

  // A missing file is not an error and changes nothing.
  EXPECT_EQ(cacheAddFile(engine, 0, "missing", MediaKind::image), CacheStatus::notFound);
  EXPECT_EQ(cachedNames(0).size(), 3u);
  EXPECT_TRUE(platform.diagnostics.empty());
}

TEST_F(FileLookup, The513thFileEvictsTheOldestOfItsGroupOnly) {
  writeFile("other.png", "other");
  ASSERT_EQ(cacheAddFile(engine, 2, "other", MediaKind::image), CacheStatus::cached);
  auto nameOf = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    return std::string(name);
  };
  // This writes 513 files, f000 to f512. The first 512 fill group 1 exactly, and the last one is
  // added afterwards.
  for (int i = 0; i <= 512; ++i) writeFile(nameOf(i) + ".png", nameOf(i));
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(cacheAddFile(engine, 1, nameOf(i), MediaKind::image), CacheStatus::cached);
  EXPECT_EQ(engine.files.cache.groups[1].size(), 512u);
  EXPECT_EQ(engine.files.cache.groups[1].front().name, "f000.png");

  // Adding the 513th evicts f000, the oldest in group 1. The group stays at 512 with f001 first,
  // and group 2's single entry is untouched.
  ASSERT_EQ(cacheAddFile(engine, 1, nameOf(512), MediaKind::image), CacheStatus::cached);
  EXPECT_EQ(engine.files.cache.groups[1].size(), 512u);
  EXPECT_EQ(engine.files.cache.groups[1].front().name, "f001.png");
  EXPECT_EQ(engine.files.cache.groups[1].back().name, "f512.png");
  EXPECT_EQ(cachedNames(2), (std::vector<std::string>{"other.png"}));
  // Once evicted from the cache, f000.png is still found, but now from disk.
  EXPECT_EQ(read("f000.png").source, FileSource::looseFile);
  EXPECT_EQ(read("f512.png").source, FileSource::memoryCache);
}

TEST_F(FileLookup, ALoadReadsTheCacheEntryTheLookupSawEvenAfterTheCacheChanged) {
  addCached(0, "a.png", "before");
  FileLocation location;
  // The location returned here, not a new search by name, decides what is loaded: after the group
  // is cleared and refilled, the load still yields "before".
  ASSERT_EQ(findFile(engine, "a.png", location, true), FindStatus::found);
  EXPECT_EQ(location.source, FileSource::memoryCache);
  engine.files.cache.groups[0].clear();
  addCached(0, "a.png", "after");
  ASSERT_EQ(loadFoundFile(engine, location, "a.png"), LoadStatus::loaded);
  EXPECT_EQ(bytesOf(location.data), "before");
}

TEST_F(FileLookup, LoadFailures) {
  FileLocation nowhere;
  // A location that was never filled in by a lookup fails quietly: there is no diagnostic and the
  // quit flag stays 0.
  EXPECT_EQ(loadFoundFile(engine, nowhere, "a.png"), LoadStatus::failed);
  EXPECT_TRUE(platform.diagnostics.empty());
  EXPECT_EQ(engine.loop.quitFlag, 0);

  writeFile("ev01.png", "disk");
  FileLocation location;
  ASSERT_EQ(findFile(engine, "ev01.png", location, true), FindStatus::found);
  EXPECT_EQ(location.source, FileSource::looseFile);
  // Deleting the file between find and load makes the load unreadable. That gives one diagnostic,
  // error 104010 with the name in brackets, and sets the quit flag to 1.
  fs::remove(gameFolder() / "ev01.png");
  EXPECT_EQ(loadFoundFile(engine, location, "ev01.png"), LoadStatus::unreadable);
  ASSERT_EQ(platform.diagnostics.size(), 1u);
  EXPECT_EQ(platform.diagnostics[0], "error 104010\n[ev01.png]ファイルを\n読み込めませんでした。");
  EXPECT_EQ(engine.loop.quitFlag, 1);
}

TEST_F(FileLookup, ARequiredFileIsLoadedOrReportedMissing) {
  writeFile("qlbin/qlc.qbn", "commands");
  FileBlock data;
  // loadRequiredFile finds and loads in one call, matching the loose qlbin/qlc.qbn despite the
  // different case and separators.
  ASSERT_TRUE(loadRequiredFile(engine, "QLBIN\\QLC.QBN", data));
  EXPECT_EQ(bytesOf(data), "commands");
  EXPECT_EQ(engine.loop.quitFlag, 0);

  // A required file that is missing gives error 104060, a different number from an unreadable
  // file, and also sets the quit flag.
  EXPECT_FALSE(loadRequiredFile(engine, "qlbin\\qle.qbn", data));
  ASSERT_EQ(platform.diagnostics.size(), 1u);
  EXPECT_EQ(platform.diagnostics[0], "error 104060\n[qlbin\\qle.qbn]ファイルが\n存在しません。");
  EXPECT_EQ(engine.loop.quitFlag, 1);
}

}  // namespace
}  // namespace quillo
