/*
 * Turns a list of named entries into the bytes of a pack archive, and appends an archive to an
 * engine binary. writePackArchive makes two passes. The first compresses each entry when asked and
 * adds up the directory size. The second can then write the header, a directory in which each
 * entry's data offset is already known, and then the data, each entry followed by a recovery
 * record. Names are stored bit-inverted, with their length passed through the permutation table,
 * and the returned entries record where each kind byte sits and where its data lies.
 */
#include "qpack/pack_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "common/byte_reader.h"
#include "common/murmur_hash.h"

namespace quillo {

// compressBound gives the largest possible output, compress2 sets size to the actual length, and
// the resize keeps only that length.
std::vector<uint8_t> deflateBytes(std::span<const uint8_t> bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress an entry");
  }
  out.resize(size);
  return out;
}

namespace {

void writeRecoveryRecord(ByteWriter& out, std::span<const uint8_t> stored) {
  // Rounds up, so a final partial block counts as a whole block.
  const size_t blocks = (stored.size() + recoveryBlockSize - 1) / recoveryBlockSize;
  out.u32(recoveryParityLength);
  out.u32(static_cast<uint32_t>(blocks));
  for (size_t block = 0; block < blocks; ++block) {
    // One 16-bit check per block; the last block may be shorter than recoveryBlockSize.
    out.u16(recoveryBlockCheck(
        stored.subspan(block * recoveryBlockSize)
            .first(std::min(recoveryBlockSize, stored.size() - block * recoveryBlockSize))));
  }
  out.raw(recoveryParity(stored));
}

}  // namespace

PackArchiveBytes writePackArchive(std::span<const PackEntrySource> entries,
                                  const PermutationTable& table, uint32_t version) {
  std::vector<std::vector<uint8_t>> stored;
  std::vector<PackStorage> kinds;
  size_t directorySize = 0;
  for (const PackEntrySource& entry : entries) {
    if (entry.name.size() > maxPackNameLength) {
      throw std::length_error("a pack entry name is longer than 255 bytes");
    }
    std::vector<uint8_t> stream;
    if (entry.compression != Compression::none) stream = deflateBytes(entry.bytes);
    // whenSmaller keeps the zlib stream only when it is strictly shorter, so an entry whose stream
    // is the same size stays stored.
    const bool zlib =
        entry.compression == Compression::always ||
        (entry.compression == Compression::whenSmaller && stream.size() < entry.bytes.size());
    kinds.push_back(zlib ? PackStorage::zlib : PackStorage::stored);
    stored.push_back(zlib ? std::move(stream) : entry.bytes);
    directorySize += packEntryFixedSize + entry.name.size();
  }

  PackArchiveBytes archive;
  ByteWriter out;
  out.raw(packMagic);
  out.u32(version);
  out.u32(static_cast<uint32_t>(entries.size()));
  out.u32(static_cast<uint32_t>(directorySize));
  out.raw(std::string_view("QUILLO\0\1", 8));  // reserved; the engine reads none of it
  out.zeros(packHeaderSize - out.size());

  // The data follows the directory in entry order.
  uint64_t dataOffset = packHeaderSize + directorySize;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackEntrySource& entry = entries[i];
    out.u32(murmurHash2(entry.name));
    out.u8(storedPackNameLength(static_cast<uint8_t>(entry.name.size()), table));
    for (char c : entry.name) out.u8(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
    out.u8(entry.type);
    // Recorded before the kind byte is written, so the first value is the kind byte's position in
    // the archive.
    archive.entries.push_back({out.size(), dataOffset, static_cast<uint32_t>(stored[i].size())});
    out.u8(static_cast<uint8_t>(kinds[i]));
    out.u32(static_cast<uint32_t>(entry.bytes.size()));
    out.u32(static_cast<uint32_t>(stored[i].size()));
    out.u64(dataOffset);
    out.u32(packChecksum(stored[i]));
    // The 8 is the empty recovery record's two zero words; a full recovery record adds 2 bytes per
    // block plus the parity, matching what writeRecoveryRecord writes.
    dataOffset += stored[i].size() + 8;
    if (entry.recovery) {
      dataOffset += 2 * ((stored[i].size() + recoveryBlockSize - 1) / recoveryBlockSize) +
                    recoveryParityLength;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    out.raw(stored[i]);
    if (entries[i].recovery) {
      writeRecoveryRecord(out, stored[i]);
    } else {
      // An empty record: parity length 0 tells a reader there is nothing to
      // repair from, rather than leaving it to take the next entry's bytes.
      out.u32(0);
      out.u32(0);
    }
  }
  archive.bytes = out.take();
  return archive;
}

std::vector<uint8_t> appendArchiveToExecutable(std::span<const uint8_t> executable,
                                               uint32_t builtSize,
                                               std::span<const uint8_t> archive) {
  ByteWriter out;
  // The binary is cut to builtSize, which drops anything already appended after it; a builtSize
  // beyond the file's length keeps the whole file.
  out.raw(executable.first(std::min<size_t>(builtSize, executable.size())));
  out.raw(appendedBlockMagic);
  out.u32(static_cast<uint32_t>(appendedBlockSize));  // the archive follows the block
  out.u32(0);                                         // no screen-saver preview
  out.u32(0);
  out.raw(archive);
  return out.take();
}

}  // namespace quillo
