// Feeds arbitrary bytes to the save file reader as the load command uses it
// (the table, the record, the inflated payload as a variable or a layer) and
// to the save command's rewrite of an existing file.
//
// The first byte picks how the input is read: its low bits how far the file
// claims to go beyond the bytes given (as a sparse or a growing file would),
// its high bits after how many chunks the stop check ends an inflate. Claims
// of any size reach the checks, which must refuse them before allocating:
// whatever the record says, the plain bytes never take more than its plain
// size, so a run under -malloc_limit_mb stays clean.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "files/save_data.h"

namespace {

using namespace quillo;

// Inflates the record and reads its payload as both kinds.
void inflateAndParse(const StoredRecord& record, const StopCheck& stop) {
  std::vector<uint8_t> plain;
  const RecordInflate result = inflateRecord(record, plain, stop);
  if (plain.capacity() > record.plainSize) std::abort();
  if (result != RecordInflate::inflated) return;
  if (plain.size() != record.plainSize) std::abort();
  SavedVariable variable;
  if (parseSavedVariable(plain, variable) == SavedVariableFault::none && variable.kind == 3) {
    std::vector<std::string_view> texts;
    splitSavedStrings(variable.values, texts);
  }
  SavedLayer layer;
  parseSavedLayer(plain, layer);
}

// How many more times the stop check lets an inflate go on.
int chunksLeft = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> file(data + 1, size - 1);
  // The bytes given, or up to 16 GiB more: past what any save file can be.
  const uint64_t claimedSize = file.size() + (uint64_t{mode & 0x0Fu} << (2 * (mode & 0x0F)));
  chunksLeft = mode >> 4 == 0 ? 1 << 30 : mode >> 4;
  const StopCheck stop{[](const void*) { return --chunksLeft < 0; }};

  for (const int block : {1, 2, 1024}) {
    // The whole file, as the tests and the rewrite see it.
    StoredRecord record;
    if (findStoredBlock(file, block, record) == BlockLookup::found) inflateAndParse(record, stop);

    // In pieces, as a load reads it, from a file that says it is longer.
    const std::span<const uint8_t> start =
        file.first(std::min<size_t>(file.size(), firstStoredBlockOffset));
    uint32_t offset = 0;
    if (locateStoredBlock(start, claimedSize, block, offset) != BlockLookup::found) continue;
    if (offset < firstStoredBlockOffset || offset + storedBlockHeaderSize > claimedSize) {
      std::abort();
    }
    if (offset + storedBlockHeaderSize > file.size()) continue;  // past the bytes given
    uint32_t packedSize = 0;
    if (readStoredBlockHeader(file.subspan(offset, storedBlockHeaderSize), offset, claimedSize,
                              record, packedSize) != BlockLookup::found) {
      continue;
    }
    if (packedSize > largestRecordPackedSize(record.kind)) std::abort();
    // Only the packed bytes that are there; the stream may end early.
    const size_t packedStart = offset + storedBlockHeaderSize;
    record.packed =
        file.subspan(packedStart, std::min<size_t>(packedSize, file.size() - packedStart));
    inflateAndParse(record, stop);
  }

  static PendingSaveBlocks pending = [] {
    PendingSaveBlocks blocks;
    const uint8_t payload[] = {1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    appendRecord(blocks.block(1), variableRecordKind, payload);
    appendRecord(blocks.block(2), variableRecordKind, payload);
    return blocks;
  }();
  std::vector<uint8_t> rewritten;
  writePendingBlocks(file, true, pending, rewritten);
  return 0;
}
