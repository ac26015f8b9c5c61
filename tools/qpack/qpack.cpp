/*
 * Carries out the qpack tool's commands on pack archives. Creating one runs collectEntries (name
 * each file, read it, optionally turn PNGs into own-format pictures, pick compression, sort,
 * reject duplicates), then writePackArchive, then replaceFile. Listing, verifying and extracting
 * all start with readDirectory, which parses the header and the directory through the game's
 * permutation table and checks that the directory fits in the archive. openArchiveFile finds the
 * archive either at the start of a file or behind an engine binary's built image. appendArchive
 * joins an ELF binary and an archive into one file.
 */
#include "qpack/qpack.h"

#include <png.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/sjis.h"
#include "image/image_decode.h"
#include "image/qcg_format.h"
#include "platform/host/executable_image.h"
#include "storage/data_keys.h"
#include "storage/file_types.h"

namespace quillo::qpack {

namespace {

namespace fs = std::filesystem;

// Reads the whole file into `bytes`; an empty file gives an empty vector and true. `problem` is
// set only when the file cannot be opened or the stream goes bad.
bool readWholeFile(const fs::path& path, std::vector<uint8_t>& bytes, std::string& problem) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    problem = "cannot open " + path.string();
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    problem = "cannot read " + path.string();
    return false;
  }
  return true;
}

