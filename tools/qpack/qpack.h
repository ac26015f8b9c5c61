// The qpack tool's work: making, listing, verifying and extracting pack
// archives, and appending one to the engine binary. The program in main.cpp
// only reads the command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "qpack/pack_writer.h"
#include "storage/pack_file.h"
#include "storage/pack_format.h"

namespace quillo::qpack {

struct CreateOptions {
  bool compress = true;
  uint32_t compressFrom = 256;  // smaller files are stored as they are
  bool recovery = false;
  bool qcg = false;  // PNG files go in as .qcg pictures (see pngToQcg)
  uint32_t version = packVersion;
  PermutationTable table;  // the game's: from its quillo.ini, or the build constants
};

// The permutation table of the build constants, or of the quillo.ini given.
bool loadPermutationTable(const std::filesystem::path& settingsFile, PermutationTable& table,
                          std::string& problem);
PermutationTable defaultPermutationTable();

// The archive name of a file below a folder: its relative path lower-cased
// (A-Z only), '\' between the components, in Shift-JIS. False (with `problem`)
// when it has no Shift-JIS form or is longer than 255 bytes.
bool archiveNameOf(const std::filesystem::path& relative, std::string& name, std::string& problem);

// A PNG file's pixels as the engine's own picture format, in two zlib halves,
// so that the engine inflates it on two cores instead of running the PNG
// decoder. False (with `problem`) for a file libpng refuses or a picture wider
// or taller than 8192 pixels.
bool pngToQcg(std::span<const uint8_t> png, std::vector<uint8_t>& qcg, std::string& problem);

// Every regular file below the folders, named as the lookup names them, in
// name order; a file `exclude` names (the archive being written) is left out.
// Entries of at least compressFrom bytes are compressed when that makes them
// smaller. With `qcg`, each ".png" file becomes an own-format picture under
// its own name with the type code of ".qcg" (already compressed, so stored as
// it is).
bool collectEntries(std::span<const std::filesystem::path> folders, const CreateOptions& options,
                    const std::filesystem::path& exclude, std::vector<PackEntrySource>& entries,
                    std::string& problem);

bool createArchive(const std::filesystem::path& output,
                   std::span<const std::filesystem::path> folders, const CreateOptions& options,
                   std::string& problem);

// Opens an archive in a file of its own, or one appended to an engine binary.
bool openArchiveFile(const std::filesystem::path& path, PackFile& archive, std::string& problem);

struct ListedEntry {
  std::string name;  // Shift-JIS
  uint8_t type = 0;
  uint8_t kind = 0;
  uint32_t fullSize = 0;
  uint32_t storedSize = 0;
  bool recovery = false;
};

// The directory; false when it does not fit in the archive.
bool listArchive(PackBytes& archive, const PermutationTable& table,
                 std::vector<ListedEntry>& entries, std::string& problem);

enum class EntryHealth : uint8_t { intact, repairable, damaged };

struct VerifiedEntry {
  std::string name;  // Shift-JIS
  EntryHealth health = EntryHealth::intact;
  std::string detail;  // why an entry is not intact
};

// Checks every entry's checksum (repairing a copy when it fails) and that it
// decodes to its full size.
bool verifyArchive(PackBytes& archive, const PermutationTable& table,
                   std::vector<VerifiedEntry>& entries, std::string& problem);

// The host path below `target` that an archive name denotes; false for a name
// that would leave it (a ".." component, an absolute path, a drive letter).
bool extractionPath(const std::filesystem::path& target, std::string_view name,
                    std::filesystem::path& path);

// Writes every entry below `target`. Names that would leave it are refused
// and listed in `refused`; entries that cannot be read fail the extraction.
bool extractArchive(PackBytes& archive, const PermutationTable& table,
                    const std::filesystem::path& target, std::vector<std::string>& refused,
                    std::string& problem);

// Writes `output` as the engine binary's built image with the archive behind it
// (an archive appended earlier is replaced). `output` may be `executable`.
bool appendArchive(const std::filesystem::path& executable, const std::filesystem::path& archive,
                   const std::filesystem::path& output, std::string& problem);

}  // namespace quillo::qpack
