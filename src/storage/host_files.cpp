#include "storage/host_files.h"

#include <fstream>
#include <system_error>

namespace quillo {

bool folderIsWritable(const std::filesystem::path& folder) {
  const auto probe = folder / ".quillo-write-probe";
  bool writable;
  {
    std::ofstream file(probe);
    writable = static_cast<bool>(file);
  }
  std::error_code ignored;
  std::filesystem::remove(probe, ignored);
  return writable;
}

}  // namespace quillo
