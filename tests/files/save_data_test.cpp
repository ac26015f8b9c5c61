// Save data: the save file's layout, the save and load commands as games use
// them, and saves that fail at every step of writing.
#include "files/save_data.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "common/byte_reader.h"
#include "common/sjis.h"
#include "objects/object_tree.h"
#include "platform/host/file_replace.h"
#include "support/bitmap_file.h"
#include "support/child_memory.h"
#include "support/file_io.h"
#include "support/script_run.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;

// This works like the other test writers but takes a byte span. Parent folders are created, so the
// save folder need not exist yet.
void writeFile(const fs::path& path, std::span<const uint8_t> bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// This reads a little-endian 32-bit value by shifting in the bytes at+3 down to at, so 10 00 00 00
// gives 16. The four bytes must lie inside the span.
uint32_t u32At(std::span<const uint8_t> bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

// A pending set whose block `number` holds a record of the one byte `marker`.
void pend(PendingSaveBlocks& pending, int number, uint8_t marker) {
  const uint8_t payload[] = {marker};
  // ASSERT_TRUE in a void helper returns only from the helper, so the caller goes on after a
  // failed append.
  ASSERT_TRUE(appendRecord(pending.block(number), variableRecordKind, payload));
}

// The one-byte payload stored in block `number` of a save file; -1 when absent.
int markerOf(std::span<const uint8_t> file, int number) {
  StoredRecord record;
  if (findStoredBlock(file, number, record) != BlockLookup::found) return -1;
  std::vector<uint8_t> plain;
  // -2 marks a block that exists but fails to inflate, or holds other than one byte. This lets
  // callers tell it apart from an absent block.
  if (inflateRecord(record, plain) != RecordInflate::inflated || plain.size() != 1) return -2;
  return plain[0];
}

// This builds a save file from an empty old file with false, as for a slot with no previous save.
// Each pair is a block number and its marker.
std::vector<uint8_t> saveFileWith(std::initializer_list<std::pair<int, uint8_t>> blocks) {
  PendingSaveBlocks pending;
  for (const auto& [number, marker] : blocks) pend(pending, number, marker);
  std::vector<uint8_t> file;
  EXPECT_EQ(writePendingBlocks({}, false, pending, file), SaveFileFault::none);
  return file;
}

TEST(SaveFile, ANewFileHoldsTheBlocksInAscendingOrderBehindItsTable) {
  const std::vector<uint8_t> file = saveFileWith({{7, 0x70}, {2, 0x20}});
  ASSERT_GT(file.size(), firstStoredBlockOffset);
  EXPECT_EQ(std::memcmp(file.data(), "QLSD", 4), 0);
  // Offset 4 is the version word that the other-version cases change. Offset 12 holds 1024. Offset
  // 8 counts the stored blocks, 2 here.
  EXPECT_EQ(u32At(file, 4), 480u);
  EXPECT_EQ(u32At(file, 8), 2u);
  EXPECT_EQ(u32At(file, 12), 1024u);
  // Block 2 comes first, right behind the table, with its number before it.
  EXPECT_EQ(u32At(file, 16 + 4 * 1), firstStoredBlockOffset);
  EXPECT_EQ(u32At(file, firstStoredBlockOffset), 2u);
  EXPECT_GT(u32At(file, 16 + 4 * 6), firstStoredBlockOffset);
  EXPECT_EQ(u32At(file, 16 + 4 * 0), 0u);
  // The record header: kind, 1, two zero bytes, packed and plain sizes.
  const size_t record = firstStoredBlockOffset + 4;
  EXPECT_EQ(file[record], variableRecordKind);
  EXPECT_EQ(file[record + 1], 1);
  // The header is kind (1 byte), 1 (1 byte) and two zero bytes, so the packed size sits at
  // record+4 and the plain size at record+8. The plain size is 1 for the one-byte marker.
  EXPECT_EQ(u32At(file, record + 8), 1u);
  EXPECT_EQ(markerOf(file, 2), 0x20);
  EXPECT_EQ(markerOf(file, 7), 0x70);
  // Block 3's table entry is 0, so markerOf reports it as absent.
  EXPECT_EQ(markerOf(file, 3), -1);
}

TEST(SaveFile, NewBlocksAreAppendedAndStoredOnesReplacedInPlace) {
  const std::vector<uint8_t> old = saveFileWith({{2, 0x20}, {5, 0x50}});

  // Nothing stored is touched: the old file stays as it was, the block follows it.
  PendingSaveBlocks fresh;
  pend(fresh, 9, 0x90);
  std::vector<uint8_t> appended;
  ASSERT_EQ(writePendingBlocks(old, true, fresh, appended), SaveFileFault::none);
  // Every byte from the first block on is unchanged, so only the header and table differ.
  EXPECT_TRUE(std::equal(old.begin() + firstStoredBlockOffset, old.end(),
                         appended.begin() + firstStoredBlockOffset));
  // Block 9's entry, index 8, points at the old file's end, where the new block was appended.
  EXPECT_EQ(u32At(appended, 16 + 4 * 8), old.size());
  EXPECT_EQ(u32At(appended, 8), 3u);

  // Blocks 1 and 2 into a file holding 2 and 5: 2 replaced where it was, 5
  // kept, 1 added after them.
  PendingSaveBlocks pending;
  pend(pending, 1, 0x11);
  pend(pending, 2, 0x22);
  std::vector<uint8_t> rewritten;
  ASSERT_EQ(writePendingBlocks(old, true, pending, rewritten), SaveFileFault::none);
  EXPECT_EQ(u32At(rewritten, 8), 3u);
  EXPECT_EQ(markerOf(rewritten, 1), 0x11);
  EXPECT_EQ(markerOf(rewritten, 2), 0x22);
  EXPECT_EQ(markerOf(rewritten, 5), 0x50);
  // Block 2 still comes first and now holds 0x22, replaced where it stood.
  EXPECT_EQ(u32At(rewritten, firstStoredBlockOffset), 2u);
  // Block 5's offset (entry 4) is below block 1's (entry 0). Block 1 was new to the file, so it
  // went after the blocks already stored.
  EXPECT_LT(u32At(rewritten, 16 + 4 * 4), u32At(rewritten, 16 + 4 * 0));
}

TEST(SaveFile, ForeignDamagedAndOtherVersionFilesAreRefused) {
  std::vector<uint8_t> valid = saveFileWith({{2, 0x20}});
  PendingSaveBlocks pending;
  pend(pending, 2, 0x22);

  std::vector<uint8_t> otherVersion = valid;
  // 480 is 0x1E0, stored as E0 01, so writing 0xDF into byte 4 makes the version 0x1DF, 479.
  otherVersion[4] = 0xDF;
  // Keeping only 100 bytes cuts the file short of what its header describes.
  std::vector<uint8_t> cutShort(valid.begin(), valid.begin() + 100);
  // A stored block whose packed size runs past the end of the file.
  std::vector<uint8_t> overrun = valid;
  // firstStoredBlockOffset + 4 is the record and +4 more is its packed size. Setting that size's
  // low byte to 0xFF claims more bytes than follow.
  overrun[firstStoredBlockOffset + 4 + 4] = 0xFF;
  std::vector<uint8_t> badNumber = valid;
  // This sets the second byte of block 2's stored number, making it 2 + 0x7F00 = 32514.
  badNumber[firstStoredBlockOffset + 1] = 0x7F;
  // These bytes begin like a zip archive rather than with "QLSD".
  const std::vector<uint8_t> foreign = {'P', 'K', 3, 4, 0, 0, 0, 0};

  const struct {
    const char* name;
    const std::vector<uint8_t>& file;
    SaveFileFault fault;
  } cases[] = {
      {"foreign", foreign, SaveFileFault::notSaveFile},
      {"other version", otherVersion, SaveFileFault::wrongVersion},
      {"cut short", cutShort, SaveFileFault::notSaveFile},
      {"packed size past the end", overrun, SaveFileFault::notSaveFile},
      {"block number out of range", badNumber, SaveFileFault::notSaveFile},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(writePendingBlocks(c.file, true, pending, out), c.fault) << c.name;
    // A refused file yields no output bytes at all.
    EXPECT_TRUE(out.empty()) << c.name;
  }
  StoredRecord record;
  EXPECT_EQ(findStoredBlock(foreign, 2, record), BlockLookup::notSaveFile);
  EXPECT_EQ(findStoredBlock(otherVersion, 2, record), BlockLookup::wrongVersion);
  // findStoredBlock reports a damaged block as unreadable, where writePendingBlocks called it not
  // a save file.
  EXPECT_EQ(findStoredBlock(overrun, 2, record), BlockLookup::unreadable);
  std::vector<uint8_t> intoTable = valid;  // block 2 said to start inside the table
  // Entry 1 belongs to block 2. Writing 16 into its low byte and 0 into the next gives offset 16,
  // which points the block into the table itself.
  intoTable[16 + 4 * 1] = 16;
  intoTable[16 + 4 * 1 + 1] = 0;
  EXPECT_EQ(findStoredBlock(intoTable, 2, record), BlockLookup::unreadable);
}

TEST(SaveFile, ARecordInflatesToExactlyItsPlainSize) {
  std::vector<uint8_t> block;
  const std::vector<uint8_t> payload(3000, 7);
  ASSERT_TRUE(appendRecord(block, layerRecordKind, payload));
  // The packed span skips the recordHeaderSize bytes that appendRecord wrote in front of the
  // stream.
  StoredRecord record{layerRecordKind, 1, 3000,
                      std::span<const uint8_t>(block).subspan(recordHeaderSize)};
  std::vector<uint8_t> plain;
  ASSERT_EQ(inflateRecord(record, plain), RecordInflate::inflated);
  EXPECT_EQ(plain, payload);

  record.plainSize = 2999;  // the stream holds more
  EXPECT_EQ(inflateRecord(record, plain), RecordInflate::failed);
  record.plainSize = 3001;  // the stream holds less
  EXPECT_EQ(inflateRecord(record, plain), RecordInflate::failed);
  record.plainSize = 0xFFFFFFF0;  // more than deflate can make: refused before allocating
  EXPECT_EQ(inflateRecord(record, plain), RecordInflate::failed);
  record.plainSize = 3000;
  // Keeping only the first half of the packed bytes cuts the stream before its end.
  record.packed = record.packed.first(record.packed.size() / 2);
  EXPECT_EQ(inflateRecord(record, plain), RecordInflate::failed);
}

// The fixed seed gives the same bytes on every run. Random bytes barely compress, so the packed
// size stays close to count.
std::vector<uint8_t> randomBytes(size_t count) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

// `count` zero bytes deflated a chunk at a time: a stream far larger inflated
// than packed.
std::vector<uint8_t> deflatedZeros(size_t count) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  const std::vector<uint8_t> zeros(size_t{1} << 20);
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(zeros.size())));
  std::vector<uint8_t> out;
  // Each pass hands deflate the next chunk of up to 1 MiB from the one zero buffer. Z_FINISH goes
  // with the last chunk, so the stream is ended.
  for (size_t left = count; left > 0 || stream.avail_in > 0;) {
    const size_t chunk = std::min(left, zeros.size());
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(chunk);
    left -= chunk;
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    // Only the bytes deflate wrote in this pass, up to next_out, are kept.
    out.insert(out.end(), packed.data(), stream.next_out);
  }
  deflateEnd(&stream);
  return out;
}

