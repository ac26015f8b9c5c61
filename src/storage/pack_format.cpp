/*
 * Reads pack archives: the header and directory are parsed from raw bytes, and entry data is
 * fetched through PackBytes, from a file or from memory. loadPackEntryData checks an entry's
 * fields against the archive's size, then copies stored bytes or inflates a zlib stream to exactly
 * its full size. A failed checksum, or for zlib a failed stream, brings in the recovery record
 * behind the stored bytes: its block checks find the damaged block and its XOR parity rebuilds it.
 * parseAppendedBlock reads where an archive placed behind the engine binary starts.
 */
#include "storage/pack_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "common/byte_reader.h"
#include "common/murmur_hash.h"

namespace quillo {

namespace {

// An inflated entry's block starts at this size (or the full size, if less)
// and doubles as the stream fills it.
constexpr size_t firstInflateBlock = size_t{1} << 20;

}  // namespace

bool parsePackHeader(std::span<const uint8_t> bytes, PackHeader& header, bool& complete) {
  complete = false;
  if (bytes.size() < packMagic.size() ||
      !std::equal(packMagic.begin(), packMagic.end(), bytes.begin())) {
    return false;
  }
  ByteReader reader(bytes);
  reader.seek(packMagic.size());
  header.version = reader.u32();
  header.entryCount = reader.u32();
  header.directorySize = reader.u32();
  // Only the magic decides the return value, and the field reads decide only complete, so a short
  // file of ours can be told apart from a foreign one.
  complete = reader.ok();
  return true;
}

PackEntryFields parsePackEntryFields(std::span<const uint8_t, packEntryFieldsSize> bytes) {
  ByteReader reader(bytes);
  PackEntryFields fields;
  fields.kind = reader.u8();
  fields.fullSize = reader.u32();
  fields.storedSize = reader.u32();
  fields.dataOffset = reader.u64();
  fields.checksum = reader.u32();
  return fields;
}

std::string_view decodePackName(std::span<const uint8_t> stored, PackNameBuffer& buffer) {
  // A name longer than the buffer is cut to its 255 bytes, and each byte is complemented, so a
  // stored 0x9E comes out as 0x61.
  const size_t length = std::min(stored.size(), buffer.size());
  for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(~stored[i]);
  return {buffer.data(), length};
}

bool parsePackDirectory(std::span<const uint8_t> directory, uint32_t entryCount,
                        const PermutationTable& table, std::vector<PackDirectoryEntry>& entries) {
  entries.clear();
  // Every entry takes at least 27 bytes, so a 270-byte directory admits at most 10 entries, and a
  // forged count cannot reserve vast memory.
  if (entryCount > directory.size() / packEntryFixedSize) return false;
  // Each recorded position is packHeaderSize plus a reader position inside the directory, so this
  // bound keeps the uint32_t casts below from wrapping.
  if (directory.size() > std::numeric_limits<uint32_t>::max() - packHeaderSize) return false;
  entries.reserve(entryCount);
  ByteReader reader(directory);
  for (uint32_t i = 0; i < entryCount; ++i) {
    PackDirectoryEntry entry;
    entry.nameHash = reader.u32();
    entry.lengthByteOffset = static_cast<uint32_t>(packHeaderSize + reader.position());
    const uint8_t length = packNameLength(reader.u8(), table);
    entry.storedName = reader.bytes(length);
    entry.type = reader.u8();
    entry.fieldsPosition = static_cast<uint32_t>(packHeaderSize + reader.position());
    const std::span<const uint8_t> fields = reader.bytes(packEntryFieldsSize);
    // One check after all of an entry's reads catches any read past the directory's end; on
    // failure, entries keeps the ones parsed before it.
    if (!reader.ok()) return false;
    entry.fields = parsePackEntryFields(fields.first<packEntryFieldsSize>());
    entries.push_back(entry);
  }
  return true;
}

bool PackMemory::read(uint64_t position, std::span<uint8_t> out) {
  // The test is written as a difference so that a huge position cannot wrap a sum, and an empty
  // read exactly at the end succeeds.
  if (position > bytes_.size() || out.size() > bytes_.size() - position) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + position, out.size());
  return true;
}

