// The pack archive format: header, directory, stored entries with their
// recovery records, and the block that appends an archive to the engine binary.
//
// The engine and the qpack tool read archives through these functions;
// tools/writers/pack_writer writes them. Every read is checked against the
// archive's size, so a damaged archive is reported, never read out of bounds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quillo {

using PermutationTable = std::array<uint8_t, 256>;

constexpr std::array<uint8_t, 4> packMagic{'Q', 'P', 'F', 0};
constexpr uint32_t packVersion = 480;  // the version our writers give their archives
constexpr uint32_t oldestPackVersion = 234;
constexpr size_t packHeaderSize = 32;       // the directory starts here
constexpr size_t packHeaderReadSize = 16;   // magic, version, entry count, directory size
constexpr size_t packEntryFixedSize = 27;   // a directory entry without its name
constexpr size_t packEntryFieldsSize = 21;  // storage kind to checksum, behind the type byte
constexpr size_t maxPackNameLength = 255;
constexpr size_t recoveryBlockSize = 1024;
constexpr uint32_t recoveryParityLength = 1024;
// Deflate turns at most 258 bytes into one 2-bit code, so no stream holds
// more than this many bytes per stored byte.
constexpr uint64_t maxInflateRatio = 1032;

enum class PackStorage : uint8_t { stored = 0, zlib = 1 };

struct PackHeader {
  uint32_t version = 0;
  uint32_t entryCount = 0;
  uint32_t directorySize = 0;
};

// True when the bytes start with the magic; the other fields are read when the
// 16 bytes are all there (else `complete` is false).
bool parsePackHeader(std::span<const uint8_t> bytes, PackHeader& header, bool& complete);

// The fields of an entry behind its type byte.
struct PackEntryFields {
  uint8_t kind = 0;  // a PackStorage value, or damage
  uint32_t fullSize = 0;
  uint32_t storedSize = 0;
  uint64_t dataOffset = 0;
  uint32_t checksum = 0;
};
PackEntryFields parsePackEntryFields(std::span<const uint8_t, packEntryFieldsSize> bytes);

// Entry names are stored with a scrambled length and complemented bytes.
inline uint8_t packNameLength(uint8_t storedLength, const PermutationTable& table) {
  return table[255 - storedLength];
}
// The table is an involution, so it undoes itself.
inline uint8_t storedPackNameLength(uint8_t length, const PermutationTable& table) {
  return static_cast<uint8_t>(255 - table[length]);
}
using PackNameBuffer = std::array<char, maxPackNameLength>;
// The name in plain bytes, held in `buffer`.
std::string_view decodePackName(std::span<const uint8_t> stored, PackNameBuffer& buffer);

struct PackDirectoryEntry {
  uint32_t nameHash = 0;
  uint32_t lengthByteOffset = 0;  // from the archive's start
  uint32_t fieldsPosition = 0;    // just behind the type byte, from the archive's start
  std::span<const uint8_t> storedName;
  uint8_t type = 0;  // the FileType code
  PackEntryFields fields;
};

// Splits the directory (the bytes from offset 32) into `entryCount` entries;
// false when they do not all fit in it. Offsets above 4 GiB cannot be indexed
// and count as not fitting.
bool parsePackDirectory(std::span<const uint8_t> directory, uint32_t entryCount,
                        const PermutationTable& table, std::vector<PackDirectoryEntry>& entries);

// An archive's bytes; positions count from the archive's start.
class PackBytes {
 public:
  virtual ~PackBytes() = default;
  virtual uint64_t size() const = 0;
  // False when the bytes are not all inside the archive or cannot be read.
  virtual bool read(uint64_t position, std::span<uint8_t> out) = 0;
};

// An archive held in memory.
class PackMemory final : public PackBytes {
 public:
  explicit PackMemory(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t position, std::span<uint8_t> out) override;

 private:
  std::span<const uint8_t> bytes_;
};

uint32_t packChecksum(std::span<const uint8_t> bytes);
// The low 16 bits of the CRC-32 of one 1024-byte block.
uint16_t recoveryBlockCheck(std::span<const uint8_t> block);
// The byte-wise XOR of all 1024-byte blocks, a short last one padded with zeros.
std::array<uint8_t, recoveryBlockSize> recoveryParity(std::span<const uint8_t> bytes);

struct RecoveryRecord {
  std::vector<uint16_t> blockChecks;
  std::vector<uint8_t> parity;  // at most 1024 bytes: the ones repair uses
};

// The record that follows stored bytes ending at `position`; false when there
// is none (parity length 0) or it does not fit in the archive.
bool readRecoveryRecord(PackBytes& archive, uint64_t position, RecoveryRecord& record);

// Mends damage confined to one block per byte position: 1 repaired, -1 not.
// Only call it for bytes whose checksum failed.
int repairStoredBytes(std::span<uint8_t> bytes, uint32_t checksum, const RecoveryRecord& record);

// 0 intact, 1 repaired in place, -1 damaged beyond repair or without a record.
int verifyAndRepair(PackBytes& archive, std::span<uint8_t> bytes, uint32_t checksum,
                    uint64_t recoveryPosition);

enum class InflateResult : uint8_t {
  ok,
  damaged,   // a bad stream, or one that ends short of the full size
  tooLarge,  // the stream runs past the full size
  noMemory,  // zlib could not set up its state
  noBlock,   // the output block could not grow
};
// Succeeds only when the stream ends after exactly `fullSize` bytes. `out`
// grows with what the stream produces, never ahead of it, so a full size the
// stream cannot back costs no more memory than the stream gives.
InflateResult inflateExact(std::span<const uint8_t> in, uint32_t fullSize,
                           std::vector<uint8_t>& out);

enum class PackLoadStatus : uint8_t {
  loaded,
  unknownKind,     // a storage kind other than 0 and 1
  unreadable,      // the archive could not be read where the entry says
  damaged,         // outside the archive, failed checksum, or a bad stream
  outputTooLarge,  // intact stored bytes that inflate beyond the full size
  inflateFailed,   // inflate ran out of memory
  outOfMemory,     // no block for the entry
};

// Reads the entry whose fields start at `fieldsPosition` (just behind its type
// byte) into `data`: stored bytes as they are, zlib streams inflated, both
// repaired from their recovery record when damaged.
PackLoadStatus loadPackEntryData(PackBytes& archive, uint64_t fieldsPosition,
                                 std::vector<uint8_t>& data);

// The block behind an engine binary's built image that tells where an
// appended archive starts.
constexpr std::array<uint8_t, 4> appendedBlockMagic{'Q', 'L', 'E', 'R'};
constexpr size_t appendedBlockSize = 16;

struct AppendedBlock {
  bool magic = false;            // the block starts with "QLER"
  uint32_t archiveDistance = 0;  // from the block's start to the archive's
  uint32_t previewSize = 0;      // nonzero: a screen-saver build
};
AppendedBlock parseAppendedBlock(std::span<const uint8_t> bytes);

}  // namespace quillo
