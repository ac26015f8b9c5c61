// Named instance locks as POSIX record locks (fcntl F_SETLK) on files in the runtime
// folder. A record lock belongs to the process: the kernel drops it when the holder
// exits or crashes, so a stale file never locks anyone out, and a fork()ed child (SDL
// shows message boxes from one) does not hold it, so a child orphaned by a killed
// game cannot keep the next run out. flock would fail both ways: its lock belongs to
// the open file description, which the child shares.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/host/runtime_folder.h"
#include "platform/host_services.h"

namespace quillo {

namespace {

struct FileId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileId&) const = default;
};

// The lock files this process holds. The kernel lets a process lock a file it has
// locked already, and closing any descriptor of that file drops the process's lock,
// so a second acquire inside this process must fail here, before it opens the file.
// Each entry keeps the descriptors of the file opened by attempts that lost a race
// with a rename, closed only when the lock goes.
std::mutex heldFilesMutex;
std::map<FileId, std::vector<int>> heldFiles;

FileId fileIdOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

class FileInstanceLock final : public InstanceLock {
 public:
  FileInstanceLock(int fd, FileId id, std::filesystem::path path)
      : fd_(fd), id_(id), path_(std::move(path)) {}
  FileInstanceLock(const FileInstanceLock&) = delete;
  FileInstanceLock& operator=(const FileInstanceLock&) = delete;

  // The file goes while it is still locked, so that the folder does not fill
  // up with one file per game ever run. A process that opened it just before
  // finds, once it has the lock, that the name no longer leads to its file,
  // and starts again with a new one (see lockedFileIsNamed). The close (which
  // drops the lock) and the registry entry go together, so another thread
  // never takes the file for free while this process still holds it.
  ~FileInstanceLock() override {
    std::lock_guard guard(heldFilesMutex);
    unlink(path_.c_str());
    const auto entry = heldFiles.find(id_);
    for (const int stray : entry->second) close(stray);
    heldFiles.erase(entry);
    close(fd_);
  }

 private:
  int fd_;
  FileId id_;
  std::filesystem::path path_;
};

// True when `path` still names the file `id`: a holder removes its file
// before it lets go, so a lock won on a removed file counts for nothing.
bool lockedFileIsNamed(const std::filesystem::path& path, FileId id) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && fileIdOf(status) == id;
}

// Tries to lock the whole file; false when another process holds it.
bool lockWholeFile(int fd) {
  struct flock wholeFile {};
  wholeFile.l_type = F_WRLCK;
  wholeFile.l_whence = SEEK_SET;
  wholeFile.l_start = 0;
  wholeFile.l_len = 0;  // to the end of the file, however long it grows
  int result;
  do {
    result = fcntl(fd, F_SETLK, &wholeFile);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// How often a lock won on a file removed under it is tried again: each retry
// means another holder let go just then, so a few are plenty.
constexpr int lockAttempts = 8;

}  // namespace

std::unique_ptr<InstanceLock> HostServices::acquireInstanceLock(const std::string& name) {
  const std::filesystem::path folder = host::runtimeFolder();
  if (folder.empty()) return nullptr;
  const std::filesystem::path path = folder / (host::lockFileName(name) + ".lock");

  std::lock_guard guard(heldFilesMutex);
  for (int attempt = 0; attempt < lockAttempts; ++attempt) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && heldFiles.contains(fileIdOf(status))) return nullptr;

    // O_CLOEXEC: a spawned program gets no descriptor of the file. O_NOFOLLOW: a
    // symbolic link planted in the folder cannot point the lock elsewhere.
    int fd;
    do {
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    if (fstat(fd, &status) != 0) {
      close(fd);
      return nullptr;
    }
    const FileId id = fileIdOf(status);
    if (const auto held = heldFiles.find(id); held != heldFiles.end()) {
      held->second.push_back(fd);  // closing it now would drop the lock we hold
      return nullptr;
    }
    if (!lockWholeFile(fd)) {
      close(fd);
      return nullptr;
    }
    if (!lockedFileIsNamed(path, id)) {
      close(fd);  // its holder removed it as it let go: try the name afresh
      continue;
    }
    heldFiles.emplace(id, std::vector<int>{});
    return std::make_unique<FileInstanceLock>(fd, id, path);
  }
  return nullptr;
}

}  // namespace quillo
