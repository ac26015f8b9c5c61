#include "files/save_data.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "common/byte_reader.h"

namespace quillo {

namespace {

constexpr uint8_t saveFileMagic[4] = {'Q', 'L', 'S', 'D'};
// Deflate never makes more than about 1032 bytes of one packed byte; a record
// that claims more is damaged, and is refused before its buffer is allocated.
constexpr uint64_t maxInflateRatio = 1032;

uint32_t readU32(std::span<const uint8_t> bytes, size_t at) {
  ByteReader reader(bytes);
  reader.seek(at);
  return reader.u32();
}

void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

SaveFileFault checkHeader(std::span<const uint8_t> file) {
  if (file.size() < sizeof saveFileMagic ||
      std::memcmp(file.data(), saveFileMagic, sizeof saveFileMagic) != 0) {
    return SaveFileFault::notSaveFile;
  }
  if (file.size() < 8 || readU32(file, 4) != saveFileVersion) return SaveFileFault::wrongVersion;
  if (file.size() < firstStoredBlockOffset) return SaveFileFault::notSaveFile;
  return SaveFileFault::none;
}

// Appends block `number` with its record and notes where it starts.
void appendBlock(std::vector<uint8_t>& out, std::array<uint32_t, saveBlockCount>& table, int number,
                 std::span<const uint8_t> record) {
  table[number - 1] = static_cast<uint32_t>(out.size());
  ByteWriter writer;
  writer.u32(static_cast<uint32_t>(number));
  out.insert(out.end(), writer.bytes().begin(), writer.bytes().end());
  out.insert(out.end(), record.begin(), record.end());
}

void finishHeader(std::vector<uint8_t>& out, uint32_t count,
                  const std::array<uint32_t, saveBlockCount>& table) {
  putU32(out, 8, count);
  putU32(out, 12, saveBlockCount);
  for (int k = 0; k < saveBlockCount; ++k) putU32(out, saveFileHeaderSize + 4 * k, table[k]);
}

// The stored blocks of a file in the order they lie, each as its number and
// its record's bytes. False when one runs past the end or has a number
// outside 1..1024.
struct StoredBlock {
  int number;
  std::span<const uint8_t> record;
};
bool walkStoredBlocks(std::span<const uint8_t> file, std::vector<StoredBlock>& blocks) {
  ByteReader reader(file);
  reader.seek(firstStoredBlockOffset);
  while (reader.ok() && reader.remaining() > 0) {
    const uint32_t number = reader.u32();
    const size_t recordStart = reader.position();
    reader.skip(4);  // kind, flag and the reserved bytes
    const uint32_t packedSize = reader.u32();
    reader.skip(4 + size_t{packedSize});  // the plain size, the packed bytes
    if (!reader.ok() || number < 1 || number > saveBlockCount) return false;
    blocks.push_back(
        {static_cast<int>(number), file.subspan(recordStart, recordHeaderSize + packedSize)});
  }
  return reader.ok();
}

}  // namespace

bool appendRecord(std::vector<uint8_t>& block, uint8_t kind, std::span<const uint8_t> payload) {
  // Room for 1.5 times the payload, and never less than deflate may need for a
  // small one.
  const uLong capacity = std::max<uLong>(payload.size() + payload.size() / 2,
                                         compressBound(static_cast<uLong>(payload.size())));
  const size_t start = block.size();
  block.resize(start + recordHeaderSize + capacity);
  uLongf packedSize = capacity;
  const int result = compress2(block.data() + start + recordHeaderSize, &packedSize, payload.data(),
                               static_cast<uLong>(payload.size()), 1);
  if (result != Z_OK) {
    block.resize(start);
    return false;
  }
  block.resize(start + recordHeaderSize + packedSize);
  uint8_t* header = block.data() + start;
  header[0] = kind;
  header[1] = 1;
  header[2] = header[3] = 0;
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<uint8_t>(packedSize >> (8 * i));
    header[8 + i] = static_cast<uint8_t>(payload.size() >> (8 * i));
  }
  return true;
}

