// The image processor's resizes and its rotation. The nearest and bilinear
// resizes are plans for the scalers of scaling.h, so a resize runs the same
// row routines (and worker bands) as the presenter; bicubic and Lanczos-2
// are whole-picture routines on the calling thread, run with the best
// instruction set the processor has and giving on every one exactly the
// bytes of the integer formulas below. Destination pixels whose source falls
// outside the input become 0.
#pragma once

#include <cstdint>

#include "pixels/pixel_buffer.h"
#include "pixels/scaling.h"

namespace quillo {

// Nearest neighbour from the input's rectangle left..right × top..bottom
// (inclusive, may reach outside the input, may run backwards) to width ×
// height: step = ((right − left + 1) × 65536) / width (integer division),
// destination column i takes source column left + ((i × step) >> 16), rows
// likewise; a source outside the input is -1 in the plan. Sizes outside
// 1..maxPixelWidth give an empty plan (every size 0).
void planNearestFromRect(NearestPlan& plan, int32_t inputWidth, int32_t inputHeight,
                         const PixelRect& source, int32_t width, int32_t height);

// Runs such a plan on destination rows [firstRow, endRow) of `result`, like
// scaleNearestRows (and with its routines). It is needed because
// scaleNearestRows expects the columns without a source to come last: a
// rectangle that starts left of the input leaves the first columns without
// one. The columns with a source always form one run, since the source
// column moves steadily one way.
void resizeNearestRows(const NearestPlan& plan, const PixelBuffer& input, PixelBuffer& result,
                       int32_t firstRow, int32_t endRow,
                       const ScalingRoutines& routines = scalarScalingRoutines());

// The source rectangle and size in hundredths of a pixel.
struct FineRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
  int64_t width = 0;  // the new size
  int64_t height = 0;
};

// Bilinear from a source rectangle in hundredths of a pixel: with the source
// extent X = right − left, the destination extent U = width − 100 (100 when
// width is 100) and f0 = ((left mod 100) × 256) / 100, the 8.8 position of
// destination column k is f0 + (256 × k × X) / U when width ≥ X, else
// ((f0 + 256 × k) × X) / U; the source column is left / 100 + (position >>
// 8) and the fraction, sharpened, weighs its right neighbour. Rows likewise.
// Divisions and `mod` truncate toward zero and >> floors, so a negative
// position lands on the pixel left of it: −1.5 pixels is column −2 with
// fraction 128 (f0 carries the sign of left). The arithmetic is wide enough
// for any 64-bit inputs. The new size is width / 100 × height / 100; a size
// outside 1..maxPixelWidth gives an empty plan. Run it with
// scaleBilinearRows: it clears columns and rows without a source wherever
// they are, and clamps a right (bottom) neighbour to the input's last pixel.
void planBilinearFromFineRect(BilinearPlan& plan, int32_t inputWidth, int32_t inputHeight,
                              const FineRect& source);

// Bicubic (cubic convolution, a = −1) from the input's rectangle into
// `result`, already allocated at the new size. The kernel k(x) × 256 is
// tabulated exactly at x = j / 256, j = 0..512, truncated toward zero.
// Destination column i sits at the 8.8 position p = (((65536 × i) / newWidth)
// × (right − left + 1)) >> 8 from left; its source column is left + (p >> 8)
// and its fraction f = p & 255. A tap m = −1..2 columns from the source
// column is |256 × m − f| / 256 pixels from the position, so its weight is
// k[|256 × m − f|] (rows likewise), and the tap's weight k(dx) × k(dy) / 256
// (truncated). A tap counts, weight and colour, unless its pixel index (row ×
// input width + column) lies outside the input's pixels: a tap past the left
// or right edge reads the neighbouring row's pixel. All four bytes are the
// weighted sum over the sum of the weights (1 when 0), truncated and clamped
// to 0..255. A destination row or column whose source lies outside the
// input is 0.
void resizeBicubic(const PixelBuffer& input, const PixelRect& source, PixelBuffer& result);

// Lanczos-2, separable, from the whole input into `result`, already
// allocated at the new size: every input row into a scratch picture of the
// new width, then every scratch column into the result. Per direction, with
// input size n and new size N, g = (N − 1) / (n − 1); when either size is 1,
// g = N / n instead (the text's rule for n = 1, kept for N = 1, whose own
// formula gives g = 0: its one pixel then filters the whole line, centred on
// the first pixel). Destination i is centred at c = i / g; the taps are the
// source pixels ⌊c − 2 / g⌋..⌈c + 2 / g⌉ inside the input, tap k weighing
// trunc(L((c − k) × g) × g × 65536) with L(x) = sinc(x) × sinc(x / 2) for
// |x| < 2, else 0, and π = 3.1415927410125732, all in double precision. Each
// byte (all four) is (Σ weight × byte) / (1 + Σ weight), truncated (a
// denominator of 0 counts as 1) and clamped to 0..255. The one failure is
// memory for the scratch picture (outOfMemory; `result` is left as it was).
[[nodiscard]] PixelStatus resizeLanczos2(const PixelBuffer& input, PixelBuffer& result);

// What a rotation does with result pixels whose source lies outside the
// input: clear them to 0, or keep what the target held.
enum class RotationOutside : uint8_t { clear = 1, keep = 2 };

// Rotates `input` about its centre by `degrees` into `target`, another
// buffer of the input's size (nothing happens when the sizes differ). The
// angle is the remainder of degrees / 360 (truncated division); a negative
// remainder gets 360 added, so −90 turns as 270 does. Angle 0 copies, 180
// reverses the pixel order. Otherwise, with c and s the cosine and sine of
// angle × 3.1415926535 / 180 times 65536, truncated, and cx = width / 2,
// cy = height / 2, result (x, y) takes input (⌊X / 65536⌋, ⌊Y / 65536⌋)
// with X = cx × 65536 + c(x − cx) − s(y − cy) and Y = cy × 65536 +
// s(x − cx) + c(y − cy). Every column is drawn, the rightmost included. At
// 90 and 270 uncovered pixels are cleared whatever `outside` says.
void rotatePicture(const PixelBuffer& input, int64_t degrees, RotationOutside outside,
                   PixelBuffer& target);

}  // namespace quillo
