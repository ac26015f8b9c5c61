/*
 * Finds a game file by name in the memory cache, the compiler output, loose files under the game
 * folder and pack archives, then loads the bytes of what it found. findFile records the source in
 * a FileLocation, together with what that source needs to be read again later. loadFoundFile and
 * loadFoundFileQuietly switch on that source to fill location.data. Media lookup normalises the
 * name and tries extensions before calling findFile, and cacheAddFile stores loaded media in the
 * shared cache, whose lock is held for every cache access. A quiet load collects a FileFailure, so
 * another thread can report it later.
 */
#include "storage/file_lookup.h"

#include <limits>
#include <new>
#include <span>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "storage/game_paths.h"
#include "storage/host_files.h"
#include "storage/pack_source.h"

namespace quillo {

namespace {

// Groups are scanned from 0 to 3 and each from its oldest entry, so the first case-insensitive
// match wins. Copying the shared pointer under the lock keeps the bytes alive after the entry is
// evicted.
FindStatus findInCache(MemoryCache& cache, std::string_view name, FileLocation& location) {
  std::lock_guard guard(cache.lock);
  for (int group = 0; group < cacheGroupCount; ++group) {
    const std::deque<CacheEntry>& entries = cache.groups[group];
    for (size_t index = 0; index < entries.size(); ++index) {
      if (!equalsIgnoringAsciiCase(entries[index].name, name)) continue;
      location.source = FileSource::memoryCache;
      location.cacheGroup = group;
      location.cacheIndex = static_cast<int32_t>(index);
      location.type = entries[index].type;
      location.cachedData = entries[index].data;
      return FindStatus::found;
    }
  }
  return FindStatus::notFound;
}

// Only the index is recorded; the load reads the record from the vector again.
FindStatus findInCompilerOutput(const std::vector<CompilerOutputRecord>& records,
                                std::string_view name, FileLocation& location) {
  for (size_t index = 0; index < records.size(); ++index) {
    if (!equalsIgnoringAsciiCase(records[index].name, name)) continue;
    location.source = FileSource::compilerOutput;
    location.compilerIndex = static_cast<int32_t>(index);
    return FindStatus::found;
  }
  return FindStatus::notFound;
}

FindStatus findLooseFile(Engine& engine, std::string_view name, FileLocation& location,
                         bool wantType) {
  std::optional<std::filesystem::path> path = findGameFile(engine.startup.hostGameFolder, name);
  if (!path) return FindStatus::notFound;
  location.source = FileSource::looseFile;
  // The exact path findGameFile chose, so the load does not repeat the case-insensitive search.
  location.hostPath = std::move(*path);
  if (wantType) location.type = fileTypeOfName(name);
  return FindStatus::found;
}

LoadStatus copyBlock(const FileBlock& from, FileLocation& location, std::string_view name,
                     FileFailure& failure) {
  try {
    // An allocation failure becomes an out-of-memory failure instead of an escaping exception.
    location.data.assign(from.begin(), from.end());
  } catch (const std::bad_alloc&) {
    failure = {error::fileOutOfMemory, std::string(name)};
    return LoadStatus::unreadable;
  }
  location.size = static_cast<int32_t>(from.size());
  return LoadStatus::loaded;
}

LoadStatus loadLooseFile(FileLocation& location, std::string_view name, FileFailure& failure) {
  FileBlock block;
  host::HostFileRead read;
  try {
    // Sizes are 32-bit throughout the engine: a larger file is out of memory
    // as much as one the system has no room for.
    read = host::readHostFile(location.hostPath, block, std::numeric_limits<int32_t>::max());
  } catch (const std::bad_alloc&) {
    // Running out of memory during the read is treated like an oversized file, so both report out
    // of memory.
    read.status = host::HostReadStatus::tooLarge;
  }
  switch (read.status) {
    case host::HostReadStatus::ok:
      break;
    case host::HostReadStatus::cannotOpen:
    case host::HostReadStatus::notRegular:
      failure = {error::fileUnreadable, std::string(name)};
      return LoadStatus::unreadable;
    case host::HostReadStatus::tooLarge:
      failure = {error::fileOutOfMemory, std::string(name)};
      return LoadStatus::unreadable;
    case host::HostReadStatus::readFailed:
      // No number is set here, so reportFileFailure stays silent for this case.
      return LoadStatus::unreadable;
  }
  location.size = static_cast<int32_t>(block.size());
  location.data = std::move(block);
  return LoadStatus::loaded;
}

LoadStatus loadCachedFile(Engine& engine, FileLocation& location, std::string_view name,
                          FileFailure& failure) {
  // The usual path: the bytes the lookup saw, even if the entry has since been moved or evicted.
  std::shared_ptr<const FileBlock> data = location.cachedData;
  if (!data) {
    // A location filled by hand rather than by a lookup: take the entry as it is now.
    MemoryCache& cache = engine.files.cache;
    std::lock_guard guard(cache.lock);
    // Group and index are checked under the lock; either one out of range fails without a message.
    if (location.cacheGroup < 0 || location.cacheGroup >= cacheGroupCount)
      return LoadStatus::failed;
    const std::deque<CacheEntry>& entries = cache.groups[location.cacheGroup];
    if (location.cacheIndex < 0 || static_cast<size_t>(location.cacheIndex) >= entries.size()) {
      return LoadStatus::failed;
    }
    data = entries[location.cacheIndex].data;
  }
  if (!data) return LoadStatus::failed;
  return copyBlock(*data, location, name, failure);
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         equalsIgnoringAsciiCase(name.substr(name.size() - ending.size()), ending);
}

// Indexed by the configured extension code, so image code 3 gives ".jpg". Slot 0 is empty and is
// skipped by findMediaFile.
constexpr std::string_view imageExtensionByCode[] = {{}, ".png", ".bmp", ".jpg", ".gif", ".psb"};
constexpr std::string_view soundExtensionByCode[] = {{}, ".ogg", ".wav"};
// Endings that mean a media name already has an extension. ".psd" and ".qcg" are not among them,
// so such names still get an extension appended.
constexpr std::string_view knownImageExtensions[] = {".bmp", ".png", ".jpg", ".gif", ".psb"};
constexpr std::string_view knownSoundExtensions[] = {".wav", ".ogg"};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Removes the last component of a name being built with '/' separators. A
// Shift-JIS trail byte is never 0x2F, so a '/' found backwards is a separator.
void dropLastComponent(std::string& name) {
  while (!name.empty() && name.back() == '/') name.pop_back();
  while (!name.empty() && name.back() != '/') name.pop_back();
}

}  // namespace

FindStatus findFile(Engine& engine, std::string_view name, FileLocation& location, bool wantType) {
  // Clears results a reused location may hold from an earlier lookup.
  location.source = FileSource::none;
  location.type = FileType::other;
  location.cachedData.reset();
  location.hostPath.clear();

  constexpr auto notFound = FindStatus::notFound;
  // Any status other than notFound stops the search, a failure as well as a hit.
  if (FindStatus status = findInCache(engine.files.cache, name, location); status != notFound)
    return status;
  if (FindStatus status = findInCompilerOutput(engine.files.compilerOutput, name, location);
      status != notFound)
    return status;
  // An archive appended to the engine binary is the game's own data; loose
  // files then only fill in what it lacks.
  if (engine.startup.appendedData) {
    if (FindStatus status = findInPacks(engine, name, location); status != notFound) return status;
    return findLooseFile(engine, name, location, wantType);
  }
  // Without an appended archive, a loose file takes precedence over a pack entry of the same name.
  if (FindStatus status = findLooseFile(engine, name, location, wantType); status != notFound)
    return status;
  return findInPacks(engine, name, location);
}

LoadStatus loadFoundFile(Engine& engine, FileLocation& location, std::string_view name) {
  FileFailure failure;
  const LoadStatus status = loadFoundFileQuietly(engine, location, name, failure);
  reportFileFailure(engine, failure);
  return status;
}

void reportFileFailure(Engine& engine, const FileFailure& failure) {
  // 0 covers both success and a failure that left no message.
  if (failure.number == 0) return;
  if (failure.hasSecond) {
    reportErrorPlain(engine, failure.number, 1, {failure.first, failure.second});
  } else {
    reportErrorPlain(engine, failure.number, 1, {failure.first});
  }
}

LoadStatus loadFoundFileQuietly(Engine& engine, FileLocation& location, std::string_view name,
                                FileFailure& failure) {
  switch (location.source) {
    case FileSource::looseFile:
      return loadLooseFile(location, name, failure);
    case FileSource::packEntry:
      return loadPackEntry(engine, location, name, failure);
    case FileSource::compilerOutput: {
      const std::vector<CompilerOutputRecord>& records = engine.files.compilerOutput;
      // The index is checked against the vector as it is now.
      if (location.compilerIndex < 0 ||
          static_cast<size_t>(location.compilerIndex) >= records.size()) {
        return LoadStatus::failed;
      }
      return copyBlock(records[location.compilerIndex].data, location, name, failure);
    }
    case FileSource::memoryCache:
      return loadCachedFile(engine, location, name, failure);
    // FileSource::none and anything unknown name nothing loadable.
    default:
      return LoadStatus::failed;
  }
}

std::string normaliseMediaName(std::string_view name) {
  // A leading ':' marks a name as absolute in the engine's path notation; file
  // names have no current folder, so it changes nothing.
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);

