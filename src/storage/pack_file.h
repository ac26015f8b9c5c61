// An archive read from its file: opened for one operation and closed with the object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "storage/pack_format.h"

namespace quillo {

class PackFile final : public PackBytes {
 public:
  PackFile() = default;
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;
  ~PackFile() override { close(); }

  // Opens the file and sees the archive that starts `base` bytes into it (an
  // archive appended to the engine binary) and runs to the file's end.
  bool open(const std::filesystem::path& path, uint64_t base = 0);
  void close();

  uint64_t size() const override { return size_; }
  bool read(uint64_t position, std::span<uint8_t> out) override;

 private:
  std::FILE* file_ = nullptr;
  uint64_t base_ = 0;
  uint64_t size_ = 0;
};

}  // namespace quillo
