// The merged index of the game's pack archives, built once at start-up and
// read-only afterwards (lookups come from the script and the sound thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo {

struct Engine;
class PackFile;

constexpr size_t maxPackArchives = 100;
constexpr uint32_t maxPackEntries = 100000;

struct PackArchive {
  std::string path;                // as messages name it: Shift-JIS, '\', lower case
  std::filesystem::path hostPath;  // the file that is opened
  uint64_t base = 0;               // where the archive starts in that file
};

// Names are not held: a lookup reads them back from the archive. The three
// arrays run together, sorted by hash.
struct PackIndex {
  std::vector<PackArchive> archives;
  std::vector<uint32_t> nameHashes;
  std::vector<uint8_t> archiveNumbers;
  std::vector<uint32_t> entryOffsets;  // of each entry's length byte, from the archive's start
};

// Finds the archives (the game folder and its "pac" folder, update1.qpf to
// update9.qpf last; or the archive appended to the engine binary) and merges
// their directories. 0 on success, -1 after a reported error.
int buildPackIndex(Engine& engine);

// Opens archive `number` of the index for one operation.
bool openPackArchive(const PackIndex& index, size_t number, PackFile& file);

}  // namespace quillo
