#include "pixels/distortions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace quillo {
namespace {

// The part of `rect` that lies inside the picture, so that a careless caller
// still never reaches outside the buffer.
PixelRect clippedToPicture(const PixelBuffer& picture, const PixelRect& rect) {
  if (picture.empty()) return {};
  return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, picture.width - 1),
          std::min(rect.bottom, picture.height - 1)};
}

uint8_t* pixelAt(PixelBuffer& picture, int32_t x, int32_t y) {
  return picture.row(y) + static_cast<size_t>(x) * 4;
}

// The rectangle's pixels as they were before a filter starts writing over
// them, rows packed without a gap.
class RectCopy {
 public:
  RectCopy(const PixelBuffer& picture, const PixelRect& rect)
      : width_(rect.width()),
        bytes_(static_cast<size_t>(rect.width()) * 4 * static_cast<size_t>(rect.height())) {
    const size_t rowBytes = static_cast<size_t>(width_) * 4;
    for (int32_t y = 0; y < rect.height(); ++y) {
      std::memcpy(bytes_.data() + static_cast<size_t>(y) * rowBytes,
                  picture.row(rect.top + y) + static_cast<size_t>(rect.left) * 4, rowBytes);
    }
  }

  const uint8_t* at(int32_t x, int32_t y) const {
    return bytes_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + x) * 4;
  }

 private:
  int32_t width_;
  std::vector<uint8_t> bytes_;
};

// ---- Pixel shuffle ----

// The 24 orders of four elements, lexicographically: 0123, 0132, 0213, ...
constexpr std::array<std::array<uint8_t, 4>, 24> permutationsOfFour() {
  std::array<std::array<uint8_t, 4>, 24> table{};
  std::array<uint8_t, 4> order{0, 1, 2, 3};
  for (auto& entry : table) {
    entry = order;
    std::next_permutation(order.begin(), order.end());
  }
  return table;
}

constexpr auto blockPermutations = permutationsOfFour();

// Block corners in the order the permutations number them: top left, top
// right, bottom left, bottom right. Corner i takes the colour of corner
// order[i]; each keeps its own alpha.
void permuteBlock(PixelBuffer& picture, int32_t x, int32_t y, const std::array<uint8_t, 4>& order) {
  uint8_t* corners[4] = {pixelAt(picture, x, y), pixelAt(picture, x + 1, y),
                         pixelAt(picture, x, y + 1), pixelAt(picture, x + 1, y + 1)};
  uint8_t colours[4][3];
  for (int i = 0; i < 4; ++i) std::memcpy(colours[i], corners[i], 3);
  for (int i = 0; i < 4; ++i) std::memcpy(corners[i], colours[order[i]], 3);
}

// ---- Waves ----

// A phase beyond this is no longer held exactly by a double (and y + phase
// could overflow), so it is reduced modulo 360 first; below it the angle is
// taken as it is, which keeps sin and cos bit for bit those of the plain
// formula.
constexpr int64_t largestExactPhase = int64_t{1} << 53;

double degreesToRadians(int64_t position, int64_t phase) {
  if (phase > largestExactPhase || phase < -largestExactPhase) phase %= 360;
  return static_cast<double>(position + phase) * std::numbers::pi / 180;
}

// trunc(wave × amplitude), kept within ±limit: a source that far out is
// clamped to the rectangle's edge anyway.
int32_t displacement(double wave, int64_t amplitude, int32_t limit) {
  const double moved = std::trunc(wave * static_cast<double>(amplitude));
  return static_cast<int32_t>(std::clamp(moved, -double{1.0} * limit, double{1.0} * limit));
}

// position + shift clamped into 0..size − 1, summed wide enough for any
// size.
int32_t clampedSum(int32_t position, int32_t shift, int32_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{position} + shift, 0, size - 1));
}

// ---- Swirl ----

// The swirl table keeps distances in sixteenths of a pixel.
constexpr double distanceUnitsPerPixel = 16;

// Offsets from the rectangle's centre are taken in half pixels, so that the
// centre of an even-sized rectangle (which lies between pixels) is exact.
int64_t halfPixelsFromCentre(int32_t position, int32_t size) {
  return int64_t{2} * position - (size - 1);
}

void buildSwirlTable(SwirlTable& table, int32_t width, int32_t height) {
  table.width = width;
  table.height = height;
  table.distance.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  int32_t* out = table.distance.data();
  for (int32_t y = 0; y < height; ++y) {
    const double dy = static_cast<double>(halfPixelsFromCentre(y, height));
    for (int32_t x = 0; x < width; ++x) {
      const double dx = static_cast<double>(halfPixelsFromCentre(x, width));
      const double units = std::round(std::sqrt(dx * dx + dy * dy) * distanceUnitsPerPixel / 2);
      *out++ = static_cast<int32_t>(std::min(units, double{std::numeric_limits<int32_t>::max()}));
    }
  }
}

// Cosine and sine × 256 of one distance's turn, rounded: truncated, every
// small turn would have a cosine of 255 and shrink the picture toward its
// centre.
struct Turn {
  int32_t cosine;
  int32_t sine;
};

}  // namespace