// Records whose plain size is more than their kind can hold, or whose stream
// holds more than they say, fail without their plain size being allocated.
TEST(SaveFile, RecordsAreHeldToTheLargestOfTheirKindBeforeAnythingIsAllocated) {
  const std::vector<uint8_t> random = randomBytes(1'000'000);
  // largestVariable is the greatest plain size a variable record may claim. The cases sit one byte
  // above it or far beyond.
  const uint32_t largestVariable =
      static_cast<uint32_t>(largestRecordPlainSize(variableRecordKind));
  // 64 MiB of zeros pack into a small stream that inflates far past largestVariable.
  const std::vector<uint8_t> bomb = deflatedZeros(64u << 20);
  const struct {
    const char* name;
    uint8_t kind;
    uint32_t plainSize;
    std::span<const uint8_t> packed;
    size_t mostAllocated;
  } cases[] = {
      {"a variable record one byte over its largest", variableRecordKind, largestVariable + 1,
       random, 0},
      {"a variable record claiming 1032 times its packed size", variableRecordKind, 1'032'000'000,
       random, 0},
      // A layer can be this large: the output grows only as far as the stream goes.
      {"a layer record claiming 1032 times its packed size", layerRecordKind, 1'032'000'000, random,
       size_t{4} << 20},
      {"a stream of 64 MB behind a variable record of the largest size", variableRecordKind,
       largestVariable, bomb, largestVariable},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> plain;
    EXPECT_EQ(inflateRecord({c.kind, 1, c.plainSize, c.packed}, plain), RecordInflate::failed)
        << c.name;
    // Capacity, not size, shows what was allocated. It must be 0 for claims refused up front, at
    // most 4 MiB for the layer whose output only grows with the stream, and at most
    // largestVariable for the 64 MiB stream.
    EXPECT_LE(plain.capacity(), c.mostAllocated) << c.name;
  }
}

