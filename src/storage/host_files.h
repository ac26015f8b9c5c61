// The game's files on the host's file system.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/host/file_read.h"

namespace quillo {

struct Engine;

// True when a file can be created (and is then removed) in the folder.
[[nodiscard]] bool folderIsWritable(const std::filesystem::path& folder);

// The engine's form of a path (Shift-JIS, '\' between components) as the host
// names it; the game folder is the host's own name for it.
std::filesystem::path hostFormOfPath(const Engine& engine, std::string_view path);

}  // namespace quillo
