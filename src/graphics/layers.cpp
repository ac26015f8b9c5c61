#include "graphics/layers.h"

#include <new>
#include <utility>
#include <vector>

#include "common/memory_budget.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "graphics/layer.h"

namespace quillo {

void releaseLayer(Layer* layer) {
  if (!layer || --layer->refCount > 0) return;
  delete layer;
}

Layer* newLayerRecord(Engine& engine, ObjectNode& node) {
  Layer* layer = new (std::nothrow) Layer();
  if (!layer) {
    reportError(engine, error::outOfMemory, 1);
    return nullptr;
  }
  layer->refCount = 1;
  releaseLayer(std::exchange(node.layer, layer));
  return layer;
}

void shareLayer(ObjectNode& node, Layer& layer) {
  if (node.layer == &layer) return;
  ++layer.refCount;
  releaseLayer(std::exchange(node.layer, &layer));
}

namespace {

PixelStatus allocateWithinBudget(MemoryBudget& budget, PixelBuffer& buffer, BudgetShare& share,
                                 int32_t width, int32_t height) {
  // Sizes the allocator refuses anyway are refused for what they are, before
  // their byte count (meaningless for a negative size) meets the budget.
  if (width > maxPixelWidth) return PixelStatus::tooWide;
  if (width < 0 || height < 0) return PixelStatus::badSize;
  const uint64_t held = share.bytes();
  if (!share.take(budget, pixelBufferBytes(width, height))) return PixelStatus::outOfMemory;
  const PixelStatus status = allocatePixels(buffer, width, height);
  // The buffer kept its old bytes, so the share goes back to them. Only a
  // growing buffer fails, so going back shrinks the share, which cannot fail.
  if (status != PixelStatus::ok) static_cast<void>(share.take(budget, held));
  return status;
}

// True for a buffer that was had; else reports why not.
bool reportUnlessAllocated(Engine& engine, PixelStatus status, int32_t width, int32_t height,
                           std::string_view fileName) {
  switch (status) {
    case PixelStatus::ok:
      return true;
    case PixelStatus::tooWide:
      showMessage(engine, "", sjisFromUtf8("ＣＧサイズが大きすぎます。X=%d, Y=%d"),
                  {width, height});
      reportError(engine, error::outOfMemory, 1);
      return false;
    case PixelStatus::badSize:
    case PixelStatus::outOfMemory:
      // The debug trace's line about the failed size writes nothing in this build.
      if (fileName.empty()) {
        reportError(engine, error::fileOutOfMemory, 1, {std::string_view()});
      } else {
        reportError(engine, error::outOfMemory, 1);
      }
      return false;
  }
  return false;
}

}  // namespace

bool allocateLayerPixels(Engine& engine, PixelBuffer& buffer, BudgetShare& share, int32_t width,
                         int32_t height, std::string_view fileName) {
  return reportUnlessAllocated(
      engine, allocateWithinBudget(engine.mediaMemory, buffer, share, width, height), width, height,
      fileName);
}

void replaceLayerPixels(Layer& layer, PixelBuffer&& picture, BudgetShare&& share) {
  layer.pixels = std::move(picture);
  layer.pixelShare = std::move(share);
}

ObjectNode* createLayerSet(Engine& engine, std::string_view path, int32_t width, int32_t height,
                           int64_t key) {
  ObjectNode* node = createNode(engine, engine.objects.layers, path, true, key);
  if (!node) return nullptr;
  Layer* layer = newLayerRecord(engine, *node);
  if (!layer) return node;
  layer->width = width;
  layer->height = height;
  // The record is new, so its buffer is allocated afresh and comes all zero:
  // transparent black, with nothing more to clear.
  allocateLayerPixels(engine, layer->pixels, layer->pixelShare, width, height);
  layer->fullRedraw = 1;
  layer->needsCompose = 1;
  layer->dirtyRect = {0, 0, int64_t{width} - 1, int64_t{height} - 1};
  markLayerDirty(*node);
  return node;
}

void markLayerDirty(ObjectNode& node) {
  for (ObjectNode* at = &node; at; at = at->parent) {
    Layer* layer = at->layer;
    if (!layer) continue;
    layer->changed = 1;
    const int64_t right = layer->x + layer->width - 1;
    const int64_t bottom = layer->y + layer->height - 1;
    std::array<int64_t, 4>& dirty = layer->dirtyRect;
    if (layer->dirtyCount == 0) {
      // The first mark reaches from the set's own origin.
      dirty = {0, 0, right, bottom};
      layer->dirtyCount = 1;
    } else {
      dirty[0] = std::min(dirty[0], layer->x);
      dirty[1] = std::min(dirty[1], layer->y);
      dirty[2] = std::max(dirty[2], right);
      dirty[3] = std::max(dirty[3], bottom);
      ++layer->dirtyCount;
    }
    layer->needsCompose = 1;
  }
}

void invalidateInParents(Engine&, ObjectNode& node) {
  for (ObjectNode* at = &node; at->parent && at->layer; at = at->parent) {
    const Layer& child = *at->layer;
    // Positions take part as 32-bit numbers, as the compositor draws them.
    const auto left = static_cast<int32_t>(child.x);
    const auto top = static_cast<int32_t>(child.y);
    const int32_t right = left + child.width - 1;
    const int32_t bottom = top + child.height - 1;
    Layer* set = at->parent->layer;
    if (!set) break;
    if (left >= set->width || top >= set->height || right < 0 || bottom < 0) continue;
    set->changed = 1;
    if (set->dirtyCount == 0 || set->needsCompose == 0) {
      set->dirtyRect = {left, top, right, bottom};
      set->needsCompose = 1;
      ++set->dirtyCount;
    } else {
      std::array<int64_t, 4>& dirty = set->dirtyRect;
      dirty = {std::min<int64_t>(dirty[0], left), std::min<int64_t>(dirty[1], top),
               std::max<int64_t>(dirty[2], right), std::max<int64_t>(dirty[3], bottom)};
    }
  }
}

void freeLayerNode(Engine& engine, ObjectNode& node) {
  if (Layer* layer = node.layer) {
    if (layer->isWindowRoot) {
      layer->isWindowRoot = 0;
      for (WindowRecord& window : engine.display.windows) {
        if (window.rootLayerSet == &node) window.rootLayerSet = nullptr;
      }
    }
    layer->isTextTarget = 0;
  }
  // The message text lets go of a target that goes.
  if (engine.message.target == &node) engine.message.target = nullptr;
  unlinkNode(node);
  destroyNode(engine.objects.layers, node);  // drops the node's reference
}

void freeLayerSubtree(Engine& engine, ObjectNode& set) {
  // A copy: freeing a child takes it out of the list being walked.
  const std::vector<ObjectNode*> children = set.children;
  for (ObjectNode* child : children) {
    if (child->group) freeLayerSubtree(engine, *child);
    freeLayerNode(engine, *child);
  }
}

void swapNodes(Engine& engine, ObjectNode& a, ObjectNode& b, int mode) {
  invalidateInParents(engine, a);
  invalidateInParents(engine, b);
  const int64_t keyOfA = a.key;
  moveNode(a, b.key);
  moveNode(b, keyOfA);
  std::swap(a.name, b.name);
  std::swap(a.hash, b.hash);
  if (mode != 2 || !a.layer || !b.layer) return;
  Layer& x = *a.layer;
  Layer& y = *b.layer;
  std::swap(x.visible, y.visible);
  std::swap(x.opacity, y.opacity);
  std::swap(x.transitionProgress, y.transitionProgress);
  std::swap(x.transitionSoftness, y.transitionSoftness);
  std::swap(x.blendMode, y.blendMode);
}

void applyPendingChanges(Engine& engine, ObjectNode& parent) {
  visitChildren(parent, [&](ObjectNode& node) {
    Layer* layer = node.layer;
    if (!layer) return 0;
    bool changed = false;
    if (layer->pendingVisibleSet) {
      layer->pendingVisibleSet = 0;
      changed = layer->visible != layer->pendingVisible;
      layer->visible = layer->pendingVisible;
    }
    if (layer->pendingOpacitySet) {
      layer->pendingOpacitySet = 0;
      changed = changed || layer->opacity != layer->pendingOpacity;
      layer->opacity = layer->pendingOpacity;
    }
    if (changed) {
      engine.graphics.redrawNeeded = 1;
      invalidateInParents(engine, node);
    }
    return 0;
  });
}

std::string_view currentLayerSet(const Engine& engine) { return engine.objects.layers.currentPath; }

}  // namespace quillo
