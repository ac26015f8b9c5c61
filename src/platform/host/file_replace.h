// Replacing a file so that no crash, kill or full disk can leave it half written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace quillo::host {

// The steps of a replacement, in order.
enum class FileStep : uint8_t {
  create,  // the new file beside the old one
  write,   // one write call (a large file takes several)
  sync,    // the new file's bytes reach the disk
  close,
  rename,      // the new file takes the old one's name: the only step that touches it
  syncFolder,  // the rename itself reaches the disk
};

// Called before every step; a non-zero result makes the step fail with that
// error number, as if the system had refused it. Tests use it to fail each step
// in turn.
using FileStepHook = std::function<int(FileStep)>;

// Writes all of `bytes` to the open file `fd`, going on after interruptions
// and short writes. 0, or the error number (ENOSPC when nothing more fits).
int writeAll(int fd, std::span<const uint8_t> bytes, const FileStepHook& hook = {});

// The name the new bytes are written under before they take the file's name.
std::filesystem::path replacementName(const std::filesystem::path& path);

// Writes `bytes` to the replacement name (created afresh, never through a
// symbolic link; an existing file's permissions are kept), syncs it, renames it
// over `path` and syncs the folder. 0 on success; otherwise the error number of
// the step that failed. A failure before the rename removes the replacement
// and leaves `path` as it was; a failure of the last step leaves the new file
// complete in place.
int replaceFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                          const FileStepHook& hook = {});

}  // namespace quillo::host
