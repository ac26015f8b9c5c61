// The smooth writing modes over an upright row of one colour run as Highway
// kernels, compiled once for every instruction set Highway targets
// (foreach_target.h includes this file again per target) and dispatched at run
// time to the best one the processor has; every other row takes the scalar
// loop, which is also the reference the kernels match exactly.
#include "text/glyph_cell.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <limits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "text/glyph_cell.cpp"
#include "pixels/highway_targets.h"

// The kernels read a pixel (bytes blue, green, red, alpha) as one 32-bit lane.
static_assert(std::endian::native == std::endian::little);

HWY_BEFORE_NAMESPACE();
namespace quillo {
namespace HWY_NAMESPACE {
// Calls step(d, pixels, coverage) along the row, d being the tag of the vector
// of pixels (one 32-bit lane each) starting there: whole vectors first, then
// four-pixel ones, then single pixels, so that nothing outside the row is
// touched and short rows (a glyph's are some dozen pixels) still run mostly
// in vectors.
template <class Step>
HWY_INLINE void forEachVector(uint8_t* pixels, const uint8_t* coverage, size_t count,
                              const Step& step) {
  size_t j = 0;
  const auto run = [&](auto d) {
    for (const size_t lanes = hn::Lanes(d); j + lanes <= count; j += lanes) {
      step(d, pixels + 4 * j, coverage + j);
    }
  };
  run(hn::ScalableTag<uint32_t>());
  run(hn::CappedTag<uint32_t, 4>());
  run(hn::CappedTag<uint32_t, 1>());
}

// Pixel rows are 4-byte aligned, and Highway loads and stores through
// memcpy-like intrinsics, so reading them as 32-bit lanes aliases nothing.
template <class D>
HWY_INLINE hn::Vec<D> loadPixels(D d, const uint8_t* pixels) {
  return hn::LoadU(d, reinterpret_cast<const uint32_t*>(pixels));
}
template <class D>
HWY_INLINE void storePixels(D d, hn::Vec<D> values, uint8_t* pixels) {
  hn::StoreU(values, d, reinterpret_cast<uint32_t*>(pixels));
}
template <class D>
HWY_INLINE hn::Vec<hn::Rebind<int32_t, D>> loadCoverage(D, const uint8_t* coverage) {
  const hn::Rebind<int32_t, D> di;
  return hn::PromoteTo(di, hn::LoadU(hn::Rebind<uint8_t, D>(), coverage));
}

// Each pixel becomes `colour` (0xRRGGBB) with its coverage as alpha.
void fillCoverageRow(uint8_t* pixels, const uint8_t* coverage, size_t count, uint32_t colour) {
  forEachVector(pixels, coverage, count, [colour](auto d, uint8_t* at, const uint8_t* weights) {
    const auto alpha = hn::ShiftLeft<24>(hn::BitCast(d, loadCoverage(d, weights)));
    storePixels(d, hn::Or(hn::Set(d, colour), alpha), at);
  });
}

// Each pixel takes `colour` (0xRRGGBB) over it by its coverage v: with
// w = v + 1, alpha A becomes A' = A + w − ((w × A) >> 8) − 1 and each channel c
// becomes c + trunc((g − c) × w / (A' + 1)) for the colour's channel g.
//
// The quotient is taken in float and truncated, which is exact: the numerator
// (at most 255 × 256 in size) and the divisor (1..256) are whole floats, and a
// quotient q that is not whole lies at least 1/256 short of the next whole
// number k away from zero, since the divisor is at most 256. Every multiple of
// 1/256 below 2^16 in size is a float (24 significant bits), so k ∓ 1/256 is
// one; division rounds correctly and rounding keeps order, so the float
// quotient stays between trunc(q) and k ∓ 1/256 and truncates to trunc(q).
void blendCoverageRow(uint8_t* pixels, const uint8_t* coverage, size_t count, uint32_t colour) {
  const auto channelOf = [colour](int shift) {
    return static_cast<int32_t>(colour >> shift & 0xFF);
  };
  const int32_t targetBlue = channelOf(0);
  const int32_t targetGreen = channelOf(8);
  const int32_t targetRed = channelOf(16);
  forEachVector(pixels, coverage, count, [&](auto du, uint8_t* at, const uint8_t* weights) {
    const hn::Rebind<int32_t, decltype(du)> di;
    const hn::Rebind<float, decltype(du)> df;
    const auto one = hn::Set(di, 1);
    const auto pixel = loadPixels(du, at);
    const auto channel = [&](auto shifted) {
      return hn::And(hn::BitCast(di, shifted), hn::Set(di, 0xFF));
    };
    const auto alpha = hn::BitCast(di, hn::ShiftRight<24>(pixel));
    const auto weight = loadCoverage(du, weights) + one;
    const auto newAlpha = alpha + weight - hn::ShiftRight<8>(weight * alpha) - one;
    const auto total = hn::ConvertTo(df, newAlpha + one);
    const auto mix = [&](auto c, int32_t target) {
      const auto pull = hn::ConvertTo(df, (hn::Set(di, target) - c) * weight);
      return hn::BitCast(du, c + hn::ConvertTo(di, pull / total));
    };
    const auto blue = mix(channel(pixel), targetBlue);
    const auto green = mix(channel(hn::ShiftRight<8>(pixel)), targetGreen);
    const auto red = mix(channel(hn::ShiftRight<16>(pixel)), targetRed);
    storePixels(
        du,
        hn::Or(hn::Or(blue, hn::ShiftLeft<8>(green)),
               hn::Or(hn::ShiftLeft<16>(red), hn::ShiftLeft<24>(hn::BitCast(du, newAlpha)))),
        at);
  });
}

}  // namespace HWY_NAMESPACE
}  // namespace quillo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillo {

