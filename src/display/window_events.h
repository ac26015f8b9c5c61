// What the windows' messages left for the script: dropped files, the window
// requests and the last menu command.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillo {

struct Engine;

enum class WindowRequest : uint8_t { maximize, minimize, close, fullScreen };

// Number of files dropped on a window by the last drop.
int64_t droppedFileCount(const Engine& engine);
// Full path of dropped file `index` (Shift-JIS); none outside the list.
std::optional<std::string_view> droppedFileName(const Engine& engine, int64_t index);
// The latest request of the kind as the window procedure stored it; 0 for none.
int64_t windowRequest(const Engine& engine, WindowRequest request);
// Identifier of the last menu or system-menu command.
int64_t menuCommand(const Engine& engine);

}  // namespace quillo
