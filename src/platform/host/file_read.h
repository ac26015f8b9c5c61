// Reading host files that a game or a player can put anything in: saves,
// settings, quillo.ini, the registry file, a compiler's project file. Only a
// regular file is read: a FIFO would block for ever and a device would never
// end. A file larger than its caller's cap is refused before a byte is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

namespace quillo::host {

enum class HostReadStatus : uint8_t {
  ok,
  cannotOpen,  // `error` says why; ENOENT when there is no such file
  notRegular,  // a folder, a FIFO, a device or a socket (`error` EISDIR or ENODEV)
  tooLarge,    // longer than the limit, which the caller asked to refuse
  readFailed,  // a read failed; `error` says why
};

struct HostFileRead {
  HostReadStatus status = HostReadStatus::ok;
  int error = 0;  // the C library's error number, for every status but ok and tooLarge
};

// What readHostFile does with a file longer than its limit.
enum class BeyondLimit : uint8_t { refuse, ignore };

// A regular host file open for reading from its start.
class HostFile {
 public:
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile();

  // Opens `path` without blocking (a FIFO must not hang the engine) and
  // refuses anything but a regular file.
  [[nodiscard]] HostFileRead open(const std::filesystem::path& path);
  // The size the file had when it was opened.
  [[nodiscard]] uint64_t size() const { return size_; }
  // Appends up to `count` bytes from where the last read ended; fewer only at
  // the file's end. The bytes are allocated once, before reading (memory the
  // bytes cannot have throws std::bad_alloc).
  [[nodiscard]] HostFileRead append(std::vector<uint8_t>& bytes, size_t count);
  // Moves the read position to `offset` bytes from the file's start; the next
  // append reads from there (nothing when that is past the end).
  [[nodiscard]] HostFileRead seek(uint64_t offset);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Reads the host file at `path` into `bytes` (replacing what they held): the
// whole file, or with BeyondLimit::ignore only its first `limit` bytes. A file
// whose size is over the limit is refused (BeyondLimit::refuse) before
// anything is read; a file that grows while it is read is still cut at the
// limit. Memory the bytes cannot have throws std::bad_alloc, as the callers
// decide what that means.
[[nodiscard]] HostFileRead readHostFile(const std::filesystem::path& path,
                                        std::vector<uint8_t>& bytes,
                                        size_t limit = std::numeric_limits<size_t>::max(),
                                        BeyondLimit beyondLimit = BeyondLimit::refuse);

}  // namespace quillo::host
