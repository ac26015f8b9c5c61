// The qpack tool's work: archives made from folders, listed, verified,
// extracted (never outside the target folder) and appended to a binary.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/png_encode.h"
#include "common/sjis.h"
#include "image/image_decode.h"
#include "qpack/qpack.h"
#include "storage/file_lookup.h"
#include "support/file_io.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Copies the text byte for byte, so strings can serve as entry contents for writePackArchive.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Creates any missing parent folders first, so one call can write a nested path such as
// game/QLBIN/QLCFG.QBN; trunc makes a second write replace the content rather than extend it.
void writeFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// 3000 repeated bytes: the tests expect a file like this to be compressed, and a compressFrom of
// 5000 keeps it stored.
const std::string compressible(3000, 'q');

struct PackTool : testing::Test {
  // Every archive here is written and read with this one default permutation table, so listing and
  // verifying pass options.table as well.
  PackTool() { options.table = qpack::defaultPermutationTable(); }

  // Opens and then lists the archive; either step failing fails the current test and shows the
  // reported problem.
  std::vector<qpack::ListedEntry> list(const fs::path& archivePath) {
    PackFile archive;
    std::vector<qpack::ListedEntry> entries;
    std::string problem;
    EXPECT_TRUE(qpack::openArchiveFile(archivePath, archive, problem)) << problem;
    EXPECT_TRUE(qpack::listArchive(archive, options.table, entries, problem)) << problem;
    return entries;
  }

  test::TempFolder folder;
  qpack::CreateOptions options;
};

TEST_F(PackTool, CreateNamesEntriesAsTheLookupDoes) {
  const fs::path game = folder.path() / "game";
  writeFile(game / "QLBIN" / "QLCFG.QBN", "config");
  writeFile(game / "bg" / "Ev01.PNG", compressible);
  writeFile(game / "音" / "Voice.OGG", "v");
  const fs::path output = game / "data.qpf";  // inside the folder it packs: left out
  // Recovery is asked for, and the loop below checks that each listed entry carries it.
  options.recovery = true;
  std::string problem;
  ASSERT_TRUE(qpack::createArchive(output, std::vector<fs::path>{game}, options, problem))
      << problem;

  struct Expected {
    std::string name;
    FileType type;
    PackStorage kind;
  };
  // The names are lower-cased with backslash separators, and the Japanese folder name goes through
  // sjisFromUtf8. The rows are in byte order of the names, which the listing must match. Only the
  // 3000-byte picture is compressed; the short files are stored.
  const Expected expected[] = {
      {"bg\\ev01.png", FileType::png, PackStorage::zlib},
      {"qlbin\\qlcfg.qbn", FileType::other, PackStorage::stored},
      {sjisFromUtf8("音") + "\\voice.ogg", FileType::ogg, PackStorage::stored},
  };
  const std::vector<qpack::ListedEntry> entries = list(output);
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(entries[i].name, expected[i].name);
    // ListedEntry holds type and kind as raw bytes, so the enums are cast for the comparison.
    EXPECT_EQ(entries[i].type, static_cast<uint8_t>(expected[i].type));
    EXPECT_EQ(entries[i].kind, static_cast<uint8_t>(expected[i].kind));
    EXPECT_TRUE(entries[i].recovery);
  }

  // Stored whole when asked, or below the threshold.
  options.compress = false;
  ASSERT_TRUE(qpack::createArchive(output, std::vector<fs::path>{game}, options, problem));
  // Index 0 is bg\ev01.png, the only entry that was compressed before.
  EXPECT_EQ(list(output)[0].kind, static_cast<uint8_t>(PackStorage::stored));
  options.compress = true;
  // The 3000-byte picture is now under the 5000-byte threshold, so it is stored although
  // compression is on.
  options.compressFrom = 5000;
  ASSERT_TRUE(qpack::createArchive(output, std::vector<fs::path>{game}, options, problem));
  EXPECT_EQ(list(output)[0].kind, static_cast<uint8_t>(PackStorage::stored));
}

TEST_F(PackTool, PicturesGoInAsOwnFormatEntriesThatDecodeToTheSamePixels) {
  const fs::path game = folder.path() / "game";
  // A 13 x 7 picture: the multiplier is odd, so each of the 91 pixels gets a different value,
  // alpha byte included.
  std::vector<uint32_t> pixels(13 * 7);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 0x01030507u);
  const std::vector<uint8_t> png = encodePng(pixels.data(), 13, 7, 13, true);
  writeFile(game / "bg" / "a.png", std::string(png.begin(), png.end()));
  writeFile(game / "notes.txt", "text");
  // With qcg on, only the picture is expected to change type; the text file stays other.
  options.qcg = true;
  std::vector<PackEntrySource> entries;
  std::string problem;
  ASSERT_TRUE(qpack::collectEntries(std::vector<fs::path>{game}, options, {}, entries, problem))
      << problem;
  // The order is by name, bg\a.png before notes.txt, and the indexes below rely on it.
  ASSERT_EQ(entries.size(), 2u);
  // The name stays, so the engine's lookup by ".png" finds it; the type says
  // which decoder reads it.
  EXPECT_EQ(entries[0].name, "bg\\a.png");
  EXPECT_EQ(entries[0].type, static_cast<uint8_t>(FileType::qcg));
  EXPECT_EQ(entries[1].type, static_cast<uint8_t>(FileType::other));
  PixelBuffer fromPng;
  PixelBuffer fromQcg;
  // Both decodes must succeed. Equal pixel bytes then show that the conversion lost nothing, alpha
  // included.
  ASSERT_EQ(decodePng(png, fromPng).status, ImageStatus::ok);
  ASSERT_EQ(decodeQcg(entries[0].bytes, fromQcg, nullptr).status, ImageStatus::ok);
  EXPECT_EQ(fromQcg.bytes, fromPng.bytes);
}

