// POSIX implementations of the host services every backend inherits.

#include "platform/host_services.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/host/desktop_files.h"
#include "platform/host/executable_image.h"
#include "platform/host/termination_signals.h"

extern char** environ;

namespace quillo {

namespace {

// An environment variable that holds an absolute path; relative values are ignored,
// as the XDG base directory rules ask.
std::optional<std::filesystem::path> absolutePathFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path homeFolder() {
  if (auto home = absolutePathFromEnvironment("HOME")) return *home;
  // Services and some sandboxes run without $HOME.
  long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(bufferSize > 0 ? bufferSize : 16384, '\0');
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file, which xdg-user-dirs writes
// as XDG_DOCUMENTS_DIR="$HOME/Documents" or with an absolute path.
std::optional<std::filesystem::path> documentsFromUserDirs(const std::filesystem::path& file,
                                                           const std::filesystem::path& home) {
  std::ifstream in(file);
  std::optional<std::filesystem::path> documents;
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR";
  while (std::getline(in, line)) {
    size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos || line.compare(pos, key.size(), key) != 0) continue;
    pos = line.find_first_not_of(" \t", pos + key.size());
    if (pos == std::string::npos || line[pos] != '=') continue;
    pos = line.find_first_not_of(" \t", pos + 1);
    if (pos == std::string::npos || line[pos] != '"') continue;

    std::string value;
    bool closed = false;
    for (++pos; pos < line.size(); ++pos) {
      if (line[pos] == '"') {
        closed = true;
        break;
      }
      if (line[pos] == '\\' && pos + 1 < line.size()) ++pos;
      value += line[pos];
    }
    if (!closed) continue;

    const std::string homePrefix = "$HOME";
    if (value.compare(0, homePrefix.size(), homePrefix) == 0 &&
        (value.size() == homePrefix.size() || value[homePrefix.size()] == '/')) {
      const std::string rest = value.substr(std::min(value.size(), homePrefix.size() + 1));
      documents = rest.empty() ? home : home / rest;  // later lines override earlier ones
    } else if (!value.empty() && value[0] == '/') {
      documents = std::filesystem::path(value);
    }
  }
  return documents;
}

// Children we started and have not reaped yet. posix_spawn cannot double-fork, and
// ignoring SIGCHLD or reaping with waitpid(-1) would steal the exit status of children
// other code waits for, so each spawn reaps the ones of ours that have finished since.
// At most the children that ended after the last spawn linger as zombies.
std::mutex spawnedMutex;
std::vector<pid_t> spawnedChildren;

void reapFinishedChildren() {
  std::erase_if(spawnedChildren, [](pid_t child) {
    const pid_t result = waitpid(child, nullptr, WNOHANG);
    return result == child || (result < 0 && errno == ECHILD);
  });
}

// The child starts with default signal handling and nothing blocked, whatever the
// engine's threads have set up for themselves. False when the attributes cannot be made.
bool initialiseSpawnAttributes(posix_spawnattr_t& attributes) {
  if (posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t allSignals, noSignals;
  sigfillset(&allSignals);
  sigemptyset(&noSignals);
  posix_spawnattr_setsigdefault(&attributes, &allSignals);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  return true;
}

// A NULL-terminated vector pointing into `strings`, as the exec family wants it.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Our environment with `additions` ("NAME=value") replacing entries of the same name.
std::vector<std::string> childEnvironment(const std::vector<std::string>& additions) {
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view name = nameOf(*entry);
    const bool replaced = std::any_of(additions.begin(), additions.end(),
                                      [&](const std::string& a) { return nameOf(a) == name; });
    if (!replaced) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), additions.begin(), additions.end());
  return entries;
}

class HostChildProcess final : public ChildProcess {
 public:
  explicit HostChildProcess(pid_t pid) : pid_(pid) {}
  HostChildProcess(const HostChildProcess&) = delete;
  HostChildProcess& operator=(const HostChildProcess&) = delete;

  ~HostChildProcess() override {
    if (hasEnded()) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  bool hasEnded() override {
    if (!ended_) {
      const pid_t result = waitpid(pid_, nullptr, WNOHANG);
      ended_ = result == pid_ || (result < 0 && errno == ECHILD);
    }
    return ended_;
  }

  bool waitForEnd(uint32_t ms) override {
    // Short naps keep the answer prompt without signal handlers or Linux-only pidfds.
    for (uint32_t waited = 0; !hasEnded(); ++waited) {
      if (waited >= ms) return false;
      const timespec nap{0, 1'000'000};
      nanosleep(&nap, nullptr);
    }
    return true;
  }

 private:
  pid_t pid_;
  bool ended_ = false;
};

// A "Key:   123 kB" line of /proc/meminfo, in bytes.
std::optional<uint64_t> meminfoValue(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + ":");
  if (at == std::string::npos) return std::nullopt;
  const char* start = text.c_str() + at + key.size() + 2;
  char* end = nullptr;
  const unsigned long long kilobytes = std::strtoull(start, &end, 10);
  if (end == start) return std::nullopt;
  return uint64_t{kilobytes} * 1024;
}

}  // namespace

