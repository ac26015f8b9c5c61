// Box blurs and shadows inside a rectangle of a picture. Every result pixel
// is the truncated mean of the pixels of its window [x − r, x + r] (along
// rows), [y − r, y + r] (along columns) or both that lie inside the
// rectangle. Prefix and running sums make the cost per pixel the same for
// every radius, and the means are exact without a division per byte. A radius
// below 1 counts as 1, and any radius is safe. The rectangle should lie inside
// the picture (any part outside it is ignored); pixels outside it are never
// read or written. Each call allocates its scratch: sums about a row long and,
// for the column and two-way passes, a copy of the rectangle (std::bad_alloc
// when memory is out).
#pragma once

#include <cstdint>

#include "pixels/pixel_buffer.h"

namespace quillo {

// Which bytes a blur averages: blue, green and red always; alpha too when
// the picture's alpha is in use, else alpha is kept as it is.
enum class BlurAlpha : uint8_t { keep, average };

void blurRows(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha);
void blurColumns(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha);
// The row pass first, into a scratch copy, then the column pass over that
// (each pass truncates its mean).
void blurBoth(PixelBuffer& picture, const PixelRect& rect, int32_t radius, BlurAlpha alpha);
// The colour becomes black and the alpha the alpha blurred in both
// directions with `radius`, as blurBoth would average it.
void castShadow(PixelBuffer& picture, const PixelRect& rect, int32_t radius);

}  // namespace quillo
