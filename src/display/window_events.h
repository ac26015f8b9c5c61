// What the windows' messages left for the script: dropped files, the window
// requests and the last menu command, read and written through system
// variables (14, 15, 107-110, 122).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"

namespace quillo {

struct Engine;

enum class WindowRequest : uint8_t { maximize, minimize, close, fullScreen };

// Replaces the dropped-file list with the paths of one drop (at most
// maxDroppedFiles), converted to Shift-JIS, a folder's with a trailing "/".
void receiveDrop(Engine& engine, std::span<const DroppedPath> paths);
// Number of files the last drop left (system variable 15).
int64_t droppedFileCount(Engine& engine);
void setDroppedFileCount(Engine& engine, int64_t count);
// Full path of dropped file `index` (Shift-JIS); false outside the list.
bool droppedFileName(Engine& engine, int64_t index, std::string& path);

// The request of the kind as the window procedure stored it; 0 for none.
int64_t windowRequest(const Engine& engine, WindowRequest request);
// The script takes a request by writing 0 (any value is stored).
void setWindowRequest(Engine& engine, WindowRequest request, int64_t value);

// Identifier of the last menu or system-menu command.
int64_t menuCommand(const Engine& engine);
void setMenuCommand(Engine& engine, int64_t value);

}  // namespace quillo
