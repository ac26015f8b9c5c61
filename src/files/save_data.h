// Save data: the pending blocks that the save command fills, the records they
// hold, and the save file that keeps them (see docs/save-data.md).
//
// A save file is a 16-byte header ("QLSD", version 480, the number of stored
// blocks, the table size 1024), a table of 1024 file offsets (0 = block absent)
// and the stored blocks, each a block number followed by its record. A record
// is a 12-byte header (kind, 1, two zero bytes, packed size, plain size) and
// its payload deflated at level 1.
//
// Save files come from players, so nothing is trusted before it is checked: a
// record's sizes are held against the largest record of its kind before
// anything is allocated, and a load reads only the header, the table and the
// one record it wants (see the lookup in pieces below).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/stop_check.h"

namespace quillo {

constexpr int saveBlockCount = 1024;
constexpr uint32_t saveFileVersion = 480;
constexpr size_t saveFileHeaderSize = 16;
constexpr size_t firstStoredBlockOffset = saveFileHeaderSize + 4 * saveBlockCount;  // 4112
constexpr size_t recordHeaderSize = 12;

// What a record holds.
enum : uint8_t { variableRecordKind = 0, layerRecordKind = 1 };

// Blocks 1..1024 waiting for a save with a file name; an empty one holds no
// record. Each keeps its buffer's capacity between saves.
struct PendingSaveBlocks {
  std::array<std::vector<uint8_t>, saveBlockCount> blocks;  // index = block number - 1

  std::vector<uint8_t>& block(int number) { return blocks[number - 1]; }
  void discardAll() {
    for (auto& block : blocks) block.clear();
  }
};

// Deflates `payload` at level 1 into a record appended to `block`. False when
// zlib runs out of memory (the block is left as it was).
bool appendRecord(std::vector<uint8_t>& block, uint8_t kind, std::span<const uint8_t> payload);

enum class SaveFileFault : uint8_t {
  none,
  notSaveFile,   // no "QLSD" at the start, or the file is cut short or damaged
  wrongVersion,  // a save file of another version
};

// The bytes of the save file after writing every pending block into `existing`
// (`fileExists` false: a new file). Blocks the file does not hold yet are
// appended; when it holds one of the pending numbers, the file is rewritten
// with the pending record in that block's place, the others copied unchanged.
// The block count grows by the number of blocks added. A damaged or foreign
// file gives its fault and no bytes.
SaveFileFault writePendingBlocks(std::span<const uint8_t> existing, bool fileExists,
                                 const PendingSaveBlocks& pending, std::vector<uint8_t>& out);

// The checks of a file's start: its first firstStoredBlockOffset bytes (the
// header and the table), or all of it when it is shorter. Enough to refuse a
// foreign file of any length at once.
SaveFileFault checkSaveFileStart(std::span<const uint8_t> start);

// The most plain bytes a record of `kind` can hold: a variable record's
// header and maxSavedValueBytes of values, a layer record's header, its image
// block and the largest picture a layer can have. A kind that is neither gets
// the larger, so that it still reaches the kind check of the load.
uint64_t largestRecordPlainSize(uint8_t kind);
// The most packed bytes such a record can have (zlib's bound for deflate).
uint64_t largestRecordPackedSize(uint8_t kind);
// The longest a save file can be: its header, its table and 1024 of the
// largest stored blocks, and no block can start past the 32-bit offsets of
// the table.
uint64_t maxSaveFileSize();

// One stored record of a save file, as found through the table.
struct StoredRecord {
  uint8_t kind = 0;
  uint8_t wholeArray = 0;  // written as 1, never consulted
  uint32_t plainSize = 0;
  std::span<const uint8_t> packed;
};

enum class BlockLookup : uint8_t {
  found,
  empty,        // the table has no offset for the block
  notSaveFile,  // as SaveFileFault
  wrongVersion,
  unreadable,  // the offset or the packed bytes lie outside the file
};

// Finds block `number` (1..1024) of a save file's bytes.
BlockLookup findStoredBlock(std::span<const uint8_t> file, int number, StoredRecord& record);

// ---- The lookup in pieces, for a load that reads only what it needs ----

// A stored block's number and record header.
constexpr size_t storedBlockHeaderSize = 4 + recordHeaderSize;

// Where block `number` starts, from the file's start as checkSaveFileStart
// takes it. An offset inside the header or the table, or one that leaves no
// room for a block header within `fileSize`, is unreadable.
BlockLookup locateStoredBlock(std::span<const uint8_t> start, uint64_t fileSize, int number,
                              uint32_t& offset);
// Reads the storedBlockHeaderSize bytes at a block's offset into `record` (its
// packed bytes still empty) and `packedSize`. Unreadable when the packed size
// is more than the record's kind can have or runs past `fileSize`.
BlockLookup readStoredBlockHeader(std::span<const uint8_t> header, uint64_t offset,
                                  uint64_t fileSize, StoredRecord& record, uint32_t& packedSize);

enum class RecordInflate : uint8_t {
  inflated,
  failed,
  noMemory,
  stopped,  // the stop check said the run must end; nothing was reported
};

// Inflates a record into exactly its plain size. A plain size over the
// largest of the record's kind, or more than deflate can ever make of the
// packed bytes, fails before anything is allocated; a stream that holds fewer
// or more bytes fails as soon as that shows, so a deflate bomb stops at the
// plain size. The output grows with what the stream yields, and `stop` is
// asked between its chunks.
RecordInflate inflateRecord(const StoredRecord& record, std::vector<uint8_t>& plain,
                            const StopCheck& stop = {});

// ---- The payloads ----

// A variable record's payload: the value kind (1 integer, 2 real, 3 string),
// the dimension sizes (none for one element) and the values' bytes: 8 per
// number, or a u32 length and the bytes per string.
struct SavedVariable {
  uint32_t kind = 0;
  uint32_t dimensionCount = 0;
  std::array<uint32_t, 8> sizes{};
  std::span<const uint8_t> values;
};

constexpr uint32_t maxSavedValueBytes = 40'000'000;

enum class SavedVariableFault : uint8_t {
  none,
  badKind,    // not 1..3; found before anything else is read
  malformed,  // more than 8 dimensions, or cut short
  tooLarge,   // values over 40,000,000 bytes
};

SavedVariableFault parseSavedVariable(std::span<const uint8_t> payload, SavedVariable& variable);
// The strings of a string record's values; false when one runs past the end.
bool splitSavedStrings(std::span<const uint8_t> values, std::vector<std::string_view>& texts);

// A layer record's payload: 1600, the pixel bytes' size, an image of the
// layer's record (only its width at 120 and height at 124 count) and the pixels.
struct SavedLayer {
  int32_t width = 0;
  int32_t height = 0;
  std::span<const uint8_t> pixels;  // width × 4 × height bytes, rows from the top
};
constexpr uint32_t layerImageSize = 1600;

// False when the payload is not a whole layer record of a positive size.
bool parseSavedLayer(std::span<const uint8_t> payload, SavedLayer& layer);

}  // namespace quillo
