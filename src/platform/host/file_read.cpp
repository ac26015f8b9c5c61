#include "platform/host/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

namespace quillo::host {

namespace {

// What a file is read in when its size says nothing (files of /proc, say,
// call themselves empty).
constexpr size_t chunkBytes = 65536;

}  // namespace

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

HostFileRead HostFile::open(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return {HostReadStatus::cannotOpen, errno};
  struct stat facts {};
  if (::fstat(fd_, &facts) != 0) return {HostReadStatus::cannotOpen, errno};
  if (!S_ISREG(facts.st_mode)) {
    return {HostReadStatus::notRegular, S_ISDIR(facts.st_mode) ? EISDIR : ENODEV};
  }
  size_ = static_cast<uint64_t>(facts.st_size);
  return {};
}

HostFileRead HostFile::append(std::vector<uint8_t>& bytes, size_t count) {
  const size_t start = bytes.size();
  if (count > bytes.max_size() - start) throw std::bad_alloc();
  bytes.resize(start + count);
  size_t got = 0;
  while (got < count) {
    const ssize_t read = ::read(fd_, bytes.data() + start + got, count - got);
    if (read > 0) {
      got += static_cast<size_t>(read);
    } else if (read == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      bytes.resize(start + got);
      return {HostReadStatus::readFailed, error};
    }
  }
  bytes.resize(start + got);
  return {};
}

HostFileRead HostFile::seek(uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    return {HostReadStatus::readFailed, EINVAL};
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return {HostReadStatus::readFailed, errno};
  }
  return {};
}

HostFileRead readHostFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                          size_t limit, BeyondLimit beyondLimit) {
  bytes.clear();
  HostFile file;
  if (const HostFileRead opened = file.open(path); opened.status != HostReadStatus::ok) {
    return opened;
  }
  const bool refuse = beyondLimit == BeyondLimit::refuse;
  if (refuse && file.size() > limit) return {HostReadStatus::tooLarge};
  // The size the file says first, then on in chunks: a file that grows (or
  // says nothing of its size) is read to its end or the limit.
  size_t want = static_cast<size_t>(std::min<uint64_t>(file.size(), limit));
  if (want == 0) want = std::min(chunkBytes, limit);
  while (want > 0) {
    const size_t before = bytes.size();
    if (const HostFileRead read = file.append(bytes, want); read.status != HostReadStatus::ok) {
      return read;
    }
    if (bytes.size() - before < want) return {};  // the end of the file
    want = std::min(chunkBytes, limit - bytes.size());
  }
  if (refuse) {
    // At the limit: one byte more means the file is longer than it may be.
    std::vector<uint8_t> probe;
    if (const HostFileRead read = file.append(probe, 1); read.status != HostReadStatus::ok) {
      return read;
    }
    if (!probe.empty()) return {HostReadStatus::tooLarge};
  }
  return {};
}

}  // namespace quillo::host
