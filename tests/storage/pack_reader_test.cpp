// The pack archives as the engine reads them: finding the archives, merging
// their directories with update archives, looking names up and loading
// entries with decompression, checksums and repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/murmur_hash.h"
#include "core/engine.h"
#include "qpack/pack_writer.h"
#include "storage/pack_index.h"
#include "storage/pack_source.h"
#include "storage/same_hash_names.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Copies the characters one for one into bytes, with no terminator added, so an empty view gives
// an empty vector.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

PackEntrySource entry(std::string name, std::string_view content,
                      Compression compression = Compression::none, bool recovery = false) {
  // The 0 is passed positionally between the bytes and the compression; one test later sets the
  // type field by hand, and the type test expects the type read back to equal whatever the source
  // holds.
  return {std::move(name), bytesOf(content), 0, compression, recovery};
}

// Bytes that deflate to about half their size, so that a stream spans several
// recovery blocks.
std::string noisyText(size_t size) {
  // The fixed seed gives the same text on every run, so block offsets used by the damage cases
  // land on the same bytes each time.
  std::string text;
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    // A linear congruential step; `(state >> 16) % 16` keeps four bits per character, so only the
    // letters 'a' to 'p' appear, which is what lets deflate roughly halve the text.
    state = state * 1103515245 + 12345;
    text.push_back(static_cast<char>('a' + (state >> 16) % 16));
  }
  return text;
}

// A game folder with an engine on it; archives are written below the folder.
struct PackGame {
  // Each PackGame gets its own temporary folder, so archives written by one case never show up in
  // another.
  PackGame() {
    engine.startup.hostGameFolder = folder.path();
    // The writer is handed this same table in every helper below; an archive encoded with any
    // other table would not match what this engine reads.
    engine.files.keys.permutationTable = buildPermutationTable(defaultPermutationPairs);
    // With the dialog off, errors are only recorded by the platform, which is what errors() and
    // lastMessage() inspect.
    engine.errors.dialogEnabled = 0;
  }

