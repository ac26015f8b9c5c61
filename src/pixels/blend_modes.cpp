#include "pixels/blend_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace quillo {

namespace {

int softLight(int s, int d) {
  // t is worked in double precision and truncated toward zero, so that every
  // build gets the same integer.
  const double root = std::sqrt(static_cast<double>(256 - d));
  int delta;
  if (s <= 127) {
    delta = ((s - 128) * static_cast<int>(16384.0 - root)) >> 15;
  } else if (d <= 32) {
    delta = ((s - 128) * static_cast<int>(16384.0 - root * (768 - 8 * d))) >> 15;
  } else {
    delta = ((s - 128) * static_cast<int>(16384.0 - root)) >> 16;
  }
  return std::clamp(d + delta, 0, 255);
}

int vividLight(int s, int d) {
  if (s == 0) return 0;
  if (s <= 127) return std::max(0, 255 * (2 * s + d - 255) / (2 * s));  // `/` truncates
  if (s <= 254) return std::min(255, 255 * d / (510 - 2 * s));
  return 255;
}

int formula(int mode, int s, int d) {
  switch (static_cast<BlendMode>(mode)) {
    case BlendMode::normal:
      return s;
    case BlendMode::add:
      return std::min(d + s, 255);
    case BlendMode::reverseSubtract:
      return std::max(s - d, 0);
    case BlendMode::multiply:
      return s * d / 255;
    case BlendMode::divide:
      if (d == 0) return s == 0 ? 0 : 255;
      return std::min(255, 255 * s / d);
    case BlendMode::screen:
      return s + d - s * d / 255;
    case BlendMode::lighten:
      return std::max(s, d);
    case BlendMode::darken:
      return std::min(s, d);
    case BlendMode::difference:
      return std::abs(s - d);
    case BlendMode::exclusion:
      return s + d - 2 * (s * d / 255);
    case BlendMode::overlay:
      if (d <= 127) return 2 * s * d / 255;
      if (d == 128) return s;
      return 2 * d - 257 + s * (512 - 2 * d) / 255;
    case BlendMode::colourDodge:
      return std::min(255, 256 * d / (256 - s));
    case BlendMode::colourBurn:
      return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case BlendMode::linearBurn:
      return std::clamp(s + d - 255, 0, 255);
    case BlendMode::hardLight:
      if (s <= 127) return 2 * s * d / 255;
      if (s == 128) return d;
      return 2 * s - 257 + d * (512 - 2 * s) / 255;
    case BlendMode::softLight:
      return softLight(s, d);
    case BlendMode::vividLight:
      return vividLight(s, d);
    case BlendMode::linearLight:
      return std::clamp(d + 2 * s - 256, 0, 255);
    case BlendMode::pinLight:
      return s <= 127 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
  }
  return s;  // not a mode: draw the source as it is
}

void buildTables(BlendTables& t) {
  for (int mode = 0; mode < blendModeCount; ++mode) {
    for (int s = 0; s < 256; ++s) {
      for (int d = 0; d < 256; ++d) t.mode[mode][s * 256 + d] = blendFormula(mode, s, d);
    }
  }
  for (int i = 0; i < 511; ++i) {
    t.add[i] = static_cast<uint8_t>(std::min(i, 255));                  // i = d + s
    t.reverseSubtract[i] = static_cast<uint8_t>(std::max(i - 255, 0));  // i = s - d + 255
  }
  for (int c = 0; c <= 256; ++c) {
    for (int k = -255; k <= 256; ++k) {
      t.scaledBy255[c][k + 255] = static_cast<int16_t>(c * k / 255);  // `/` truncates
      t.scaledBy256[c][k + 255] = static_cast<int16_t>(c * k / 256);
    }
  }
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) t.product[a * 256 + b] = static_cast<uint8_t>(a * b / 255);
  }
  for (int e = 0; e < 256; ++e) t.reciprocal[0][e] = 0;
  for (int c = 1; c < 256; ++c) {
    for (int e = 0; e < 256; ++e) t.reciprocal[c][e] = static_cast<uint16_t>(e * 256 / c);
  }
}

// The row routines. Each mode's arithmetic is one lookup into its F table, so
// every mode costs the same; only the weighting differs between forms.

template <int Mode>
const uint8_t* modeTable() {
  return blendTables().mode[Mode].data();
}

// Blue, green and red of one pixel moved toward F by weight >> Shift; the
// shift floors. The alpha byte stays.
template <int Shift>
inline void blendColour(uint8_t* destination, const uint8_t* source, const uint8_t* f,
                        int32_t weight) {
  for (int c = 0; c < 3; ++c) {
    const int32_t d = destination[c];
    destination[c] = static_cast<uint8_t>(d + (((f[source[c] * 256 + d] - d) * weight) >> Shift));
  }
}

template <int Mode>
void plainOpaque(uint8_t* destination, const uint8_t* source, int32_t, size_t byteCount) {
  const uint8_t* f = modeTable<Mode>();
  for (size_t i = 0; i < byteCount; ++i) destination[i] = f[source[i] * 256 + destination[i]];
}

