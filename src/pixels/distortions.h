// Filters that move pixels around inside a rectangle of a picture: the pixel
// shuffle, the three waves and the swirl. Coordinates in their formulas are
// relative to the rectangle (its left column is x = 0, its top row y = 0).
// The rectangle should lie inside the picture; any part of it outside is
// ignored, and pixels outside it are never read or written.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pixels/pixel_buffer.h"

namespace quillo {

// `passes` passes over the rectangle in 2 × 2 blocks, the first forward (left
// to right, top to bottom), the second backward and so on. Pass p's block
// grid starts p pixels right of and below the rectangle's corner, taken modulo
// 2 (a grid moved by two is the first grid again); a block the rectangle's
// edge cuts (the odd column or row left over) sits out that pass. Each block
// draws one nextRandom() and its index % 24 picks one of the 24 permutations
// of four in lexicographic order (0 keeps the block, 23 reverses it): with the
// corners numbered top left, top right, bottom left, bottom right, corner i
// takes the blue-green-red triple of corner permutation[i]. Alpha stays.
// `passes` of 0 or less does nothing.
void shufflePixels(PixelBuffer& picture, const PixelRect& rect, int32_t passes,
                   const std::function<uint32_t()>& nextRandom);

// Row y takes its pixels from column x + trunc(sin((y + phase)°) × amplitude)
// (horizontal), column x from row y + trunc(cos((x + phase)°) × amplitude)
// (vertical), or both at once (double: pixel (x, y) from the column of row
// y's horizontal displacement and the row of column x's vertical one). The
// angle is (position + phase) × π / 180 in double; a phase beyond ±2^53
// degrees is first reduced modulo 360. Source columns and rows are clamped
// into the rectangle, and every source is read as it was before the filter.
enum class WaveDirection : uint8_t { horizontal, vertical, both };
void wavePixels(PixelBuffer& picture, const PixelRect& rect, WaveDirection direction,
                int64_t amplitude, int64_t phase);

// Each pixel's distance from the centre of a rectangle of one size, in
// sixteenths of a pixel, kept between swirls and rebuilt only when the size
// changes.
struct SwirlTable {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> distance;  // per pixel, row by row
};

// Turns the rectangle about its centre by `tenthsOfDegree` / 10 degrees at
// the centre, falling linearly to no turn at half the diagonal
// (sqrt(width² + height²) / 2); the cosine c and sine s of a pixel's angle
// are taken × 256 and rounded to the nearest integer. The centre is the true centre of the
// rectangle (between two pixels when a side is even). Pixel (x, y), at
// (dx, dy) from the centre, takes the pixel at centre + (c·dx − s·dy,
// s·dx + c·dy) / 256 rounded to the nearest (halves up); a source outside the
// rectangle is clamped to its edge. Distances are kept in sixteenths of a
// pixel, and every source is read as it was before the filter. A turn of 0
// leaves the picture (and the table) alone.
void swirlPixels(PixelBuffer& picture, const PixelRect& rect, int64_t tenthsOfDegree,
                 SwirlTable& table);

}  // namespace quillo