uint32_t packChecksum(std::span<const uint8_t> bytes) {
  return murmurHash2({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

uint16_t recoveryBlockCheck(std::span<const uint8_t> block) {
  // The inner call gives zlib's starting CRC, and the cast keeps the low half to compare with a
  // record's two-byte checks.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), block.data(), static_cast<uInt>(block.size()));
  return static_cast<uint16_t>(crc);
}

std::array<uint8_t, recoveryBlockSize> recoveryParity(std::span<const uint8_t> bytes) {
  std::array<uint8_t, recoveryBlockSize> parity{};
  // Byte i folds into slot i mod 1024: in 2,500 bytes, slot 0 takes bytes 0, 1024 and 2048, and
  // slot 500 takes only bytes 500 and 1524.
  for (size_t i = 0; i < bytes.size(); ++i) parity[i % recoveryBlockSize] ^= bytes[i];
  return parity;
}

bool readRecoveryRecord(PackBytes& archive, uint64_t position, RecoveryRecord& record) {
  std::array<uint8_t, 8> head;
  if (!archive.read(position, head)) return false;
  ByteReader reader(head);
  // The record holds these two counts, then two bytes per block check, then the parity.
  const uint32_t parityLength = reader.u32();
  const uint32_t blockCount = reader.u32();
  if (parityLength == 0) return false;
  const uint64_t checksAt = position + head.size();
  const uint64_t parityAt = checksAt + uint64_t{blockCount} * 2;
  // Positions are 64-bit, so twice a 32-bit block count cannot wrap, and a record that reaches
  // past the archive is refused before anything is allocated.
  if (parityAt + parityLength > archive.size()) return false;
  try {
    std::vector<uint8_t> checks(size_t{blockCount} * 2);
    record.parity.resize(std::min(parityLength, recoveryParityLength));
    if (!archive.read(checksAt, checks) || !archive.read(parityAt, record.parity)) return false;
    record.blockChecks.resize(blockCount);
    for (uint32_t i = 0; i < blockCount; ++i) {
      // The low byte comes first: bytes 0x34 then 0x12 give 0x1234.
      record.blockChecks[i] = static_cast<uint16_t>(checks[2 * i] | checks[2 * i + 1] << 8);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int repairStoredBytes(std::span<uint8_t> bytes, uint32_t checksum, const RecoveryRecord& record) {
  const size_t size = bytes.size();
  const std::array<uint8_t, recoveryBlockSize> parityNow = recoveryParity(bytes);
  // A byte of the parity that disagrees marks its position in the damaged
  // block; the block's check value says which block that is.
  for (size_t block = 0; block < record.blockChecks.size(); ++block) {
    const size_t start = block * recoveryBlockSize;
    // Checks beyond the bytes' last block are ignored, and that last block may be shorter than
    // 1024 bytes.
    if (start >= size) break;
    const size_t length = std::min(recoveryBlockSize, size - start);
    // A 16-bit check can match damaged bytes by chance; the closing checksum catches that case.
    if (recoveryBlockCheck(bytes.subspan(start, length)) == record.blockChecks[block]) continue;
    for (size_t k = 0; k < record.parity.size() && k < length; ++k) {
      if (record.parity[k] == parityNow[k]) continue;
      uint8_t value = record.parity[k];
      // The lost byte is the stored parity XORed with every other block's byte at that position: a
      // parity of 0x5A and other bytes 0x10 and 0x03 give 0x49.
      for (size_t at = k; at < size; at += recoveryBlockSize) {
        if (at != start + k) value ^= bytes[at];
      }
      bytes[start + k] = value;
    }
  }
  // The entry checksum decides the outcome, and on -1 the bytes may already have been changed.
  return packChecksum(bytes) == checksum ? 1 : -1;
}

int verifyAndRepair(PackBytes& archive, std::span<uint8_t> bytes, uint32_t checksum,
                    uint64_t recoveryPosition) {
  // An intact entry never reads its record, so an entry stored without one still loads.
  if (packChecksum(bytes) == checksum) return 0;
  RecoveryRecord record;
  if (!readRecoveryRecord(archive, recoveryPosition, record)) return -1;
  return repairStoredBytes(bytes, checksum, record);
}

InflateResult inflateExact(std::span<const uint8_t> in, uint32_t fullSize,
                           std::vector<uint8_t>& out) {
  out.clear();
  z_stream stream{};
  const int opened = inflateInit(&stream);
  if (opened != Z_OK)
    return opened == Z_MEM_ERROR ? InflateResult::noMemory : InflateResult::damaged;
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  uint8_t spare = 0;
  size_t produced = 0;
  int status = Z_OK;
  bool tooLarge = false;
  bool noBlock = false;
  for (;;) {
    // With fullSize 0 the loop comes here at once, so an empty entry needs only the stream's end.
    if (produced == fullSize) {
      // The block is full: one byte more of room tells whether the stream ends here.
      stream.next_out = &spare;
      stream.avail_out = 1;
      status = inflate(&stream, Z_NO_FLUSH);
      // A 100-byte entry whose stream yields a 101st byte is tooLarge, even if the stream ends
      // right after that byte.
      tooLarge = stream.avail_out == 0;
      break;
    }
    if (produced == out.size()) {
      // The block grows only as far as the stream has filled it, so a size
      // the stream cannot back costs no more than the stream gives.
      try {
        // With fullSize 3 MiB the block grows to 1, then 2, then 3 MiB; with fullSize 100 it is
        // 100 bytes at once.
        out.resize(std::min<size_t>(fullSize, std::max(firstInflateBlock, 2 * out.size())));
      } catch (const std::bad_alloc&) {
        noBlock = true;
        break;
      }
    }
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    status = inflate(&stream, Z_NO_FLUSH);
    produced = out.size() - stream.avail_out;
    // Room left over means the stream ended, failed or ran out of input.
    if (status != Z_OK || stream.avail_out != 0) break;
  }
  inflateEnd(&stream);
  out.resize(produced);
  if (noBlock) return InflateResult::noBlock;
  if (tooLarge) return InflateResult::tooLarge;
  if (status == Z_STREAM_END) {
    return produced == fullSize ? InflateResult::ok : InflateResult::damaged;
  }
  // Anything else is a bad stream or one that ran out of input.
  return status == Z_MEM_ERROR ? InflateResult::noMemory : InflateResult::damaged;
}

namespace {

PackLoadStatus inflateStatus(InflateResult result) {
  switch (result) {
    case InflateResult::ok:
      return PackLoadStatus::loaded;
    case InflateResult::tooLarge:
      return PackLoadStatus::outputTooLarge;
    case InflateResult::noMemory:
      return PackLoadStatus::inflateFailed;
    case InflateResult::noBlock:
      return PackLoadStatus::outOfMemory;
    default:
      return PackLoadStatus::damaged;
  }
}

PackLoadStatus loadZlibEntry(PackBytes& archive, const PackEntryFields& fields,
                             std::vector<uint8_t>& data) {
  std::vector<uint8_t> stored;
  try {
    // storedSize was checked against the archive's size, so this block is no larger than the
    // archive.
    stored.resize(fields.storedSize);
  } catch (const std::bad_alloc&) {
    return PackLoadStatus::outOfMemory;
  }
  if (!archive.read(fields.dataOffset, stored)) return PackLoadStatus::unreadable;
  const InflateResult first = inflateExact(stored, fields.fullSize, data);
  if (first == InflateResult::ok || first == InflateResult::noMemory ||
      first == InflateResult::noBlock) {
    return inflateStatus(first);
  }
  // A stream that fails may be damaged: mend the stored bytes before blaming
  // the stream itself, since damage can make a stream run long as well as fail.
  const int repair =
      verifyAndRepair(archive, stored, fields.checksum, fields.dataOffset + fields.storedSize);
  if (repair < 0) return PackLoadStatus::damaged;
  // Stored bytes that pass their checksum leave the stream at fault, so the first result stands.
  if (repair == 0) return inflateStatus(first);
  return inflateStatus(inflateExact(stored, fields.fullSize, data));
}

}  // namespace

PackLoadStatus loadPackEntryData(PackBytes& archive, uint64_t fieldsPosition,
                                 std::vector<uint8_t>& data) {
  std::array<uint8_t, packEntryFieldsSize> raw;
  if (!archive.read(fieldsPosition, raw)) return PackLoadStatus::unreadable;
  const PackEntryFields fields = parsePackEntryFields(raw);
  const auto kind = static_cast<PackStorage>(fields.kind);
  if (kind != PackStorage::stored && kind != PackStorage::zlib) return PackLoadStatus::unknownKind;

  const uint64_t storedLength = kind == PackStorage::stored ? fields.fullSize : fields.storedSize;
  // The offset is checked first so that the subtraction cannot wrap; a stored entry spans fullSize
  // bytes, and a zlib entry spans storedSize bytes.
  if (fields.dataOffset > archive.size() || storedLength > archive.size() - fields.dataOffset) {
    return PackLoadStatus::damaged;
  }
  // With storedSize 10, a fullSize of 11,351 passes (11,351 / 1032 rounds down to 10), and 11,352
  // is refused.
  if (kind == PackStorage::zlib && fields.fullSize / maxInflateRatio > fields.storedSize) {
    return PackLoadStatus::damaged;
  }
  // Sizes are 32-bit signed throughout the engine; a larger file cannot be held.
  if (fields.fullSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return PackLoadStatus::outOfMemory;
  }
  if (kind == PackStorage::zlib) return loadZlibEntry(archive, fields, data);

  // Stored bytes lie inside the archive, so their block is no larger than it.
  try {
    data.assign(fields.fullSize, 0);
  } catch (const std::bad_alloc&) {
    return PackLoadStatus::outOfMemory;
  }
  if (!archive.read(fields.dataOffset, data)) return PackLoadStatus::unreadable;
  return verifyAndRepair(archive, data, fields.checksum, fields.dataOffset + fields.fullSize) < 0
             ? PackLoadStatus::damaged
             : PackLoadStatus::loaded;
}

AppendedBlock parseAppendedBlock(std::span<const uint8_t> bytes) {
  AppendedBlock block;
  ByteReader reader(bytes);
  const std::span<const uint8_t> magic = reader.bytes(appendedBlockMagic.size());
  // magic is false when fewer than four bytes are present or they differ, and the two counts are
  // read either way.
  block.magic = reader.ok() && std::equal(magic.begin(), magic.end(), appendedBlockMagic.begin());
  block.archiveDistance = reader.u32();
  block.previewSize = reader.u32();
  return block;
}

}  // namespace quillo
