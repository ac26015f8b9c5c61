/*
 * Looks up a name in the merged pack index and loads the entry it finds. findInPacks hashes the
 * name, binary-searches the sorted hash array, and reads each candidate's stored name back from
 * its archive to confirm a match. On a match it fills a FileLocation. loadPackEntry takes that
 * location, reopens the archive it names, reads the entry's data and turns each pack status into a
 * FileFailure and a LoadStatus.
 */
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

FindStatus findInPacks(Engine& engine, std::string_view name, FileLocation& location) {
  const PackIndex& index = engine.files.packs;
  const PermutationTable& table = engine.files.keys.permutationTable;
  const uint32_t hash = murmurHash2(name);
  // Because the arrays are sorted by hash, every slot with this hash follows the one lower_bound
  // returns.
  const auto first = std::lower_bound(index.nameHashes.begin(), index.nameHashes.end(), hash);
  // Entries of one hash run in registration order, so an archive opened for
  // one of them serves the ones that follow it.
  PackFile file;
  // -1 matches no archive number, so the first candidate always opens its archive.
  int openArchive = -1;
  for (auto at = first; at != index.nameHashes.end() && *at == hash; ++at) {
    const auto slot = static_cast<size_t>(at - index.nameHashes.begin());
    if (index.archiveNumbers[slot] != openArchive) {
      if (!openPackArchive(index, index.archiveNumbers[slot], file)) return FindStatus::failed;
      openArchive = index.archiveNumbers[slot];
    }
    // The length byte, the name and the type byte, read at once.
    const uint64_t offset = index.entryOffsets[slot];
    std::array<uint8_t, 1 + maxPackNameLength + 1> head;
    // This clamps the read to the bytes left in the archive. An offset at or past the end gives 0,
    // so nothing is read beyond the file.
    const auto length = static_cast<size_t>(
        std::min<uint64_t>(head.size(), file.size() - std::min(file.size(), offset)));
    if (!file.read(offset, std::span(head).first(length))) return FindStatus::failed;
    // With no bytes read there is no length byte to decode, so the name length is 0.
    const size_t nameLength = length == 0 ? 0 : packNameLength(head[0], table);
    // The read must hold the length byte, the name and the type byte: nameLength + 2 bytes.
    if (length < nameLength + 2) return FindStatus::failed;  // the archive changed since start-up
    PackNameBuffer buffer;
    const std::string_view stored = decodePackName(std::span(head).subspan(1, nameLength), buffer);
    // A hash collision or a different name moves on to the next slot with the same hash.
    if (!equalsIgnoringAsciiCase(stored, name)) continue;
    location.type = static_cast<FileType>(head[1 + nameLength]);
    // The entry's data starts just after the length byte, the name and the type byte.
    location.entryPosition = offset + nameLength + 2;
    location.packNumber = index.archiveNumbers[slot];
    location.packSlot = static_cast<int32_t>(slot);
    location.source = FileSource::packEntry;
    return FindStatus::found;
  }
  return FindStatus::notFound;
}

LoadStatus loadPackEntry(Engine& engine, FileLocation& location, std::string_view name,
                         FileFailure& failure) {
  const PackIndex& index = engine.files.packs;
  // packNumber comes from the caller's location, so it is checked before it indexes archives.
  if (location.packNumber < 0 ||
      static_cast<size_t>(location.packNumber) >= index.archives.size()) {
    return LoadStatus::unreadable;
  }
  const std::string& archivePath = index.archives[location.packNumber].path;
  PackFile file;
  if (!openPackArchive(index, location.packNumber, file)) {
    failure = {error::packUnopenable, std::string(archivePath)};
    return LoadStatus::unreadable;
  }
  FileBlock data;
  // Failures to open or recognise the archive name the archive; failures to read or allocate name
  // the file and give unreadable; corrupt or failed expansion gives damaged.
  switch (loadPackEntryData(file, location.entryPosition, data)) {
    case PackLoadStatus::loaded:
      break;
    case PackLoadStatus::unknownKind:
      failure = {error::packUnopenable, std::string(archivePath)};
      return LoadStatus::unreadable;
    case PackLoadStatus::unreadable:
      failure = {error::fileUnreadable, std::string(name)};
      return LoadStatus::unreadable;
    case PackLoadStatus::damaged:
      failure = {error::packEntryDamaged, std::string(archivePath), std::string(name), true};
      return LoadStatus::damaged;
    case PackLoadStatus::outputTooLarge:
      failure = {error::expansionBufferTooSmall, std::string(name)};
      return LoadStatus::damaged;
    case PackLoadStatus::inflateFailed:
      failure = {error::expansionOutOfMemory, std::string(name)};
      return LoadStatus::damaged;
    case PackLoadStatus::outOfMemory:
      failure = {error::fileOutOfMemory, std::string(name)};
      return LoadStatus::unreadable;
  }
  location.size = static_cast<int32_t>(data.size());
  location.data = std::move(data);
  return LoadStatus::loaded;
}

}  // namespace quillo
