// File and folder operations that scripts ask for, confined to the game
// folder and the save folder.
//
// A script names paths in the engine's form; the file command turns them into
// host paths (UTF-8, '/' between components, ASCII letters lower-cased) before
// they reach these functions. A relative path is taken below the game folder;
// an absolute one must lie below the game folder or the save folder. Nothing
// here follows a symbolic link out of the folder a path was taken below, also
// when a component is swapped for a link between a check and a use: every
// step works on directory descriptors opened beneath the root
// (openat2 RESOLVE_BENEATH, or a component walk with O_NOFOLLOW where the
// kernel lacks it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quillo {

// The two folders scripts may touch: absolute host paths. The save folder may
// lie inside the game folder, or elsewhere, or be empty (then only the game
// folder counts).
struct ConfinedRoots {
  std::filesystem::path gameFolder;
  std::filesystem::path saveFolder;
};

// What an operation did. Refusals and failures are silent for the player (the
// file command reports nothing); `why` says what happened, for a development
// run's standard error.
struct ConfinedResult {
  bool ok = false;
  std::string why{};  // empty when ok
};

// What is at a path, for the file query command.
struct ConfinedStat {
  bool exists = false;
  bool folder = false;
  uint64_t size = 0;  // a regular file's size; 0 for anything else
};

// Creates `folder` and every missing level above it (an existing folder is fine).
ConfinedResult makeFolders(const ConfinedRoots& roots, std::string_view folder);
// Copies the regular file `from` to `to`, replacing `to` when it exists; the copy
// reaches its place whole (written beside it, then renamed).
ConfinedResult copyFileConfined(const ConfinedRoots& roots, std::string_view from,
                                std::string_view to);
// Deletes the file (never a folder) at `path`.
ConfinedResult deleteFileConfined(const ConfinedRoots& roots, std::string_view path);
// Removes `folder` when it is empty.
ConfinedResult removeEmptyFolderConfined(const ConfinedRoots& roots, std::string_view folder);
// Puts `bytes` in place of the file at `path`: written to a file beside it,
// flushed, and renamed over it, so that a crash leaves the old file or the
// new one. The folder must exist.
ConfinedResult replaceFileConfined(const ConfinedRoots& roots, std::string_view path,
                                   std::span<const uint8_t> bytes);
// What is at `path`; nothing exists at a path that is refused.
ConfinedStat statConfined(const ConfinedRoots& roots, std::string_view path);

// Makes every later call walk folders one component at a time, as on a kernel
// without openat2, so that tests cover both ways (false returns to openat2).
void useComponentWalkForTesting(bool on);

}  // namespace quillo
