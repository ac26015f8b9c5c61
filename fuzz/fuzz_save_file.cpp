// Feeds arbitrary bytes to the save file reader as the load command uses it
// (the table, the record, the inflated payload as a variable or a layer) and
// to the save command's rewrite of an existing file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "files/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  const std::span<const uint8_t> file(data, size);
  std::vector<uint8_t> plain;
  std::vector<std::string_view> texts;
  for (const int block : {1, 2, 1024}) {
    StoredRecord record;
    if (findStoredBlock(file, block, record) != BlockLookup::found) continue;
    if (inflateRecord(record, plain) != RecordInflate::inflated) continue;
    SavedVariable variable;
    if (parseSavedVariable(plain, variable) == SavedVariableFault::none && variable.kind == 3) {
      splitSavedStrings(variable.values, texts);
    }
    SavedLayer layer;
    parseSavedLayer(plain, layer);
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
