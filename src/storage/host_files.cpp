/*
 * Probes a folder for writing, and maps engine paths to host paths, with the exe folder mapped to
 * the game folder.
 */
#include "storage/host_files.h"

#include <fstream>
#include <system_error>

#include "common/sjis.h"
#include "core/engine.h"

namespace quillo {

bool folderIsWritable(const std::filesystem::path& folder) {
  const auto probe = folder / ".quillo-write-probe";
  bool writable;
  {
    std::ofstream file(probe);
    writable = static_cast<bool>(file);
  }
  // The block has already closed the stream, and a failed removal is ignored.
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return writable;
}

std::filesystem::path hostFormOfPath(const Engine& engine, std::string_view path) {
  if (path == engine.startup.exeFolder) return engine.startup.hostGameFolder;
  return std::filesystem::path(sjisToUtf8(replaceAsciiChar(path, '\\', '/')));
}

}  // namespace quillo