HWY_EXPORT(fillCoverageRow);
HWY_EXPORT(blendCoverageRow);

namespace {

// Rows of the bitmap that its ink vector really holds (a hand-made or
// truncated bitmap never makes us read past the vector).
int32_t bitmapRows(const GlyphBitmap& bitmap) {
  if (bitmap.side <= 0) return 0;
  const size_t rows = bitmap.ink.size() / static_cast<size_t>(bitmap.side);
  return static_cast<int32_t>(std::min<size_t>(rows, static_cast<size_t>(bitmap.side)));
}

}  // namespace

GlyphMetrics measureGlyphInk(const GlyphBitmap& bitmap, int32_t charSize, int32_t charHeight,
                             bool smooth, FontPitch pitch, bool doubleByte) {
  if (pitch == FontPitch::fixed) return {doubleByte ? charSize : charSize / 2, charHeight};
  if (pitch != FontPitch::variable) return {std::min(charSize, 4), std::min(charHeight, 4)};

  // A character without ink (a space) keeps the starting values: rightmost
  // column 0 and topmost row `side`, so it measures min(charSize, 4) by
  // min(charHeight, 4) like any other blank.
  const int32_t side = bitmap.side;
  int32_t rightmost = 0;
  int32_t topmost = side;
  const int32_t rows = bitmapRows(bitmap);
  for (int32_t row = 0; row < rows; ++row) {
    const uint8_t* begin = bitmap.ink.data() + static_cast<size_t>(row) * side;
    // Only columns right of the rightmost ink found so far can move it.
    for (int32_t column = side - 1; column > rightmost; --column) {
      if (begin[column] != 0) {
        rightmost = column;
        break;
      }
    }
    if (topmost == side && std::any_of(begin, begin + side, [](uint8_t v) { return v != 0; })) {
      topmost = row;
    }
  }
  const int32_t scale = smooth ? 4 : 1;
  return {std::min(charSize, rightmost / scale + 4),
          std::min(charHeight, (side - topmost) / scale + 4)};
}

void sampleGlyphCoverage(const GlyphBitmap& bitmap, int32_t charSize, int32_t charHeight,
                         bool smooth, GlyphCoverage& out) {
  out.columns = 0;
  out.rows = 0;
  out.values.clear();
  out.rowPresent.clear();
  // A zero vertical step would leave every row on the bitmap's first one.
  if (charSize <= 0 || charHeight <= 0 || int64_t{charHeight} * 100 < charSize) return;

  const int64_t step = int64_t{charHeight} * 100 / charSize;
  out.columns = charSize;
  out.rows = charHeight;
  out.values.assign(static_cast<size_t>(charSize) * charHeight, 0);
  out.rowPresent.assign(static_cast<size_t>(charHeight), 0);

  const int32_t side = bitmap.side;
  const int32_t rows = bitmapRows(bitmap);
  const uint8_t* ink = bitmap.ink.data();
  for (int32_t u = 0; u < charHeight; ++u) {
    uint8_t* cell = out.values.data() + static_cast<size_t>(u) * charSize;
    if (smooth) {
      // A block reaching past the last bitmap row counts the rows it has; one
      // starting past it leaves the cell's row untouched.
      const int64_t top = u * int64_t{400} / step;
      if (top >= rows) continue;
      out.rowPresent[u] = 1;
      const int64_t bottom = std::min<int64_t>(top + 4, rows);
      const int32_t blocks = std::min(charSize, side / 4);
      for (int32_t j = 0; j < blocks; ++j) {
        int32_t count = 0;
        for (int64_t row = top; row < bottom; ++row) {
          const uint8_t* block = ink + static_cast<size_t>(row) * side + 4 * j;
          count += (block[0] != 0) + (block[1] != 0) + (block[2] != 0) + (block[3] != 0);
        }
        cell[j] = static_cast<uint8_t>(std::min(18 * count, 255));
      }
    } else {
      const int64_t row = u * int64_t{100} / step;
      if (row >= rows) continue;
      out.rowPresent[u] = 1;
      const uint8_t* source = ink + static_cast<size_t>(row) * side;
      const int32_t columns = std::min(charSize, side);
      for (int32_t j = 0; j < columns; ++j) cell[j] = source[j] != 0 ? 255 : 0;
    }
  }
}

