// Finding a named game file in the engine's four sources and loading it.
//
// Game names are Shift-JIS with '\' between components and any letter case.
// Sources are tried in the lookup order: the memory cache, the compiler output,
// then loose files and pack archives (pack archives first when the archive is
// appended to the engine binary).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_numbers.h"
#include "storage/data_keys.h"
#include "storage/file_types.h"
#include "storage/pack_index.h"

namespace quillo {

struct Engine;

enum class FileSource : int8_t {
  none = 0,
  looseFile = 1,
  packEntry = 2,
  compilerOutput = 3,
  memoryCache = 4
};

enum class MediaKind : int32_t { image = 0, sound = 1, emote = 9 };

using FileBlock = std::vector<uint8_t>;

struct FileLocation {
  int32_t size = 0;
  FileBlock data;  // the loaded bytes; the caller owns them
  FileSource source = FileSource::none;
  FileType type = FileType::other;
  int32_t packSlot = 0;
  int32_t packNumber = 0;
  uint64_t entryPosition = 0;
  int32_t compilerIndex = 0;
  int32_t cacheGroup = 0;
  int32_t cacheIndex = 0;
  // The cache entry's bytes as found, so that a load after the cache changed
  // still reads what the lookup saw.
  std::shared_ptr<const FileBlock> cachedData;
  // The loose file the lookup found, so that the load reads that very file.
  std::filesystem::path hostPath;
};

constexpr int cacheGroupCount = 4;
constexpr size_t cacheGroupCapacity = 512;
constexpr size_t maxFileNameLength = 260;

struct CacheEntry {
  std::string name;  // Shift-JIS, at most 260 bytes
  FileType type = FileType::other;
  std::shared_ptr<const FileBlock> data;
};

// Files that scripts preloaded, four groups of at most 512, oldest first. The
// sound thread looks files up while a script command may change the cache, so
// every access holds the lock.
struct MemoryCache {
  mutable std::mutex lock;
  std::array<std::deque<CacheEntry>, cacheGroupCount> groups;
};

struct CompilerOutputRecord {
  std::string name;  // Shift-JIS
  FileBlock data;
};

struct FileStore {
  DataKeys keys;
  MemoryCache cache;
  std::vector<CompilerOutputRecord> compilerOutput;  // filled once by a development run
  PackIndex packs;                                   // built once at start-up
};

// What a lookup found. Where it was found is the location's `source`.
enum class FindStatus : int8_t {
  found,
  notFound,  // no source has the name
  failed,    // a source failed: a pack archive cannot be opened or read
};

// What a load did with a found file.
enum class LoadStatus : int8_t {
  loaded,      // location.data and size are set
  damaged,     // the stored data are damaged (reported)
  unreadable,  // unreadable or out of memory (reported, except a short read)
  failed,      // the location names nothing loadable; no message of its own
};

// What preloading a file into the memory cache did.
enum class CacheStatus : int8_t {
  cached,    // held in the group, newly read or already there
  notFound,  // no source has the name; nothing happens
  failed,    // the lookup or the load failed (reported)
};

// Looks a name up in the sources in lookup order. With wantType a loose file's
// type comes from its extension.
[[nodiscard]] FindStatus findFile(Engine& engine, std::string_view name, FileLocation& location,
                                  bool wantType);

// Why a load failed, for a caller that reports it later: the sound thread
// never reports itself, it leaves the failure to the frame thread. Every such
// failure ends the run (quit 1); `first` and `second` are the report's
// arguments (the second may be absent).
struct FileFailure {
  ErrorNumber number = 0;  // 0: nothing failed, or a failure without a message
  std::string first{};
  std::string second{};
  bool hasSecond = false;
};

// Loads what findFile found; a failure is reported.
[[nodiscard]] LoadStatus loadFoundFile(Engine& engine, FileLocation& location,
                                       std::string_view name);
// The same, leaving the failure in `failure` instead of reporting it.
[[nodiscard]] LoadStatus loadFoundFileQuietly(Engine& engine, FileLocation& location,
                                              std::string_view name, FileFailure& failure);
// Reports a failure a quiet load left (nothing when its number is 0).
void reportFileFailure(Engine& engine, const FileFailure& failure);

// Looks a media name up as it stands when it has a known extension, otherwise
// with each extension of the configured order in turn. foundName receives the
// normalised name with the extension that matched (or the last candidate
// tried). An unknown kind fails.
[[nodiscard]] FindStatus findMediaFile(Engine& engine, FileLocation& location,
                                       std::string& foundName, std::string_view name,
                                       MediaKind kind);

// The form media names are looked up and cached under: components separated by
// '\' (a '/' counts as one), "." dropped, ".." resolved against the component
// before it, A-Z lowered; "BG/../Ev01" gives "ev01".
std::string normaliseMediaName(std::string_view name);

// Preloads a media file into cache group 0..3 (another group does nothing and
// counts as cached).
CacheStatus cacheAddFile(Engine& engine, int group, std::string_view name, MediaKind kind);

// The usual way to read a file the engine needs: find, report 104060 / 104010 /
// 901040 with the name when it cannot be had, load. True with `data` filled.
[[nodiscard]] bool loadRequiredFile(Engine& engine, std::string_view name, FileBlock& data);

}  // namespace quillo
