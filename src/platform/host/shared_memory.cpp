/*
 * Wraps POSIX shm_open and mmap. create makes a block under a name that must be new and gives it
 * its size. open maps an existing block after checking its owner and size. Both close the
 * descriptor at once and keep only the mapping. The destructor unmaps and, on the creating side
 * alone, unlinks the name, which removeName can also do earlier while both sides keep their
 * mappings.
 */
#include "platform/host/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <utility>

namespace quillo::host {

std::string uniqueNameSuffix() {
  char suffix[48];
  // %08x pads the random value to at least eight hex digits; pid 4321 gives ".4321-" followed by
  // them.
  std::snprintf(suffix, sizeof suffix, ".%ld-%08x", static_cast<long>(getpid()),
                static_cast<unsigned>(std::random_device{}()));
  return suffix;
}

namespace {

uint8_t* mapWhole(int fd, size_t size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : static_cast<uint8_t*>(address);
}

}  // namespace

std::unique_ptr<SharedMemoryBlock> SharedMemoryBlock::create(const std::string& name, size_t size) {
  if (size == 0) return nullptr;
  // O_EXCL: a name someone prepared in advance is never taken over.
  const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  uint8_t* data = nullptr;
  // The fresh object starts at length zero, so ftruncate grows it to size and the new bytes read
  // as zero; if it fails, data stays null and the cleanup below runs.
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) data = mapWhole(fd, size);
  close(fd);  // the mapping keeps the block
  if (!data) {
    // This call made the name, so removing it on failure leaves no empty object behind in
    // /dev/shm.
    shm_unlink(name.c_str());
    return nullptr;
  }
  return std::unique_ptr<SharedMemoryBlock>(new SharedMemoryBlock(name, data, size, true));
}

std::unique_ptr<SharedMemoryBlock> SharedMemoryBlock::open(const std::string& name,
                                                           size_t minimumSize) {
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct stat status {};
  uint8_t* data = nullptr;
  size_t size = 0;
  // A zero size is refused because mmap cannot map zero bytes; the whole object is mapped, so
  // size() may exceed minimumSize.
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
      status.st_size > 0 && static_cast<uint64_t>(status.st_size) >= minimumSize) {
    size = static_cast<size_t>(status.st_size);
    data = mapWhole(fd, size);
  }
  close(fd);
  if (!data) return nullptr;
  return std::unique_ptr<SharedMemoryBlock>(new SharedMemoryBlock(name, data, size, false));
}

SharedMemoryBlock::~SharedMemoryBlock() {
  munmap(data_, size_);
  removeName();
}

void SharedMemoryBlock::removeName() {
  if (!named_) return;
  shm_unlink(name_.c_str());
  named_ = false;
}

}  // namespace quillo::host
