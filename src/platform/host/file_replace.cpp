/*
 * Writes the new bytes under a sibling name, syncs and closes them, renames that file over the
 * target and then syncs the folder. The hook is asked before each step, in writeAll and
 * syncFolderOf too, and a non-zero answer stands in for that step's error. The first error decides
 * the result and stops every later step but the close. HostServices::replaceFile calls this with
 * no hook.
 */
#include "platform/host/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_services.h"

namespace quillo::host {

namespace {

// An empty hook refuses nothing: 0 lets every step go on.
int refused(const FileStepHook& hook, FileStep step) { return hook ? hook(step) : 0; }

}  // namespace

int writeAll(int fd, std::span<const uint8_t> bytes, const FileStepHook& hook) {
  while (!bytes.empty()) {
    if (const int error = refused(hook, FileStep::write)) return error;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero-byte write for a non-empty span would loop for ever, so it is reported as a full
    // disk.
    if (written == 0) return ENOSPC;
    // Example: with 10 bytes left and a write of 4, the next call writes the remaining 6.
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return 0;
}

namespace {

int syncFolderOf(const std::filesystem::path& path, const FileStepHook& hook) {
  if (const int error = refused(hook, FileStep::syncFolder)) return error;
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "save.dat" has an empty parent, which means the current folder.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

}  // namespace

std::filesystem::path replacementName(const std::filesystem::path& path) {
  std::filesystem::path name = path;
  name += ".tmp";
  return name;
}

int replaceFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                          const FileStepHook& hook) {
  const std::filesystem::path temporary = replacementName(path);
  mode_t mode = 0644;  // narrowed by the umask
  struct stat existing {};
  // Only the permission bits are kept from an existing file; an existing 0600 file stays 0600.
  if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

  if (const int error = refused(hook, FileStep::create)) return error;
  // What an interrupted replacement left there goes first, a link as a link
  // (never what it points to); the file is then made afresh.
  ::unlink(temporary.c_str());
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  ::fchmod(fd, mode);

  int error = writeAll(fd, bytes, hook);
  if (error == 0) error = refused(hook, FileStep::sync);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // The close runs even after an earlier error, so the descriptor is always released; its own
  // error counts only when nothing failed before it.
  int closeError = refused(hook, FileStep::close);
  if (::close(fd) != 0 && closeError == 0) closeError = errno;
  if (error == 0) error = closeError;
  if (error == 0) error = refused(hook, FileStep::rename);
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  return syncFolderOf(path, hook);
}

}  // namespace quillo::host

namespace quillo {

int HostServices::replaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return host::replaceFileAtomically(path, bytes);
}

}  // namespace quillo