  std::string out;
  out.reserve(name.size());
  size_t start = 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) {
      // A lead byte takes its trail byte with it, so a trail byte equal to '\' is not read as a
      // separator. A lead byte that ends the name is taken alone.
      end += isLeadByte(static_cast<unsigned char>(name[end])) && end + 1 < name.size() ? 2 : 1;
    }
    size_t next = end;
    while (next < name.size() && isSeparator(name[next])) ++next;
    const std::string_view component = name.substr(start, end - start);
    start = next;

    // Leading separators, "." and the separators after it are dropped here.
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Drops the previous component and the separators that followed it.
      dropLastComponent(out);
      continue;
    }
    for (size_t i = 0; i < component.size(); ++i) {
      const auto byte = static_cast<unsigned char>(component[i]);
      // A double-byte character is copied unchanged, so a trail byte in the 'A'..'Z' range is not
      // lowered.
      if (isLeadByte(byte) && i + 1 < component.size()) {
        out.append(component.substr(i, 2));
        ++i;
      } else {
        out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A'))
                                                 : static_cast<char>(byte));
      }
    }
    // Writes as many separators as followed the component in the input.
    out.append(next - end, '/');
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

FindStatus findMediaFile(Engine& engine, FileLocation& location, std::string& foundName,
                         std::string_view name, MediaKind kind) {
  std::span<const std::string_view> knownExtensions;
  std::span<const std::string_view> extensionByCode;
  std::span<const uint8_t> extensionOrder;
  switch (kind) {
    case MediaKind::image:
      knownExtensions = knownImageExtensions;
      extensionByCode = imageExtensionByCode;
      extensionOrder = engine.config.imageExtensionOrder;
      break;
    case MediaKind::sound:
      knownExtensions = knownSoundExtensions;
      extensionByCode = soundExtensionByCode;
      extensionOrder = engine.config.soundExtensionOrder;
      break;
    case MediaKind::emote:
      break;
    default:
      return FindStatus::failed;
  }

  const std::string work = normaliseMediaName(name);
  foundName.clear();
  // An emote name is always looked up as given: its extension spans stay empty.
  bool hasExtension = kind == MediaKind::emote;
  for (std::string_view extension : knownExtensions) {
    hasExtension = hasExtension || endsWithIgnoringCase(work, extension);
  }

  // Names longer than the engine's 260-byte limit cannot name a file.
  if (hasExtension) {
    // The length limit applies to the normalised name, not to the caller's text.
    if (work.size() > maxFileNameLength) return FindStatus::notFound;
    foundName = work;
    return findFile(engine, foundName, location, true);
  }
  for (uint8_t code : extensionOrder) {
    // Code 0 or a code past the table is skipped, so the configured order may hold unused slots.
    if (code == 0 || code >= extensionByCode.size()) continue;
    const std::string_view extension = extensionByCode[code];
    // An extension that would exceed the limit is skipped; a shorter one later in the order may
    // still fit.
    if (work.size() + extension.size() > maxFileNameLength) continue;
    foundName.assign(work).append(extension);
    // A pack failure stops the search as well as a hit does.
    if (FindStatus status = findFile(engine, foundName, location, true);
        status != FindStatus::notFound)
      return status;
  }
  return FindStatus::notFound;
}

