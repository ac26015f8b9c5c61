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
  FileInstanceLock(int fd, FileId id) : fd_(fd), id_(id) {}
  FileInstanceLock(const FileInstanceLock&) = delete;
  FileInstanceLock& operator=(const FileInstanceLock&) = delete;

  // The file stays: removing it would let a process that opened it just before
  // lock a file nobody else can find any more, and two instances would run.
  // The close (which drops the lock) and the registry entry go together, so another
  // thread never takes the file for free while this process still holds it.
  ~FileInstanceLock() override {
    std::lock_guard guard(heldFilesMutex);
    const auto entry = heldFiles.find(id_);
    for (const int stray : entry->second) close(stray);
    heldFiles.erase(entry);
    close(fd_);
  }

 private:
  int fd_;
  FileId id_;
};

}  // namespace

std::unique_ptr<InstanceLock> HostServices::acquireInstanceLock(const std::string& name) {
  const std::filesystem::path folder = host::runtimeFolder();
  if (folder.empty()) return nullptr;
  const std::filesystem::path path = folder / (host::lockFileName(name) + ".lock");

  std::lock_guard guard(heldFilesMutex);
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

  struct flock wholeFile {};
  wholeFile.l_type = F_WRLCK;
  wholeFile.l_whence = SEEK_SET;
  wholeFile.l_start = 0;
  wholeFile.l_len = 0;  // to the end of the file, however long it grows
  int result;
  do {
    result = fcntl(fd, F_SETLK, &wholeFile);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd);
    return nullptr;
  }
  heldFiles.emplace(id, std::vector<int>{});
  return std::make_unique<FileInstanceLock>(fd, id);
}

}  // namespace quillo