// Written beside the target and renamed over it, so that a failed write
// leaves the old file as it was.
bool replaceFile(const fs::path& path, std::span<const uint8_t> bytes, fs::perms permissions,
                 std::string& problem) {
  fs::path temporary = path;
  temporary += ".qpack-new";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed write sets the stream's error state, so this one check catches failures of both the
    // write and the flush.
    if (!file.flush()) {
      problem = "cannot write " + temporary.string();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code failure;
  // The mode is set before the rename, so the file appears at the target already with its final
  // permissions; if that fails the rename is skipped and the temporary is removed.
  fs::permissions(temporary, permissions, failure);
  if (!failure) fs::rename(temporary, path, failure);
  if (failure) {
    problem = "cannot write " + path.string() + ": " + failure.message();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// The header and the directory, checked against the archive's size.
bool readDirectory(PackBytes& archive, const PermutationTable& table,
                   std::vector<uint8_t>& directory, std::vector<PackDirectoryEntry>& entries,
                   std::string& problem) {
  std::array<uint8_t, packHeaderReadSize> bytes{};
  PackHeader header;
  bool complete = false;
  // `complete` must also come back true: a header that parses but is cut short is refused the same
  // way.
  if (!archive.read(0, bytes) || !parsePackHeader(bytes, header, complete) || !complete) {
    problem = "not a pack archive";
    return false;
  }
  if (header.version < oldestPackVersion) {
    problem = "format version " + std::to_string(header.version) + " is older than " +
              std::to_string(oldestPackVersion);
    return false;
  }
  // The size is tested first so that `archive.size() - packHeaderSize` cannot wrap; comparing
  // against the remaining bytes, instead of adding to `directorySize`, keeps the sum from
  // overflowing.
  if (archive.size() < packHeaderSize || header.directorySize > archive.size() - packHeaderSize) {
    problem = "the directory runs past the end of the archive";
    return false;
  }
  directory.resize(header.directorySize);
  if (!archive.read(packHeaderSize, directory) ||
      !parsePackDirectory(directory, header.entryCount, table, entries)) {
    problem = "the directory does not hold its " + std::to_string(header.entryCount) + " entries";
    return false;
  }
  return true;
}

// The decoded name lives in a local buffer, so it is copied into the returned string.
std::string nameOf(const PackDirectoryEntry& entry) {
  PackNameBuffer buffer;
  return std::string(decodePackName(entry.storedName, buffer));
}

// The bytes an entry stores (for kind 0 its full size), when they lie inside the archive.
bool readStoredBytes(PackBytes& archive, const PackEntryFields& fields,
                     std::vector<uint8_t>& stored) {
  // A stored (kind 0) entry keeps its bytes as they are, so its full size is the length to read;
  // compressed entries use the stored size.
  const uint64_t length = fields.kind == static_cast<uint8_t>(PackStorage::stored)
                              ? fields.fullSize
                              : fields.storedSize;
  // Split in two so that `dataOffset + length` is never computed. For an archive of 1000 bytes,
  // offset 900 and length 200: 200 > 100, so the read is refused.
  if (fields.dataOffset > archive.size() || length > archive.size() - fields.dataOffset) {
    return false;
  }
  stored.resize(length);
  return archive.read(fields.dataOffset, stored);
}

// Checks in order: a known storage kind, stored bytes inside the archive, the checksum (with a
// recovery record tried when it fails), then for zlib a size bound and a full inflate. A repaired
// entry is marked repairable but still goes through the zlib checks, and any later failure turns
// it to damaged.
VerifiedEntry verifyEntry(PackBytes& archive, const PackDirectoryEntry& entry) {
  VerifiedEntry result{nameOf(entry), EntryHealth::intact, {}};
  auto damaged = [&](std::string detail) {
    result.health = EntryHealth::damaged;
    result.detail = std::move(detail);
    return result;
  };
  const PackEntryFields& fields = entry.fields;
  const auto kind = static_cast<PackStorage>(fields.kind);
  if (kind != PackStorage::stored && kind != PackStorage::zlib) {
    return damaged("unknown storage kind " + std::to_string(fields.kind));
  }
  std::vector<uint8_t> stored;
  if (!readStoredBytes(archive, fields, stored))
    return damaged("its data lies outside the archive");
  if (packChecksum(stored) != fields.checksum) {
    RecoveryRecord record;
    // The recovery record sits directly behind the entry's stored bytes.
    if (!readRecoveryRecord(archive, fields.dataOffset + stored.size(), record)) {
      return damaged("the checksum fails and there is no recovery record");
    }
    // A negative result means the record cannot mend the bytes; the zlib check below runs on
    // `stored` as it is after this call.
    if (repairStoredBytes(stored, fields.checksum, record) < 0) {
      return damaged("the checksum fails beyond repair");
    }
    result.health = EntryHealth::repairable;
    result.detail = "the checksum fails; the recovery record mends it";
  }
  if (kind == PackStorage::zlib) {
    // Integer division rounds down, so any full size up to storedSize × maxInflateRatio plus the
    // ratio minus one passes; a larger claim is refused before any buffer is made.
    if (fields.fullSize / maxInflateRatio > fields.storedSize) {
      return damaged("no zlib stream of its size holds " + std::to_string(fields.fullSize) +
                     " bytes");
    }
    // The buffer grows with what the stream gives, so a size it cannot back
    // costs no more memory than the stream.
    std::vector<uint8_t> full;
    if (inflateExact(stored, fields.fullSize, full) != InflateResult::ok) {
      return damaged("the zlib stream does not inflate to " + std::to_string(fields.fullSize) +
                     " bytes");
    }
  }
  return result;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a Shift-JIS name split at '\' and '/' (never inside a
// double-byte character).
std::vector<std::string_view> componentsOf(std::string_view name) {
  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || isSeparator(name[i])) {
      components.push_back(name.substr(start, i - start));
      start = i + 1;
    } else if (isLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      ++i;
    }
  }
  return components;
}

// `lexically_relative` is empty when no relative path exists (different roots) and starts with
// ".." when the path climbs out; the folder itself gives "." and counts as inside.
bool isInside(const fs::path& folder, const fs::path& path) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

PermutationTable defaultPermutationTable() {
  return buildPermutationTable(defaultPermutationPairs);
}

// The file is read whole and parsed as game settings; a parse problem is reported prefixed with
// the file's path, and `table` is left untouched on any failure.
bool loadPermutationTable(const fs::path& settingsFile, PermutationTable& table,
                          std::string& problem) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(settingsFile, bytes, problem)) return false;
  DataKeys keys;
  std::string settingsProblem;
  if (!parseGameSettings({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, keys,
                         settingsProblem)) {
    problem = settingsFile.string() + ": " + settingsProblem;
    return false;
  }
  table = buildPermutationTable(keys.pairs);
  return true;
}

bool archiveNameOf(const fs::path& relative, std::string& name, std::string& problem) {
  std::string sjis;
  // `generic_string` gives '/' between the components on every host; that '/' becomes '\' after
  // the conversion, and lower-casing touches only ASCII A-Z.
  if (!utf8ToSjis(relative.generic_string(), sjis)) {
    problem = relative.string() + ": the name has no Shift-JIS form";
    return false;
  }
  name = lowerAscii(replaceAsciiChar(sjis, '/', '\\'));
  // The limit applies to the Shift-JIS bytes, not the UTF-8 form of the path.
  if (name.size() > maxPackNameLength) {
    problem = relative.string() + ": the name is longer than 255 bytes";
    return false;
  }
  return true;
}

// Uses libpng's simplified API: the header is read first, the output format is chosen, the size is
// checked, the pixels are allocated and only then are they decoded. Every failure path frees the
// image, and an exception from encodeQcg is turned into `problem`.
bool pngToQcg(std::span<const uint8_t> png, std::vector<uint8_t>& qcg, std::string& problem) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    problem = std::string("not a readable PNG: ") + image.message;
    return false;
  }
  // Colour bytes as the engine's pictures hold them, not premultiplied.
  image.format = PNG_FORMAT_BGRA;
  PixelBuffer picture;
  // Checked before allocating, so a header that claims a huge picture costs no memory.
  if (image.width > static_cast<uint32_t>(maxImageSide) ||
      image.height > static_cast<uint32_t>(maxImageSide)) {
    png_image_free(&image);
    problem = "larger than " + std::to_string(maxImageSide) + " pixels";
    return false;
  }
  if (allocatePixels(picture, static_cast<int32_t>(image.width),
                     static_cast<int32_t>(image.height)) != PixelStatus::ok) {
    png_image_free(&image);
    problem = "no memory for its pixels";
    return false;
  }
  // A row stride of 0 tells libpng to write rows packed tightly, one after another.
  if (!png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr)) {
    problem = std::string("not a readable PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  try {
    qcg = encodeQcg(picture, true);
  } catch (const std::exception& error) {
    problem = error.what();
    return false;
  }
  return true;
}

