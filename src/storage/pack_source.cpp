#include "storage/pack_source.h"

#include <algorithm>
#include <array>

#include "common/murmur_hash.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"

namespace quillo {

namespace {

constexpr int found = static_cast<int>(FileSource::packEntry);
constexpr int unopenable = -2;
constexpr int damaged = -2;
constexpr int unreadable = -3;

}  // namespace

int findInPacks(Engine& engine, std::string_view name, FileLocation& location) {
  const PackIndex& index = engine.files.packs;
  const PermutationTable& table = engine.files.keys.permutationTable;
  const uint32_t hash = murmurHash2(name);
  const auto first = std::lower_bound(index.nameHashes.begin(), index.nameHashes.end(), hash);
  for (auto at = first; at != index.nameHashes.end() && *at == hash; ++at) {
    const auto slot = static_cast<size_t>(at - index.nameHashes.begin());
    PackFile file;
    if (!openPackArchive(index, index.archiveNumbers[slot], file)) return unopenable;
    // The length byte, the name and the type byte, read at once.
    const uint64_t offset = index.entryOffsets[slot];
    std::array<uint8_t, 1 + maxPackNameLength + 1> head;
    const auto length = static_cast<size_t>(
        std::min<uint64_t>(head.size(), file.size() - std::min(file.size(), offset)));
    if (!file.read(offset, std::span(head).first(length))) return unopenable;
    const size_t nameLength = length == 0 ? 0 : packNameLength(head[0], table);
    if (length < nameLength + 2) return unopenable;  // the archive changed since start-up
    PackNameBuffer buffer;
    const std::string_view stored = decodePackName(std::span(head).subspan(1, nameLength), buffer);
    if (!equalsIgnoringAsciiCase(stored, name)) continue;
    location.type = static_cast<FileType>(head[1 + nameLength]);
    location.entryPosition = offset + nameLength + 2;
    location.packNumber = index.archiveNumbers[slot];
    location.packSlot = static_cast<int32_t>(slot);
    location.source = FileSource::packEntry;
    return found;
  }
  return 0;
}

int loadPackEntry(Engine& engine, FileLocation& location, std::string_view name) {
  const PackIndex& index = engine.files.packs;
  if (location.packNumber < 0 ||
      static_cast<size_t>(location.packNumber) >= index.archives.size()) {
    return unreadable;
  }
  const std::string& archivePath = index.archives[location.packNumber].path;
  PackFile file;
  if (!openPackArchive(index, location.packNumber, file)) {
    reportErrorPlain(engine, error::packUnopenable, 1, {archivePath});
    return unreadable;
  }
  FileBlock data;
  switch (loadPackEntryData(file, location.entryPosition, data)) {
    case PackLoadStatus::loaded:
      break;
    case PackLoadStatus::unknownKind:
      reportErrorPlain(engine, error::packUnopenable, 1, {archivePath});
      return unreadable;
    case PackLoadStatus::unreadable:
      reportErrorPlain(engine, error::fileUnreadable, 1, {name});
      return unreadable;
    case PackLoadStatus::damaged:
      reportErrorPlain(engine, error::packEntryDamaged, 1, {archivePath, name});
      return damaged;
    case PackLoadStatus::outputTooLarge:
      reportErrorPlain(engine, error::expansionBufferTooSmall, 1, {name});
      return damaged;
    case PackLoadStatus::inflateFailed:
      reportErrorPlain(engine, error::expansionOutOfMemory, 1, {name});
      return damaged;
    case PackLoadStatus::outOfMemory:
      reportErrorPlain(engine, error::fileOutOfMemory, 1, {name});
      return unreadable;
  }
  location.size = static_cast<int32_t>(data.size());
  location.data = std::move(data);
  return 0;
}

}  // namespace quillo
