#include "storage/pack_index.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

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
  IndexBuilder(Engine& engine, PackIndex& index) : engine(engine), index(index) {}

  static constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

  Engine& engine;
  PackIndex& index;
  std::vector<PackHeader> headers;  // of each registered archive
  uint64_t totalEntries = 0;
  // Gathered with the index's arrays while the directories are read.
  std::vector<std::vector<uint8_t>> directories;  // of each archive read, holding its names
  std::vector<bool> fromUpdateArchive;            // of each archive read
  std::vector<std::span<const uint8_t>> storedNames;
  std::string foldedNames;                 // every entry's name with A-Z folded, back to back
  std::vector<uint32_t> foldedNameStarts;  // of each entry's name, and the end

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
    const std::optional<ErrorNumber> unreadable = readDirectories();
    const std::optional<uint32_t> duplicate = switchOffReplacedEntries();
    // Only the archives before an unreadable one have been read, so a
    // duplicate among them comes first, as it would reading the archives one
    // after another; the configuration file counts up to the duplicate.
    const size_t entriesTaken = duplicate ? *duplicate + 1 : index.nameHashes.size();
    for (size_t entry = 0; entry < entriesTaken; ++entry) {
      if (foldedName(entry) == configurationName) engine.startup.packagedData = 1;
    }
    if (duplicate) {
      PackNameBuffer buffer;
      reportErrorPlain(engine, error::duplicatePackEntry, 0,
                       {decodePackName(storedNames[*duplicate], buffer)});
      return -1;
    }
    if (unreadable) {
      reportErrorPlain(engine, *unreadable, 1, {index.archives[directories.size()].path});
      return -1;
    }
    sortByHash();
    return 0;
  }

  // The entries of the archives in registration order, up to the first
  // archive that cannot be opened or whose directory does not fit: the
  // error that archive gets.
  std::optional<ErrorNumber> readDirectories() {
    const PermutationTable& table = engine.files.keys.permutationTable;
    index.nameHashes.reserve(totalEntries);
    index.archiveNumbers.reserve(totalEntries);
    index.entryOffsets.reserve(totalEntries);
    storedNames.reserve(totalEntries);
    foldedNameStarts.reserve(totalEntries + 1);
    foldedNameStarts.push_back(0);
    std::vector<PackDirectoryEntry> entries;

    for (size_t number = 0; number < index.archives.size(); ++number) {
      const PackArchive& archive = index.archives[number];
      PackFile file;
      if (!file.open(archive.hostPath, archive.base)) return error::packUnopenable;
      std::array<uint8_t, packHeaderReadSize> bytes;
      PackHeader header;
      bool complete = false;
      // The header must still say what it said when the archive was counted,
      // and the directory must lie inside the archive.
      const bool intact = file.read(0, bytes) && parsePackHeader(bytes, header, complete) &&
                          complete && header.entryCount == headers[number].entryCount &&
                          file.size() >= packHeaderSize &&
                          header.directorySize <= file.size() - packHeaderSize;
      std::vector<uint8_t> directory;
      if (intact) directory.resize(header.directorySize);
      if (!intact || !file.read(packHeaderSize, directory) ||
          !parsePackDirectory(directory, header.entryCount, table, entries)) {
        return error::packFormatMismatch;
      }
      // Moving the directory keeps its bytes where the entries' names point.
      directories.push_back(std::move(directory));
      fromUpdateArchive.push_back(isUpdateArchive(archive.path));
      for (const PackDirectoryEntry& entry : entries) {
        index.nameHashes.push_back(entry.nameHash);
        index.archiveNumbers.push_back(static_cast<uint8_t>(number));
        index.entryOffsets.push_back(entry.lengthByteOffset);
        storedNames.push_back(entry.storedName);
        PackNameBuffer buffer;
        foldedNames += lowerAscii(decodePackName(entry.storedName, buffer));
        foldedNameStarts.push_back(static_cast<uint32_t>(foldedNames.size()));
      }
    }
    return std::nullopt;
  }

  // Names compare equal when they are equal with A-Z folded.
  std::string_view foldedName(size_t entry) const {
    const uint32_t start = foldedNameStarts[entry];
    return std::string_view(foldedNames).substr(start, foldedNameStarts[entry + 1] - start);
  }
  std::pair<uint32_t, std::string_view> hashAndName(size_t entry) const {
    return {index.nameHashes[entry], foldedName(entry)};
  }

  // Entries are put in order of hash and name, so that each name is confirmed
  // by a sort however many names share a hash. An entry followed by one of
  // its hash and name is a duplicate, unless that later entry lies in an
  // update archive: it then replaces the earlier one, whose hash becomes 0 (1
  // for hash 0) so that lookups pass it by. Returns the first duplicate.
  std::optional<uint32_t> switchOffReplacedEntries() {
    std::vector<uint32_t> order(index.nameHashes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return hashAndName(a) < hashAndName(b); });
    std::vector<uint32_t> replacedBy(order.size(), none);
    uint32_t duplicate = none;
    for (size_t i = 1; i < order.size(); ++i) {
      const uint32_t earlier = order[i - 1];
      const uint32_t later = order[i];
      if (hashAndName(earlier) != hashAndName(later)) continue;
      replacedBy[earlier] = later;
      if (!fromUpdateArchive[index.archiveNumbers[later]]) duplicate = std::min(duplicate, later);
    }
    if (duplicate != none) return duplicate;

    // Switched off, an entry sits at hash 0 or 1, where a later entry of its
    // name that claims that hash replaces it in turn and moves it to the
    // other. So if its replacement or a later entry of its name claims 0 or
    // 1, it ends opposite the last one that does; else at 0.
    std::vector<uint32_t> hashes = index.nameHashes;
    for (uint32_t entry = 0; entry < order.size(); ++entry) {
      if (replacedBy[entry] == none) continue;
      uint32_t last = none;
      uint32_t lastHash = 0;
      for (const uint32_t hash : {0u, 1u}) {
        const uint32_t found = lastEntryWith(order, hash, foldedName(entry));
        if (found != none && (last == none || found > last)) {
          last = found;
          lastHash = hash;
        }
      }
      hashes[entry] = last != none && last >= replacedBy[entry] ? 1 - lastHash : 0;
    }
    index.nameHashes = std::move(hashes);
    return std::nullopt;
  }

  // The last entry of `order` (sorted by hash and name, then registration)
  // with this hash and name, or `none`.
  uint32_t lastEntryWith(const std::vector<uint32_t>& order, uint32_t hash,
                         std::string_view name) const {
    const auto key = std::pair(hash, name);
    const auto end = std::upper_bound(
        order.begin(), order.end(), key,
        [&](const auto& wanted, uint32_t entry) { return wanted < hashAndName(entry); });
    return end != order.begin() && hashAndName(end[-1]) == key ? end[-1] : none;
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
    IndexBuilder builder(engine, index);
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
