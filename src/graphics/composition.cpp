#include "graphics/composition.h"

#include <algorithm>
#include <string>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/threads.h"
#include "graphics/layer.h"
#include "pixels/primitives.h"

namespace quillo {

namespace {

// One drawing job: a rectangle of the child drawn onto the set, row by row.
// Lives on the compositor's stack while the workers run its bands.
struct DrawJob {
  uint8_t* destination = nullptr;  // the set's pixel under the first drawn pixel
  size_t destinationStride = 0;
  const uint8_t* source = nullptr;
  size_t sourceStride = 0;
  const uint8_t* mask = nullptr;  // null for the unmasked jobs
  size_t maskStride = 0;
  size_t byteCount = 0;  // of one row
  BlendRow row = nullptr;
  MaskedBlendRow maskedRow = nullptr;
  int32_t opacity = 256;
  const MaskWeights* weights = nullptr;
};

void drawRows(const void* parameters, int32_t firstRow, int32_t endRow) {
  const auto& job = *static_cast<const DrawJob*>(parameters);
  for (int32_t y = firstRow; y < endRow; ++y) {
    const auto k = static_cast<size_t>(y);
    job.row(job.destination + k * job.destinationStride, job.source + k * job.sourceStride,
            job.opacity, job.byteCount);
  }
}

void drawMaskedRows(const void* parameters, int32_t firstRow, int32_t endRow) {
  const auto& job = *static_cast<const DrawJob*>(parameters);
  for (int32_t y = firstRow; y < endRow; ++y) {
    const auto k = static_cast<size_t>(y);
    job.maskedRow(job.destination + k * job.destinationStride, job.source + k * job.sourceStride,
                  job.mask + k * job.maskStride, *job.weights, job.byteCount);
  }
}

struct Area {
  int64_t left, top, right, bottom;  // inclusive
};

// Children take part with the low 32 bits of their position, as the dirty
// marks do.
Area childRect(const Layer& child) {
  const int64_t x = static_cast<int32_t>(child.x);
  const int64_t y = static_cast<int32_t>(child.y);
  return {x, y, x + child.width - 1, y + child.height - 1};
}

bool isOccluder(const Layer& child, const Area& dirty) {
  if (child.visible != 1 || child.blendMode != 0 || child.opacity != 256 || child.hasAlpha != 0)
    return false;
  if (!child.transitionMaskName.empty() && child.transitionProgress != 256) return false;
  const Area r = childRect(child);
  return r.left <= dirty.left && r.top <= dirty.top && r.right >= dirty.right &&
         r.bottom >= dirty.bottom;
}

// The mask layer a child's transition names; null when the name is empty or
// names nothing. `failed` is set when the name cannot be resolved.
const Layer* findMask(Engine& engine, const Layer& child, bool& failed) {
  if (child.transitionMaskName.empty()) return nullptr;
  std::string& path = engine.graphics.maskPath;
  ObjectTree& layers = engine.objects.layers;
  if (resolvePath(engine, path, child.transitionMaskName, layers.currentPath, true) < 0) {
    failed = true;
    return nullptr;
  }
  // A missing group on the way is a resolution error; a missing last name
  // only means there is no mask.
  const ObjectNode* node = findNode(engine, layers, path, findPlain, &failed);
  return node ? node->layer : nullptr;
}

// Draws the part of `child` inside `dirty` onto the set. False after a report.
bool drawChild(Engine& engine, Layer& set, const ObjectNode& childNode, const Area& dirty) {
  const Layer& child = *childNode.layer;
  const PixelBuffer& pixels = child.pixels;
  if (pixels.empty() || child.blendMode < 0 || child.blendMode >= blendModeCount) return true;

  bool failed = false;
  const Layer* mask = findMask(engine, child, failed);
  if (failed) return false;
  const bool masked = mask && child.transitionProgress < 256;
  if (masked && (mask->width != child.width || mask->height != child.height)) {
    reportError(engine, error::maskSizeMismatch, 1,
                {childNode.name, child.width, child.height,
                 std::string_view(child.transitionMaskName), mask->width, mask->height});
    return false;
  }

  // The intersection of the child with the dirty rectangle, and of both with
  // the pixels really there.
  const Area r = childRect(child);
  const int64_t left = std::max(r.left, dirty.left);
  const int64_t top = std::max(r.top, dirty.top);
  const int64_t right = std::min({r.right, dirty.right, r.left + pixels.width - 1});
  const int64_t bottom = std::min({r.bottom, dirty.bottom, r.top + pixels.height - 1});
  if (right < left || bottom < top) return true;
  const auto sourceX = static_cast<size_t>(left - r.left);
  const auto sourceY = static_cast<int32_t>(top - r.top);

  DrawJob job;
  job.destination = set.pixels.row(static_cast<int32_t>(top)) + static_cast<size_t>(left) * 4;
  job.destinationStride = set.pixels.stride();
  job.source = pixels.row(sourceY) + sourceX * 4;
  job.sourceStride = pixels.stride();
  job.byteCount = static_cast<size_t>(right - left + 1) * 4;
  const int32_t opacity = std::clamp<int32_t>(child.opacity, 0, 256);
  const int variant = opacity >> 8;
  const BlendRowTable& rows = *engine.graphics.blendRows;
  const auto rowCount = static_cast<int32_t>(bottom - top + 1);

  if (masked) {
    // The mask must cover the drawn rows too; a mask layer without its
    // picture draws nothing rather than reading past it.
    if (mask->pixels.width != child.width || mask->pixels.height != child.height) return true;
    buildMaskWeights(engine.graphics.maskWeights, child.transitionProgress,
                     child.transitionSoftness, opacity);
    job.mask = mask->pixels.row(sourceY) + sourceX * 4;
    job.maskStride = mask->pixels.stride();
    job.weights = &engine.graphics.maskWeights;
    job.maskedRow = child.hasAlpha ? rows.maskAlpha[child.blendMode][variant]
                                   : rows.mask[child.blendMode][variant];
    postJob(engine, child.hasAlpha ? JobCode::drawMaskedSecondKind : JobCode::drawMaskedLayer, 0,
            rowCount, drawMaskedRows, &job);
  } else {
    job.opacity = opacity;
    job.row = child.hasAlpha ? rows.alpha[child.blendMode][variant]
                             : rows.plain[child.blendMode][variant];
    postJob(engine, child.hasAlpha ? JobCode::drawSecondKind : JobCode::drawLayer, 0, rowCount,
            drawRows, &job);
  }
  return true;
}

}  // namespace

int composeSet(Engine& engine, ObjectNode& setNode, int nested) {
  Layer& set = *setNode.layer;
  set.hasAlpha = static_cast<uint8_t>(1 - nested);
  if (set.pixels.empty() || set.needsCompose == 0) return 0;

  // The dirty rectangle is kept within the set.
  std::array<int64_t, 4>& d = set.dirtyRect;
  const int64_t maxX = set.width - 1;
  const int64_t maxY = set.height - 1;
  d = {std::clamp<int64_t>(d[0], 0, std::max<int64_t>(maxX, 0)),
       std::clamp<int64_t>(d[1], 0, std::max<int64_t>(maxY, 0)),
       std::clamp<int64_t>(d[2], 0, std::max<int64_t>(maxX, 0)),
       std::clamp<int64_t>(d[3], 0, std::max<int64_t>(maxY, 0))};
  const Area dirty{d[0], d[1], d[2], d[3]};

  std::array<int64_t, 4>& p = set.presentRect;
  p = {std::min(p[0], d[0]), std::min(p[1], d[1]), std::max(p[2], d[2]), std::max(p[3], d[3])};
  if (set.fullRedraw) {
    set.fullRedraw = 0;
    p = {0, 0, maxX, maxY};
  }

  const std::vector<ObjectNode*>& children = setNode.children;
  size_t first = 0;
  bool occluded = false;
  for (size_t i = children.size(); i-- > 0;) {
    const Layer* child = children[i]->layer;
    if (child && isOccluder(*child, dirty)) {
      first = i;
      occluded = true;
      break;
    }
  }
  if (!occluded) {
    const size_t bytes = static_cast<size_t>(dirty.right - dirty.left + 1) * 4;
    for (int64_t y = dirty.top; y <= dirty.bottom; ++y) {
      clearBytes(set.pixels.row(static_cast<int32_t>(y)) + static_cast<size_t>(dirty.left) * 4,
                 bytes);
    }
  }

  for (size_t i = first; i < children.size(); ++i) {
    ObjectNode& childNode = *children[i];
    Layer* child = childNode.layer;
    if (!child) continue;
    if (childNode.group && composeSet(engine, childNode, 1) != 0) return -1;
    if (child->visible == 0 || child->opacity <= 0) continue;
    if (!child->transitionMaskName.empty() && child->transitionProgress == 0) continue;
    const Area r = childRect(*child);
    if (r.left > dirty.right || r.top > dirty.bottom || r.right < dirty.left ||
        r.bottom < dirty.top)
      continue;
    if (child->textureMode != 0) continue;  // drawn by the GPU composer only
    if (!drawChild(engine, set, childNode, dirty)) return -1;
    child->drawn = 1;
  }
  return 0;
}

void clearDirtyState(ObjectNode& root) {
  if (Layer* layer = root.layer) {
    layer->changed = 0;
    layer->needsCompose = 0;
    layer->dirtyCount = 0;
    layer->presentRect = emptyPresentRect;
  }
  for (ObjectNode* child : root.children) clearDirtyState(*child);
}

}  // namespace quillo
