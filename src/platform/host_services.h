// The platform's clocks and what it offers of the host system: paths and
// folders, our own executable, instance locks, the system's request to end,
// starting programs, memory figures, replacing files. The clocks are the
// backend's own; the rest has POSIX implementations (host/) that every
// backend inherits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillo {

struct ExecutableImage {
  uint32_t builtSize = 0;  // size of the image as linked; 0 when it cannot be told
  uint64_t fileSize = 0;
  std::vector<uint8_t> appendedHeader;  // up to 16 bytes found at builtSize
};

// Physical memory as the system reports it; all zero when it cannot be told.
struct MemoryStatus {
  uint64_t totalBytes = 0;
  uint64_t availableBytes = 0;
  uint32_t loadPercent = 0;  // share of physical memory in use
};

// A held named lock; releasing it (destruction) lets the next instance in.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// A program we started and watch. Dropping it while the program still runs ends
// the program, so that an abandoned child never lingers.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // True once the program has ended; never blocks.
  virtual bool hasEnded() = 0;
  // Waits up to `ms` milliseconds of real time, returning early when the program
  // ends; true when it has ended.
  virtual bool waitForEnd(uint32_t ms) = 0;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // Clock: milliseconds since an arbitrary start, wrapping at 2^32.
  virtual uint32_t millis() = 0;
  virtual void sleep(uint32_t ms) = 0;
  // The calendar: milliseconds since 1970-01-01 00:00:00 UTC, which the engine
  // turns into the local date and time. By default the system's real time; the
  // headless backend counts from a fixed start by its virtual clock, so that a
  // run reports the same dates every time.
  virtual int64_t wallClockMillis();

  virtual std::filesystem::path executablePath();
  // Our own executable file: its size as linked and the block that may follow it.
  virtual ExecutableImage inspectExecutable();
  virtual std::filesystem::path dataHomeFolder();   // XDG data folder
  virtual std::filesystem::path documentsFolder();  // the user's documents folder
  // The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
  virtual std::filesystem::path configHomeFolder();
  // The program the desktop opens this file with, told by the file's name alone
  // (the shared MIME database's globs, the default applications of
  // mimeapps.list, the desktop entry's Exec line; host/desktop_files.h); empty
  // when there is none or it cannot be told. Reads files only, starts nothing.
  virtual std::filesystem::path associatedProgram(const std::filesystem::path& file);
  virtual bool setCurrentFolder(const std::filesystem::path& folder);
  // A named lock across processes; null when another holder has it (or it cannot be made).
  virtual std::unique_ptr<InstanceLock> acquireInstanceLock(const std::string& name);
  // True once the system asked the program to end — SIGTERM, SIGHUP or SIGINT, after
  // host::catchTerminationSignals(); the engine then ends the run through its normal
  // shutdown without asking the player.
  virtual bool terminationRequested();
  // Starts a program with an argument vector (never through a shell), not waiting.
  virtual bool spawnProcess(const std::filesystem::path& program,
                            const std::vector<std::string>& args);
  // Starts a program to watch, with an argument vector (never through a shell).
  // `environment` entries ("NAME=value") are added for the child alone. Null when
  // the program cannot be started.
  virtual std::unique_ptr<ChildProcess> startProcess(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args,
                                                     const std::vector<std::string>& environment);
  // Opens `file` at `line` in the user's own text editor, not waiting for it:
  // their editor.conf, $VISUAL, $EDITOR or the desktop's program, in that
  // order (host/editor_launch.h). A program that lies inside `untrustedFolder`
  // (the game folder) is never started. False, with `problem` saying why, when
  // nothing started. Built on the services above, so a backend that overrides
  // them is obeyed here too.
  virtual bool openInEditor(const std::filesystem::path& file, int32_t line,
                            const std::filesystem::path& untrustedFolder, std::string& problem);
  virtual MemoryStatus memoryStatus();
  // Puts `bytes` in place of the file at `path` so that a crash, a kill or a full
  // disk at any moment leaves either the old file or the new one, never a mix:
  // the bytes go to a file beside it, reach the disk, and are renamed over it.
  // 0 on success, else the C library's error number (the old file untouched).
  [[nodiscard]] virtual int replaceFile(const std::filesystem::path& path,
                                        std::span<const uint8_t> bytes);
};

}  // namespace quillo