namespace {

struct Rgb {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

Rgb rgbOf(int32_t colour) { return {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF}; }

Rgb halfway(Rgb a, Rgb b) {
  return {a.red + (b.red - a.red) / 2, a.green + (b.green - a.green) / 2,
          a.blue + (b.blue - a.blue) / 2};
}

// Corners in the order top-left, top-right, bottom-left, bottom-right.
enum Corner { topLeft, topRight, bottomLeft, bottomRight };

// The gradient's corners as seen on screen, by direction: 0 = A, 1 = B, 2 = the
// colour halfway between them.
constexpr uint8_t kCornerColours[9][4] = {
    {0, 0, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0},
    {0, 2, 2, 1}, {2, 0, 1, 2}, {1, 2, 2, 0}, {2, 1, 0, 2},
};

// The screen corner that each of the glyph's own corners lands on, by turn
// (upright, 90° clockwise, 180°, 90° counter-clockwise).
constexpr uint8_t kScreenCornerOf[4][4] = {
    {topLeft, topRight, bottomLeft, bottomRight},
    {topRight, bottomRight, topLeft, bottomLeft},
    {bottomRight, bottomLeft, topRight, topLeft},
    {bottomLeft, topLeft, bottomRight, topRight},
};

// start + trunc(i × delta / span) for i = 0, 1, 2 ..., stepped exactly with
// one division up front instead of one per pixel.
class ExactRamp {
 public:
  ExactRamp(int32_t start, int32_t delta, int32_t span)
      : start_(start),
        negative_(delta < 0),
        span_(span),
        wholeStep_((delta < 0 ? -delta : delta) / span),
        partStep_((delta < 0 ? -delta : delta) % span) {}

  int32_t value() const { return negative_ ? start_ - quotient_ : start_ + quotient_; }
  void advance() {
    quotient_ += wholeStep_;
    remainder_ += partStep_;
    if (remainder_ >= span_) {
      ++quotient_;
      remainder_ -= span_;
    }
  }