void shufflePixels(PixelBuffer& picture, const PixelRect& requested, int32_t passes,
                   const std::function<uint32_t()>& nextRandom) {
  const PixelRect rect = clippedToPicture(picture, requested);
  if (rect.empty() || passes <= 0 || !nextRandom) return;
  for (int32_t pass = 0; pass < passes; ++pass) {
    // The grid moves one pixel right and down each pass; moved by two it is
    // the first grid again, so the offset wraps at 2. Blocks cut by the
    // rectangle's edge (the odd column or row left over) sit out the pass.
    const int32_t offset = pass % 2;
    const int32_t columns = (rect.width() - offset) / 2;
    const int32_t rows = (rect.height() - offset) / 2;
    const int64_t blocks = int64_t{columns} * rows;
    const bool forward = pass % 2 == 0;
    for (int64_t step = 0; step < blocks; ++step) {
      const int64_t block = forward ? step : blocks - 1 - step;
      const auto x = static_cast<int32_t>(rect.left + offset + block % columns * 2);
      const auto y = static_cast<int32_t>(rect.top + offset + block / columns * 2);
      permuteBlock(picture, x, y, blockPermutations[nextRandom() % 24]);
    }
  }
}

void wavePixels(PixelBuffer& picture, const PixelRect& requested, WaveDirection direction,
                int64_t amplitude, int64_t phase) {
  const PixelRect rect = clippedToPicture(picture, requested);
  if (rect.empty()) return;
  const int32_t width = rect.width();
  const int32_t height = rect.height();
  const bool alongRows = direction != WaveDirection::vertical;
  const bool alongColumns = direction != WaveDirection::horizontal;

  // The vertical displacement belongs to a column: worked out once for all.
  std::vector<int32_t> columnShift(alongColumns ? width : 0);
  for (int32_t x = 0; x < static_cast<int32_t>(columnShift.size()); ++x) {
    columnShift[x] = displacement(std::cos(degreesToRadians(x, phase)), amplitude, height);
  }

  const RectCopy before(picture, rect);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t rowShift =
        alongRows ? displacement(std::sin(degreesToRadians(y, phase)), amplitude, width) : 0;
    uint8_t* out = pixelAt(picture, rect.left, rect.top + y);
    for (int32_t x = 0; x < width; ++x, out += 4) {
      const int32_t sourceX = clampedSum(x, rowShift, width);
      const int32_t sourceY = alongColumns ? clampedSum(y, columnShift[x], height) : y;
      std::memcpy(out, before.at(sourceX, sourceY), 4);
    }
  }
}

void swirlPixels(PixelBuffer& picture, const PixelRect& requested, int64_t tenthsOfDegree,
                 SwirlTable& table) {
  const PixelRect rect = clippedToPicture(picture, requested);
  if (rect.empty() || tenthsOfDegree == 0) return;
  const int32_t width = rect.width();
  const int32_t height = rect.height();
  if (table.width != width || table.height != height ||
      table.distance.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    buildSwirlTable(table, width, height);
  }

  // The turn falls linearly from the full angle at the centre to none at
  // half the diagonal. Pixels share distances, so each distance's cosine and
  // sine are worked out once.
  const double halfDiagonal =
      std::sqrt(double{1.0} * width * width + double{1.0} * height * height) / 2 *
      distanceUnitsPerPixel;
  const double centreDegrees = static_cast<double>(tenthsOfDegree) / 10;
  std::vector<Turn> turns(static_cast<size_t>(halfDiagonal) + 1);
  for (size_t distance = 0; distance < turns.size(); ++distance) {
    const double degrees =
        centreDegrees * (halfDiagonal - static_cast<double>(distance)) / halfDiagonal;
    const double radians = degrees * std::numbers::pi / 180;
    turns[distance] = {static_cast<int32_t>(std::lround(std::cos(radians) * 256)),
                       static_cast<int32_t>(std::lround(std::sin(radians) * 256))};
  }
  constexpr Turn noTurn{256, 0};

  // Pixel (x, y) takes the pixel at its offset from the centre turned by
  // its distance's angle, rounded to the nearest pixel (halves up); a source
  // outside the rectangle is clamped to its edge. In half pixels the source
  // is centre + (c × dx − s × dy) / 256, and the pixel it falls in is
  // ⌊(that + 1) / 2⌋; the three steps meet in one shift.
  const RectCopy before(picture, rect);
  const int32_t* distance = table.distance.data();
  for (int32_t y = 0; y < height; ++y) {
    const int64_t dy = halfPixelsFromCentre(y, height);
    uint8_t* out = pixelAt(picture, rect.left, rect.top + y);
    for (int32_t x = 0; x < width; ++x, out += 4, ++distance) {
      const Turn turn = static_cast<size_t>(*distance) < turns.size() ? turns[*distance] : noTurn;
      const int64_t dx = halfPixelsFromCentre(x, width);
      const int64_t turnedX = int64_t{width - 1} * 256 + turn.cosine * dx - turn.sine * dy + 256;
      const int64_t turnedY = int64_t{height - 1} * 256 + turn.sine * dx + turn.cosine * dy + 256;
      const auto sourceX = static_cast<int32_t>(std::clamp<int64_t>(turnedX >> 9, 0, width - 1));
      const auto sourceY = static_cast<int32_t>(std::clamp<int64_t>(turnedY >> 9, 0, height - 1));
      std::memcpy(out, before.at(sourceX, sourceY), 4);
    }
  }
}

}  // namespace quillo