bool collectEntries(std::span<const fs::path> folders, const CreateOptions& options,
                    const fs::path& exclude, std::vector<PackEntrySource>& entries,
                    std::string& problem) {
  entries.clear();
  std::error_code failure;
  // Canonicalised so that it matches the canonical form of each listed file, even when the output
  // does not exist yet.
  const fs::path excluded = fs::weakly_canonical(exclude, failure);
  for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder, failure)) {
      problem = folder.string() + " is not a folder";
      return false;
    }
    // Iteration errors go to `failure`, which stops the loop; they are reported after it.
    for (fs::recursive_directory_iterator it(folder, failure), end; it != end;
         it.increment(failure)) {
      if (failure) break;
      if (!it->is_regular_file(failure)) continue;
      if (fs::weakly_canonical(it->path(), failure) == excluded) continue;
      PackEntrySource entry;
      // Names are relative to the folder each file was found in, so the same relative path under
      // two folders gives one name twice; the duplicate check below catches it.
      if (!archiveNameOf(it->path().lexically_relative(folder), entry.name, problem)) return false;
      if (!readWholeFile(it->path(), entry.bytes, problem)) return false;
      const bool toQcg = options.qcg && entry.name.ends_with(".png");
      if (toQcg) {
        std::vector<uint8_t> qcg;
        if (!pngToQcg(entry.bytes, qcg, problem)) {
          problem = it->path().string() + ": " + problem;
          return false;
        }
        entry.bytes = std::move(qcg);
      }
      // The picture keeps its ".png" name, which is what a script's "ev01"
      // is looked up as (no lookup ever tries ".qcg"); the type code in the
      // directory sends it to the own-format decoder.
      entry.type = static_cast<uint8_t>(toQcg ? FileType::qcg : fileTypeOfName(entry.name));
      // With the default threshold of 256, a 255-byte file is stored as it is and a 256-byte file
      // gets compressed if that makes it smaller. Converted pictures are never compressed again.
      if (options.compress && !toQcg && entry.bytes.size() >= options.compressFrom) {
        entry.compression = Compression::whenSmaller;
      }
      entry.recovery = options.recovery;
      entries.push_back(std::move(entry));
    }
    if (failure) {
      problem = "cannot list " + folder.string() + ": " + failure.message();
      return false;
    }
  }
  // Sorted by the bytes of the Shift-JIS names.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  // The engine refuses an archive that holds a name twice.
  for (size_t i = 1; i < entries.size(); ++i) {
    // archiveNameOf lower-cases every name, so equal names sort next to each other and comparing
    // neighbours finds every duplicate: "BG\A.png" in one folder and "bg\a.png" in another both
    // become "bg\a.png".
    if (equalsIgnoringAsciiCase(entries[i - 1].name, entries[i].name)) {
      problem = "two files are named " + sjisToUtf8(entries[i].name) + " in the archive";
      return false;
    }
  }
  return true;
}

