#include "storage/host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "common/sjis.h"
#include "core/engine.h"

namespace quillo {

namespace {

// What a file without a known size is read in.
constexpr size_t chunkBytes = 65536;

// Appends up to `count` bytes of `file` to `bytes`; how many there were.
size_t appendFrom(std::FILE* file, std::vector<uint8_t>& bytes, size_t count) {
  const size_t start = bytes.size();
  if (count > bytes.max_size() - start) throw std::bad_alloc();
  bytes.resize(start + count);
  const size_t got = std::fread(bytes.data() + start, 1, count, file);
  bytes.resize(start + got);
  return got;
}

}  // namespace

HostFileRead readHostFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                          size_t limit, BeyondLimit beyondLimit) {
  bytes.clear();
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) return {HostReadStatus::cannotOpen, errno};
  const bool refuse = beyondLimit == BeyondLimit::refuse;
  std::error_code noSize;  // a folder or a device: read it to its end
  const std::uintmax_t size = std::filesystem::file_size(path, noSize);
  size_t expected = chunkBytes;
  if (!noSize) {
    if (size > limit && refuse) return {HostReadStatus::tooLarge};
    expected = static_cast<size_t>(std::min<std::uintmax_t>(size, limit));
  }
  for (size_t want = expected; bytes.size() < limit; want = chunkBytes) {
    want = std::min(want, limit - bytes.size());
    if (appendFrom(file.get(), bytes, want) < want) break;
    // A file mostly ends where its size said: look before growing the bytes.
    const int next = std::fgetc(file.get());
    if (next == EOF) break;
    std::ungetc(next, file.get());
  }
  if (std::ferror(file.get())) {
    return {HostReadStatus::readFailed, errno != 0 ? errno : EIO};
  }
  if (refuse && bytes.size() == limit && std::fgetc(file.get()) != EOF) {
    return {HostReadStatus::tooLarge};
  }
  return {};
}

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

std::filesystem::path hostFormOfPath(const Engine& engine, std::string_view path) {
  if (path == engine.startup.exeFolder) return engine.startup.hostGameFolder;
  return std::filesystem::path(sjisToUtf8(replaceAsciiChar(path, '\\', '/')));
}

}  // namespace quillo