 private:
  int32_t start_;
  bool negative_;
  int32_t span_;
  int32_t wholeStep_;
  int32_t partStep_;
  int32_t quotient_ = 0;
  int32_t remainder_ = 0;
};

int32_t lerp(int32_t from, int32_t to, int32_t at, int32_t span) {
  return from + at * (to - from) / span;
}

Rgb lerp(Rgb from, Rgb to, int32_t at, int32_t span) {
  return {lerp(from.red, to.red, at, span), lerp(from.green, to.green, at, span),
          lerp(from.blue, to.blue, at, span)};
}

enum class WriteMode { coverage, coverageOver, ink, inkOver };

// Writes one layer pixel (bytes blue, green, red, alpha) from gradient colour
// (r, g, b) and coverage v.
// Division by 1..256 as a multiplication: for a numerator below 2^16 the
// quotient (n × (2^32 / d + 1)) >> 32 is exactly n / d, because the error of
// the reciprocal stays below 2^-16 while a fraction n / d falls at least 1/256
// short of the next whole number.
constexpr auto reciprocals = [] {
  std::array<uint64_t, 257> table{};
  for (uint64_t d = 1; d <= 256; ++d) table[d] = (uint64_t{1} << 32) / d + 1;
  return table;
}();

// trunc(n / d) for |n| < 2^16 and d in 1..256.
inline int32_t divideTowardZero(int32_t n, int32_t d) {
  const uint64_t magnitude = static_cast<uint64_t>(n < 0 ? -n : n);
  const auto quotient = static_cast<int32_t>((magnitude * reciprocals[d]) >> 32);
  return n < 0 ? -quotient : quotient;
}

// Writes one layer pixel (bytes blue, green, red, alpha) from gradient colour
// (r, g, b) and coverage v.
template <WriteMode mode>
inline void writePixel(uint8_t* pixel, int32_t r, int32_t g, int32_t b, int32_t v) {
  if constexpr (mode == WriteMode::coverage) {
    pixel[0] = static_cast<uint8_t>(b);
    pixel[1] = static_cast<uint8_t>(g);
    pixel[2] = static_cast<uint8_t>(r);
    pixel[3] = static_cast<uint8_t>(v);
  } else if constexpr (mode == WriteMode::coverageOver) {
    const int32_t alpha = pixel[3];
    // What the blend below gives in the commonest cases, without its arithmetic:
    // full ink is the colour, opaque; no ink leaves an opaque pixel as it is and
    // gives a transparent one the colour.
    if (v == 255 || (v == 0 && alpha == 0)) {
      pixel[0] = static_cast<uint8_t>(b);
      pixel[1] = static_cast<uint8_t>(g);
      pixel[2] = static_cast<uint8_t>(r);
      if (v == 255) pixel[3] = 255;
      return;
    }
    if (v == 0 && alpha == 255) return;
    const int32_t weight = v + 1;
    const int32_t newAlpha = alpha + weight - (weight * alpha >> 8) - 1;
    const int32_t total = newAlpha + 1;
    pixel[0] = static_cast<uint8_t>(pixel[0] + divideTowardZero((b - pixel[0]) * weight, total));
    pixel[1] = static_cast<uint8_t>(pixel[1] + divideTowardZero((g - pixel[1]) * weight, total));
    pixel[2] = static_cast<uint8_t>(pixel[2] + divideTowardZero((r - pixel[2]) * weight, total));
    pixel[3] = static_cast<uint8_t>(newAlpha);
  } else {
    const bool inked = v != 0;
    if (mode == WriteMode::inkOver && !inked) return;
    // Plain paper is opaque black, not transparent.
    pixel[0] = inked ? static_cast<uint8_t>(b) : 0;
    pixel[1] = inked ? static_cast<uint8_t>(g) : 0;
    pixel[2] = inked ? static_cast<uint8_t>(r) : 0;
    pixel[3] = 255;
  }
}

// Where the glyph's rows and columns land: the first pixel of glyph row u is
// `origin + u * rowStep`, and each next column is `columnStep` bytes on.
struct Placement {
  uint8_t* origin;
  ptrdiff_t rowStep;
  ptrdiff_t columnStep;
};

template <WriteMode mode>
void drawCell(const GlyphCoverage& glyph, const Rgb (&corners)[4], Placement place) {
  const int32_t columns = glyph.columns;
  const int32_t rows = glyph.rows;
  // A cell of one row or one column keeps its first edge's colour.
  const int32_t rowSpan = std::max(rows - 1, 1);
  const int32_t columnSpan = std::max(columns - 1, 1);
  for (int32_t u = 0; u < rows; ++u) {
    if (glyph.rowPresent[u] == 0) continue;
    const Rgb left = lerp(corners[topLeft], corners[bottomLeft], u, rowSpan);
    const Rgb right = lerp(corners[topRight], corners[bottomRight], u, rowSpan);
    ExactRamp red(left.red, right.red - left.red, columnSpan);
    ExactRamp green(left.green, right.green - left.green, columnSpan);
    ExactRamp blue(left.blue, right.blue - left.blue, columnSpan);
    const uint8_t* coverage = glyph.values.data() + static_cast<size_t>(u) * columns;
    uint8_t* pixel = place.origin + u * place.rowStep;
    if (left.red == right.red && left.green == right.green && left.blue == right.blue) {
      // A row of one colour (every gradient that runs only top to bottom).
      // The blend kernel's float division must round correctly, which 32-bit
      // ARM's vector unit does not promise: there the blend stays scalar.
      constexpr bool blendKernel = mode == WriteMode::coverageOver && !HWY_ARCH_ARM_V7;
      if constexpr (mode == WriteMode::coverage || blendKernel) {
        if (place.columnStep == 4) {
          const auto colour = static_cast<uint32_t>(left.red << 16 | left.green << 8 | left.blue);
          const auto count = static_cast<size_t>(columns);
          if constexpr (mode == WriteMode::coverage) {
            HWY_DYNAMIC_DISPATCH(fillCoverageRow)(pixel, coverage, count, colour);
          } else {
            HWY_DYNAMIC_DISPATCH(blendCoverageRow)(pixel, coverage, count, colour);
          }
          continue;
        }
      }
      for (int32_t j = 0; j < columns; ++j) {
        writePixel<mode>(pixel, left.red, left.green, left.blue, coverage[j]);
        pixel += place.columnStep;
      }
      continue;
    }
    for (int32_t j = 0; j < columns; ++j) {
      writePixel<mode>(pixel, red.value(), green.value(), blue.value(), coverage[j]);
      red.advance();
      green.advance();
      blue.advance();
      pixel += place.columnStep;
    }
  }
}

}  // namespace

bool drawGlyphCell(PixelBuffer& picture, const GlyphCoverage& glyph, const GlyphStyle& style,
                   int32_t x, int32_t y) {
  const int32_t columns = glyph.columns;
  const int32_t rows = glyph.rows;
  if (columns <= 0 || rows <= 0 || picture.empty()) return false;
  if (glyph.values.size() < static_cast<size_t>(columns) * rows ||
      glyph.rowPresent.size() < static_cast<size_t>(rows)) {
    return false;
  }
  // Turns 4..8, which the style command lets through, draw upright: our choice.
  const int32_t turn = style.glyphRotation <= 3 ? style.glyphRotation : 0;
  const bool sideways = turn == 1 || turn == 3;
  const int64_t screenWidth = sideways ? rows : columns;
  const int64_t screenHeight = sideways ? columns : rows;
  if (x < 0 || y < 0 || x + screenWidth > picture.width || y + screenHeight > picture.height) {
    return false;
  }

  const Rgb first = rgbOf(style.textColour);
  const Rgb second = style.secondColour == -1 ? first : rgbOf(style.secondColour);
  const Rgb palette[3] = {first, second, halfway(first, second)};
  // Directions above 8, which the style command can store, are one colour like
  // direction 0: our choice.
  const uint8_t(&onScreen)[4] =
      kCornerColours[style.gradientDirection <= 8 ? style.gradientDirection : 0];
  Rgb corners[4];  // in the glyph's own orientation
  for (int corner = 0; corner < 4; ++corner) {
    corners[corner] = palette[onScreen[kScreenCornerOf[turn][corner]]];
  }

  const ptrdiff_t pixelStep = 4;
  const ptrdiff_t lineStep = static_cast<ptrdiff_t>(picture.stride());
  auto at = [&](int32_t column, int32_t line) {
    return picture.row(line) + static_cast<ptrdiff_t>(column) * pixelStep;
  };
  Placement place{};
  switch (turn) {
    case 0:  // (j, u) → (x + j, y + u)
      place = {at(x, y), lineStep, pixelStep};
      break;
    case 1:  // (j, u) → (x + rows − 1 − u, y + j)
      place = {at(x + rows - 1, y), -pixelStep, lineStep};
      break;
    case 2:  // (j, u) → (x + columns − 1 − j, y + rows − 1 − u)
      place = {at(x + columns - 1, y + rows - 1), -lineStep, -pixelStep};
      break;
    default:  // (j, u) → (x + u, y + columns − 1 − j)
      place = {at(x, y + columns - 1), pixelStep, -lineStep};
      break;
  }

  const bool smooth = style.smooth != 0;
  const bool over = style.drawOver != 0;
  if (smooth) {
    if (over) {
      drawCell<WriteMode::coverageOver>(glyph, corners, place);
    } else {
      drawCell<WriteMode::coverage>(glyph, corners, place);
    }
  } else if (over) {
    drawCell<WriteMode::inkOver>(glyph, corners, place);
  } else {
    drawCell<WriteMode::ink>(glyph, corners, place);
  }
  return true;
}

bool drawGlyphOutlined(PixelBuffer& picture, const GlyphCoverage& glyph, const GlyphStyle& style,
                       int32_t x, int32_t y, int32_t outline) {
  // A copy whose position leaves the 32-bit range would lie off the picture.
  auto drawAt = [&](int64_t left, int64_t top) {
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    if (left < lowest || left > highest || top < lowest || top > highest) return false;
    return drawGlyphCell(picture, glyph, style, static_cast<int32_t>(left),
                         static_cast<int32_t>(top));
  };
  const int64_t h = outline;
  if (h == 0) return drawAt(x, y);
  if (h >= 11) {
    const int64_t d = h - 10;
    bool drawn = drawAt(x + d, y);
    drawn |= drawAt(x, y + d);
    drawn |= drawAt(x + d, y + d);
    return drawn;
  }
  // Any other offset, negative ones included (our choice: the same nine
  // copies, so a negative offset mirrors their order), draws around (x, y).
  bool drawn = false;
  for (const int64_t dx : {h, int64_t{0}, -h}) {
    for (const int64_t dy : {-h, int64_t{0}, h}) drawn |= drawAt(x + dx, y + dy);
  }
  return drawn;
}

}  // namespace quillo
#endif  // HWY_ONCE
