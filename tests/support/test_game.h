// Fixtures for tests that run the engine: a game folder of their own and a
// headless platform that records what the engine asked of the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace quillo::test {

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A temporary folder holding the smallest complete compiled game.
class GameFolder : public TempFolder {
 public:
  GameFolder();
};

class RecordingPlatform : public HeadlessPlatform {
 public:
  struct Spawn {
    std::filesystem::path program;
    std::vector<std::string> args;
  };

  RecordingPlatform() : HeadlessPlatform(echo) {}

  bool spawnProcess(const std::filesystem::path& program,
                    const std::vector<std::string>& args) override {
    spawns.push_back({program, args});
    return true;
  }
  void diagnostic(const std::string& text) override { diagnostics.push_back(text); }
  std::filesystem::path executablePath() override {
    return executable ? *executable : HeadlessPlatform::executablePath();
  }
  ExecutableImage inspectExecutable() override {
    return image ? *image : HeadlessPlatform::inspectExecutable();
  }
  int replaceFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) override {
    return replaceFileHook ? replaceFileHook(path, bytes)
                           : HeadlessPlatform::replaceFile(path, bytes);
  }
  void frameStarted(uint64_t frameNumber) override {
    HeadlessPlatform::frameStarted(frameNumber);
    if (onFrame) onFrame(frameNumber);
  }

  std::ostringstream echo;
  std::vector<Spawn> spawns;
  std::vector<std::string> diagnostics;
  std::optional<ExecutableImage> image;             // stands in for the engine binary when set
  std::optional<std::filesystem::path> executable;  // where the engine binary seems to be
  // Stands in for the file replacement when set (tests fail its steps).
  std::function<int(const std::filesystem::path&, std::span<const uint8_t>)> replaceFileHook;
  std::function<void(uint64_t)> onFrame;
};

// The numbers of every error the engine reported to `platform`, in order.
std::vector<int> reportedErrors(const RecordingPlatform& platform);

}  // namespace quillo::test
