// The payload of a layer-tree node: a picture and how it is shown. A group
// node's layer is a layer set: it owns the buffer its children are composed
// into. One record may be shared by several nodes (refCount counts them).
// A record is never copied: its pixels' budget share is held once, by it.
//
// Threads: only the frame thread changes a Layer. Workers read the pixels and
// drawing fields of the layers a composition job names while the poster waits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/memory_budget.h"
#include "image/image_container.h"
#include "pixels/blend_modes.h"
#include "pixels/distortions.h"
#include "pixels/pixel_buffer.h"
#include "pixels/scaling.h"

namespace quillo {

// A presentation rectangle that holds nothing (left > right).
constexpr std::array<int64_t, 4> emptyPresentRect{999999999, 999999999, -999999999, -999999999};

struct Layer {
  uint8_t isWindowRoot = 0;  // the root layer set of one of the four windows
  uint8_t isTextTarget = 0;  // the message text's drawing target
  int32_t dirtyCount = 0;    // dirty marks since the set was last composed
  // Left, top, right, bottom to present; empty (left > right) when nothing is.
  std::array<int64_t, 4> presentRect = emptyPresentRect;
  std::array<int64_t, 4> dirtyRect{};  // left, top, right, bottom (inclusive) to recompose
  uint8_t needsCompose = 0;
  uint8_t fullRedraw = 0;
  uint8_t changed = 0;  // something in or below changed since the last presentation
  uint8_t drawn = 0;
  std::string transitionMaskName;  // path of the masked transition's mask layer
  int64_t refCount = 0;            // nodes that share this record
  int64_t userValueA = 0;
  int64_t userValueB = 0;
  int64_t x = 0;
  int64_t y = 0;
  int32_t width = 1;
  int32_t height = 1;
  int16_t opacity = 256;  // 0..256, 256 opaque
  int16_t transitionProgress = 256;
  int16_t transitionSoftness = 0;  // 256 = hard edge
  uint8_t hasAlpha = 0;            // the pixels' alpha byte is used when drawn
  int8_t blendMode = 0;            // 0..18
  uint8_t visible = 1;
  uint8_t pendingVisible = 0;
  uint8_t pendingVisibleSet = 0;
  int16_t pendingOpacity = 0;
  uint8_t pendingOpacitySet = 0;
  PixelBuffer pixels;  // width × height once a picture is given; empty before
  // The media budget's bytes for `pixels` (its bytes.size()): taken before
  // the buffer grows, given back with it. Pixels moved in or out of a layer
  // take their share along.
  BudgetShare pixelShare;
  uint8_t smoothFlag = 0;
  uint8_t textureMode = 0;  // 0 pixel buffer, 1 GPU textures, 2 E-mote model
  int64_t fineX = 0;        // hundredths of a pixel, kept at 100 × x
  int64_t fineY = 0;
  int64_t scaleX = 10000;  // hundredths of a percent
  int64_t scaleY = 10000;
  int64_t rotationCentreX = 0;  // hundredths of a pixel
  int64_t rotationCentreY = 0;
  std::array<int64_t, 3> viewParameters{};
  float yaw = 0;  // hundredths of a degree
  float pitch = 0;
  float roll = 0;
  int32_t emoteParameter = 128;
  int32_t toneColour = 0x808080;  // neutral
  uint8_t effect = 0;
  std::string crossfadeLayerName;
  int16_t crossfadeProgress = 0;
  std::string sourceName;  // the file last loaded into the layer
  std::array<float, 3> emoteFactors{1.0f, 1.0f, 1.0f};
  uint8_t emoteRun = 1;
  // The image container the imageContainer command attached: its file stays
  // in memory until the container is released, another one is attached, or
  // the record is freed (with its last name).
  std::unique_ptr<ImageContainer> container;
};

// Graphics state of the frame thread.
struct GraphicsState {
  // Processor features the player's settings allow for the blend kernels.
  uint8_t sseAllowed = 1;
  uint8_t sse2Allowed = 1;
  // The blend and scaling routines chosen at start-up for this processor and
  // settings.
  const BlendRowTable* blendRows = nullptr;
  const ScalingRoutines* scalingRoutines = nullptr;
  // The presenter's position tables, rebuilt only when a size changes.
  NearestPlan nearestPlan;
  BilinearPlan bilinearPlan;
  // Set when a pending change really changed a layer: the frame must redraw.
  uint8_t redrawNeeded = 0;
  // The transition mask's weights, rebuilt before each masked drawing job, and
  // its resolved path, kept so that resolving it every frame allocates nothing.
  MaskWeights maskWeights;
  std::string maskPath;
  // The image operation command's scratch: its resize plans and the swirl's
  // distance table (kept while the swirled size stays the same).
  NearestPlan resizeNearestPlan;
  BilinearPlan resizeBilinearPlan;
  SwirlTable swirlTable;
};

}  // namespace quillo