int64_t HostServices::wallClockMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::filesystem::path HostServices::executablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // the result may have been cut short
  }
}

ExecutableImage HostServices::inspectExecutable() {
  return host::inspectExecutableFile(executablePath());
}

std::filesystem::path HostServices::dataHomeFolder() {
  if (auto dataHome = absolutePathFromEnvironment("XDG_DATA_HOME")) return *dataHome;
  return homeFolder() / ".local" / "share";
}

std::filesystem::path HostServices::documentsFolder() {
  if (auto documents = absolutePathFromEnvironment("XDG_DOCUMENTS_DIR")) return *documents;
  const std::filesystem::path home = homeFolder();
  const std::filesystem::path configHome =
      absolutePathFromEnvironment("XDG_CONFIG_HOME").value_or(home / ".config");
  if (auto documents = documentsFromUserDirs(configHome / "user-dirs.dirs", home)) {
    return *documents;
  }
  return home / "Documents";
}

std::filesystem::path HostServices::configHomeFolder() {
  return absolutePathFromEnvironment("XDG_CONFIG_HOME").value_or(homeFolder() / ".config");
}

std::filesystem::path HostServices::associatedProgram(const std::filesystem::path& file) {
  return host::associatedProgram(
      file, host::desktopFoldersFromEnvironment(configHomeFolder(), dataHomeFolder()));
}

bool HostServices::setCurrentFolder(const std::filesystem::path& folder) {
  return chdir(folder.c_str()) == 0;
}

bool HostServices::terminationRequested() { return host::terminationRequested(); }

bool HostServices::spawnProcess(const std::filesystem::path& program,
                                const std::vector<std::string>& args) {
  std::vector<std::string> words{program.string()};  // posix_spawn takes char* const[]
  words.insert(words.end(), args.begin(), args.end());
  const std::vector<char*> argv = pointersTo(words);

  posix_spawnattr_t attributes;
  if (!initialiseSpawnAttributes(attributes)) return false;
  std::lock_guard lock(spawnedMutex);
  reapFinishedChildren();
  // posix_spawnp searches PATH for a bare name. glibc and musl report a failed exec
  // (e.g. no such program) as the result, so false means nothing started.
  pid_t child;
  const int result =
      posix_spawnp(&child, words.front().c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return false;
  spawnedChildren.push_back(child);
  return true;
}

std::unique_ptr<ChildProcess> HostServices::startProcess(
    const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::vector<std::string>& environment) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  const std::vector<char*> argv = pointersTo(words);
  std::vector<std::string> variables = childEnvironment(environment);
  const std::vector<char*> envp = pointersTo(variables);

  posix_spawnattr_t attributes;
  if (!initialiseSpawnAttributes(attributes)) return nullptr;
  // posix_spawn, not posix_spawnp: the program is a path, never searched for.
  pid_t child;
  const int result =
      posix_spawn(&child, words.front().c_str(), nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return nullptr;
  return std::make_unique<HostChildProcess>(child);
}

MemoryStatus HostServices::memoryStatus() {
  MemoryStatus status;
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    status.totalBytes = uint64_t{info.totalram} * info.mem_unit;
    status.availableBytes = (uint64_t{info.freeram} + info.bufferram) * info.mem_unit;
  }
  // The kernel's own estimate counts the reclaimable page cache as available,
  // as the figure other systems report does; sysinfo alone leaves it out.
  std::ifstream in("/proc/meminfo");
  const std::string text = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
  if (auto total = meminfoValue(text, "MemTotal")) status.totalBytes = *total;
  if (auto available = meminfoValue(text, "MemAvailable")) status.availableBytes = *available;
  if (status.availableBytes > status.totalBytes) status.availableBytes = status.totalBytes;
  if (status.totalBytes > 0) {
    status.loadPercent = static_cast<uint32_t>((status.totalBytes - status.availableBytes) * 100 /
                                               status.totalBytes);
  }
  return status;
}

}  // namespace quillo