  // Returns the written bytes together with the entry layouts, so callers can patch fields at
  // known offsets and rewrite the file.
  PackArchiveBytes writeArchive(const fs::path& relative,
                                const std::vector<PackEntrySource>& entries,
                                uint32_t version = packVersion) {
    PackArchiveBytes archive =
        writePackArchive(entries, engine.files.keys.permutationTable, version);
    writeFile(relative, archive.bytes);
    return archive;
  }
  void writeFile(const fs::path& relative, const Bytes& bytes) {
    const fs::path path = folder.path() / relative;
    // Creates folders such as "pac" on demand, so a path below the game folder can be written
    // without preparing it.
    fs::create_directories(path.parent_path());
    // Truncation makes a second write to the same path replace the archive outright; the reopening
    // test relies on this to cut an archive short.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // The numbers of every error reported, in order.
  std::vector<int> errors() const { return test::reportedErrors(platform); }
  std::string lastMessage() const {
    // An empty string when nothing was reported; since find("") on it returns 0, a case whose
    // expected message part is empty always passes the message check.
    return platform.diagnostics.empty() ? std::string() : platform.diagnostics.back();
  }

  // The defaults describe a failed read, so an early return after a failed lookup leaves loaded at
  // failed and bytes empty.
  struct Read {
    FindStatus found = FindStatus::notFound;
    LoadStatus loaded = LoadStatus::failed;
    FileSource source = FileSource::none;
    FileType type = FileType::other;
    std::string bytes;
  };
  // Find then load, as every reader does.
  Read read(std::string_view name) {
    FileLocation location;
    Read result;
    // The last argument is true here and false in the reopening test; both paths must give a
    // location that loadFoundFile accepts.
    result.found = findFile(engine, name, location, true);
    if (result.found != FindStatus::found) return result;
    result.source = location.source;
    result.type = location.type;
    result.loaded = loadFoundFile(engine, location, name);
    if (result.loaded == LoadStatus::loaded) {
      // The reported size must agree with the bytes actually delivered, for every successful load.
      EXPECT_EQ(static_cast<size_t>(location.size), location.data.size());
      result.bytes.assign(location.data.begin(), location.data.end());
    }
    return result;
  }
  // Not found and not loaded both map to nullopt, so a lookup table entry of nullopt cannot tell
  // the two apart.
  std::optional<std::string> contentOf(std::string_view name) {
    const Read result = read(name);
    if (result.found != FindStatus::found || result.loaded != LoadStatus::loaded)
      return std::nullopt;
    return result.bytes;
  }

  // Declaration order matters: the engine is built with a reference to the platform, so the
  // platform must be constructed before it, and the folder before the constructor body uses it.
  test::TempFolder folder;
  test::RecordingPlatform platform;
  Engine engine{platform};
};

struct PackReader : testing::Test, PackGame {};

// Used by the table test below; a set raw string is written as it stands and the entries and
// version are ignored.
struct ArchiveFile {
  std::string path;  // below the game folder
  std::vector<PackEntrySource> entries;
  std::optional<std::string> raw{};  // written as it stands instead of an archive
  uint32_t version = packVersion;
};

TEST(PackArchives, FindsTheArchivesAndMergesThemWithUpdateArchivesLast) {
  struct Case {
    const char* label;
    std::vector<ArchiveFile> files;
    // The value buildPackIndex must return: 0 when the start may go on, -1 when it stops.
    int result;
    std::vector<int> errors;
    std::string messagePart;  // in the last report
    std::map<std::string, std::optional<std::string>> lookups;
  };
  // Paths in messages are relative to the game folder with backslashes, as ".\\old.qpf"; names of
  // update archives are matched without regard to case and in any folder searched, and a later
  // update archive overrides an earlier one.
  const Case cases[] = {
      {"a file with a wrong magic is skipped without a message",
       {{"junk.qpf", {}, "NOT A PACK ARCHIVE"},
        {"empty.qpf", {}, ""},
        {"data.qpf", {entry("a.txt", "a")}}},
       0,
       {},
       "",
       {{"a.txt", "a"}}},
      {"Update2.QPF in pac overrides a base archive and update1.qpf",
       {{"data.qpf", {entry("a.txt", "base"), entry("b.txt", "b")}},
        {"pac/update1.qpf", {entry("a.txt", "one"), entry("c.txt", "c1")}},
        {"pac/Update2.QPF", {entry("c.txt", "c2"), entry("a.txt", "two")}}},
       0,
       {},
       "",
       {{"a.txt", "two"}, {"b.txt", "b"}, {"c.txt", "c2"}}},
      {"update archives come after every base archive wherever they lie",
       {{"UPDATE1.QPF", {entry("a.txt", "one")}}, {"PAC/zz.qpf", {entry("a.txt", "base")}}},
       0,
       {},
       "",
       {{"a.txt", "one"}}},
      {"an update archive may replace its own earlier entry",
       {{"data.qpf", {entry("a.txt", "base")}},
        {"update3.qpf", {entry("a.txt", "first"), entry("a.txt", "second")}}},
       0,
       {},
       "",
       {{"a.txt", "second"}}},
      {"only the pac folder right below the game folder is searched",
       {{"pac/pac/deep.qpf", {entry("deep.txt", "deep")}},
        {"data/other.qpf", {entry("other.txt", "other")}},
        {"pac/near.qpf", {entry("near.txt", "near")}}},
       0,
       {},
       "",
       {{"deep.txt", std::nullopt}, {"other.txt", std::nullopt}, {"near.txt", "near"}}},
      {"the same name in two base archives stops the start",
       {{"a.qpf", {entry("x\\same.txt", "1")}}, {"pac/b.qpf", {entry("x\\same.txt", "2")}}},
       -1,
       {104150},
       "[x\\same.txt]",
       {}},
      {"the same name twice in one base archive stops the start",
       {{"a.qpf", {entry("same.txt", "1"), entry("same.txt", "2")}}},
       -1,
       {104150},
       "[same.txt]",
       {}},
      {"a format version below 234 stops the start with the archive's path",
       {{"data.qpf", {entry("a.txt", "a")}}, {"old.qpf", {entry("b.txt", "b")}, {}, 233}},
       -1,
       {104120},
       "[.\\old.qpf]",
       {}},
      {"version 234 is read",
       {{"old.qpf", {entry("b.txt", "b")}, {}, 234}},
       0,
       {},
       "",
       {{"b.txt", "b"}}},
      {"a header cut short after the magic stops the start",
       {{"cut.qpf", {}, std::string("QPF\0\xEA\x01", 6)}},
       -1,
       {104120},
       "[.\\cut.qpf]",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh game per case, so neither files nor recorded errors carry over between cases.
    PackGame game;
    for (const ArchiveFile& file : c.files) {
      if (file.raw) {
        game.writeFile(file.path, bytesOf(*file.raw));
      } else {
        game.writeArchive(file.path, file.entries, file.version);
      }
    }
    EXPECT_EQ(buildPackIndex(game.engine), c.result);
    EXPECT_EQ(game.errors(), c.errors);
    EXPECT_NE(game.lastMessage().find(c.messagePart), std::string::npos) << game.lastMessage();
    // Lookups run even after a failed start, but every failing case lists none.
    for (const auto& [name, content] : c.lookups) {
      EXPECT_EQ(game.contentOf(name), content) << name;
    }
  }
}

TEST_F(PackReader, TheConfigurationFileInAnArchiveMarksTheDataPackaged) {
  writeArchive("data.qpf", {entry("a.txt", "a")});
  // A build on the same engine is repeated below; the second build must see both archives and set
  // the flag.
  ASSERT_EQ(buildPackIndex(engine), 0);
  EXPECT_EQ(engine.startup.packagedData, 0);
  writeArchive("pac/game.qpf", {entry("QLBIN\\QLCFG.QBN", "configuration")});
  ASSERT_EQ(buildPackIndex(engine), 0);
  EXPECT_EQ(engine.startup.packagedData, 1);
}

TEST_F(PackReader, NamesWithOneHashAreToldApartByName) {
  // Two different names with one murmur hash: the index must compare names, and the collision
  // across two base archives must not count as a duplicate.
  const std::vector<std::string> names = test::sameHashNames(2);
  const std::string& first = names[0];
  const std::string& second = names[1];
  ASSERT_NE(first, second);
  ASSERT_EQ(murmurHash2(first), murmurHash2(second));
  writeArchive("a.qpf", {entry(first, "first")});
  writeArchive("b.qpf", {entry(second, "second")});
  ASSERT_EQ(buildPackIndex(engine), 0);
  EXPECT_EQ(errors(), std::vector<int>{});
  EXPECT_EQ(contentOf(first), "first");
  EXPECT_EQ(contentOf(second), "second");
}

// A crafted archive of 20 000 names that share one hash: every name is still
// confirmed by itself, for duplicates, for update archives and for lookups.
TEST_F(PackReader, ManyNamesWithOneHashAreMergedAndFoundByName) {
  constexpr size_t count = 20000;
  // One more name than is written; the last one shares the hash of all the others but never
  // appears in an archive.
  const std::vector<std::string> names = test::sameHashNames(count + 1);
  const std::string absent = names.back();
  std::vector<PackEntrySource> base, update;
  for (size_t i = 0; i < count; ++i) base.push_back(entry(names[i], std::to_string(i)));
  // Every thousandth name gets a newer entry in the update archive: 20 entries, at names 0, 1000,
  // ... 19000.
  for (size_t i = 0; i < count; i += 1000) update.push_back(entry(names[i], "new"));
  writeArchive("data.qpf", base);
  writeArchive("pac/update1.qpf", update);
  ASSERT_EQ(buildPackIndex(engine), 0);
  EXPECT_EQ(errors(), std::vector<int>{});
  const std::vector<uint32_t>& hashes = engine.files.packs.nameHashes;
  // 20 020 entries in all; the 20 replaced base entries are switched off to 0, leaving 19 980 base
  // and 20 update entries at the shared hash, 20 000 in total.
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), murmurHash2(absent)), count);
  EXPECT_EQ(std::count(hashes.begin(), hashes.end(), 0u), update.size());  // the replaced ones
  // 0 and 12000 are multiples of 1000 and must give "new"; 1, 999 and 19999 keep their base
  // content.
  for (const size_t i : {size_t{0}, size_t{1}, size_t{999}, size_t{12000}, count - 1}) {
    EXPECT_EQ(contentOf(names[i]), i % 1000 == 0 ? "new" : std::to_string(i)) << i;
  }
  // Its hash matches 20 000 entries, yet no name matches, so the lookup must end in notFound.
  EXPECT_EQ(read(absent).found, FindStatus::notFound);

  // One of them again in a second base archive.
  writeArchive("more.qpf", {entry(names[12345], "again")});
  EXPECT_EQ(buildPackIndex(engine), -1);
  EXPECT_EQ(errors(), std::vector<int>{104150});
  // The duplicate's name is reported inside brackets.
  EXPECT_NE(lastMessage().find("[" + names[12345] + "]"), std::string::npos) << lastMessage();
}