TEST(SaveFile, AnInflateStopsBetweenChunksWhenTheRunMustEnd) {
  // 3 MiB of random data take more than one chunk to inflate, so the stop check is asked more than
  // once.
  const std::vector<uint8_t> payload = randomBytes(3u << 20);
  std::vector<uint8_t> block;
  ASSERT_TRUE(appendRecord(block, layerRecordKind, payload));
  const StoredRecord record{layerRecordKind, 1, static_cast<uint32_t>(payload.size()),
                            std::span<const uint8_t>(block).subspan(recordHeaderSize)};
  int asked = 0;
  // The check returns false on its first call and true on every later one. context carries the
  // counter.
  auto fromTheSecondAsking = [](const void* context) {
    int& count = *static_cast<int*>(const_cast<void*>(context));
    return ++count > 1;
  };
  const StopCheck secondTime{fromTheSecondAsking, &asked};
  std::vector<uint8_t> plain;
  EXPECT_EQ(inflateRecord(record, plain, secondTime), RecordInflate::stopped);
  // There were exactly two askings: inflating stopped at the first check that answered yes.
  EXPECT_EQ(asked, 2);
  // Without a stop check, the same record inflates whole.
  ASSERT_EQ(inflateRecord(record, plain), RecordInflate::inflated);
  EXPECT_EQ(plain, payload);
}

