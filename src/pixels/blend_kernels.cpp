// The blend row kernels, compiled once for every instruction set Highway
// targets (foreach_target.h includes this file again per target); the wrappers
// at the end dispatch each call to the best target the processor has.
//
// Each kernel reads whole vectors of bytes. Where a mode needs room for
// products, a vector is split into two vectors of 16-bit lanes: `even` holds
// bytes B and R of each pixel, `odd` holds G and A, each in its lane's low
// half. A weight per pixel, held in a 32-bit lane, then reaches the pixel's
// channels by a shift and an or (w | w << 16), with no shuffle. The routines'
// d + ((f − d) × w >> 8) is computed as (f × w + d × (256 − w)) >> 8: adding
// 256 × d before the floor shift adds d after it, so the two are equal, and
// for w in 0..256 every term of the second stays within 0..65280.
#include "pixels/blend_kernels.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "pixels/primitives.h"

// Read once, before the per-target passes.
#ifndef QUILLO_PIXELS_BLEND_KERNELS_MODES
#define QUILLO_PIXELS_BLEND_KERNELS_MODES
namespace quillo {
namespace {
// The modes with kernels, in all four forms and both variants: the same on
// every target but the scalar one, which keeps the scalar routines.
constexpr BlendMode acceleratedModes[] = {
    BlendMode::normal,      BlendMode::add,     BlendMode::reverseSubtract, BlendMode::multiply,
    BlendMode::screen,      BlendMode::lighten, BlendMode::darken,          BlendMode::difference,
    BlendMode::exclusion,   BlendMode::overlay, BlendMode::hardLight,       BlendMode::linearBurn,
    BlendMode::linearLight, BlendMode::pinLight};
}  // namespace
}  // namespace quillo
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixels/blend_kernels.cpp"
#include "pixels/highway_targets.h"

