// Plain records that more than one facet of the platform speaks in.
#pragma once

namespace quillo {

using WindowId = int;
constexpr WindowId noWindow = -1;

// A rectangle in pixels: left and top lie inside, right and bottom just outside.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const WindowRect&) const = default;
};

}  // namespace quillo
