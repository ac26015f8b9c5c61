#include "storage/pack_file.h"

#include <limits>

namespace quillo {

bool PackFile::open(const std::filesystem::path& path, uint64_t base) {
  close();
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  // Reads are few and mostly large: a stream buffer would only add a copy.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  long end = -1;
  if (std::fseek(file_, 0, SEEK_END) == 0) end = std::ftell(file_);
  if (end < 0) {
    close();
    return false;
  }
  // A base past the end leaves an empty archive, which has no magic.
  base_ = base;
  size_ = static_cast<uint64_t>(end) > base ? static_cast<uint64_t>(end) - base : 0;
  return true;
}

void PackFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  base_ = size_ = 0;
}

bool PackFile::read(uint64_t position, std::span<uint8_t> out) {
  if (!file_ || position > size_ || out.size() > size_ - position) return false;
  if (out.empty()) return true;
  const uint64_t at = base_ + position;
  if (at > static_cast<uint64_t>(std::numeric_limits<long>::max())) return false;
  if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return false;
  return std::fread(out.data(), 1, out.size(), file_) == out.size();
}

}  // namespace quillo
