#include "platform/host/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace quillo::host {

std::filesystem::path runtimeFolder() {
  if (const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR"); runtimeDir && runtimeDir[0] == '/') {
    struct stat info;
    if (stat(runtimeDir, &info) == 0 && S_ISDIR(info.st_mode)) return runtimeDir;
  }
  return ensurePrivateFolder("/tmp/quillo-" + std::to_string(geteuid()));
}

std::filesystem::path ensurePrivateFolder(const std::filesystem::path& folder) {
  if (mkdir(folder.c_str(), 0700) == 0) {
    // The umask may have taken bits away; the folder is ours, so set them back.
    if (chmod(folder.c_str(), 0700) != 0) return {};
  } else if (errno != EEXIST) {
    return {};
  }
  // lstat: a symbolic link planted in /tmp could point anywhere.
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 07777) != 0700) {
    return {};
  }
  return folder;
}

namespace {

uint64_t fnv1a64(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  }
  return hash;
}

bool keptAsIs(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
}

constexpr char hexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string lockFileName(const std::string& name) {
  constexpr size_t maxLength = 200;
  constexpr size_t hashSuffixLength = 17;  // '~' and 16 hex digits

  std::string fileName = "quillo-";
  for (unsigned char byte : name) {
    if (keptAsIs(byte)) {
      fileName += static_cast<char>(byte);
    } else {
      fileName += '%';
      fileName += hexDigits[byte >> 4];
      fileName += hexDigits[byte & 15];
    }
  }
  if (fileName.size() <= maxLength) return fileName;

  size_t keep = maxLength - hashSuffixLength;
  // Cut before an escape rather than through it.
  if (fileName[keep - 1] == '%') {
    keep -= 1;
  } else if (fileName[keep - 2] == '%') {
    keep -= 2;
  }
  fileName.resize(keep);
  // '~' is always escaped above, so a hashed name never equals an unhashed one.
  fileName += '~';
  const uint64_t hash = fnv1a64(name);
  for (int shift = 60; shift >= 0; shift -= 4) fileName += hexDigits[(hash >> shift) & 15];
  return fileName;
}

}  // namespace quillo::host
