#include "storage/pack_index.h"

#include <algorithm>
#include <array>
#include <new>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"

namespace quillo {

namespace {

namespace fs = std::filesystem;

// Only the "pac" folder right below the game folder is searched; the limits
// guard the walk all the same.
constexpr int searchDepth = 1;
constexpr size_t maxFolders = 1000;
constexpr int deepestFolder = 32;
constexpr int updateArchiveCount = 9;
constexpr std::string_view configurationName = "qlbin\\qlcfg.qbn";

enum class Registered : uint8_t { yes, skipped, failed };

// A host name in the engine's form: Shift-JIS, '\' between the components.
std::string engineForm(const std::string& utf8) {
  std::string sjis;
  utf8ToSjis(utf8, sjis);
  return replaceAsciiChar(sjis, '/', '\\');
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         equalsIgnoringAsciiCase(name.substr(name.size() - ending.size()), ending);
}

// 1..9 for "update1.qpf".."update9.qpf" in any case, else 0.
int updateNumberOfFileName(std::string_view name) {
  if (name.size() != 11 || !equalsIgnoringAsciiCase(name.substr(0, 6), "update") ||
      !equalsIgnoringAsciiCase(name.substr(7), ".qpf") || name[6] < '1' || name[6] > '9') {
    return 0;
  }
  return name[6] - '0';
}

// True when the archive's file name without folder and extension is update1..update9.
bool isUpdateArchive(std::string_view path) {
  const size_t slash = path.find_last_of('\\');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, name.find_last_of('.'));
  return name.size() == 7 && equalsIgnoringAsciiCase(name.substr(0, 6), "update") &&
         name[6] >= '1' && name[6] <= '9';
}

struct IndexBuilder {
  Engine& engine;
  PackIndex& index;
  std::vector<PackHeader> headers;  // of each registered archive
  uint64_t totalEntries = 0;

  Registered registerArchive(PackArchive archive) {
    if (index.archives.size() >= maxPackArchives) {
      reportErrorPlain(engine, error::tooManyPacks, 1, {static_cast<int>(maxPackArchives)});
      return Registered::failed;
    }
    PackFile file;
    if (!file.open(archive.hostPath, archive.base)) {
      reportErrorPlain(engine, error::packUnopenable, 1, {archive.path});
      return Registered::failed;
    }
    std::array<uint8_t, packHeaderReadSize> bytes{};
    const size_t available = static_cast<size_t>(std::min<uint64_t>(file.size(), bytes.size()));
    PackHeader header;
    bool complete = false;
    // Any other file that happens to end in ".qpf" is none of ours.
    if (!file.read(0, std::span(bytes).first(available)) ||
        !parsePackHeader(std::span(bytes).first(available), header, complete)) {
      return Registered::skipped;
    }
    if (!complete || header.version < oldestPackVersion) {
      reportErrorPlain(engine, error::packFormatMismatch, 1, {archive.path});
      return Registered::failed;
    }
    if (totalEntries + header.entryCount > maxPackEntries) {
      reportErrorPlain(engine, error::tooManyPackEntries, 1, {static_cast<int>(maxPackEntries)});
      return Registered::failed;
    }
    totalEntries += header.entryCount;
    index.archives.push_back(std::move(archive));
    headers.push_back(header);
    return Registered::yes;
  }

