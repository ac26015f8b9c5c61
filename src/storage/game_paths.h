// Game file names mapped to host paths.
//
// Game data written on Windows names its files with '\' between components and
// in any letter case; the host's file system separates with '/' and tells case
// apart. Each component is therefore matched against the folder's entries.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillo {

// The host path of the regular file (or symlink to one) that the Shift-JIS
// name denotes relative to the game folder, or nothing. '\' and '/' separate
// components; "." and empty components are skipped; ".." cancels the component
// before it, or else goes up from the game folder (never above the root); any
// other component matches its exact name, else the first entry in byte order
// that equals it ignoring ASCII case. A name with a drive prefix ("C:") and a
// folder are not found.
std::optional<std::filesystem::path> findGameFile(const std::filesystem::path& gameFolder,
                                                  std::string_view sjisName);

}  // namespace quillo