TEST_F(PackTool, CreateRefusesWhatTheEngineWouldRefuse) {
  const fs::path first = folder.path() / "first";
  const fs::path second = folder.path() / "second";
  // Packed together, the two files collide once names are lower-cased (A.txt and a.txt both become
  // a.txt), and the problem must name the file.
  writeFile(first / "A.txt", "1");
  writeFile(second / "a.txt", "2");
  std::string problem;
  EXPECT_FALSE(qpack::createArchive(folder.path() / "out.qpf", std::vector<fs::path>{first, second},
                                    options, problem));
  EXPECT_NE(problem.find("a.txt"), std::string::npos) << problem;

  const fs::path deep = folder.path() / "deep";
  // A 200-byte folder name, a separator and a 60-byte file name make a 261-byte entry name, over
  // the 255 that the problem is expected to cite.
  writeFile(deep / std::string(200, 'x') / std::string(60, 'y'), "");
  EXPECT_FALSE(qpack::createArchive(folder.path() / "out.qpf", std::vector<fs::path>{deep}, options,
                                    problem));
  EXPECT_NE(problem.find("255"), std::string::npos) << problem;
}

TEST_F(PackTool, VerifyTellsIntactRepairableAndDamagedEntries) {
  // The same data in three entries: the first compressed, the other two stored. Only the first two
  // have the last flag set, and that flag alone separates repairable from damaged below.
  std::vector<PackEntrySource> sources{
      {"intact.bin", bytesOf(compressible), 0, Compression::always, true},
      {"mendable.bin", bytesOf(compressible), 0, Compression::none, true},
      {"lost.bin", bytesOf(compressible), 0, Compression::none, false},
  };
  PackArchiveBytes archive = writePackArchive(sources, options.table);
  // Flips one bit 1500 bytes into the stored data of entries 1 and 2, inside their 3000 bytes;
  // entry 0 is left untouched.
  archive.bytes[archive.entries[1].dataOffset + 1500] ^= 1;
  archive.bytes[archive.entries[2].dataOffset + 1500] ^= 1;
  PackMemory bytes(archive.bytes);
  std::vector<qpack::VerifiedEntry> entries;
  std::string problem;
  ASSERT_TRUE(qpack::verifyArchive(bytes, options.table, entries, problem)) << problem;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].health, qpack::EntryHealth::intact);
  EXPECT_EQ(entries[1].health, qpack::EntryHealth::repairable);
  EXPECT_EQ(entries[2].health, qpack::EntryHealth::damaged);

  // Only the first 20 bytes: verification then fails as a whole rather than reporting entries.
  const Bytes cut(archive.bytes.begin(), archive.bytes.begin() + 20);
  PackMemory notAnArchive(cut);
  EXPECT_FALSE(qpack::verifyArchive(notAnArchive, options.table, entries, problem));
}

TEST(PackToolExtraction, NamesThatWouldLeaveTheFolderAreRefused) {
  // The target need not exist: the test only compares the paths that are computed.
  const fs::path target = "/games/out";
  struct Case {
    std::string name;
    std::optional<fs::path> path;
  };
  // Accepted names map backslashes to folders. Refused: parent references with either separator,
  // leading separators, drive letters with or without a backslash, "." components, an embedded NUL
  // (the length 6 keeps it in the string) and the empty name.
  const Case cases[] = {
      {"bg\\ev01.png", target / "bg" / "ev01.png"},
      {sjisFromUtf8("ソ\\a.txt"), target / "ソ" / "a.txt"},  // 0x5C as a trail byte
      {"..\\evil.txt", std::nullopt},
      {"bg\\..\\..\\evil.txt", std::nullopt},
      {"bg/../../evil.txt", std::nullopt},
      {"\\etc\\passwd", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"c:\\windows\\evil.dll", std::nullopt},
      {"c:evil.txt", std::nullopt},
      {"bg\\.\\ev01.png", std::nullopt},
      {std::string("bg\\a\0b", 6), std::nullopt},
      {"", std::nullopt},
  };
  // extractionPath must return true exactly for the names with an expected path, and the path is
  // checked only then.
  for (const Case& c : cases) {
    // Traced through sjisToUtf8, so the Shift JIS name stays readable in a failure.
    SCOPED_TRACE(sjisToUtf8(c.name));
    fs::path path;
    EXPECT_EQ(qpack::extractionPath(target, c.name, path), c.path.has_value());
    if (c.path) {
      EXPECT_EQ(path, *c.path);
    }
  }
}

