// The game's files on the host's file system.
#pragma once

#include <filesystem>

namespace quillo {

// True when a file can be created (and is then removed) in the folder.
bool folderIsWritable(const std::filesystem::path& folder);

}  // namespace quillo