  // The game folder and its "pac" folder; update archives are set aside.
  bool searchFolders(std::array<std::optional<PackArchive>, updateArchiveCount>& updates) {
    struct Folder {
      fs::path host;
      std::string path;
      int depth;
    };
    std::vector<Folder> folders{{engine.startup.hostGameFolder, ".", 1}};
    for (size_t i = 0; i < folders.size(); ++i) {
      const Folder folder = folders[i];
      // Listed in name order, so that archives are numbered alike on every host.
      std::vector<fs::directory_entry> entries;
      std::error_code failure;
      for (fs::directory_iterator it(folder.host, failure), end; !failure && it != end;
           it.increment(failure)) {
        entries.push_back(*it);
      }
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
      });
      for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
          if (!equalsIgnoringAsciiCase(name, "pac") || searchDepth < folder.depth) continue;
          if (folders.size() >= maxFolders) {
            reportErrorPlain(engine, error::tooManyFolders, 1);
            return false;
          }
          if (folder.depth >= deepestFolder) {
            reportErrorPlain(engine, error::foldersTooDeep, 1);
            return false;
          }
          folders.push_back(
              {entry.path(), lowerAscii(folder.path + "\\" + engineForm(name)), folder.depth + 1});
        } else if (entry.is_regular_file(ignored) && endsWithIgnoringCase(name, ".qpf")) {
          PackArchive archive{lowerAscii(folder.path + "\\" + engineForm(name)), entry.path(), 0};
          if (const int update = updateNumberOfFileName(name)) {
            updates[update - 1] = std::move(archive);
          } else if (registerArchive(std::move(archive)) == Registered::failed) {
            return false;
          }
        }
      }
    }
    return true;
  }

  // Reads every registered directory into the index, switching off the
  // entries that update archives replace.
  int mergeDirectories() {
    const PermutationTable& table = engine.files.keys.permutationTable;
    index.nameHashes.reserve(totalEntries);
    index.archiveNumbers.reserve(totalEntries);
    index.entryOffsets.reserve(totalEntries);
    // Kept while building, so that duplicates are confirmed by name without
    // reopening archives; dropped with the builder.
    std::vector<std::vector<uint8_t>> directories(index.archives.size());
    std::vector<std::span<const uint8_t>> storedNames;
    storedNames.reserve(totalEntries);
    std::unordered_map<uint32_t, std::vector<uint32_t>> entriesByHash;
    std::vector<PackDirectoryEntry> entries;

    for (size_t number = 0; number < index.archives.size(); ++number) {
      const PackArchive& archive = index.archives[number];
      PackFile file;
      if (!file.open(archive.hostPath, archive.base)) {
        reportErrorPlain(engine, error::packUnopenable, 1, {archive.path});
        return -1;
      }
      std::array<uint8_t, packHeaderReadSize> bytes;
      PackHeader header;
      bool complete = false;
      // The header must still say what it said when the archive was counted,
      // and the directory must lie inside the archive.
      const bool intact = file.read(0, bytes) && parsePackHeader(bytes, header, complete) &&
                          complete && header.entryCount == headers[number].entryCount &&
                          file.size() >= packHeaderSize &&
                          header.directorySize <= file.size() - packHeaderSize;
      std::vector<uint8_t>& directory = directories[number];
      if (intact) directory.resize(header.directorySize);
      if (!intact || !file.read(packHeaderSize, directory) ||
          !parsePackDirectory(directory, header.entryCount, table, entries)) {
        reportErrorPlain(engine, error::packFormatMismatch, 1, {archive.path});
        return -1;
      }
      file.close();

      const bool update = isUpdateArchive(archive.path);
      for (const PackDirectoryEntry& entry : entries) {
        const auto j = static_cast<uint32_t>(index.nameHashes.size());
        index.nameHashes.push_back(entry.nameHash);
        index.archiveNumbers.push_back(static_cast<uint8_t>(number));
        index.entryOffsets.push_back(entry.lengthByteOffset);
        storedNames.push_back(entry.storedName);

        PackNameBuffer nameBuffer;
        const std::string_view name = decodePackName(entry.storedName, nameBuffer);
        if (equalsIgnoringAsciiCase(name, configurationName)) engine.startup.packagedData = 1;

        std::vector<uint32_t>& sameHash = entriesByHash[entry.nameHash];
        std::vector<uint32_t> kept;
        for (const uint32_t earlier : sameHash) {
          PackNameBuffer earlierBuffer;
          if (!equalsIgnoringAsciiCase(decodePackName(storedNames[earlier], earlierBuffer), name)) {
            kept.push_back(earlier);
            continue;
          }
          if (!update) {
            reportErrorPlain(engine, error::duplicatePackEntry, 0, {name});
            return -1;
          }
          // The changed hash no longer matches the name, so lookups pass it by.
          const uint32_t offHash = index.nameHashes[earlier] == 0 ? 1 : 0;
          index.nameHashes[earlier] = offHash;
          entriesByHash[offHash].push_back(earlier);
        }
        kept.push_back(j);
        sameHash = std::move(kept);
      }
    }
    sortByHash();
    return 0;
  }

  // Equal hashes keep their registration order.
  void sortByHash() {
    std::vector<uint32_t> order(index.nameHashes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return index.nameHashes[a] < index.nameHashes[b];
    });
    auto permute = [&](auto& values) {
      auto sorted = values;
      for (size_t i = 0; i < order.size(); ++i) sorted[i] = values[order[i]];
      values = std::move(sorted);
    };
    permute(index.nameHashes);
    permute(index.archiveNumbers);
    permute(index.entryOffsets);
  }

  int build() {
    const Startup& s = engine.startup;
    if (s.appendedData) {
      // The engine binary's own archive is the game: nothing else is searched.
      // A failure here has been reported and leaves no archive.
      PackArchive archive{engineForm(s.hostExePath.generic_string()), s.hostExePath,
                          uint64_t{s.builtSize} + s.appendedOffset};
      registerArchive(std::move(archive));
    } else {
      std::array<std::optional<PackArchive>, updateArchiveCount> updates;
      if (!searchFolders(updates)) return -1;
      // Registered last, in number order, so that each overrides all before it.
      for (std::optional<PackArchive>& update : updates) {
        if (update) registerArchive(std::move(*update));
      }
    }
    return mergeDirectories();
  }
};

}  // namespace

int buildPackIndex(Engine& engine) {
  PackIndex& index = engine.files.packs;
  index = PackIndex();
  try {
    IndexBuilder builder{engine, index, {}, 0};
    if (builder.build() == 0) return 0;
  } catch (const std::bad_alloc&) {
    reportErrorPlain(engine, error::outOfMemory, 1);
  }
  index = PackIndex();
  return -1;
}

bool openPackArchive(const PackIndex& index, size_t number, PackFile& file) {
  if (number >= index.archives.size()) return false;
  const PackArchive& archive = index.archives[number];
  return file.open(archive.hostPath, archive.base);
}

}  // namespace quillo