bool createArchive(const fs::path& output, std::span<const fs::path> folders,
                   const CreateOptions& options, std::string& problem) {
  std::vector<PackEntrySource> entries;
  // The output is passed as the file to leave out, so packing a folder that already holds the
  // previous archive does not pack that archive into the new one.
  if (!collectEntries(folders, options, output, entries, problem)) return false;
  PackArchiveBytes archive;
  try {
    archive = writePackArchive(entries, options.table, options.version);
  } catch (const std::exception& error) {
    problem = error.what();
    return false;
  }
  // The archive is written with mode 0644 (owner read and write, everyone else read).
  return replaceFile(output, archive.bytes,
                     fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read,
                     problem);
}

bool openArchiveFile(const fs::path& path, PackFile& archive, std::string& problem) {
  if (!archive.open(path)) {
    problem = "cannot open " + path.string();
    return false;
  }
  std::array<uint8_t, packMagic.size()> magic{};
  // A file that starts with the pack magic is taken as a stand-alone archive.
  if (archive.read(0, magic) && magic == packMagic) return true;
  // An engine binary: the archive behind its built image and block.
  const ExecutableImage image = host::inspectExecutableFile(path);
  const AppendedBlock block = parseAppendedBlock(image.appendedHeader);
  // The archive starts `archiveDistance` bytes past the built image. The sum is widened to 64 bits
  // first so that it cannot overflow 32. A built size of 0 or a block without its magic means no
  // archive was found.
  if (image.builtSize == 0 || !block.magic ||
      !archive.open(path, uint64_t{image.builtSize} + block.archiveDistance)) {
    problem = path.string() + " is neither a pack archive nor a binary with one appended";
    return false;
  }
  return true;
}

// Lists each directory entry. Whether it has a recovery record is decided by reading the 4-byte
// parity length behind its stored bytes: non-zero means a record, while zero or a read past the
// end means none.
bool listArchive(PackBytes& archive, const PermutationTable& table,
                 std::vector<ListedEntry>& entries, std::string& problem) {
  std::vector<uint8_t> directory;
  std::vector<PackDirectoryEntry> found;
  if (!readDirectory(archive, table, directory, found, problem)) return false;
  entries.clear();
  for (const PackDirectoryEntry& entry : found) {
    const PackEntryFields& fields = entry.fields;
    const uint64_t storedLength = fields.kind == static_cast<uint8_t>(PackStorage::stored)
                                      ? fields.fullSize
                                      : fields.storedSize;
    std::array<uint8_t, 4> parityLength{};
    const bool recovery = archive.read(fields.dataOffset + storedLength, parityLength) &&
                          parityLength != std::array<uint8_t, 4>{};
    entries.push_back(
        {nameOf(entry), entry.type, fields.kind, fields.fullSize, fields.storedSize, recovery});
  }
  return true;
}

