/*
 * Builds, patches and reads save files. A save file is a header with a magic and a version, a
 * block count and a table of block offsets. After the header come stored blocks, each a 32-bit
 * block number and a deflate-packed record. appendRecord packs one payload into a record.
 * writePendingBlocks merges pending records into a new file image or into an existing one. Reading
 * starts from checkSaveFileStart or locateStoredBlock over the header, goes through
 * readStoredBlockHeader to inflateRecord, and then to parseSavedVariable, splitSavedStrings or
 * parseSavedLayer. Sizes are checked against the largest records the engine can make before any
 * buffer is allocated for them.
 */
#include "files/save_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "common/byte_reader.h"
#include "pixels/pixel_buffer.h"

namespace quillo {

namespace {

constexpr uint8_t saveFileMagic[4] = {'Q', 'L', 'S', 'D'};
// Deflate never makes more than about 1032 bytes of one packed byte; a record
// that claims more is damaged, and is refused before its buffer is allocated.
constexpr uint64_t maxInflateRatio = 1032;
// A variable record's payload before its values: the value kind, the
// dimension count, up to 8 sizes and the values' byte count.
constexpr uint64_t largestVariableHeader = 4 + 4 + 8 * 4 + 4;
// A layer record's payload before its pixels: 1600, the pixel byte count and
// the image block. No layer's picture is larger than a pixel buffer can be.
constexpr uint64_t layerHeader = 4 + 4 + layerImageSize;
// Output is made in chunks of this size, with the stop check between them.
constexpr size_t inflateChunk = size_t{1} << 20;

// Callers read only inside the first firstStoredBlockOffset bytes, which checkHeader has shown to
// exist.
uint32_t readU32(std::span<const uint8_t> bytes, size_t at) {
  ByteReader reader(bytes);
  reader.seek(at);
  return reader.u32();
}

// Least significant byte first. The bytes at `at` must already exist: the header space is sized
// before it is patched.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The magic is checked first, then the version. A file that holds the magic but is under 8 bytes
// reports wrongVersion, not notSaveFile.
SaveFileFault checkHeader(std::span<const uint8_t> file) {
  // A whole file, or its first firstStoredBlockOffset bytes: either way a
  // shorter one is cut short.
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
  // The offset is noted before the block number is written, so a table entry points at the block's
  // number field. Block 1 uses slot 0.
  table[number - 1] = static_cast<uint32_t>(out.size());
  ByteWriter writer;
  writer.u32(static_cast<uint32_t>(number));
  out.insert(out.end(), writer.bytes().begin(), writer.bytes().end());
  out.insert(out.end(), record.begin(), record.end());
}

void finishHeader(std::vector<uint8_t>& out, uint32_t count,
                  const std::array<uint32_t, saveBlockCount>& table) {
  // The header holds the stored block count at byte 8, the table size at byte 12, and one 32-bit
  // offset per block from saveFileHeaderSize on.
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
// Blocks are found by skipping each record by its own packed size from the first one; the offset
// table is not used.
bool walkStoredBlocks(std::span<const uint8_t> file, std::vector<StoredBlock>& blocks) {
  ByteReader reader(file);
  reader.seek(firstStoredBlockOffset);
  while (reader.ok() && reader.remaining() > 0) {
    const uint32_t number = reader.u32();
    const size_t recordStart = reader.position();
    reader.skip(4);  // kind, flag and the reserved bytes
    const uint32_t packedSize = reader.u32();
    reader.skip(4 + size_t{packedSize});  // the plain size, the packed bytes
    // The number is checked after the reads, so a block cut short by the end of the file fails
    // through reader.ok().
    if (!reader.ok() || number < 1 || number > saveBlockCount) return false;
    // The record span covers the record header and the packed bytes, not the block number, so it
    // can be appended again as it stands.
    blocks.push_back(
        {static_cast<int>(number), file.subspan(recordStart, recordHeaderSize + packedSize)});
  }
  return reader.ok();
}

// zlib's inflate, ended whatever way the inflating ends.
class Inflater {
 public:
  // started_ records whether inflateInit succeeded; only then does the destructor call inflateEnd.
  Inflater() : started_(inflateInit(&stream_) == Z_OK) {}
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (started_) inflateEnd(&stream_);
  }
  bool started() const { return started_; }
  z_stream& stream() { return stream_; }

 private:
  // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
  z_stream stream_{};
  bool started_;
};

// Makes room for `size` plain bytes in a buffer that never needs more than
// `most`: the capacity doubles, so growth stays cheap, but never past `most`.
void growPlain(std::vector<uint8_t>& plain, size_t size, size_t most) {
  // Example: capacity 1 MiB, a request for 2 MiB, most 3 MiB reserves 2 MiB. A later request for 3
  // MiB reserves min(3, max(3, 4)) = 3 MiB, not 4.
  if (size > plain.capacity()) {
    plain.reserve(std::min(most, std::max(size, 2 * plain.capacity())));
  }
  plain.resize(size);
}

}  // namespace

// Takes only the start of a file, so a caller can check a file before reading the rest.
SaveFileFault checkSaveFileStart(std::span<const uint8_t> start) { return checkHeader(start); }

uint64_t largestRecordPlainSize(uint8_t kind) {
  const uint64_t variable = largestVariableHeader + maxSavedValueBytes;
  const uint64_t layer = layerHeader + maxPixelBufferBytes;
  // A variable record may be at most its header plus maxSavedValueBytes. Any other kind is allowed
  // the larger of that and a full layer record.
  return kind == variableRecordKind ? variable : std::max(variable, layer);
}

uint64_t largestRecordPackedSize(uint8_t kind) {
  // compressBound is deflate's worst case for that input, so a record from appendRecord never
  // packs larger.
  return compressBound(static_cast<uLong>(largestRecordPlainSize(kind)));
}

uint64_t maxSaveFileSize() {
  const uint64_t largestBlock = 4 + recordHeaderSize + largestRecordPackedSize(layerRecordKind);
  const uint64_t everyBlock = firstStoredBlockOffset + saveBlockCount * largestBlock;
  // A table entry is 32 bits, so a block starts at most at that offset. No file is longer than
  // that offset plus one largest block, and the smaller bound is used.
  const uint64_t lastBlockEnd = uint64_t{std::numeric_limits<uint32_t>::max()} + largestBlock;
  return std::min(everyBlock, lastBlockEnd);
}

bool appendRecord(std::vector<uint8_t>& block, uint8_t kind, std::span<const uint8_t> payload) {
  // Room for 1.5 times the payload, and never less than deflate may need for a
  // small one.
  const uLong capacity = std::max<uLong>(payload.size() + payload.size() / 2,
                                         compressBound(static_cast<uLong>(payload.size())));
  const size_t start = block.size();
  block.resize(start + recordHeaderSize + capacity);
  uLongf packedSize = capacity;
  // Level 1 is zlib's fastest compression. compress2 sets packedSize to the bytes it actually
  // wrote.
  const int result = compress2(block.data() + start + recordHeaderSize, &packedSize, payload.data(),
                               static_cast<uLong>(payload.size()), 1);
  if (result != Z_OK) {
    // On failure the block is cut back to its old size, so no partial record stays.
    block.resize(start);
    return false;
  }
  block.resize(start + recordHeaderSize + packedSize);
  uint8_t* header = block.data() + start;
  // Record header: kind, flag 1 (read back as wholeArray), two zero bytes, then the packed and the
  // plain size, least significant byte first.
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
  // A new file gets the magic and the version, zeros up to firstStoredBlockOffset, and the pending
  // blocks in number order.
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

  // When no pending block replaces a stored one, the existing image is copied unchanged and the
  // new blocks go at its end. Otherwise the file is rebuilt.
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
    // The header's first bytes are kept. The table is rebuilt as the blocks are appended again in
    // their stored order, so a replaced block keeps its place in the sequence.
    out.assign(existing.begin(), existing.begin() + saveFileHeaderSize);
    out.resize(firstStoredBlockOffset, 0);
    table.fill(0);
    for (const StoredBlock& block : stored) {
      const std::vector<uint8_t>& replacement = pending.blocks[block.number - 1];
      // When a number is stored more than once, only its first copy takes the replacement; later
      // copies keep their old record.
      if (!replacement.empty() && !written[block.number - 1]) {
        appendBlock(out, table, block.number, replacement);
        written[block.number - 1] = true;
      } else {
        appendBlock(out, table, block.number, block.record);
      }
    }
  }
  // Pending blocks not written above are new ones and go at the end.
  for (int k = 1; k <= saveBlockCount; ++k) {
    if (pending.blocks[k - 1].empty() || written[k - 1]) continue;
    appendBlock(out, table, k, pending.blocks[k - 1]);
    ++added;
  }
  // Replaced blocks do not change the count; only newly added ones raise it.
  finishHeader(out, storedCount + added, table);
  return SaveFileFault::none;
}

