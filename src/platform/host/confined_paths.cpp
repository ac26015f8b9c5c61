// Every operation opens its root, resolves the folders below it to a
// descriptor without following any symbolic link, and acts on the last
// component through that descriptor. A name swapped for a link after a check
// cannot redirect the use: the use never looks the folders up by name again.
//
// Simplifications that keep the rules easy to trust: every ".." component is
// refused (even one that would stay inside the root), and every symbolic link
// on the way is refused (even one that points inside the root). A link as the
// last component is never followed, but may be deleted or replaced: the link
// itself lies inside the root.
#include "platform/host/confined_paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <exception>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/host/file_replace.h"

namespace quillo {

namespace {

// Set once the kernel answers ENOSYS to openat2 (older than 5.6), or by tests.
std::atomic<bool> componentWalkOnly{false};

constexpr const char* kClimbs = "refused: climbs above the folder";
constexpr const char* kOutside = "refused: outside the game and save folders";
constexpr const char* kLink = "refused: a symbolic link on the way";
constexpr const char* kNoSuchFile = "no such file";

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and returns the close's errno (0 when it went well): a failed
  // close after writing may mean lost data.
  int close() {
    const int result = fd_ >= 0 && ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    return result;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

std::string errorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

ConfinedResult failed(std::string why) { return {false, std::move(why)}; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

// The components of a '/'-separated path; empty and "." components drop out.
std::vector<std::string> componentsOf(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

bool startsWithDriveLetter(std::string_view component) {
  const char first = lowerAscii(component.empty() ? '\0' : component[0]);
  return component.size() >= 2 && first >= 'a' && first <= 'z' && component[1] == ':';
}

// A path split into the root it lies below and the components under that root.
struct Target {
  const std::filesystem::path* root = nullptr;
  std::vector<std::string> parts;
  std::string why;  // set when refused
};

// How many leading components of `parts` name `root`, or 0 when `parts` does
// not lie below it. The caller lower-cased the path but not the roots, so the
// root's letters compare without case; what lies below is opened from the
// root's descriptor, never by this name.
size_t rootLength(const std::filesystem::path& root, const std::vector<std::string>& parts) {
  if (root.empty()) return 0;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(root, error);
  if (error) return 0;
  const std::vector<std::string> rootParts = componentsOf(absolute.lexically_normal().string());
  if (rootParts.size() > parts.size()) return 0;
  for (size_t i = 0; i < rootParts.size(); ++i) {
    if (!sameIgnoringAsciiCase(rootParts[i], parts[i])) return 0;
  }
  return rootParts.size();  // 0 for "/", which is no root for a game
}

Target targetOf(const ConfinedRoots& roots, std::string_view path) {
  Target target;
  if (path.empty()) {
    target.why = "refused: empty path";
    return target;
  }
  if (path.find('\0') != std::string_view::npos) {
    target.why = "refused: a NUL character in the path";
    return target;
  }
  target.parts = componentsOf(path);
  for (const std::string& part : target.parts) {
    if (part == "..") target.why = kClimbs;
  }
  if (!target.why.empty()) return target;
  if (path.front() != '/') {
    if (!target.parts.empty() && startsWithDriveLetter(target.parts.front())) {
      target.why = "refused: a drive letter";
    } else if (roots.gameFolder.empty()) {
      target.why = "refused: no game folder";
    }
    target.root = &roots.gameFolder;
    return target;
  }
  // The deeper root wins, so that a save folder inside the game folder is the
  // one a save path is taken below.
  const size_t inGame = rootLength(roots.gameFolder, target.parts);
  const size_t inSave = rootLength(roots.saveFolder, target.parts);
  if (inGame == 0 && inSave == 0) {
    target.why = kOutside;
    return target;
  }
  target.root = inSave > inGame ? &roots.saveFolder : &roots.gameFolder;
  target.parts.erase(target.parts.begin(),
                     target.parts.begin() + static_cast<ptrdiff_t>(std::max(inGame, inSave)));
  return target;
}

// Why opening `name` below `folder` failed with `error`.
std::string whyNotOpened(int error, int folder, const char* name) {
  switch (error) {
    case ELOOP:
      return kLink;
    case EXDEV:
      return kClimbs;
    case ENOENT:
      return kNoSuchFile;
    case ENOTDIR: {
      struct stat status {};
      if (name != nullptr && ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(status.st_mode)) {
        return kLink;
      }
      return "not a folder";
    }
    default:
      return errorText(error);
  }
}

// The folder `name` directly in `folder`, never through a link.
Fd openChildFolder(int folder, const std::string& name, std::string& why) {
  Fd child(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!child) {
    why = whyNotOpened(errno, folder, name.c_str());
    return child;
  }
  // O_PATH with O_NOFOLLOW may hand back the link itself rather than fail.
  struct stat status {};
  if (::fstat(child.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    why = S_ISLNK(status.st_mode) ? kLink : "not a folder";
    return Fd();
  }
  return child;
}

// The folder named by `parts` below the folder `base`, with no link and no
// climb on the way: one openat2 where the kernel has it, else a walk.
Fd openFolderBeneath(int base, std::span<const std::string> parts, std::string& why) {
  if (parts.empty()) {
    Fd copy(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!copy) why = errorText(errno);
    return copy;
  }
  if (!componentWalkOnly.load(std::memory_order_relaxed)) {
    std::string joined;
    for (const std::string& part : parts) {
      if (!joined.empty()) joined += '/';
      joined += part;
    }
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;
    for (int attempt = 0;; ++attempt) {
      const long fd = ::syscall(SYS_openat2, base, joined.c_str(), &how, sizeof how);
      if (fd >= 0) return Fd(static_cast<int>(fd));
      // EAGAIN: a rename elsewhere raced the check; the kernel asks for a retry.
      if (errno == EAGAIN && attempt < 8) continue;
      if (errno != ENOSYS) {
        why = whyNotOpened(errno, base, nullptr);
        return Fd();
      }
      componentWalkOnly.store(true, std::memory_order_relaxed);
      break;
    }
  }
  Fd current = openChildFolder(base, parts.front(), why);
  for (size_t i = 1; current && i < parts.size(); ++i) {
    current = openChildFolder(current.get(), parts[i], why);
  }
  return current;
}

Fd openRoot(const std::filesystem::path& root, std::string& why) {
  // The root itself comes from the engine, not the game: links in it are the
  // player's own and are followed.
  Fd fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) why = errno == ENOENT ? "the folder does not exist" : errorText(errno);
  return fd;
}

// The folder holding the last component of a path, and that component's name
// (empty when the path names the root itself).
struct Place {
  Fd folder;
  std::string leaf;
  std::string why;  // set when `folder` did not open
};

Place placeOf(const ConfinedRoots& roots, std::string_view path) {
  Place place;
  Target target = targetOf(roots, path);
  if (!target.why.empty()) {
    place.why = std::move(target.why);
    return place;
  }
  const Fd root = openRoot(*target.root, place.why);
  if (!root) return place;
  if (!target.parts.empty()) {
    place.leaf = std::move(target.parts.back());
    target.parts.pop_back();
  }
  place.folder = openFolderBeneath(root.get(), target.parts, place.why);
  return place;
}

int copyAll(int from, int to) {
  std::array<uint8_t, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (const int error = host::writeAll(to, std::span(buffer).first(static_cast<size_t>(got)))) {
      return error;
    }
  }
}

std::string whyNotReplaced(int error) {
  return error == EISDIR || error == ENOTEMPTY || error == EEXIST ? "a folder is in the way"
                                                                  : errorText(error);
}

// Writes a new file beside `leaf` in `folder` with `fill` (which returns an
// errno, 0 when all went well), flushes it and renames it over `leaf`. On any
// failure the new file goes and `leaf` stays as it was.
template <typename Fill>
ConfinedResult replaceBeside(int folder, const std::string& leaf, Fill fill) {
  if (leaf.empty()) return failed("not a file");
  mode_t mode = 0644;  // narrowed by the umask
  struct stat existing {};
  if (::fstatat(folder, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  }

  static std::atomic<unsigned> serial{0};
  // Short enough that the name fits NAME_MAX whatever `leaf` is.
  const std::string stem = "." + leaf.substr(0, 160) + "." + std::to_string(::getpid()) + ".";
  std::string temporary;
  Fd file;
  for (int attempt = 0; !file && attempt < 16; ++attempt) {
    temporary = stem + std::to_string(serial.fetch_add(1)) + ".tmp";
    file = Fd(::openat(folder, temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file && errno != EEXIST) return failed(errorText(errno));
  }
  if (!file) return failed(errorText(EEXIST));
  ::fchmod(file.get(), mode);

  int error = fill(file.get());
  if (error == 0 && ::fsync(file.get()) != 0) error = errno;
  if (const int closeError = file.close(); error == 0) error = closeError;
  if (error == 0 && ::renameat(folder, temporary.c_str(), folder, leaf.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return failed(whyNotReplaced(error));
  }
  // The rename lasts through a crash once the folder is flushed too; a folder
  // that will not flush still holds the new file.
  if (const Fd self(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); self) {
    ::fsync(self.get());
  }
  return {true};
}

// Runs `operation`, turning anything thrown (out of memory) into a failure.
template <typename Operation>
auto guarded(Operation operation) noexcept -> decltype(operation()) {
  try {
    return operation();
  } catch (const std::exception& error) {
    return {false, error.what()};
  } catch (...) {
    return {false, "unexpected failure"};
  }
}

}  // namespace

void useComponentWalkForTesting(bool on) { componentWalkOnly.store(on); }

ConfinedResult makeFolders(const ConfinedRoots& roots, std::string_view folder) {
  return guarded([&]() -> ConfinedResult {
    Target target = targetOf(roots, folder);
    if (!target.why.empty()) return failed(std::move(target.why));
    std::string why;
    Fd current = openRoot(*target.root, why);
    if (!current) {
      // The root is the engine's own choice (a save folder not made yet).
      std::error_code ignored;
      std::filesystem::create_directories(*target.root, ignored);
      current = openRoot(*target.root, why);
      if (!current) return failed(why);
    }
    for (const std::string& part : target.parts) {
      Fd next = openChildFolder(current.get(), part, why);
      if (!next && why == kNoSuchFile) {
        if (::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
          return failed(errorText(errno));
        }
        // Opened again, not trusted from the mkdir: whatever holds the name
        // now must be a real folder.
        next = openChildFolder(current.get(), part, why);
      }
      if (!next) return failed(why);
      current = std::move(next);
    }
    return {true};
  });
}

ConfinedResult copyFileConfined(const ConfinedRoots& roots, std::string_view from,
                                std::string_view to) {
  return guarded([&]() -> ConfinedResult {
    Place source = placeOf(roots, from);
    if (!source.folder) return failed(std::move(source.why));
    if (source.leaf.empty()) return failed("not a file");
    // O_NONBLOCK: a FIFO planted as the source must not hang the engine.
    const Fd input(::openat(source.folder.get(), source.leaf.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!input) return failed(whyNotOpened(errno, source.folder.get(), source.leaf.c_str()));
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) return failed(errorText(errno));
    if (!S_ISREG(status.st_mode)) return failed("not a regular file");

    Place target = placeOf(roots, to);
    if (!target.folder) return failed(std::move(target.why));
    return replaceBeside(target.folder.get(), target.leaf,
                         [&](int output) { return copyAll(input.get(), output); });
  });
}

ConfinedResult deleteFileConfined(const ConfinedRoots& roots, std::string_view path) {
  return guarded([&]() -> ConfinedResult {
    Place place = placeOf(roots, path);
    if (!place.folder) return failed(std::move(place.why));
    if (place.leaf.empty()) return failed("a folder, not a file");
    if (::unlinkat(place.folder.get(), place.leaf.c_str(), 0) != 0) {
      return failed(errno == EISDIR ? "a folder, not a file"
                                    : whyNotOpened(errno, place.folder.get(), nullptr));
    }
    return {true};
  });
}

ConfinedResult removeEmptyFolderConfined(const ConfinedRoots& roots, std::string_view folder) {
  return guarded([&]() -> ConfinedResult {
    Place place = placeOf(roots, folder);
    if (!place.folder) return failed(std::move(place.why));
    if (place.leaf.empty()) return failed("refused: the game or save folder itself");
    if (::unlinkat(place.folder.get(), place.leaf.c_str(), AT_REMOVEDIR) != 0) {
      if (errno == ENOTEMPTY || errno == EEXIST) return failed("the folder is not empty");
      return failed(whyNotOpened(errno, place.folder.get(), place.leaf.c_str()));
    }
    return {true};
  });
}

ConfinedResult replaceFileConfined(const ConfinedRoots& roots, std::string_view path,
                                   std::span<const uint8_t> bytes) {
  return guarded([&]() -> ConfinedResult {
    Place place = placeOf(roots, path);
    if (!place.folder) return failed(std::move(place.why));
    return replaceBeside(place.folder.get(), place.leaf,
                         [&](int output) { return host::writeAll(output, bytes); });
  });
}

ConfinedStat statConfined(const ConfinedRoots& roots, std::string_view path) {
  try {
    const Place place = placeOf(roots, path);
    if (!place.folder) return {};
    struct stat status {};
    const int result = place.leaf.empty() ? ::fstat(place.folder.get(), &status)
                                          : ::fstatat(place.folder.get(), place.leaf.c_str(),
                                                      &status, AT_SYMLINK_NOFOLLOW);
    if (result != 0) return {};
    const bool regular = S_ISREG(status.st_mode);
    return {true, S_ISDIR(status.st_mode), regular ? static_cast<uint64_t>(status.st_size) : 0};
  } catch (...) {
    return {};
  }
}

}  // namespace quillo