HWY_BEFORE_NAMESPACE();
namespace quillo {
namespace HWY_NAMESPACE {
#if HWY_TARGET == HWY_SCALAR
// One-byte vectors cannot be split into 16-bit lanes: this target, the
// fallback for processors without SSSE3 (Highway builds it in place of EMU128
// with GCC before 12.3), keeps the scalar routines.
const BlendRowTable* targetKernels() { return &scalarBlendRows(); }
#else

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::Repartition<uint16_t, D8>;
using D32 = hn::Repartition<uint32_t, D8>;
using DI32 = hn::Repartition<int32_t, D8>;
using V8 = hn::Vec<D8>;
using V16 = hn::Vec<D16>;
using V32 = hn::Vec<D32>;

// A vector of pixels as two vectors of 16-bit lanes, one byte in each lane.
struct Wide {
  V16 even;  // B and R
  V16 odd;   // G and A
};

HWY_INLINE Wide widen(V8 bytes) {
  const D16 d16;
  const V16 lanes = hn::BitCast(d16, bytes);
  return {hn::And(lanes, hn::Set(d16, 0x00FF)), hn::ShiftRight<8>(lanes)};
}

HWY_INLINE V8 narrow(const Wide& wide) {
  return hn::BitCast(D8(), hn::Or(wide.even, hn::ShiftLeft<8>(wide.odd)));
}

// ⌊x / 255⌋, exact for x in 0..65025 (every product of two bytes).
HWY_INLINE V16 divideBy255(V16 x) {
  return hn::ShiftRight<8>(x + hn::Set(D16(), 1) + hn::ShiftRight<8>(x));
}

// The weight of every lane and its complement 256 − w.
struct Weights {
  V16 even, evenRest;
  V16 odd, oddRest;
};

// Weights from one weight (0..256) per pixel in its 32-bit lane. With
// `keepAlpha` the alpha lanes get 0, which leaves the destination's alpha.
HWY_INLINE Weights pixelWeights(V32 weight, bool keepAlpha) {
  const D16 d16;
  const V16 full = hn::Set(d16, 256);
  const V16 even = hn::BitCast(d16, hn::Or(weight, hn::ShiftLeft<16>(weight)));
  const V16 odd = keepAlpha ? hn::BitCast(d16, weight) : even;
  return {even, full - even, odd, full - odd};
}

HWY_INLINE Weights uniformWeights(int32_t weight) {
  const D16 d16;
  const V16 w = hn::Set(d16, static_cast<uint16_t>(weight));
  const V16 rest = hn::Set(d16, static_cast<uint16_t>(256 - weight));
  return {w, rest, w, rest};
}

// d + ((f − d) × w >> 8) in every lane.
HWY_INLINE V8 mix(const Wide& f, const Wide& d, const Weights& w) {
  const D16 d16;
  const V16 even = hn::ShiftRight<8>(f.even * w.even + d.even * w.evenRest);
  // The odd result belongs in the high byte: keep it there instead of
  // shifting down and back up.
  const V16 odd = hn::And(f.odd * w.odd + d.odd * w.oddRest, hn::Set(d16, 0xFF00));
  return hn::BitCast(D8(), hn::Or(even, odd));
}

// The modes. `formula(s, d)` is F(d, s), on whole bytes when `bytewise` holds
// and on 16-bit lanes (values 0..255) otherwise. A mode whose partial-opacity
// plain form is not the usual mix gives it as `faded(s, d, opacity)`. Every
// mode of `acceleratedModes` has one.
template <BlendMode kMode>
struct ModeOps;

template <>
struct ModeOps<BlendMode::normal> {
  static constexpr bool bytewise = true;
  static V8 formula(V8 s, V8) { return s; }
};

template <>
struct ModeOps<BlendMode::add> {
  static constexpr bool bytewise = true;
  static V8 formula(V8 s, V8 d) { return hn::SaturatedAdd(s, d); }
  // min(d + ⌊s × a / 256⌋, 255)
  static V16 faded(V16 s, V16 d, V16 opacity) {
    return hn::Min(d + hn::ShiftRight<8>(s * opacity), hn::Set(D16(), 255));
  }
};

template <>
struct ModeOps<BlendMode::reverseSubtract> {
  static constexpr bool bytewise = true;
  static V8 formula(V8 s, V8 d) { return hn::SaturatedSub(s, d); }
};

template <>
struct ModeOps<BlendMode::multiply> {
  static constexpr bool bytewise = false;
  static V16 formula(V16 s, V16 d) { return divideBy255(s * d); }
};

template <>
struct ModeOps<BlendMode::screen> {
  static constexpr bool bytewise = false;
  static V16 formula(V16 s, V16 d) { return s + d - divideBy255(s * d); }
};

template <>
struct ModeOps<BlendMode::lighten> {
  static constexpr bool bytewise = true;
  static V8 formula(V8 s, V8 d) { return hn::Max(s, d); }
};

template <>
struct ModeOps<BlendMode::darken> {
  static constexpr bool bytewise = true;
  static V8 formula(V8 s, V8 d) { return hn::Min(s, d); }
};

template <>
struct ModeOps<BlendMode::difference> {
  static constexpr bool bytewise = true;
  // |s − d|: one of the two saturated differences is 0.
  template <class V>
  static V formula(V s, V d) {
    return hn::Or(hn::SaturatedSub(s, d), hn::SaturatedSub(d, s));
  }
  // d + (F − d) × a / 256 rounded toward zero: the step up and the step down
  // are scaled and floored apart (one of them is 0), which rounds the
  // magnitude down.
  static V16 faded(V16 s, V16 d, V16 opacity) {
    const V16 f = formula(s, d);
    const V16 up = hn::ShiftRight<8>(hn::SaturatedSub(f, d) * opacity);
    const V16 down = hn::ShiftRight<8>(hn::SaturatedSub(d, f) * opacity);
    return d + up - down;
  }
};

template <>
struct ModeOps<BlendMode::exclusion> {
  static constexpr bool bytewise = false;
  static V16 formula(V16 s, V16 d) { return s + d - hn::ShiftLeft<1>(divideBy255(s * d)); }
};

// Overlay's curve of x against the deciding value c: 2xc/255 below the
// middle, x at it, 2c − 257 + x(512 − 2c)/255 above it. Every branch is worked
// in every lane (wrapping where it does not apply) and the right one kept.
HWY_INLINE V16 overlayCurve(V16 x, V16 c) {
  const D16 d16;
  const V16 low = divideBy255(hn::ShiftLeft<1>(x * c));
  const V16 twice = hn::ShiftLeft<1>(c);
  const V16 high = twice - hn::Set(d16, 257) + divideBy255(x * (hn::Set(d16, 512) - twice));
  const V16 middle = hn::Set(d16, 128);
  return hn::IfThenElse(c < middle, low, hn::IfThenElse(c == middle, x, high));
}

template <>
struct ModeOps<BlendMode::overlay> {
  static constexpr bool bytewise = false;
  static V16 formula(V16 s, V16 d) { return overlayCurve(s, d); }
};

template <>
struct ModeOps<BlendMode::hardLight> {
  static constexpr bool bytewise = false;
  static V16 formula(V16 s, V16 d) { return overlayCurve(d, s); }
};

template <>
struct ModeOps<BlendMode::linearBurn> {
  static constexpr bool bytewise = true;
  // clamp(s + d − 255, 0, 255) = max(s − (255 − d), 0)
  static V8 formula(V8 s, V8 d) { return hn::SaturatedSub(s, hn::Not(d)); }
};

template <>
struct ModeOps<BlendMode::linearLight> {
  static constexpr bool bytewise = true;
  // clamp(d + 2s − 256, 0, 255) = d ± 2|s − 128|: one of `up` and `down` is 0,
  // and a twice-saturated step clamps as the whole step would.
  static V8 formula(V8 s, V8 d) {
    const V8 half = hn::Set(D8(), 128);
    const V8 up = hn::SaturatedSub(s, half);
    const V8 down = hn::SaturatedSub(half, s);
    const V8 raised = hn::SaturatedAdd(hn::SaturatedAdd(d, up), up);
    return hn::SaturatedSub(hn::SaturatedSub(raised, down), down);
  }
};

template <>
struct ModeOps<BlendMode::pinLight> {
  static constexpr bool bytewise = true;
  // s ≤ 127: min(d, 2s); above: max(d, 2s − 255). Below the middle 2s − 255
  // saturates to 0 and the max keeps min(d, 2s); above it 2s saturates to 255
  // and the min keeps d.
  static V8 formula(V8 s, V8 d) {
    return hn::Max(hn::Min(d, hn::SaturatedAdd(s, s)), hn::SaturatedSub(s, hn::Not(s)));
  }
};

// F for every byte, as bytes or as 16-bit lanes.
template <class Mode>
HWY_INLINE Wide wideFormula(V8 s, V8 d, const Wide& dw) {
  if constexpr (Mode::bytewise) {
    return widen(Mode::formula(s, d));
  } else {
    const Wide sw = widen(s);
    return {Mode::formula(sw.even, dw.even), Mode::formula(sw.odd, dw.odd)};
  }
}

template <class Mode>
HWY_INLINE V8 byteFormula(V8 s, V8 d) {
  if constexpr (Mode::bytewise) {
    return Mode::formula(s, d);
  } else {
    return narrow(wideFormula<Mode>(s, d, widen(d)));
  }
}

// Runs `step(source, destination, mask)` over the row one vector at a time
// (`mask` points at the vector's mask pixels, or is null for an unmasked
// form). The last, partial vector goes through zero-filled copies, so that no
// byte outside the run is read or written.
template <bool kMasked, class Step>
HWY_INLINE void forEachVector(uint8_t* destination, const uint8_t* source, const uint8_t* mask,
                              size_t byteCount, const Step& step) {
  const D8 d8;
  const size_t lanes = hn::Lanes(d8);
  size_t i = 0;
  for (; i + lanes <= byteCount; i += lanes) {
    const uint8_t* m = kMasked ? mask + i : nullptr;
    hn::StoreU(step(hn::LoadU(d8, source + i), hn::LoadU(d8, destination + i), m), d8,
               destination + i);
  }
  const size_t rest = byteCount - i;
  if (rest == 0) return;
  HWY_ALIGN uint8_t s[HWY_MAX_BYTES] = {};
  HWY_ALIGN uint8_t d[HWY_MAX_BYTES] = {};
  HWY_ALIGN uint8_t m[HWY_MAX_BYTES] = {};
  std::memcpy(s, source + i, rest);
  std::memcpy(d, destination + i, rest);
  if constexpr (kMasked) std::memcpy(m, mask + i, rest);
  hn::Store(step(hn::Load(d8, s), hn::Load(d8, d), kMasked ? m : nullptr), d8, d);
  std::memcpy(destination + i, d, rest);
}

// Source alpha + 1 (1..256) of every pixel in its 32-bit lane.
HWY_INLINE V32 alphaWeight(V8 s) {
  const D32 d32;
  return hn::ShiftRight<24>(hn::BitCast(d32, s)) + hn::Set(d32, 1);
}

template <class Mode>
struct PlainOpaque {
  V8 operator()(V8 s, V8 d, const uint8_t*) const { return byteFormula<Mode>(s, d); }
};

template <class Mode>
constexpr bool hasOwnFade = requires(V16 v) {
  Mode::faded(v, v, v);
};

template <class Mode>
struct PlainFaded {
  Weights weights;
  V16 opacity;
  V8 operator()(V8 s, V8 d, const uint8_t*) const {
    const Wide dw = widen(d);
    if constexpr (hasOwnFade<Mode>) {
      const Wide sw = widen(s);
      return narrow({Mode::faded(sw.even, dw.even, opacity), Mode::faded(sw.odd, dw.odd, opacity)});
    } else {
      return mix(wideFormula<Mode>(s, d, dw), dw, weights);
    }
  }
};

template <class Mode, bool kOpaque>
struct Alpha {
  V16 opacity;
  V8 operator()(V8 s, V8 d, const uint8_t*) const {
    V32 weight = alphaWeight(s);
    if constexpr (!kOpaque) {
      // a × (A + 1) >> 8 fits 16 bits; the upper half of each 32-bit lane is
      // 0 and stays 0.
      const D16 d16;
      weight = hn::BitCast(D32(), hn::ShiftRight<8>(hn::BitCast(d16, weight) * opacity));
    }
    const Wide dw = widen(d);
    return mix(wideFormula<Mode>(s, d, dw), dw, pixelWeights(weight, true));
  }
};

// The weight of every pixel under `mask` (its blue byte picks the weight),
// with weights below 2, which leave the pixel as it is, made 0.
HWY_INLINE V32 maskWeights(const int32_t* table, const uint8_t* mask) {
  // The weights are looked up one by one, from indices stored all at once:
  // that beats the gather instruction on processors whose microcode slows
  // gathers down for safety, and beats loading each mask byte on its own.
  const DI32 di32;
  HWY_ALIGN int32_t index[HWY_MAX_BYTES / 4];
  HWY_ALIGN int32_t looked[HWY_MAX_BYTES / 4];
  hn::Store(hn::And(hn::BitCast(di32, hn::LoadU(D8(), mask)), hn::Set(di32, 0xFF)), di32, index);
  for (size_t k = 0; k < hn::Lanes(di32); ++k) looked[k] = table[index[k]];
  const auto weight = hn::Load(di32, looked);
  return hn::BitCast(D32(), hn::IfThenElseZero(weight > hn::Set(di32, 1), weight));
}

template <class Mode>
struct Masked {
  const int32_t* table;
  V8 operator()(V8 s, V8 d, const uint8_t* mask) const {
    const Wide dw = widen(d);
    return mix(wideFormula<Mode>(s, d, dw), dw, pixelWeights(maskWeights(table, mask), true));
  }
};

// One colour channel of every pixel, d + ((f − d) × w >> 16) as
// (f × w + d × (65536 − w)) >> 16, back in its place in the pixel.
template <int kShift>
HWY_INLINE V32 mixChannel(V32 f, V32 d, V32 w, V32 rest) {
  const V32 byte = hn::Set(D32(), 0xFF);
  const V32 fc = hn::And(hn::ShiftRight<kShift>(f), byte);
  const V32 dc = hn::And(hn::ShiftRight<kShift>(d), byte);
  return hn::ShiftLeft<kShift>(hn::ShiftRight<16>(fc * w + dc * rest));
}

// The mask weight times source alpha + 1 reaches 65536, too wide for 16-bit
// lanes: each colour channel is worked in the 32-bit lanes of its pixels.
template <class Mode>
struct MaskedAlpha {
  const int32_t* table;
  V8 operator()(V8 s, V8 d, const uint8_t* mask) const {
    const D32 d32;
    const V32 w = maskWeights(table, mask) * alphaWeight(s);
    const V32 rest = hn::Set(d32, 65536) - w;
    const V32 f = hn::BitCast(d32, byteFormula<Mode>(s, d));
    const V32 dp = hn::BitCast(d32, d);
    const V32 alpha = hn::And(dp, hn::Set(d32, 0xFF000000u));
    const V32 colour = hn::Or(hn::Or(mixChannel<0>(f, dp, w, rest), mixChannel<8>(f, dp, w, rest)),
                              mixChannel<16>(f, dp, w, rest));
    return hn::BitCast(D8(), hn::Or(colour, alpha));
  }
};

template <class Mode>
void plainOpaqueRow(uint8_t* destination, const uint8_t* source, int32_t, size_t byteCount) {
  forEachVector<false>(destination, source, nullptr, byteCount, PlainOpaque<Mode>{});
}

template <class Mode>
void plainFadedRow(uint8_t* destination, const uint8_t* source, int32_t opacity, size_t byteCount) {
  const PlainFaded<Mode> step{uniformWeights(opacity),
                              hn::Set(D16(), static_cast<uint16_t>(opacity))};
  forEachVector<false>(destination, source, nullptr, byteCount, step);
}

template <class Mode, bool kOpaque>
void alphaRow(uint8_t* destination, const uint8_t* source, int32_t opacity, size_t byteCount) {
  const Alpha<Mode, kOpaque> step{hn::Set(D16(), static_cast<uint16_t>(opacity))};
  forEachVector<false>(destination, source, nullptr, byteCount, step);
}

template <class Mode>
void maskRow(uint8_t* destination, const uint8_t* source, const uint8_t* mask,
             const MaskWeights& weights, size_t byteCount) {
  forEachVector<true>(destination, source, mask, byteCount, Masked<Mode>{weights.weight.data()});
}

template <class Mode>
void maskAlphaRow(uint8_t* destination, const uint8_t* source, const uint8_t* mask,
                  const MaskWeights& weights, size_t byteCount) {
  forEachVector<true>(destination, source, mask, byteCount,
                      MaskedAlpha<Mode>{weights.weight.data()});
}

template <BlendMode kMode>
void install(BlendRowTable& table) {
  using Mode = ModeOps<kMode>;
  constexpr int m = static_cast<int>(kMode);
  table.plain[m][0] = plainFadedRow<Mode>;
  table.plain[m][1] = plainOpaqueRow<Mode>;
  table.alpha[m][0] = alphaRow<Mode, false>;
  table.alpha[m][1] = alphaRow<Mode, true>;
  table.mask[m][0] = maskRow<Mode>;
  table.mask[m][1] = maskRow<Mode>;
  table.maskAlpha[m][0] = maskAlphaRow<Mode>;
  table.maskAlpha[m][1] = maskAlphaRow<Mode>;
}

template <size_t... kModes>
BlendRowTable makeKernelTable(std::index_sequence<kModes...>) {
  BlendRowTable table = scalarBlendRows();
  (install<acceleratedModes[kModes]>(table), ...);
  return table;
}

// This target's routine table: the scalar routines with its kernels in place.
const BlendRowTable* targetKernels() {
  static const BlendRowTable table =
      makeKernelTable(std::make_index_sequence<std::size(acceleratedModes)>());
  return &table;
}

#endif  // HWY_TARGET == HWY_SCALAR

}  // namespace HWY_NAMESPACE
}  // namespace quillo
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quillo {

HWY_EXPORT(targetKernels);

namespace {

// Looked up on every call, so that forcing a target takes effect at once.
const BlendRowTable& dispatchedKernels() { return *HWY_DYNAMIC_DISPATCH(targetKernels)(); }

template <auto kForm, int kMode, int kVariant>
void dispatched(uint8_t* destination, const uint8_t* source, int32_t opacity, size_t byteCount) {
  (dispatchedKernels().*kForm)[kMode][kVariant](destination, source, opacity, byteCount);
}

template <auto kForm, int kMode, int kVariant>
void dispatched(uint8_t* destination, const uint8_t* source, const uint8_t* mask,
                const MaskWeights& weights, size_t byteCount) {
  (dispatchedKernels().*kForm)[kMode][kVariant](destination, source, mask, weights, byteCount);
}

// Puts the dispatching wrappers in the slots of one mode. The slots are known
// without asking a target, so that forcing the scalar target (which has no
// kernels) before first use costs nothing afterwards.
template <BlendMode kMode>
void installWrappers(BlendRowTable& table) {
  constexpr int m = static_cast<int>(kMode);
  table.plain[m][0] = dispatched<&BlendRowTable::plain, m, 0>;
  table.plain[m][1] = dispatched<&BlendRowTable::plain, m, 1>;
  table.alpha[m][0] = dispatched<&BlendRowTable::alpha, m, 0>;
  table.alpha[m][1] = dispatched<&BlendRowTable::alpha, m, 1>;
  table.mask[m][0] = dispatched<&BlendRowTable::mask, m, 0>;
  table.mask[m][1] = dispatched<&BlendRowTable::mask, m, 1>;
  table.maskAlpha[m][0] = dispatched<&BlendRowTable::maskAlpha, m, 0>;
  table.maskAlpha[m][1] = dispatched<&BlendRowTable::maskAlpha, m, 1>;
}

// An opaque layer in the normal mode's plain form copies all four bytes of
// every pixel (F = s), which the C library's copy, tuned for each processor,
// does fastest.
void copyRow(uint8_t* destination, const uint8_t* source, int32_t, size_t byteCount) {
  copyBytes(destination, source, byteCount);
}

template <size_t... kModes>
BlendRowTable makeAcceleratedTable(std::index_sequence<kModes...>) {
  BlendRowTable table = scalarBlendRows();
  (installWrappers<acceleratedModes[kModes]>(table), ...);
  table.plain[static_cast<int>(BlendMode::normal)][1] = copyRow;
  return table;
}

}  // namespace

const BlendRowTable& blendRows(bool accelerate) {
  if (!accelerate) return scalarBlendRows();
  static const BlendRowTable accelerated =
      makeAcceleratedTable(std::make_index_sequence<std::size(acceleratedModes)>());
  return accelerated;
}

std::vector<int64_t> availableKernelTargets() { return hwy::SupportedAndGeneratedTargets(); }

const char* kernelTargetName(int64_t target) { return hwy::TargetName(target); }

void forceKernelTarget(int64_t target) { hwy::SetSupportedTargetsForTest(target); }

}  // namespace quillo
#endif  // HWY_ONCE
