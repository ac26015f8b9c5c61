// The named object tree as scripts read it: the current paths against which
// relative names resolve, and the task tree's size.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {

struct Engine;

// Shift-JIS paths.
std::string_view currentLayerPath(const Engine& engine);
std::string_view currentMenuPath(const Engine& engine);
// Assignments to the current paths, cut to the 255 bytes a path holds.
void setCurrentLayerPath(Engine& engine, std::string_view path);
void setCurrentMenuPath(Engine& engine, std::string_view path);
// Number of entries directly under the task tree's root (system variable 116):
// the unnamed group and "SYSTEM" from start-up, and every top-level task not
// yet ended; tasks inside a group do not count.
int64_t taskRootEntryCount(const Engine& engine);

}  // namespace quillo