BlockLookup locateStoredBlock(std::span<const uint8_t> start, uint64_t fileSize, int number,
                              uint32_t& offset) {
  switch (checkHeader(start)) {
    case SaveFileFault::notSaveFile:
      return BlockLookup::notSaveFile;
    case SaveFileFault::wrongVersion:
      return BlockLookup::wrongVersion;
    case SaveFileFault::none:
      break;
  }
  if (number < 1 || number > saveBlockCount) return BlockLookup::empty;
  // The table entry of block `number`, 4 bytes per block. 0 marks a block that was never stored.
  offset = readU32(start, 4 * static_cast<size_t>(number) + 12);
  if (offset == 0) return BlockLookup::empty;
  // An offset inside the header, or one with no room for a stored block header before fileSize, is
  // unreadable. The sum is 64-bit, so it cannot wrap.
  if (offset < firstStoredBlockOffset || offset + uint64_t{storedBlockHeaderSize} > fileSize) {
    return BlockLookup::unreadable;
  }
  return BlockLookup::found;
}

BlockLookup readStoredBlockHeader(std::span<const uint8_t> header, uint64_t offset,
                                  uint64_t fileSize, StoredRecord& record, uint32_t& packedSize) {
  ByteReader reader(header);
  reader.skip(4);  // the block number
  record.kind = reader.u8();
  record.wholeArray = reader.u8();
  reader.skip(2);
  packedSize = reader.u32();
  record.plainSize = reader.u32();
  // packed stays empty here; findStoredBlock sets it only after every check has passed.
  record.packed = {};
  // The packed size must be within what appendRecord can make for this kind and must end inside
  // the file.
  if (!reader.ok() || packedSize > largestRecordPackedSize(record.kind) ||
      offset + storedBlockHeaderSize + packedSize > fileSize) {
    return BlockLookup::unreadable;
  }
  return BlockLookup::found;
}

