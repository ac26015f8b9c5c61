// Named instance locks as flock()ed files in the runtime folder. The kernel drops
// the lock when the holder exits or crashes, so a stale file never locks anyone out.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/runtime_folder.h"
#include "platform/host_services.h"

namespace quillo {

namespace {

class FileInstanceLock final : public InstanceLock {
 public:
  explicit FileInstanceLock(int fd) : fd_(fd) {}
  FileInstanceLock(const FileInstanceLock&) = delete;
  FileInstanceLock& operator=(const FileInstanceLock&) = delete;

  // The file stays: removing it would let a process that opened it just before
  // lock a file nobody else can find any more, and two instances would run.
  ~FileInstanceLock() override {
    flock(fd_, LOCK_UN);
    close(fd_);
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<InstanceLock> HostServices::acquireInstanceLock(const std::string& name) {
  const std::filesystem::path folder = host::runtimeFolder();
  if (folder.empty()) return nullptr;
  const std::filesystem::path path = folder / (host::lockFileName(name) + ".lock");

  // O_CLOEXEC: a spawned program must not inherit the lock and outlive us holding it.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  // flock belongs to the open file description, so even this process's own second
  // attempt (a new open) fails while the first lock is held.
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FileInstanceLock>(fd);
}

}  // namespace quillo
