// The payload of a menu-tree node: one menu item, or a submenu when its node is
// a group with children.
#pragma once

#include <cstdint>
#include <string>

namespace quillo {

// A caption holds at most this many bytes (the engine's 261-byte buffer less
// its terminator).
constexpr size_t maxMenuTextBytes = 260;

struct MenuItem {
  std::string text;  // Shift-JIS caption; empty = separator
  uint8_t visible = 1;
  int16_t enabled = 256;  // 0 = shown grey
  uint8_t checked = 0;
  int64_t commandId = 0;  // reported when the item is chosen (its low 32 bits)
};

}  // namespace quillo