BlockLookup findStoredBlock(std::span<const uint8_t> file, int number, StoredRecord& record) {
  uint32_t offset = 0;
  const BlockLookup located = locateStoredBlock(
      file.first(std::min(file.size(), firstStoredBlockOffset)), file.size(), number, offset);
  if (located != BlockLookup::found) return located;
  uint32_t packedSize = 0;
  const BlockLookup read = readStoredBlockHeader(file.subspan(offset, storedBlockHeaderSize),
                                                 offset, file.size(), record, packedSize);
  if (read != BlockLookup::found) return read;
  record.packed = file.subspan(offset + storedBlockHeaderSize, packedSize);
  return BlockLookup::found;
}

RecordInflate inflateRecord(const StoredRecord& record, std::vector<uint8_t>& plain,
                            const StopCheck& stop) {
  plain.clear();
  const size_t plainSize = record.plainSize;
  // Example: a record with 10 packed bytes may claim at most 10*1032+64 = 10384 plain bytes. A
  // claim of 20000 fails before any allocation.
  if (plainSize > largestRecordPlainSize(record.kind) ||
      plainSize > record.packed.size() * maxInflateRatio + 64) {
    return RecordInflate::failed;
  }
  Inflater inflater;
  if (!inflater.started()) return RecordInflate::noMemory;
  z_stream& stream = inflater.stream();
  size_t fed = 0;
  while (true) {
    // The stop check runs once per pass, that is, at most once per MiB of input or output.
    if (stop()) return RecordInflate::stopped;
    if (stream.avail_in == 0 && fed < record.packed.size()) {
      // Input is fed at most inflateChunk bytes at a time because avail_in is a 32-bit count.
      const size_t count = std::min(inflateChunk, record.packed.size() - fed);
      stream.next_in = const_cast<Bytef*>(record.packed.data() + fed);
      stream.avail_in = static_cast<uInt>(count);
      fed += count;
    }
    // Past the plain size a single spare byte is offered: a stream that fills
    // it holds more than its record says.
    const size_t produced = plain.size();
    const size_t room = std::min(inflateChunk, plainSize - produced);
    uint8_t spare = 0;
    if (room > 0) {
      try {
        // growPlain never reserves past plainSize, so the buffer stays within the size checked
        // above.
        growPlain(plain, produced + room, plainSize);
      } catch (const std::bad_alloc&) {
        return RecordInflate::noMemory;
      }
      stream.next_out = plain.data() + produced;
      stream.avail_out = static_cast<uInt>(room);
    } else {
      stream.next_out = &spare;
      stream.avail_out = 1;
    }
    const int result = inflate(&stream, Z_NO_FLUSH);
    // With no room left, a filled spare byte means the stream holds more than its record says.
    if (room == 0 && stream.avail_out == 0) return RecordInflate::failed;
    // Keeps only what inflate wrote. Example: room 1 MiB with avail_out 300 left keeps produced +
    // 1 MiB − 300 bytes.
    plain.resize(produced + room - (room > 0 ? stream.avail_out : 0));
    switch (result) {
      case Z_STREAM_END:
        // A stream that ends short of plainSize also fails.
        return plain.size() == plainSize ? RecordInflate::inflated : RecordInflate::failed;
      case Z_OK:
        break;
      case Z_BUF_ERROR:  // no progress: the packed bytes end before the stream does
        // With packed bytes still to feed, Z_BUF_ERROR only means this pass stalled; the next pass
        // feeds more.
        if (stream.avail_in == 0 && fed == record.packed.size()) return RecordInflate::failed;
        break;
      case Z_MEM_ERROR:
        return RecordInflate::noMemory;
      default:
        return RecordInflate::failed;
    }
  }
}

