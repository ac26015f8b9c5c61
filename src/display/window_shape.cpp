/*
 * Scans a picture's 4-byte pixels in place, with no copy, and builds the window-shape list.
 */
#include "display/window_shape.h"

#include <cstring>

namespace quillo {

bool shapeRectangles(const PixelBuffer& picture, std::vector<WindowRect>& rectangles) {
  rectangles.clear();
  if (picture.empty()) return true;
  // The alpha byte is masked off, so a pixel of 0xFF000000 counts as black.
  constexpr uint32_t colourBits = 0x00FFFFFF;
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.row(y);
    auto coloured = [row](int32_t x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, sizeof pixel);
      return (pixel & colourBits) != 0;
    };
    int32_t x = 0;
    while (x < picture.width) {
      while (x < picture.width && !coloured(x)) ++x;
      if (x == picture.width) break;
      const int32_t start = x;
      while (x < picture.width && coloured(x)) ++x;
      // Checked before each push, so 1999 rectangles are kept and a 2000th empties the list.
      if (rectangles.size() == maxShapeRectangles) {
        rectangles.clear();
        return false;
      }
      // Right and bottom are exclusive: a run over x 3 to 5 in row 7 gives {3, 7, 6, 8}.
      rectangles.push_back({start, y, x, y + 1});
    }
  }
  return true;
}

}  // namespace quillo