TEST_F(PackTool, ExtractWritesEveryEntryInsideTheTarget) {
  // The middle entry tries to climb out of the target; the entries around it check that extraction
  // carries on after a refusal.
  const std::vector<PackEntrySource> sources{
      {"bg\\ev01.png", bytesOf(compressible), 2, Compression::always, false},
      {"..\\escape.txt", bytesOf("no"), 0, Compression::none, false},
      {"readme.txt", bytesOf("yes"), 0, Compression::none, false},
  };
  const PackArchiveBytes archive = writePackArchive(sources, options.table);
  PackMemory bytes(archive.bytes);
  const fs::path target = folder.path() / "out";
  std::vector<std::string> refused;
  std::string problem;
  ASSERT_TRUE(qpack::extractArchive(bytes, options.table, target, refused, problem)) << problem;
  // Refused names are collected and reported, and extractArchive still returns true.
  EXPECT_EQ(refused, std::vector<std::string>{"..\\escape.txt"});
  EXPECT_EQ(test::readText(target / "bg" / "ev01.png"), compressible);
  EXPECT_EQ(test::readText(target / "readme.txt"), "yes");
  // The escaping file would have landed in folder.path(), the parent of the target.
  EXPECT_FALSE(fs::exists(folder.path() / "escape.txt"));

  // A folder in the target that links elsewhere does not carry files out.
  const fs::path elsewhere = folder.path() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path linked = folder.path() / "linked";
  fs::create_directories(linked);
  // linked/bg is a symlink to elsewhere, so writing bg\ev01.png through it would put the file
  // outside linked.
  fs::create_directory_symlink(elsewhere, linked / "bg");
  refused.clear();
  ASSERT_TRUE(qpack::extractArchive(bytes, options.table, linked, refused, problem)) << problem;
  // Refusals keep archive order: the entry under the linked folder first, then the escaping one.
  EXPECT_EQ(refused, (std::vector<std::string>{"bg\\ev01.png", "..\\escape.txt"}));
  EXPECT_FALSE(fs::exists(elsewhere / "ev01.png"));
}

TEST_F(PackTool, AppendPutsTheArchiveBehindTheBinarysBuiltImage) {
  // The smallest ELF image: its 64-byte header, which describes no tables.
  Bytes elf(64, 0);
  // 0x7F 'E' 'L' 'F', then class 2 (64-bit), data 1 (little-endian) and version 1. All other
  // fields stay zero, so there are no program or section headers.
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(ident), std::end(ident), elf.begin());
  // In a 64-bit ELF header, the header-size field e_ehsize sits at byte 52; 64 says the image ends
  // where the header does.
  elf[52] = 64;  // header size
  Bytes binary = elf;
  // Bytes after the built image, standing for an earlier append. The expected result holds none of
  // them, so appending replaces the old tail.
  const Bytes oldTail = bytesOf("QLER and an archive appended before");
  binary.insert(binary.end(), oldTail.begin(), oldTail.end());
  const fs::path binaryPath = folder.path() / "engine";
  writeFile(binaryPath, std::string(binary.begin(), binary.end()));
  // Gives the owner execute permission, which must survive the rewrite (checked below).
  fs::permissions(binaryPath, fs::perms::owner_all);

  const PackArchiveBytes archive = writePackArchive(
      std::vector<PackEntrySource>{{"a.txt", bytesOf("a"), 0, Compression::none, false}},
      options.table);
  const fs::path archivePath = folder.path() / "data.qpf";
  writeFile(archivePath, std::string(archive.bytes.begin(), archive.bytes.end()));

  std::string problem;
  // The input binary and the output are the same path, so the file is rewritten in place.
  ASSERT_TRUE(qpack::appendArchive(binaryPath, archivePath, binaryPath, problem)) << problem;
  std::string expected(elf.begin(), elf.end());
  // A fixed 16-byte block beginning with QLER sits between the image and the archive; the explicit
  // length keeps its zero bytes in the string.
  expected += std::string("QLER\x10\0\0\0\0\0\0\0\0\0\0\0", 16);
  expected += std::string(archive.bytes.begin(), archive.bytes.end());
  EXPECT_EQ(test::readText(binaryPath), expected);
  EXPECT_EQ(fs::status(binaryPath).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // Listing the binary itself finds the appended archive, so openArchiveFile reads an archive at
  // the end of a binary too.
  const std::vector<qpack::ListedEntry> entries = list(binaryPath);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "a.txt");

  // A file that is not an ELF image is refused as the binary, and so is a binary given as the
  // archive.
  EXPECT_FALSE(qpack::appendArchive(archivePath, archivePath, folder.path() / "x", problem));
  EXPECT_FALSE(qpack::appendArchive(binaryPath, binaryPath, folder.path() / "x", problem));
}

}  // namespace
}  // namespace quillo