// Payload: kind 1..3, dimension count, one 32-bit size per dimension, the values' byte count, then
// the values.
SavedVariableFault parseSavedVariable(std::span<const uint8_t> payload, SavedVariable& variable) {
  ByteReader reader(payload);
  variable.kind = reader.u32();
  if (!reader.ok() || variable.kind < 1 || variable.kind > 3) return SavedVariableFault::badKind;
  variable.dimensionCount = reader.u32();
  // Checked before the loop, so writing sizes[d] never runs past the array.
  if (!reader.ok() || variable.dimensionCount > variable.sizes.size()) {
    return SavedVariableFault::malformed;
  }
  for (uint32_t d = 0; d < variable.dimensionCount; ++d) variable.sizes[d] = reader.u32();
  const uint32_t size = reader.u32();
  if (!reader.ok()) return SavedVariableFault::malformed;
  // Checked before the bytes are taken, so an oversized claim is reported as tooLarge rather than
  // malformed.
  if (size > maxSavedValueBytes) return SavedVariableFault::tooLarge;
  variable.values = reader.bytes(size);
  if (!reader.ok()) return SavedVariableFault::malformed;
  // Kinds 1 and 2 need a whole number of 8-byte values; only kind 3 may hold any byte count.
  if (variable.kind != 3 && size % 8 != 0) return SavedVariableFault::malformed;
  return SavedVariableFault::none;
}

// Each text is a 32-bit length followed by that many bytes. The views point into values, so values
// must outlive texts. A length that runs past the end makes the call return false.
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
  // Payload: the image block size (which must be layerImageSize), the pixel byte count, the image
  // block, then the pixels. The width and height lie at bytes 120 and 124 of the image block.
  if (reader.u32() != layerImageSize) return false;
  const uint32_t pixelBytes = reader.u32();
  ByteReader image(reader.bytes(layerImageSize));
  layer.pixels = reader.bytes(pixelBytes);
  image.seek(widthAt);
  layer.width = image.s32();
  image.seek(heightAt);
  layer.height = image.s32();
  // Exactly 4 bytes per pixel: a 2x3 layer needs 24 pixel bytes. The product is taken in 64 bits,
  // so large sizes cannot wrap.
  return reader.ok() && image.ok() && layer.width > 0 && layer.height > 0 &&
         uint64_t{4} * static_cast<uint32_t>(layer.width) * static_cast<uint32_t>(layer.height) ==
             pixelBytes;
}

}  // namespace quillo
