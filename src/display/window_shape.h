// The shape a picture gives a window: the pixels that are not black, as the
// rectangles the platform shapes a window with.
#pragma once

#include <cstddef>
#include <vector>

#include "pixels/pixel_buffer.h"
#include "platform/platform.h"

namespace quillo {

// A picture that needs more rectangles than this cannot shape a window.
constexpr size_t maxShapeRectangles = 1999;

// Row by row from the top, every maximal run of pixels whose colour is not
// black (the alpha byte does not count) becomes a rectangle one pixel high.
// False, with `rectangles` emptied, when the picture needs more than
// maxShapeRectangles of them; an empty buffer gives none.
bool shapeRectangles(const PixelBuffer& picture, std::vector<WindowRect>& rectangles);

}  // namespace quillo
