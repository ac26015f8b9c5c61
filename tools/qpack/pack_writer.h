// Writes pack archives byte for byte, and engine binaries with an archive
// appended. The reading side is src/storage/pack_format.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/pack_format.h"

namespace quillo {

enum class Compression : uint8_t {
  none,         // stored as it is
  always,       // a zlib stream, whatever its size
  whenSmaller,  // a zlib stream when that is smaller than the file
};

struct PackEntrySource {
  std::string name;  // as the lookup names it: lower case, '\' separators, Shift-JIS
  std::vector<uint8_t> bytes;
  uint8_t type = 0;  // the FileType code
  Compression compression = Compression::none;
  bool recovery = false;
};

// Where an entry landed, for tools that report on it and tests that damage it.
struct PackEntryLayout {
  uint64_t fieldsPosition = 0;  // just behind the type byte
  uint64_t dataOffset = 0;
  uint32_t storedSize = 0;
};

struct PackArchiveBytes {
  std::vector<uint8_t> bytes;
  std::vector<PackEntryLayout> entries;  // in the order given
};

// A zlib stream of the bytes, at the best compression.
std::vector<uint8_t> deflateBytes(std::span<const uint8_t> bytes);

// The entries in the order given, each followed by its recovery record (an
// empty one, parity length 0, unless asked for); names must be at most 255 bytes.
PackArchiveBytes writePackArchive(std::span<const PackEntrySource> entries,
                                  const PermutationTable& table, uint32_t version = packVersion);

// The binary's built image, the "QLER" block and the archive behind it.
std::vector<uint8_t> appendArchiveToExecutable(std::span<const uint8_t> executable,
                                               uint32_t builtSize,
                                               std::span<const uint8_t> archive);

}  // namespace quillo