SaveFileFault writePendingBlocks(std::span<const uint8_t> existing, bool fileExists,
                                 const PendingSaveBlocks& pending, std::vector<uint8_t>& out) {
  out.clear();
  std::array<uint32_t, saveBlockCount> table{};
  if (!fileExists) {
    ByteWriter header;
    header.raw(std::span<const uint8_t>(saveFileMagic));
    header.u32(saveFileVersion);
    out = header.take();
    out.resize(firstStoredBlockOffset, 0);
    uint32_t count = 0;
    for (int k = 1; k <= saveBlockCount; ++k) {
      if (pending.blocks[k - 1].empty()) continue;
      appendBlock(out, table, k, pending.blocks[k - 1]);
      ++count;
    }
    finishHeader(out, count, table);
    return SaveFileFault::none;
  }

  if (const SaveFileFault fault = checkHeader(existing); fault != SaveFileFault::none) return fault;
  const uint32_t storedCount = readU32(existing, 8);
  for (int k = 0; k < saveBlockCount; ++k) table[k] = readU32(existing, saveFileHeaderSize + 4 * k);

  bool replacesStored = false;
  for (int k = 0; k < saveBlockCount; ++k) {
    if (!pending.blocks[k].empty() && table[k] != 0) replacesStored = true;
  }
  uint32_t added = 0;
  std::array<bool, saveBlockCount> written{};
  if (!replacesStored) {
    out.assign(existing.begin(), existing.end());
  } else {
    std::vector<StoredBlock> stored;
    if (!walkStoredBlocks(existing, stored)) return SaveFileFault::notSaveFile;
    out.assign(existing.begin(), existing.begin() + saveFileHeaderSize);
    out.resize(firstStoredBlockOffset, 0);
    table.fill(0);
    for (const StoredBlock& block : stored) {
      const std::vector<uint8_t>& replacement = pending.blocks[block.number - 1];
      if (!replacement.empty() && !written[block.number - 1]) {
        appendBlock(out, table, block.number, replacement);
        written[block.number - 1] = true;
      } else {
        appendBlock(out, table, block.number, block.record);
      }
    }
  }
  for (int k = 1; k <= saveBlockCount; ++k) {
    if (pending.blocks[k - 1].empty() || written[k - 1]) continue;
    appendBlock(out, table, k, pending.blocks[k - 1]);
    ++added;
  }
  finishHeader(out, storedCount + added, table);
  return SaveFileFault::none;
}

BlockLookup findStoredBlock(std::span<const uint8_t> file, int number, StoredRecord& record) {
  switch (checkHeader(file)) {
    case SaveFileFault::notSaveFile:
      return BlockLookup::notSaveFile;
    case SaveFileFault::wrongVersion:
      return BlockLookup::wrongVersion;
    case SaveFileFault::none:
      break;
  }
  if (number < 1 || number > saveBlockCount) return BlockLookup::empty;
  const uint32_t offset = readU32(file, 4 * static_cast<size_t>(number) + 12);
  if (offset == 0) return BlockLookup::empty;
  ByteReader reader(file);
  reader.seek(offset);
  reader.skip(4);  // the block number
  record.kind = reader.u8();
  record.wholeArray = reader.u8();
  reader.skip(2);
  const uint32_t packedSize = reader.u32();
  record.plainSize = reader.u32();
  record.packed = reader.bytes(packedSize);
  return reader.ok() ? BlockLookup::found : BlockLookup::unreadable;
}

RecordInflate inflateRecord(const StoredRecord& record, std::vector<uint8_t>& plain) {
  if (record.plainSize > record.packed.size() * maxInflateRatio + 64) return RecordInflate::failed;
  try {
    plain.resize(record.plainSize);
  } catch (const std::bad_alloc&) {
    return RecordInflate::noMemory;
  }
  uLongf plainSize = record.plainSize;
  // zlib wants a buffer even for an empty payload.
  uint8_t none = 0;
  const int result = uncompress(plain.empty() ? &none : plain.data(), &plainSize,
                                record.packed.data(), static_cast<uLong>(record.packed.size()));
  if (result == Z_MEM_ERROR) return RecordInflate::noMemory;
  if (result != Z_OK || plainSize != record.plainSize) return RecordInflate::failed;
  return RecordInflate::inflated;
}

SavedVariableFault parseSavedVariable(std::span<const uint8_t> payload, SavedVariable& variable) {
  ByteReader reader(payload);
  variable.kind = reader.u32();
  if (!reader.ok() || variable.kind < 1 || variable.kind > 3) return SavedVariableFault::badKind;
  variable.dimensionCount = reader.u32();
  if (!reader.ok() || variable.dimensionCount > variable.sizes.size()) {
    return SavedVariableFault::malformed;
  }
  for (uint32_t d = 0; d < variable.dimensionCount; ++d) variable.sizes[d] = reader.u32();
  const uint32_t size = reader.u32();
  if (!reader.ok()) return SavedVariableFault::malformed;
  if (size > maxSavedValueBytes) return SavedVariableFault::tooLarge;
  variable.values = reader.bytes(size);
  if (!reader.ok()) return SavedVariableFault::malformed;
  if (variable.kind != 3 && size % 8 != 0) return SavedVariableFault::malformed;
  return SavedVariableFault::none;
}

bool splitSavedStrings(std::span<const uint8_t> values, std::vector<std::string_view>& texts) {
  texts.clear();
  ByteReader reader(values);
  while (reader.ok() && reader.remaining() > 0) texts.push_back(reader.text(reader.u32()));
  return reader.ok();
}

bool parseSavedLayer(std::span<const uint8_t> payload, SavedLayer& layer) {
  constexpr size_t widthAt = 120;
  constexpr size_t heightAt = 124;
  ByteReader reader(payload);
  if (reader.u32() != layerImageSize) return false;
  const uint32_t pixelBytes = reader.u32();
  ByteReader image(reader.bytes(layerImageSize));
  layer.pixels = reader.bytes(pixelBytes);
  image.seek(widthAt);
  layer.width = image.s32();
  image.seek(heightAt);
  layer.height = image.s32();
  return reader.ok() && image.ok() && layer.width > 0 && layer.height > 0 &&
         uint64_t{4} * static_cast<uint32_t>(layer.width) * static_cast<uint32_t>(layer.height) ==
             pixelBytes;
}

}  // namespace quillo
