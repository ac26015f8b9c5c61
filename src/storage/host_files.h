// The game's files on the host's file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

namespace quillo {

struct Engine;

enum class HostReadStatus : uint8_t {
  ok,
  cannotOpen,  // `error` says why; ENOENT when there is no such file
  tooLarge,    // longer than the limit, which the caller asked to refuse
  readFailed,  // a read failed (a folder, say); `error` says why
};

struct HostFileRead {
  HostReadStatus status = HostReadStatus::ok;
  int error = 0;  // the C library's error number for cannotOpen and readFailed
};

// What readHostFile does with a file longer than its limit.
enum class BeyondLimit : uint8_t { refuse, ignore };

// Reads the host file at `path` into `bytes` (replacing what they held): the
// whole file, or with BeyondLimit::ignore only its first `limit` bytes. A
// regular file's size is looked up first, so that a file too long is refused
// before anything is read and the bytes are allocated once; other files are
// read to their end. Memory the bytes cannot have throws std::bad_alloc, as
// the callers decide what that means.
[[nodiscard]] HostFileRead readHostFile(const std::filesystem::path& path,
                                        std::vector<uint8_t>& bytes,
                                        size_t limit = std::numeric_limits<size_t>::max(),
                                        BeyondLimit beyondLimit = BeyondLimit::refuse);

// True when a file can be created (and is then removed) in the folder.
[[nodiscard]] bool folderIsWritable(const std::filesystem::path& folder);

// The engine's form of a path (Shift-JIS, '\' between components) as the host
// names it; the game folder is the host's own name for it.
std::filesystem::path hostFormOfPath(const Engine& engine, std::string_view path);

}  // namespace quillo