// ---- The commands in games ----

fs::path saveFolderOf(ScriptRun& run) { return run.game.path() / "save"; }

TEST(SaveCommand, SavesUnderTheGameFolderWithOneNameForEveryCase) {
  ScriptRun run;
  // Game1, game1.SD, GAME1 and game1 must all name one file, so names are lower-cased and .sd is
  // added only when missing.
  ASSERT_RUNS(run, R"(
var int x = 42
var string s = "遊び"
var int got[2]
var string text[6]
*SYSTEM_START
saveData saveName="Game1", block=1, variable=x
saveData saveName="game1.SD", block=2, variable=s
loadData saveName="GAME1", block=1, variable=got[1]
loadData saveName="game1", block=2, variable=text[5]
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_TRUE(fs::is_regular_file(saveFolderOf(run) / "game1.sd"));
  // Exactly one file, game1.sd, ends up in the save folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(saveFolderOf(run)), fs::directory_iterator()), 1);
  // Only blocks 1 and 2 were written, so block 3 is absent.
  EXPECT_EQ(markerOf(test::readBytes(saveFolderOf(run) / "game1.sd"), 3), -1);
  // A saved integer goes into the element named; a saved string into element 0.
  EXPECT_EQ(run.integer("got", 1), 42);
  EXPECT_EQ(run.text("text", 0), sjisFromUtf8("遊び"));
  // text[5], the element named in the load, gets nothing.
  EXPECT_EQ(run.text("text", 5), "");
}

TEST(SaveCommand, WholeVariablesComeBackWholeAndPendingBlocksWaitForAName) {
  ScriptRun run;
  // grid[1, 2] is flat element 1 × 3 + 2 = 5 of six, and grid[0, 1] is element 1. 9000000000 needs
  // more than 32 bits. Blocks 1 and 2 wait pending without a saveName, and the save naming "all"
  // writes all three.
  ASSERT_RUNS(run, R"(
var int grid[2][3]
var float f[2]
var string names[3]
var int copy[2][3]
var float fcopy[2]
var string ncopy[3]
*SYSTEM_START
grid[1, 2] = -7
grid[0, 1] = 9000000000
f[1] = 2.5
names[0] = "a"
names[2] = "ccc"
saveData block=1, variable=&grid
saveData block=2, variable=&f
saveData saveName="all", block=3, variable=&names
loadData saveName="all", block=1, variable=&copy
loadData saveName="all", block=2, variable=&fcopy
loadData saveName="all", block=3, variable=&ncopy
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("copy", 5), -7);
  EXPECT_EQ(run.integer("copy", 1), 9000000000);
  EXPECT_EQ(run.floating("fcopy", 1), 2.5);
  EXPECT_EQ(run.text("ncopy", 0), "a");
  // The string element never set comes back empty.
  EXPECT_EQ(run.text("ncopy", 1), "");
  EXPECT_EQ(run.text("ncopy", 2), "ccc");
}

TEST(SaveCommand, ABlockTakenTwiceIsRefusedUntilDiscarded) {
  ScriptRun run;
  // discardSaveData frees block 3, so the second save is taken. The third, with block 3 pending
  // again, raises 102170, and the script stops before reached = 2.
  ASSERT_RUNS(run, R"(
var int x = 1
var int reached
*SYSTEM_START
saveData block=3, variable=x
discardSaveData
saveData block=3, variable=x
reached = 1
saveData block=3, variable=x
reached = 2
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{102170});
  EXPECT_EQ(run.integer("reached"), 1);
}

TEST(SaveCommand, BadNamesAreRefusedBeforeAnythingIsPending) {
  const struct {
    const char* name;
    int error;
  } cases[] = {
      {"a/b", 102150},
      {"sub\\\\game", 102150},
      {"abcdefghijabcdefghijabcdefghijabc", 102160},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    ASSERT_RUNS(run, std::string("var int x\n*SYSTEM_START\nsaveData saveName=\"") + c.name +
                         "\", block=1, variable=x\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.name;
    // The block stays empty and no save folder is made, because the name is checked before
    // anything is pending.
    EXPECT_TRUE(run.engine.saves.block(1).empty()) << c.name;
    EXPECT_FALSE(fs::exists(saveFolderOf(run))) << c.name;
  }
}

TEST(SaveCommand, AForeignFileIsRefusedAndLeftAsItWas) {
  ScriptRun run;
  const std::vector<uint8_t> foreign = {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'};
  writeFile(saveFolderOf(run) / "notes.sd", foreign);
  ASSERT_RUNS(run, R"(
var int x = 5
*SYSTEM_START
saveData saveName="notes", block=1, variable=x
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{108030});
  // The file that is not a save file is left byte for byte as it was.
  EXPECT_EQ(test::readBytes(saveFolderOf(run) / "notes.sd"), foreign);
}

TEST(LoadCommand, AnEmptyBlockIsReportedAndTheScriptGoesOn) {
  ScriptRun run;
  // g.sd holds only block 1, so block 5 is empty.
  writeFile(saveFolderOf(run) / "g.sd", saveFileWith({{1, 1}}));
  ASSERT_RUNS(run, R"(
var int x = 3
var int reached
*SYSTEM_START
loadData saveName="g", block=5, variable=x
reached = 1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{102110});
  EXPECT_EQ(run.integer("reached"), 1);
  // x keeps its 3.
  EXPECT_EQ(run.integer("x"), 3);
}

// Every way a save file can fail to fit the variable it is loaded into is
// reported, and the variable keeps its values.
TEST(LoadCommand, RecordsThatDoNotFitChangeNothing) {
  // Two integers without dimensions, which no element but the last but one takes whole.
  PendingSaveBlocks crafted;
  const uint8_t twoIntegers[] = {1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 1, 0,
                                 0, 0, 0, 0, 0, 0, 2, 0, 0,  0, 0, 0, 0, 0};
  // These bytes go into block 1 of a file written on its own, crafted.sd.
  ASSERT_TRUE(appendRecord(crafted.block(1), variableRecordKind, twoIntegers));
  std::vector<uint8_t> craftedFile;
  ASSERT_EQ(writePendingBlocks({}, false, crafted, craftedFile), SaveFileFault::none);
  const struct {
    const char* name;
    const char* load;
    int error;
  } cases[] = {
      {"a missing file", "loadData saveName=\"none\", block=1, variable=&target", 102100},
      {"a string record into integers", "loadData saveName=\"g\", block=2, variable=&target",
       102120},
      {"a layer's block into a variable", "loadData saveName=\"g\", block=4, variable=&target",
       108050},
      {"other dimension sizes", "loadData saveName=\"g\", block=1, variable=&target", 108090},
      {"other dimension counts", "loadData saveName=\"g\", block=3, variable=&target", 108080},
      {"an array into one element", "loadData saveName=\"g\", block=1, variable=target[0]", 108080},
      {"values past the end", "loadData saveName=\"crafted\", block=1, variable=target[2]", 108090},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    test::writeBitmap(run.game.path() / "pic.bmp", 1, 1, {0xFF102030});
    writeFile(saveFolderOf(run) / "crafted.sd", craftedFile);
    // Blocks 1 to 4 are made pending from a 4-integer array, a string, a 2 × 2 grid and a layer,
    // and block 5 writes them all to g.sd. Then target is set to 1, 2, 3 before each case's load.
    ASSERT_RUNS(run, std::string(R"(
var int saved[4]
var string word = "w"
var int grid[2][2]
var int one = 8
var int target[3]
*SYSTEM_START
layer name="pic", order=1, file="pic.bmp"
saveData block=1, variable=&saved
saveData block=2, variable=word
saveData block=3, variable=&grid
saveData block=4, layerName="pic"
saveData saveName="g", block=5, variable=&saved
target[0] = 1
target[1] = 2
target[2] = 3
)") + c.load + "\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.name;
    // target keeps 1, 2, 3 whatever the fault.
    for (int e = 0; e < 3; ++e) EXPECT_EQ(run.integer("target", e), e + 1) << c.name;
  }
}

// Damaged save files get a report, never a crash, and change nothing.
TEST(LoadCommand, DamagedFilesAreReportedAndChangeNothing) {
  ScriptRun first;
  // A first run writes a good file with values[3] set to 77, and each case damages a copy of it.
  ASSERT_RUNS(first, R"(
var int values[4]
*SYSTEM_START
values[3] = 77
saveData saveName="g", block=1, variable=&values
quit
)");
  const std::vector<uint8_t> good = test::readBytes(saveFolderOf(first) / "g.sd");
  ASSERT_FALSE(good.empty());
  const size_t record = firstStoredBlockOffset + 4;
  auto damaged = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int error;  // 0: a message box instead
    const char* message;
  } cases[] = {
      {"foreign", damaged(0, 'X'), 108030, ""},
      {"other version", damaged(5, 0x02), 108040, ""},
      {"cut in the record", std::vector<uint8_t>(good.begin(), good.end() - 5), 0, "Load Error."},
      {"table past the end", damaged(16 + 2, 0x7F), 0, "Load Error."},
      {"packed bytes broken", damaged(record + recordHeaderSize + 3, 0xEE), 0, "Load Error."},
      {"plain size wrong", damaged(record + 8, 0x10), 0, "Load Error."},
      {"record kind unknown", damaged(record, 9), 108050, ""},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    writeFile(saveFolderOf(run) / "g.sd", c.file);
    ASSERT_RUNS(run, R"(
var int values[4]
*SYSTEM_START
values[0] = 5
loadData saveName="g", block=1, variable=&values
quit
)");
    if (c.error != 0) {
      EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.name;
    } else {
      EXPECT_EQ(run.errors(), std::vector<int>{}) << c.name;
      ASSERT_EQ(run.platform.messageBoxes.size(), 1u) << c.name;
      EXPECT_EQ(run.platform.messageBoxes[0].text, c.message) << c.name;
    }
    EXPECT_EQ(run.integer("values", 0), 5) << c.name;
    // values[3] stays 0, not the saved 77, so nothing was partly loaded.
    EXPECT_EQ(run.integer("values", 3), 0) << c.name;
  }
}

TEST(LoadCommand, ALayerComesBackWithItsSizeAndPixelsAndNewLayerDefaults) {
  ScriptRun run;
  const std::vector<uint32_t> pixels = {0xFF112233, 0xFF445566, 0xFF778899,
                                        0xFFAABBCC, 0xFFDDEEFF, 0xFF010203};
  test::writeBitmap(run.game.path() / "three.bmp", 3, 2, pixels);
  test::writeBitmap(run.game.path() / "one.bmp", 1, 1, {0xFFFFFFFF});
  // The saved layer is 3 × 2 at x=10 and order 5. It is replaced by a 1 × 1 picture before the
  // load.
  ASSERT_RUNS(run, R"(
var int got[3]
*SYSTEM_START
layer name="pic", number=2, order=5, file="three.bmp", x=10
saveData saveName="layers", block=1, layerName="pic", layerNumber=2
layer name="pic", number=2, file="one.bmp"
loadData saveName="layers", block=1, layerName="pic", layerNumber=2
layerInformation name="pic.2", result=got[0], width=1
layerInformation name="pic.2", result=got[1], x=1
layerInformation name="pic.2", result=got[2], order=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The load restores the width of 3 from the save, while x and order come back as 0 and 1 rather
  // than 10 and 5.
  EXPECT_EQ(run.integer("got", 0), 3);
  EXPECT_EQ(run.integer("got", 1), 0);
  EXPECT_EQ(run.integer("got", 2), 1);
  ObjectNode* node = findNode(run.engine, run.engine.objects.layers, "W0/pic.2", findPlain);
  ASSERT_TRUE(node && node->layer);
  EXPECT_EQ(node->layer->height, 2);
  // i % 3 and i / 3 walk the 3 × 2 pixels row by row, in the order they were written.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(node->layer->pixels.pixel(i % 3, i / 3), pixels[i]) << i;
}

TEST(LoadCommand, AMissingLayerIsReportedBeforeTheFileIsRead) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
*SYSTEM_START
loadData saveName="none", block=1, layerName="ghost"
quit
)");
  // No file "none" exists, yet the only error is the missing layer's, so the layer is checked
  // first.
  EXPECT_EQ(run.errors(), std::vector<int>{101250});
}

// ---- Hostile files ----

using test::mostGrowthMiB;
using test::peakGrowthMiBInChild;

// A file of `size` bytes that holds `start` and zeros, the zeros taking no room.
void writeSparseFile(const fs::path& path, std::span<const uint8_t> start, off_t size) {
  writeFile(path, start);
  // truncate grows the file to size, and the added bytes read as zeros.
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// Files that are not save files however large they say they are, and records
// that claim more than they hold, end with the usual errors without being
// read whole or inflated into their claimed size.
TEST(SaveCommand, HostileFilesFailQuicklyAndSmall) {
  constexpr off_t eightGiB = off_t{8} << 30;
  // Cutting an empty save file to saveFileHeaderSize leaves just its header.
  std::vector<uint8_t> header = saveFileWith({});
  header.resize(saveFileHeaderSize);
  // The only record says 1,000,000 packed bytes make 1,032,000,000 plain ones.
  auto claiming = [](uint8_t kind) {
    // The file is cut just after block 1's number, and a new record is appended there. It holds
    // kind, 1, two zero bytes, the packed size 1,000,000, the plain size 1,032,000,000, and then
    // 1,000,000 random bytes.
    std::vector<uint8_t> file = saveFileWith({{1, 0}});
    file.resize(firstStoredBlockOffset + 4);
    ByteWriter record;
    record.u8(kind);
    record.u8(1);
    record.u16(0);
    record.u32(1'000'000);
    record.u32(1'032'000'000);
    record.raw(randomBytes(1'000'000));
    file.insert(file.end(), record.bytes().begin(), record.bytes().end());
    return file;
  };
  const std::vector<uint8_t> claimingVariable = claiming(variableRecordKind);
  const std::vector<uint8_t> claimingLayer = claiming(layerRecordKind);
  // The errors reuse those of earlier tests. The /dev/zero link and the header followed by 8 GiB
  // load as 102100, the missing-file error, and fail to save with 102140, the failed-write error.
  // 8 GiB of zeros is refused both ways with 108030, like any foreign file. The claiming records
  // raise no error.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::vector<int> loadErrors;
    std::vector<int> saveErrors;
  } cases[] = {
      {"a link to /dev/zero",
       [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
       {102100},
       {102140}},
      {"8 GiB of zeros",
       [](const fs::path& path) { writeSparseFile(path, {}, eightGiB); },
       {108030},
       {108030}},
      {"8 GiB behind a save file's header",
       [&](const fs::path& path) { writeSparseFile(path, header, eightGiB); },
       {102100},
       {102140}},
      {"a variable record claiming 1032 times its packed bytes",
       [&](const fs::path& path) { writeFile(path, claimingVariable); },
       {},
       {}},
      {"a layer record claiming 1032 times its packed bytes",
       [&](const fs::path& path) { writeFile(path, claimingLayer); },
       {},
       {}},
  };
  for (const auto& c : cases) {
    // Each file is both loaded from and saved into, each in a fresh run.
    for (const bool load : {true, false}) {
      const long growth = peakGrowthMiBInChild([&] {
        ScriptRun run;
        fs::create_directories(saveFolderOf(run));
        c.make(saveFolderOf(run) / "g.sd");
        ASSERT_RUNS(run, std::string("var int values[4]\n*SYSTEM_START\n") +
                             (load ? "loadData saveName=\"g\", block=1, variable=&values\n"
                                   : "saveData saveName=\"g\", block=2, variable=&values\n") +
                             "quit\n");
        EXPECT_EQ(run.errors(), load ? c.loadErrors : c.saveErrors) << c.name;
        // The records claiming too much are refused when loaded; a save of
        // another block keeps them as they are.
        if (load && c.loadErrors.empty()) {
          ASSERT_EQ(run.platform.messageBoxes.size(), 1u) << c.name;
          EXPECT_EQ(run.platform.messageBoxes[0].text, "Load Error.") << c.name;
        }
      });
      // Growth must stay at or above 0 and under mostGrowthMiB, for loads and saves alike. So no
      // case reads the 8 GiB files whole or allocates a record's claimed size.
      EXPECT_GE(growth, 0) << c.name << (load ? " (load)" : " (save)");
      EXPECT_LT(growth, mostGrowthMiB) << c.name << (load ? " (load)" : " (save)");
    }
  }
}

// ---- Saves that fail or are killed while writing ----

// A save that fails at any step of writing leaves the previous file whole and
// readable; a save that got past the rename leaves the new one.
TEST(SaveCommand, AFailureAtAnyStepOfWritingKeepsThePreviousSave) {
  const std::vector<uint8_t> previous = saveFileWith({{2, 0x20}, {5, 0x50}});
  bool completed = false;
  // Each pass makes one later step of replaceFileAtomically fail. The loop ends with the first
  // pass that reaches no failing step, and 50 bounds it.
  for (int failAt = 1; !completed && failAt < 50; ++failAt) {
    ScriptRun run;
    const fs::path file = saveFolderOf(run) / "slot.sd";
    writeFile(file, previous);
    int step = 0;
    std::optional<host::FileStep> failedStep;
    // The hook wraps the real replace and makes the failAt-th step return an error, ENOSPC for a
    // write and EIO for any other step. Returning 0 lets the step go on.
    run.platform.replaceFileHook = [&](const fs::path& path, std::span<const uint8_t> bytes) {
      return host::replaceFileAtomically(path, bytes, [&](host::FileStep current) {
        if (++step != failAt) return 0;
        failedStep = current;
        return current == host::FileStep::write ? ENOSPC : EIO;
      });
    };
    ASSERT_RUNS(run, R"(
var int x = 1
*SYSTEM_START
saveData saveName="slot", block=2, variable=x
quit
)");
    const std::vector<uint8_t> after = test::readBytes(file);
    // No replacement file is left behind, whichever step failed.
    EXPECT_FALSE(fs::exists(host::replacementName(file))) << failAt;
    if (!failedStep) {
      completed = true;
      EXPECT_EQ(run.errors(), std::vector<int>{});
      EXPECT_EQ(markerOf(after, 5), 0x50);
      continue;
    }
    EXPECT_EQ(run.errors(), std::vector<int>{102140}) << failAt;
    if (*failedStep == host::FileStep::syncFolder) {
      // The rename happened: the new file is whole.
      EXPECT_EQ(markerOf(after, 5), 0x50) << failAt;
      EXPECT_NE(after, previous) << failAt;
    } else {
      // When the failure came before the rename, the old file is unchanged byte for byte.
      EXPECT_EQ(after, previous) << "failed at step " << failAt;
    }
  }
  EXPECT_TRUE(completed);
}

TEST(SaveCommand, ALeftoverOfAKilledSaveIsReplacedNotFollowed) {
  ScriptRun run;
  const fs::path folder = saveFolderOf(run);
  fs::create_directories(folder);
  const fs::path victim = run.game.path() / "victim.txt";
  writeFile(victim, std::vector<uint8_t>{'k', 'e', 'e', 'p'});
  // A symbolic link under the replacement file's name points at victim.txt, standing where a
  // killed save would have left its file.
  fs::create_symlink(victim, host::replacementName(folder / "slot.sd"));
  ASSERT_RUNS(run, R"(
var int x = 1
*SYSTEM_START
saveData saveName="slot", block=1, variable=x
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The save replaced the link instead of writing through it, so victim.txt still holds "keep".
  EXPECT_EQ(test::readBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // slot.sd now holds block 1.
  EXPECT_NE(markerOf(test::readBytes(folder / "slot.sd"), 1), -1);
}

}  // namespace
}  // namespace quillo
