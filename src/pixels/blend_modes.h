// The 19 blend modes: how one layer's pixels are drawn onto the layer set
// below them, channel by channel, in four forms (plain, with the source's
// alpha, through a transition mask, both). The scalar routines are the truth;
// accelerated kernels (blend_kernels.h) give exactly their results.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillo {

constexpr int blendModeCount = 19;
constexpr int blendFormCount = 4;

enum class BlendMode : uint8_t {
  normal = 0,
  add = 1,
  reverseSubtract = 2,
  multiply = 3,
  divide = 4,
  screen = 5,
  lighten = 6,
  darken = 7,
  difference = 8,
  exclusion = 9,
  overlay = 10,
  colourDodge = 11,
  colourBurn = 12,
  linearBurn = 13,
  hardLight = 14,
  softLight = 15,
  vividLight = 16,
  linearLight = 17,
  pinLight = 18,
};

enum class BlendForm : uint8_t { plain = 0, alpha = 1, mask = 2, maskAlpha = 3 };

// The mode's value F(d, s) for destination value d and source value s
// (0..255 each), straight from its formula.
uint8_t blendFormula(int mode, int source, int destination);

// Tables built once, on first use (thread-safe); read-only afterwards.
struct BlendTables {
  // F_k for every mode, indexed [mode][source * 256 + destination]. Modes 1
  // and 2 are also kept in their one-dimensional forms below.
  std::array<std::array<uint8_t, 65536>, blendModeCount> mode;
  std::array<uint8_t, 511> add;              // [d + s] = min(d + s, 255)
  std::array<uint8_t, 511> reverseSubtract;  // [s - d + 255] = max(s - d, 0)
  // ⌊c × k / 255⌋ and ⌊c × k / 256⌋ rounded toward zero, c in 0..256, k in
  // -255..256 at index k + 255.
  std::array<std::array<int16_t, 512>, 257> scaledBy255;
  std::array<std::array<int16_t, 512>, 257> scaledBy256;
  std::array<uint8_t, 65536> product;  // [a * 256 + b] = ⌊a × b / 255⌋
  // [c][e] = ⌊e × 256 / c⌋ for c in 1..255 (row 0 unused), e in 0..255.
  std::array<std::array<uint16_t, 256>, 256> reciprocal;
};
const BlendTables& blendTables();

// One weight per mask value, rebuilt by the drawing thread before every masked
// draw from the layer's transition progress, softness and opacity.
struct MaskWeights {
  std::array<int32_t, 256> weight{};
};
void buildMaskWeights(MaskWeights& weights, int32_t progress, int32_t softness, int32_t opacity);

// Row routines. Byte counts are pixel counts × 4; rows point at the first pixel
// of the run. `opacity` is 0..255 in variant 0 and 256 (ignored) in variant 1.
// The mask row points at the mask layer's pixel under the first source pixel;
// its blue byte is the mask value.
using BlendRow = void (*)(uint8_t* destination, const uint8_t* source, int32_t opacity,
                          size_t byteCount);
using MaskedBlendRow = void (*)(uint8_t* destination, const uint8_t* source, const uint8_t* mask,
                                const MaskWeights& weights, size_t byteCount);

// Indexed [mode][variant], variant = opacity >> 8 (1 only when opaque).
struct BlendRowTable {
  BlendRow plain[blendModeCount][2];
  BlendRow alpha[blendModeCount][2];
  MaskedBlendRow mask[blendModeCount][2];
  MaskedBlendRow maskAlpha[blendModeCount][2];
};

// The scalar routines, the reference for every other.
const BlendRowTable& scalarBlendRows();

}  // namespace quillo
