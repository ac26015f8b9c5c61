// Process entry, the instance guard, start-up and shutdown.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillo {

struct Engine;

// How the program was started: what the command line chose beyond the engine's options.
struct LaunchRequest {
  std::filesystem::path gameFolder;   // plays the role of the executable's folder
  std::vector<std::string> gameArgs;  // the game's own arguments (UTF-8), e.g. "/info"
  // The script compiler the user chose for a development run (--compiler);
  // empty: the qasm installed beside the engine. Never taken from the game folder.
  std::filesystem::path compiler;
  std::vector<std::string> originalArgs;  // every argument as given, for a restart
};

struct Startup {
  std::string exePath;             // Shift-JIS, lower case: the identity of the running game
  std::string exeFolder;           // Shift-JIS with '\', ending in one '\'
  std::string instanceName;        // exePath with '\' as ':'
  std::string folderInstanceName;  // exeFolder with '\' as ':'
  std::string appDataFolder;
  std::string documentsFolder;
  std::string dataFolder;
  std::array<std::string, 10> commandArgs;  // [0] count after the program name, clamped to 8
  uint8_t osCode = 255;
  uint32_t builtSize = 0;
  uint64_t appendedOffset = 0;
  uint8_t appendedData = 0;
  uint8_t screenSaverBuild = 0;
  uint8_t packagedData = 0;
  uint8_t restartOnExit = 0;
  uint8_t readOnlyDataFolder = 0;
  uint32_t startTime = 0;

  std::filesystem::path hostExePath;     // the engine binary as the host names it, for restarts
  std::filesystem::path hostGameFolder;  // the game folder as the host names it
  LaunchRequest launch;

  std::unique_ptr<InstanceLock> startupLock;
  std::unique_ptr<InstanceLock> instanceLock;
  std::unique_ptr<InstanceLock> folderLock;
  uint8_t startupFailed = 0;  // the run ended on a start-up failure (exit code 1)
};

// The name of the lock every engine holds while it decides whether it may run.
inline constexpr const char* startupLockName = "quillo1";

// The program: guard, start-up, main loop, shutdown, restart. Returns the exit code.
int winMain(Engine& engine, const LaunchRequest& launch);
// 0 when the main loop may run.
int initialise(Engine& engine);
void shutdown(Engine& engine);

// Fills the path fields from the game folder and the engine binary.
void computePaths(Engine& engine);
// The command-line words the script sees.
void buildCommandArgs(Engine& engine);

}  // namespace quillo