// Crafted update archives whose entries of one name claim hashes of their
// own choosing. An entry replaced by a later one of its hash is switched off
// to hash 0 (1 for hash 0); the switched-off ones give way in turn to a later
// entry that takes their hash, and move to the other.
TEST(PackArchives, ReplacedEntriesMoveBetweenHashesZeroAndOne) {
  // Index i even claims 1, odd claims 0; 20 000 entries, so the last (19999) is at 0. Per
  // alternatingEnds the sorted index ends with one entry at 0 and 19 999 at 1.
  std::vector<uint32_t> alternating;  // 1, 0, 1, 0 ... 0: each moves all before it
  for (size_t i = 0; i < 20000; ++i) alternating.push_back(i % 2 == 0 ? 1 : 0);
  // Already sorted: the single 0 comes first, followed by 19 999 ones.
  std::vector<uint32_t> alternatingEnds(alternating.size(), 1);
  alternatingEnds.front() = 0;
  struct Case {
    const char* label;
    std::vector<uint32_t> claimed;  // in entry order
    std::vector<uint32_t> ends;     // the index's hashes, sorted
  };
  // For {1, 7, 7} the first 7 is replaced by the second and goes to 0, while the 1 ahead of it
  // stays put, giving sorted {0, 1, 7}.
  const Case cases[] = {
      {"the replaced entries of hash 7 follow the last entry at 0 or 1 after them",
       {7, 0, 7, 1, 7},
       {0, 0, 0, 1, 7}},
      {"an entry at 0 or 1 before the replacement moves nothing", {1, 7, 7}, {0, 1, 7}},
      {"20000 entries at 1 and 0 by turns", alternating, alternatingEnds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackGame game;
    // Every entry carries the same name "x.txt"; only the claimed hashes differ, patched in below.
    PackArchiveBytes archive =
        writePackArchive(std::vector<PackEntrySource>(c.claimed.size(), entry("x.txt", "x")),
                         game.engine.files.keys.permutationTable);
    for (size_t i = 0; i < c.claimed.size(); ++i) {
      // The hash comes before the length byte, the name and the type byte.
      const size_t hashAt = archive.entries[i].fieldsPosition - 1 - 5 - 1 - 4;
      // The claimed hash is written least significant byte first.
      for (size_t b = 0; b < 4; ++b)
        archive.bytes[hashAt + b] = static_cast<uint8_t>(c.claimed[i] >> (8 * b));
    }
    // Placed as an update archive, since only update archives may repeat a name without stopping
    // the start.
    game.writeFile("update1.qpf", archive.bytes);
    ASSERT_EQ(buildPackIndex(game.engine), 0);
    EXPECT_EQ(game.engine.files.packs.nameHashes, c.ends);
    // Every entry carries a claimed hash in place of the name's own, and the test expects the
    // lookup to find none of them.
    EXPECT_EQ(game.read("x.txt").found, FindStatus::notFound);
  }
}

// A zlib entry that claims 2 GiB, the most its 2 MB of stored bytes could
// give, is refused once its stream fails or ends, having grown its block no
// further than the stream filled it.
TEST(PackArchives, AClaimTheStreamDoesNotBackCostsNoMoreThanTheStream) {
  // About 2.1 MB of pseudorandom bytes that deflate cannot shrink, so the compressed case also
  // stores about 2 MB.
  Bytes noise(2'100'000);
  uint32_t state = 12345;
  for (uint8_t& byte : noise) {
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 16);
  }
  // 0x7FFFFFFF is 2 147 483 647 bytes, just under 2 GiB.
  constexpr uint32_t claimedSize = 0x7FFFFFFF;
  const struct {
    const char* label;
    Compression compression;
  } cases[] = {
      {"stored bytes that are no zlib stream", Compression::none},
      {"a stream that ends after 2 MB", Compression::always},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PackGame game;
    PackArchiveBytes archive =
        writePackArchive(std::vector<PackEntrySource>{{"big.bin", noise, 0, c.compression, false}},
                         game.engine.files.keys.permutationTable);
    const PackEntryLayout& layout = archive.entries[0];
    // The stored size must be large enough that the claim passes the inflate ratio limit, so the
    // refusal below can only come from the stream itself.
    ASSERT_GE(layout.storedSize, claimedSize / maxInflateRatio);
    // Byte 0 of the fields is the storage kind and bytes 1 to 4 the full size, little-endian; the
    // "none" case now labels raw noise as zlib.
    archive.bytes[layout.fieldsPosition] = static_cast<uint8_t>(PackStorage::zlib);
    for (size_t b = 0; b < 4; ++b)
      archive.bytes[layout.fieldsPosition + 1 + b] = static_cast<uint8_t>(claimedSize >> (8 * b));

    // Reads the entry straight from memory, bypassing the index, to see the buffer the loader
    // grew.
    PackMemory memory(archive.bytes);
    std::vector<uint8_t> data;
    EXPECT_EQ(loadPackEntryData(memory, layout.fieldsPosition, data), PackLoadStatus::damaged);
    // 16 << 20 is 16 MiB: the buffer must not have been reserved up to the 2 GiB claim.
    EXPECT_LE(data.capacity(), size_t{16} << 20);

    game.writeFile("data.qpf", archive.bytes);
    // The directory itself is intact, so the index builds and only the load fails.
    ASSERT_EQ(buildPackIndex(game.engine), 0);
    EXPECT_EQ(game.read("big.bin").loaded, LoadStatus::damaged);
    EXPECT_EQ(game.errors(), std::vector<int>{104100});
  }
}