CacheStatus cacheAddFile(Engine& engine, int group, std::string_view name, MediaKind kind) {
  if (group < 0 || group >= cacheGroupCount) return CacheStatus::cached;
  FileLocation location;
  std::string foundName;
  switch (findMediaFile(engine, location, foundName, name, kind)) {
    case FindStatus::found:
      break;
    case FindStatus::notFound:
      return CacheStatus::notFound;
    case FindStatus::failed:
      return CacheStatus::failed;
  }

  MemoryCache& cache = engine.files.cache;
  // Only a hit in this same group counts. A hit in another group is loaded and added here as a new
  // entry.
  if (location.source == FileSource::memoryCache && location.cacheGroup == group) {
    // Already held: it becomes the newest entry without being read again.
    std::lock_guard guard(cache.lock);
    std::deque<CacheEntry>& entries = cache.groups[group];
    const auto index = static_cast<size_t>(location.cacheIndex);
    // Another thread may have moved or evicted entries since the lookup. The index is therefore
    // rechecked and the bytes compared, and on a mismatch the file is loaded afresh.
    if (index < entries.size() && entries[index].data == location.cachedData) {
      CacheEntry entry = std::move(entries[index]);
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
      entries.push_back(std::move(entry));
      return CacheStatus::cached;
    }
  }

  // loadFoundFile has already reported the reason.
  if (loadFoundFile(engine, location, foundName) != LoadStatus::loaded) return CacheStatus::failed;
  try {
    // The cache key is the normalised name with its extension. The loaded bytes move into a shared
    // block, so later lookups share them without copying.
    CacheEntry entry{std::move(foundName), location.type,
                     std::make_shared<const FileBlock>(std::move(location.data))};
    std::lock_guard guard(cache.lock);
    std::deque<CacheEntry>& entries = cache.groups[group];
    entries.push_back(std::move(entry));
    // Past 512 entries the oldest is evicted. Any location that still holds its cachedData keeps
    // those bytes alive.
    if (entries.size() > cacheGroupCapacity) entries.pop_front();
  } catch (const std::bad_alloc&) {
    // Reached when allocating the shared block or growing the group fails; nothing has been added
    // to the cache then.
    reportErrorPlain(engine, error::fileOutOfMemory, 1, {name});
    return CacheStatus::failed;
  }
  return CacheStatus::cached;
}

bool loadRequiredFile(Engine& engine, std::string_view name, FileBlock& data) {
  FileLocation location;
  // The type is not needed here, so loose files skip deriving it.
  switch (findFile(engine, name, location, false)) {
    case FindStatus::found:
      break;
    case FindStatus::notFound:
      reportErrorPlain(engine, error::fileMissing, 1, {name});
      return false;
    case FindStatus::failed:
      // A failed lookup means a pack archive could not be opened or read.
      reportErrorPlain(engine, error::packUnopenable, 1, {name});
      return false;
  }
  if (loadFoundFile(engine, location, name) != LoadStatus::loaded) return false;
  data = std::move(location.data);
  return true;
}

}  // namespace quillo