// One verdict per directory entry. Damaged entries are only reported; the call fails only when the
// directory itself cannot be read.
bool verifyArchive(PackBytes& archive, const PermutationTable& table,
                   std::vector<VerifiedEntry>& entries, std::string& problem) {
  std::vector<uint8_t> directory;
  std::vector<PackDirectoryEntry> found;
  if (!readDirectory(archive, table, directory, found, problem)) return false;
  entries.clear();
  for (const PackDirectoryEntry& entry : found) entries.push_back(verifyEntry(archive, entry));
  return true;
}

// "bg\ev01.png" maps to target/bg/ev01.png. "..\x" is refused by its ".." component, "c:\x" by the
// ':', "\x" by its empty first component, and a name holding a control byte below 0x20 is refused
// too. The final lexical check repeats the containment test on the joined path.
bool extractionPath(const fs::path& target, std::string_view name, fs::path& path) {
  path = target;
  for (const std::string_view component : componentsOf(name)) {
    // Empty components make absolute names ("\x") and ':' drive letters ("c:").
    if (component.empty() || component == "." || component == ".." ||
        component.find(':') != std::string_view::npos ||
        std::any_of(component.begin(), component.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      return false;
    }
    path /= sjisToUtf8(component);
  }
  return isInside(target.lexically_normal(), path.lexically_normal());
}

bool extractArchive(PackBytes& archive, const PermutationTable& table, const fs::path& target,
                    std::vector<std::string>& refused, std::string& problem) {
  std::vector<uint8_t> directory;
  std::vector<PackDirectoryEntry> found;
  if (!readDirectory(archive, table, directory, found, problem)) return false;
  std::error_code failure;
  fs::create_directories(target, failure);
  // The target is made and canonicalised once, so that the per-entry checks compare canonical
  // paths with a canonical root.
  const fs::path root = fs::weakly_canonical(target, failure);
  if (failure) {
    problem = "cannot make " + target.string() + ": " + failure.message();
    return false;
  }
  // A refused name is skipped and extraction goes on; a damaged entry stops it, leaving the files
  // already written in place.
  for (const PackDirectoryEntry& entry : found) {
    const std::string name = nameOf(entry);
    fs::path path;
    if (!extractionPath(root, name, path)) {
      refused.push_back(name);
      continue;
    }
    fs::create_directories(path.parent_path(), failure);
    // A folder that is a link elsewhere would carry the file out of the target.
    if (failure || !isInside(root, fs::weakly_canonical(path, failure)) || failure) {
      refused.push_back(name);
      continue;
    }
    std::vector<uint8_t> data;
    if (loadPackEntryData(archive, entry.fieldsPosition, data) != PackLoadStatus::loaded) {
      problem = sjisToUtf8(name) + " is damaged (qpack verify tells more)";
      return false;
    }
    // Files are written directly rather than through replaceFile, so an existing file at that path
    // is truncated and overwritten.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    if (!file.flush()) {
      problem = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

// Both inputs are read whole before anything is written, which is why `output` may name
// `executable`. The archive is only checked to have a complete header. The output takes the
// executable's permissions, or owner read, write and execute when those cannot be read.
bool appendArchive(const fs::path& executable, const fs::path& archive, const fs::path& output,
                   std::string& problem) {
  std::vector<uint8_t> binary;
  std::vector<uint8_t> archiveBytes;
  if (!readWholeFile(executable, binary, problem) ||
      !readWholeFile(archive, archiveBytes, problem)) {
    return false;
  }
  // A result of 0 means the bytes are not an ELF file this code can measure.
  const uint32_t builtSize = host::elfImageSize(binary.data(), binary.size());
  if (builtSize == 0) {
    problem = executable.string() + " is not an ELF executable";
    return false;
  }
  PackHeader header;
  bool complete = false;
  if (!parsePackHeader(archiveBytes, header, complete) || !complete) {
    problem = archive.string() + " is not a pack archive";
    return false;
  }
  std::error_code failure;
  const fs::perms permissions = fs::status(executable, failure).permissions();
  return replaceFile(output, appendArchiveToExecutable(binary, builtSize, archiveBytes),
                     failure ? fs::perms::owner_all : permissions, problem);
}

}  // namespace quillo::qpack