TEST(PackArchives, AtMostOneHundredArchives) {
  for (const int count : {100, 101}) {
    SCOPED_TRACE(count);
    PackGame game;
    for (int i = 0; i < count; ++i) {
      char name[16];
      // Names run p000.qpf to p099.qpf, or to p100.qpf in the 101 case.
      std::snprintf(name, sizeof name, "p%03d.qpf", i);
      game.writeArchive(name, {entry("f" + std::to_string(i), "x")});
    }
    if (count == 100) {
      EXPECT_EQ(buildPackIndex(game.engine), 0);
      EXPECT_EQ(game.engine.files.packs.archives.size(), 100u);
      // f99 lives in p099.qpf, the hundredth archive.
      EXPECT_EQ(game.contentOf("f99"), "x");
    } else {
      EXPECT_EQ(buildPackIndex(game.engine), -1);
      EXPECT_EQ(game.errors(), std::vector<int>{104130});
      // The limit of 100 appears in the message with a space on either side.
      EXPECT_NE(game.lastMessage().find(" 100 "), std::string::npos) << game.lastMessage();
    }
  }
}

TEST_F(PackReader, AtMostOneHundredThousandEntries) {
  std::vector<PackEntrySource> entries;
  // Names "0" to "99999" with empty contents, so the load of "99999" must give an empty string,
  // not nullopt.
  for (uint32_t i = 0; i < maxPackEntries; ++i) entries.push_back(entry(std::to_string(i), ""));
  writeArchive("a.qpf", entries);
  ASSERT_EQ(buildPackIndex(engine), 0);
  EXPECT_EQ(engine.files.packs.nameHashes.size(), maxPackEntries);
  // The index keeps its hashes sorted.
  EXPECT_TRUE(
      std::is_sorted(engine.files.packs.nameHashes.begin(), engine.files.packs.nameHashes.end()));
  EXPECT_EQ(contentOf("99999"), "");

  // One entry more than the limit, spread over a second archive.
  writeArchive("b.qpf", {entry("one more", "")});
  EXPECT_EQ(buildPackIndex(engine), -1);
  EXPECT_EQ(errors(), std::vector<int>{104140});
  EXPECT_NE(lastMessage().find("100000"), std::string::npos);
}