template <int Mode>
void plainPartial(uint8_t* destination, const uint8_t* source, int32_t opacity, size_t byteCount) {
  const BlendTables& tables = blendTables();
  const uint8_t* f = tables.mode[Mode].data();
  // Two modes weigh differently here: add scales the source rather than the
  // change, and difference rounds the change toward zero.
  if constexpr (Mode == static_cast<int>(BlendMode::add)) {
    for (size_t i = 0; i < byteCount; ++i) {
      destination[i] = tables.add[destination[i] + ((source[i] * opacity) >> 8)];
    }
  } else if constexpr (Mode == static_cast<int>(BlendMode::difference)) {
    const int16_t* scaled = tables.scaledBy256[opacity].data() + 255;
    for (size_t i = 0; i < byteCount; ++i) {
      const int32_t d = destination[i];
      destination[i] = static_cast<uint8_t>(d + scaled[f[source[i] * 256 + d] - d]);
    }
  } else {
    for (size_t i = 0; i < byteCount; ++i) {
      const int32_t d = destination[i];
      destination[i] = static_cast<uint8_t>(d + (((f[source[i] * 256 + d] - d) * opacity) >> 8));
    }
  }
}

template <int Mode>
void alphaOpaque(uint8_t* destination, const uint8_t* source, int32_t, size_t byteCount) {
  const uint8_t* f = modeTable<Mode>();
  for (size_t i = 0; i + 4 <= byteCount; i += 4) {
    blendColour<8>(destination + i, source + i, f, source[i + 3] + 1);
  }
}

template <int Mode>
void alphaPartial(uint8_t* destination, const uint8_t* source, int32_t opacity, size_t byteCount) {
  const uint8_t* f = modeTable<Mode>();
  for (size_t i = 0; i + 4 <= byteCount; i += 4) {
    blendColour<8>(destination + i, source + i, f, (opacity * (source[i + 3] + 1)) >> 8);
  }
}

template <int Mode>
void masked(uint8_t* destination, const uint8_t* source, const uint8_t* mask,
            const MaskWeights& weights, size_t byteCount) {
  const uint8_t* f = modeTable<Mode>();
  for (size_t i = 0; i + 4 <= byteCount; i += 4) {
    const int32_t weight = weights.weight[mask[i]];
    if (weight > 1) blendColour<8>(destination + i, source + i, f, weight);
  }
}

template <int Mode>
void maskedAlpha(uint8_t* destination, const uint8_t* source, const uint8_t* mask,
                 const MaskWeights& weights, size_t byteCount) {
  const uint8_t* f = modeTable<Mode>();
  for (size_t i = 0; i + 4 <= byteCount; i += 4) {
    const int32_t weight = weights.weight[mask[i]];
    if (weight > 1) blendColour<16>(destination + i, source + i, f, weight * (source[i + 3] + 1));
  }
}

// The masked forms take their opacity from the weights, so both variants hold
// the same routine.
template <size_t... Modes>
constexpr BlendRowTable makeRowTable(std::index_sequence<Modes...>) {
  BlendRowTable rows{};
  ((rows.plain[Modes][0] = &plainPartial<Modes>, rows.plain[Modes][1] = &plainOpaque<Modes>,
    rows.alpha[Modes][0] = &alphaPartial<Modes>, rows.alpha[Modes][1] = &alphaOpaque<Modes>,
    rows.mask[Modes][0] = rows.mask[Modes][1] = &masked<Modes>,
    rows.maskAlpha[Modes][0] = rows.maskAlpha[Modes][1] = &maskedAlpha<Modes>),
   ...);
  return rows;
}

constexpr BlendRowTable scalarRows = makeRowTable(std::make_index_sequence<blendModeCount>{});

}  // namespace

uint8_t blendFormula(int mode, int source, int destination) {
  return static_cast<uint8_t>(formula(mode, source, destination));
}

const BlendTables& blendTables() {
  // Static storage (zeroed, about 2 MB) filled once under the guard of the
  // function-local static; nothing is allocated.
  static BlendTables tables;
  [[maybe_unused]] static const bool built = (buildTables(tables), true);
  return tables;
}

void buildMaskWeights(MaskWeights& weights, int32_t progress, int32_t softness, int32_t opacity) {
  // Worked in 64 bits so that no progress or softness overflows; the values
  // the engine passes (0..256) never come near the limits.
  const int64_t p = progress;
  const int64_t v = softness;
  for (int64_t m = 0; m < 256; ++m) {
    int64_t base;
    if (softness == 256) {
      base = m >= 256 - p ? 256 : 0;
    } else {
      // No lower clamp: a weight below 2 means the pixel is not drawn.
      base = std::min(((m * v) >> 1) + ((v >> 1) * p) + p - 128 * v, int64_t{255}) + 1;
    }
    const int64_t weight = (opacity * base) >> 8;
    weights.weight[m] =
        static_cast<int32_t>(std::max<int64_t>(weight, std::numeric_limits<int32_t>::min()));
  }
}

const BlendRowTable& scalarBlendRows() { return scalarRows; }

}  // namespace quillo