// Directory fields are checked against the archive's size: damage is
// reported with the archive's path, never read past.
TEST(PackArchives, ADamagedDirectoryIsReportedWithTheArchivesPath) {
  const std::vector<PackEntrySource> entries{entry("first.txt", "1"), entry("second.txt", "2")};
  const PermutationTable table = buildPermutationTable(defaultPermutationPairs);
  const Bytes good = writePackArchive(entries, table).bytes;
  // Takes the bytes by value and returns the patched copy, so good stays unchanged for every case.
  auto patch32 = [](Bytes bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
  };
  // The first entry's 4-byte hash follows the header, so its name length byte sits right after it.
  const size_t firstLengthByte = packHeaderSize + 4;
  Bytes longName = good;
  // The first name claims 255 bytes, which runs past the directory.
  longName[firstLengthByte] = storedPackNameLength(255, table);
  struct Case {
    const char* label;
    Bytes bytes;
  };
  const Case cases[] = {
      {"a directory larger than the archive", patch32(good, 12, 0xFFFFFFF0)},
      {"more entries than the directory holds", patch32(good, 8, 3)},
      {"a name that runs past the directory", longName},
      {"an archive cut inside its directory", Bytes(good.begin(), good.begin() + 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackGame game;
    game.writeFile("pac/broken.qpf", c.bytes);
    // Each kind of damage must stop the start with 104120 rather than be read past.
    EXPECT_EQ(buildPackIndex(game.engine), -1);
    EXPECT_EQ(game.errors(), std::vector<int>{104120});
    EXPECT_NE(game.lastMessage().find("[.\\pac\\broken.qpf]"), std::string::npos)
        << game.lastMessage();
  }
}

TEST_F(PackReader, LoadsStoredAndCompressedEntriesWithTheirTypes) {
  // 5000 bytes of noisy text, large enough for the compressed stream to span several recovery
  // blocks.
  const std::string big = noisyText(5000);
  std::vector<PackEntrySource> entries{
      entry("stored.bin", "plain bytes"),
      entry("packed.bin", big, Compression::always),
      entry("packed-with-record.bin", big, Compression::always, true),
      entry("empty.bin", "", Compression::always),
      entry("ev01.png", "not really a picture"),
  };
  // The name ends in ".png", yet the read must report the type stored in the archive.
  entries.back().type = static_cast<uint8_t>(FileType::qcg);  // the archive's type wins
  writeArchive("data.qpf", entries);
  ASSERT_EQ(buildPackIndex(engine), 0);
  for (const PackEntrySource& source : entries) {
    SCOPED_TRACE(source.name);
    const Read result = read(source.name);
    EXPECT_EQ(result.found, FindStatus::found);
    EXPECT_EQ(result.source, FileSource::packEntry);
    EXPECT_EQ(result.loaded, LoadStatus::loaded);
    EXPECT_EQ(result.type, static_cast<FileType>(source.type));
    EXPECT_EQ(result.bytes, std::string(source.bytes.begin(), source.bytes.end()));
  }
  // A missing name gives notFound, not an error, as the empty error list below confirms.
  EXPECT_EQ(read("missing.bin").found, FindStatus::notFound);
  EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(PackReader, LooseFilesComeFirstUnlessTheArchiveIsAppended) {
  writeArchive("data.qpf", {entry("both.txt", "archive"), entry("archive-only.txt", "archive")});
  writeFile("both.txt", bytesOf("loose"));
  ASSERT_EQ(buildPackIndex(engine), 0);
  // Without an appended archive a loose file of the same name wins over the archive's entry.
  EXPECT_EQ(contentOf("both.txt"), "loose");
  EXPECT_EQ(contentOf("archive-only.txt"), "archive");

  // The same folder beside an engine binary that carries its own archive:
  // the folder's archives are not read, and loose files fill in what the
  // binary's archive lacks.
  const Bytes image = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4};
  // Eight bytes of image with the archive added behind them; builtSize set below tells the engine
  // where the image ends.
  const Bytes binary = appendArchiveToExecutable(
      image, static_cast<uint32_t>(image.size()),
      writePackArchive(std::vector<PackEntrySource>{entry("both.txt", "appended"),
                                                    entry("appended-only.txt", "appended")},
                       engine.files.keys.permutationTable)
          .bytes);
  writeFile("game-binary", binary);
  engine.startup.hostExePath = folder.path() / "game-binary";
  engine.startup.builtSize = static_cast<uint32_t>(image.size());
  // These four settings switch the engine to the binary's own archive in place of the folder's.
  engine.startup.appendedOffset = appendedBlockSize;
  engine.startup.appendedData = 1;
  ASSERT_EQ(buildPackIndex(engine), 0);
  // Only the appended archive is indexed; data.qpf in the folder is ignored.
  EXPECT_EQ(engine.files.packs.archives.size(), 1u);
  EXPECT_EQ(contentOf("both.txt"), "appended");
  EXPECT_EQ(contentOf("appended-only.txt"), "appended");
  EXPECT_EQ(read("archive-only.txt").found, FindStatus::notFound);
  // Written after the index was built, yet the lookup below finds it, so loose files are looked
  // for on each lookup.
  writeFile("archive-only.txt", bytesOf("loose"));
  EXPECT_EQ(contentOf("archive-only.txt"), "loose");
  EXPECT_EQ(read("archive-only.txt").source, FileSource::looseFile);
  EXPECT_EQ(errors(), std::vector<int>{});
}

TEST(PackArchives, DamagedEntriesAreRepairedOrReported) {
  const std::string big = noisyText(5000);
  const std::string stored = noisyText(3000);
  using Damage = std::function<void(Bytes&, const PackEntryLayout&)>;
  // XORs each chosen byte of the entry's data with 0x5A, so the byte always changes.
  auto flip = [](std::vector<size_t> offsets) -> Damage {
    return [offsets](Bytes& bytes, const PackEntryLayout& entry) {
      for (size_t offset : offsets) bytes[entry.dataOffset + offset] ^= 0x5A;
    };
  };
  auto field = [](size_t at, uint32_t value) -> Damage {
    // at: offset within the fields behind the type byte (0 kind, 1 full size,
    // 5 stored size, 9 data offset, 17 checksum)
    return [at, value](Bytes& bytes, const PackEntryLayout& entry) {
      // The storage kind is one byte; all other fields are four bytes, little-endian.
      for (size_t i = 0; i < (at == 0 ? 1 : 4); ++i)
        bytes[entry.fieldsPosition + at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
  };
  struct Case {
    const char* label;
    PackEntrySource source;
    Damage damage;
    LoadStatus result;
    std::vector<int> errors;
    std::string messagePart;
  };
  // Going by these offsets, 1024 to 2047 fall in one recovery block and 10 and 1044 in two
  // different blocks; the case with three damaged bytes in one block is still repaired.
  const Case cases[] = {
      {"a stored entry whose checksum fails without a recovery record",
       entry("a.bin", stored),
       flip({100}),
       LoadStatus::damaged,
       {104100},
       "PacFile = .\\data.qpf\nFile = a.bin"},
      {"a stored entry with one damaged byte and a recovery record",
       entry("a.bin", stored, Compression::none, true),
       flip({2500}),
       LoadStatus::loaded,
       {},
       ""},
      {"a compressed entry with one damaged byte and a recovery record",
       entry("a.bin", big, Compression::always, true),
       flip({1500}),
       LoadStatus::loaded,
       {},
       ""},
      {"a compressed entry with damage and no recovery record",
       entry("a.bin", big, Compression::always),
       flip({1500}),
       LoadStatus::damaged,
       {104100},
       "File = a.bin"},
      {"several damaged bytes in one block",
       entry("a.bin", stored, Compression::none, true),
       flip({1024, 1500, 2047}),
       LoadStatus::loaded,
       {},
       ""},
      // The parity tells the damaged positions, the block checks the damaged
      // blocks; with two blocks damaged the repair cannot tell whose byte is whose.
      {"damage in two blocks is beyond repair",
       entry("a.bin", stored, Compression::none, true),
       flip({10, 1024 + 20}),
       LoadStatus::damaged,
       {104100},
       ""},
      {"an unknown storage kind",
       entry("a.bin", stored),
       field(0, 2),
       LoadStatus::unreadable,
       {901040},
       "[.\\data.qpf]"},
      {"data past the end of the archive",
       entry("a.bin", stored),
       field(9, 0x7FFFFFF0),
       LoadStatus::damaged,
       {104100},
       ""},
      {"a stream that ends before the full size",
       entry("a.bin", big, Compression::always),
       field(1, 5001),
       LoadStatus::damaged,
       {104100},
       ""},
      {"a stream that runs past the full size",
       entry("a.bin", big, Compression::always),
       field(1, 4999),
       LoadStatus::damaged,
       {900040},
       "[a.bin]"},
      {"a full size no stream of its size can hold",
       entry("a.bin", big, Compression::always),
       field(1, 0x7FFFFFFF),
       LoadStatus::damaged,
       {104100},
       ""},
  };
  // Each case writes one damaged entry into data.qpf of a fresh game and loads it by name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackGame game;
    PackArchiveBytes archive = writePackArchive(std::vector<PackEntrySource>{c.source},
                                                game.engine.files.keys.permutationTable);
    c.damage(archive.bytes, archive.entries[0]);
    game.writeFile("data.qpf", archive.bytes);
    // The damage lies in the entry's data or fields, never in the directory, so the index must
    // still build.
    ASSERT_EQ(buildPackIndex(game.engine), 0);
    const PackGame::Read result = game.read("a.bin");
    EXPECT_EQ(result.found, FindStatus::found);
    EXPECT_EQ(result.loaded, c.result);
    // A repaired entry must give back exactly the original bytes.
    if (c.result == LoadStatus::loaded) {
      EXPECT_EQ(result.bytes, std::string(c.source.bytes.begin(), c.source.bytes.end()));
    }
    EXPECT_EQ(game.errors(), c.errors);
    // Cases with an empty message part pass this check whatever was reported.
    EXPECT_NE(game.lastMessage().find(c.messagePart), std::string::npos) << game.lastMessage();
  }
}

TEST_F(PackReader, ArchivesAreOpenedForEachLookupAndLoad) {
  const PackArchiveBytes archive = writeArchive("data.qpf", {entry("a.txt", "a")});
  ASSERT_EQ(buildPackIndex(engine), 0);
  FileLocation location;
  // The location keeps what the lookup found, so the load below uses it after the file has
  // changed.
  ASSERT_EQ(findFile(engine, "a.txt", location, false), FindStatus::found);

  // Cut short after the lookup: the data is no longer there.
  writeFile("data.qpf",
            Bytes(archive.bytes.begin(), archive.bytes.begin() + archive.entries[0].dataOffset));
  // The load reopens the archive instead of keeping it from the lookup, so it sees the cut file.
  EXPECT_EQ(loadFoundFile(engine, location, "a.txt"), LoadStatus::damaged);
  EXPECT_EQ(errors(), std::vector<int>{104100});

  // Gone: the lookup cannot confirm the name, the load cannot open it.
  fs::remove(folder.path() / "data.qpf");
  FileLocation again;
  // With the archive gone the name cannot be confirmed, which gives failed rather than notFound.
  EXPECT_EQ(findFile(engine, "a.txt", again, false), FindStatus::failed);
  EXPECT_EQ(loadFoundFile(engine, location, "a.txt"), LoadStatus::unreadable);
  // Errors pile up over one engine: the earlier 104100 stays, followed by 901040.
  EXPECT_EQ(errors(), (std::vector<int>{104100, 901040}));
}

}  // namespace
}  // namespace quillo
