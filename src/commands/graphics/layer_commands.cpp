#include "commands/graphics/layer_commands.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/graphics/layer_lookup.h"
#include "common/memory_budget.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "display/windows.h"
#include "graphics/composition.h"
#include "graphics/layer.h"
#include "graphics/layer_images.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "pixels/primitives.h"
#include "scriptdata/command_args.h"
#include "vm/command_helpers.h"
#include "vm/variables.h"

namespace quillo {

namespace {

namespace layerArg = arg::layer;

// The mask and cross-fade names keep at most this many bytes (whole
// characters): their fields hold 260 bytes with the terminator.
constexpr size_t maxLayerNameBytes = 259;

// Opaque black, the colour a crop pads a picture with.
constexpr uint32_t opaqueBlack = 0xFF000000u;

int64_t wrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrappingSubtract(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrappingMultiply(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// A size argument as a buffer takes it; the range check keeps it from being
// negative, and anything past the 32-bit range is refused as too large anyway.
int32_t sizeFrom(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// Stores `value` when it differs from the field as the field keeps it: true
// when the field changed.
template <typename Field, typename Value>
bool update(Field& field, Value value) {
  const auto stored = static_cast<Field>(value);
  if (field == stored) return false;
  field = stored;
  return true;
}

// The record another layer argument names, for sharing; null after reporting
// a layer that is not there.
Layer* findSharedLayer(Engine& engine, std::string_view name) {
  const NamedLayer source = findNamedLayer(engine, name, nullptr);
  if (source.failed) return nullptr;
  if (!source.node || !source.node->layer) {
    reportError(engine, error::layerNotFound, 1, {commandName(engine, slot::layer), source.path});
    return nullptr;
  }
  return source.node->layer;
}

// A layer that does not exist is made when the arguments say how: a set
// from its size and key, a plain layer from a file or a layer to share, with
// a key. 0 with `node` set when the layer exists now; 0 with `node` null when
// there is nothing to change and no error; -1 after a report.
int createLayer(Engine& engine, const NamedLayer& named, std::optional<int64_t> key,
                ObjectNode*& node) {
  const Arguments& args = engine.vm.args;
  const bool hasFile = args.given(layerArg::file);
  const FetchedArgument* share = args.find(layerArg::share);
  if (named.isSet) {
    if (hasFile || share) {
      reportError(engine, error::sourceForLayerSet, 1);
      return -1;
    }
    const FetchedArgument* width = args.find(layerArg::width);
    const FetchedArgument* height = args.find(layerArg::height);
    if (!width || !height || !key) return 0;
    node =
        createLayerSet(engine, named.path, sizeFrom(width->value), sizeFrom(height->value), *key);
    return node ? 0 : -1;
  }
  if (!hasFile && !share) {
    if (engine.vm.switches.missingObjectErrors[slot::layer] == 0) return 0;
    reportError(engine, error::layerWithoutSource, 1, {named.path});
    return -1;
  }
  if (!key) {
    reportError(engine, error::layerWithoutKey, 1, {commandName(engine, slot::layer)});
    return -1;
  }
  // The shared record is found first, so that a missing one leaves no empty
  // node behind.
  Layer* shared = nullptr;
  if (share && !(shared = findSharedLayer(engine, share->text))) return -1;
  node = createNode(engine, engine.objects.layers, named.path, false, *key);
  if (!node) return -1;
  if (shared) {
    shareLayer(*node, *shared);
    return 0;
  }
  return newLayerRecord(engine, *node) ? 0 : -1;
}

// Gives an existing node a new key: true when its key or its place among its
// siblings changed, which changes the drawing order.
bool moveLayer(ObjectNode& node, int64_t key) {
  const auto& siblings = node.parent->children;
  const auto placeBefore = std::find(siblings.begin(), siblings.end(), &node) - siblings.begin();
  const int64_t keyBefore = node.key;
  moveNode(node, key);
  const auto placeAfter = std::find(siblings.begin(), siblings.end(), &node) - siblings.begin();
  return keyBefore != key || placeBefore != placeAfter;
}

// Argument 33 on a plain layer: the image file becomes its picture; an empty
// name leaves one transparent pixel. A failed load ends the run.
int loadImage(Engine& engine, ObjectNode& node, std::string_view file) {
  Layer& layer = *node.layer;
  invalidateInParents(engine, node);
  layer.sourceName.clear();
  const int result =
      file.empty() ? clearLayerImage(engine, layer) : loadLayerImage(engine, layer, file);
  if (result != 0) {
    engine.loop.quitFlag = 1;
    return -1;
  }
  return 0;
}

// Argument 35: the blue channel of another layer of the same size becomes
// this layer's alpha. A missing layer changes nothing; one of another size
// ends the run.
int copyAlphaFrom(Engine& engine, Layer& layer, std::string_view name) {
  const NamedLayer source = findNamedLayer(engine, name, nullptr);
  if (source.failed) return -1;
  if (!source.node || !source.node->layer) return 0;
  const Layer& mask = *source.node->layer;
  if (mask.width != layer.width || mask.height != layer.height) {
    showMessage(engine, "", sjisFromUtf8("レイヤ画像とマスクレイヤ画像のサイズが異なります。"));
    engine.loop.quitFlag = 1;
    return -1;
  }
  const PixelBuffer& from = mask.pixels;
  PixelBuffer& to = layer.pixels;
  if (!from.empty() && !to.empty()) {
    const int32_t width = std::min(from.width, to.width);
    const int32_t height = std::min(from.height, to.height);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* blue = from.row(y);
      uint8_t* alpha = to.row(y) + 3;
      for (int32_t x = 0; x < width; ++x) alpha[x * 4] = blue[x * 4];
    }
  }
  layer.hasAlpha = 1;
  return 0;
}

// Before a layer moves, the place it leaves is drawn again: a plain layer's in
// the sets above it, a set's own area and its ancestors'.
void invalidateOldPlace(Engine& engine, ObjectNode& node) {
  if (node.group) {
    markLayerDirty(node);
  } else {
    invalidateInParents(engine, node);
  }
}

// Arguments 4 and 15 (or 5 and 16): the position in pixels and in hundredths
// change together, fine = 100 × coarse and coarse = fine / 100. True when
// the layer moved.
bool setPosition(Engine& engine, ObjectNode& node, int64_t& coarse, int64_t& fine, int coarseArg,
                 int fineArg) {
  const Arguments& args = engine.vm.args;
  bool moved = false;
  if (const FetchedArgument* given = args.find(coarseArg)) {
    const int64_t value = applyFreeOperator(coarse, given->value, given->extra);
    if (value != coarse) {
      invalidateOldPlace(engine, node);
      coarse = value;
      fine = wrappingMultiply(value, 100);
      moved = true;
    }
  }
  if (const FetchedArgument* given = args.find(fineArg)) {
    const int64_t value = applyFreeOperator(fine, given->value, given->extra);
    if (value != fine) {
      invalidateOldPlace(engine, node);
      fine = value;
      coarse = value / 100;
      moved = true;
    }
  }
  return moved;
}

// Argument 7 or 8 on a layer set: the side takes its new length; once both
// sides are positive the set gets a cleared buffer of its size and is composed
// again at once, with every pending change applied first. A set with a side
// of 0 keeps no buffer, so nothing ever reads past one. 0, or -1 after a report.
int resizeLayerSet(Engine& engine, ObjectNode& node, int32_t& side, int64_t length) {
  Layer& set = *node.layer;
  markLayerDirty(node);
  const int32_t before = side;
  side = sizeFrom(length);
  if (set.width <= 0 || set.height <= 0) {
    replaceLayerPixels(set, PixelBuffer(), BudgetShare());
    return 0;
  }
  set.fullRedraw = 1;
  set.needsCompose = 1;
  set.dirtyRect = {0, 0, int64_t{set.width} - 1, int64_t{set.height} - 1};
  if (!allocateLayerPixels(engine, set.pixels, set.pixelShare, set.width, set.height)) {
    side = before;  // the buffer stayed as it was: so does the size
    return -1;
  }
  clearBytes(set.pixels.bytes.data(), set.pixels.bytes.size());
  markLayerDirty(node);
  applyPendingChanges(engine, *engine.objects.layers.root);
  return composeSet(engine, node, set.isWindowRoot ? 0 : 1) != 0 ? -1 : 0;
}

// Arguments 7 and 8 on a plain layer that was just given a picture: the
// picture's top-left part in a buffer of the new size, padded with opaque
// black. 0, or -1 after a report.
int cropLayer(Engine& engine, ObjectNode& node, int64_t newWidth, int64_t newHeight) {
  Layer& layer = *node.layer;
  invalidateInParents(engine, node);
  PixelBuffer cropped;
  BudgetShare croppedShare;
  if (!allocateLayerPixels(engine, cropped, croppedShare, sizeFrom(newWidth),
                           sizeFrom(newHeight))) {
    return -1;
  }
  fill32(cropped.bytes.data(), cropped.bytes.size(), opaqueBlack);
  const PixelBuffer& picture = layer.pixels;
  if (!picture.empty()) {
    const size_t rowBytes = static_cast<size_t>(std::min(picture.width, cropped.width)) * 4;
    const int32_t rows = std::min(picture.height, cropped.height);
    for (int32_t y = 0; y < rows; ++y) copyBytes(cropped.row(y), picture.row(y), rowBytes);
  }
  replaceLayerPixels(layer, std::move(cropped), std::move(croppedShare));
  layer.width = layer.pixels.width;
  layer.height = layer.pixels.height;
  invalidateInParents(engine, node);
  return 0;
}

// Arguments 7 and 8: a set's new size, or a crop of a plain layer's new picture.
int applySize(Engine& engine, ObjectNode& node) {
  const Arguments& args = engine.vm.args;
  const FetchedArgument* width = args.find(layerArg::width);
  const FetchedArgument* height = args.find(layerArg::height);
  if (!width && !height) return 0;
  Layer& layer = *node.layer;
  if (node.group) {
    if (width && resizeLayerSet(engine, node, layer.width, width->value) != 0) return -1;
    if (height && resizeLayerSet(engine, node, layer.height, height->value) != 0) return -1;
    return 0;
  }
  if (!args.given(layerArg::file)) {
    reportError(engine, error::cropWithoutFile, 1);
    return -1;
  }
  if (!width || !height) {
    reportError(engine, error::cropNeedsBothSizes, 1);
    return -1;
  }
  return cropLayer(engine, node, width->value, height->value);
}

// A name field: the text, or the text + "." + the number when one is given,
// cut to whole characters within the field.
void setNameField(std::string& field, std::string_view name, const FetchedArgument* number) {
  const std::string written =
      number ? std::string(name) + "." + std::to_string(number->value) : std::string(name);
  field.assign(leadingWholeCharacters(written, maxLayerNameBytes));
}

// The arguments that change a layer's properties, applied in the command's
// order; `changed` collects whether the drawing changed.
class PropertySetter {
 public:
  PropertySetter(const Arguments& args, bool& changed) : args_(args), changed_(changed) {}

  // The operator applied without bounds.
  template <typename Field>
  void free(int number, Field& field) {
    if (const FetchedArgument* given = args_.find(number)) {
      changed_ |= update(field, applyFreeOperator(field, given->value, given->extra));
    }
  }
  template <typename Field>
  void bounded(int number, Field& field, int64_t low, int64_t high) {
    if (const FetchedArgument* given = args_.find(number)) {
      changed_ |= update(field, applyBoundedOperator(field, given->value, given->extra, low, high));
    }
  }
  // The value as it is, whatever the operator.
  template <typename Field>
  void stored(int number, Field& field) {
    if (const FetchedArgument* given = args_.find(number)) changed_ |= update(field, given->value);
  }
  // Angles are operated on as whole numbers and kept as floats.
  void angle(int number, float& field) {
    if (const FetchedArgument* given = args_.find(number)) {
      const auto current = static_cast<int64_t>(field);
      changed_ |= update(field, applyFreeOperator(current, given->value, given->extra));
    }
  }
  // Values the script keeps in the layer: they never change the drawing.
  void userValue(int number, int64_t& field) {
    if (const FetchedArgument* given = args_.find(number)) {
      field = applyFreeOperator(field, given->value, given->extra);
    }
  }

 private:
  const Arguments& args_;
  bool& changed_;
};

}  // namespace

int64_t applyFreeOperator(int64_t current, int64_t value, int32_t operation) {
  switch (operation) {
    case 0:
      return value;
    case 1:
      return wrappingAdd(current, value);
    case 2:
      return wrappingSubtract(current, value);
    case 3:
      return wrappingMultiply(current, value);
    case 4:
      if (value == 0) return current;
      // The one quotient that does not fit wraps, as the others do.
      return value == -1 ? wrappingSubtract(0, current) : current / value;
    default:
      return current;
  }
}

int64_t applyBoundedOperator(int64_t current, int64_t value, int32_t operation, int64_t low,
                             int64_t high) {
  const int64_t result = applyFreeOperator(current, value, operation);
  switch (operation) {
    case 1:
      return std::min(result, high);
    case 2:
      return std::max(result, low);
    case 3:
      return std::clamp(result, low, high);
    case 4:
      return value == 0 ? current : std::clamp(result, low, high);
    default:
      return result;
  }
}

int64_t applyAtLeastOperator(int64_t current, int64_t value, int32_t operation, int64_t low) {
  const int64_t result = applyFreeOperator(current, value, operation);
  const bool bounded = operation == 2 || operation == 3 || (operation == 4 && value != 0);
  return bounded ? std::max(result, low) : result;
}

// layer name, [number], ... : creates the layer or layer set when it is new,
// then sets every property given, in a fixed order. Whatever changes the
// drawing marks the layer's area in the sets above it, once before (where the
// layer leaves a place) and once after.
int layerCommand(Engine& engine) {
  if (fetchArguments(engine, slot::layer) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* number = args.find(layerArg::number);
  const NamedLayer named = findNamedLayer(engine, args.text(layerArg::name), number);
  if (named.failed) return -1;
  ObjectNode* node = named.node;
  bool changed = false;

  std::optional<int64_t> key;
  if (number) key = number->value;
  if (const FetchedArgument* order = args.find(layerArg::order)) {
    key = applyAtLeastOperator(node ? node->key : 1, order->value, order->extra, 1);
    if (node) changed |= moveLayer(*node, *key);
  }
  if (!node) {
    if (createLayer(engine, named, key, node) != 0) return -1;
    if (!node) return 0;  // nothing to create it from, and no error asked for
  }
  if (!node->layer) return 0;  // a node whose record could not be made
  Layer& layer = *node->layer;
  PropertySetter set(args, changed);

  // The E-mote parameter comes before the picture, which a model loads with.
  set.bounded(layerArg::emote, layer.emoteParameter, 0, 256);
  if (const FetchedArgument* file = args.find(layerArg::file)) {
    if (node->group) {
      reportError(engine, error::sourceForLayerSet, 1);
      return -1;
    }
    if (loadImage(engine, *node, file->text) != 0) return -1;
    changed = true;
  }
  if (const FetchedArgument* alphaFrom = args.find(layerArg::alphaFrom);
      alphaFrom && copyAlphaFrom(engine, layer, alphaFrom->text) != 0) {
    return -1;
  }
  if (const FetchedArgument* mask = args.find(layerArg::transitionMask)) {
    setNameField(layer.transitionMaskName, mask->text, args.find(layerArg::transitionMaskNumber));
  }
  if (const FetchedArgument* show = args.find(layerArg::show)) {
    layer.pendingVisible = static_cast<uint8_t>(show->value);
    layer.pendingVisibleSet = 1;
  }
  if (const FetchedArgument* fade = args.find(layerArg::fade)) {
    layer.pendingOpacity =
        static_cast<int16_t>(applyBoundedOperator(layer.opacity, fade->value, fade->extra, 0, 256));
    layer.pendingOpacitySet = 1;
  }
  changed |= setPosition(engine, *node, layer.x, layer.fineX, layerArg::x, layerArg::fineX);
  changed |= setPosition(engine, *node, layer.y, layer.fineY, layerArg::y, layerArg::fineY);
  if (applySize(engine, *node) != 0) return -1;
  set.bounded(layerArg::transition, layer.transitionProgress, 0, 256);
  set.stored(layerArg::softness, layer.transitionSoftness);
  set.stored(layerArg::mode, layer.blendMode);
  // Textures (11, 12) and the capture layer (13) belong to the GPU composer;
  // without one there is nothing to build or capture, and they are passed over.
  set.free(layerArg::scaleX, layer.scaleX);
  set.free(layerArg::scaleY, layer.scaleY);
  set.angle(layerArg::yaw, layer.yaw);
  set.angle(layerArg::pitch, layer.pitch);
  set.angle(layerArg::roll, layer.roll);
  set.free(layerArg::centreX, layer.rotationCentreX);
  set.free(layerArg::centreY, layer.rotationCentreY);
  set.free(layerArg::view1, layer.viewParameters[0]);
  set.free(layerArg::view2, layer.viewParameters[1]);
  set.free(layerArg::view3, layer.viewParameters[2]);
  set.bounded(layerArg::tone, layer.toneColour, 0, 0x1000000);
  set.stored(layerArg::effect, layer.effect);
  if (const FetchedArgument* crossfade = args.find(layerArg::crossfade)) {
    setNameField(layer.crossfadeLayerName, crossfade->text, nullptr);
    changed = true;
  }
  set.bounded(layerArg::crossfadeRate, layer.crossfadeProgress, 0, 256);
  set.bounded(layerArg::smooth, layer.smoothFlag, 0, 1);
  // A refresh asks for the drawing now; the CPU compositor draws at the frame.
  if (args.given(layerArg::refresh)) changed = true;
  set.userValue(layerArg::valueA, layer.userValueA);
  set.userValue(layerArg::valueB, layer.userValueB);

  if (changed) {
    engine.graphics.redrawNeeded = 1;
    invalidateInParents(engine, *node);
  }
  return 0;
}

// deleteLayer name, [number]: the layer or layer set goes with everything
// below it; a missing one is no error.
int deleteLayerCommand(Engine& engine) {
  if (fetchArguments(engine, slot::deleteLayer) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const NamedLayer named = findNamedLayer(engine, args.text(arg::deleteLayer::name),
                                          args.find(arg::deleteLayer::number));
  if (named.failed) return -1;
  ObjectNode* node = named.node;
  if (!node || !node->layer) return 0;
  invalidateInParents(engine, *node);
  if (node->group) freeLayerSubtree(engine, *node);
  freeLayerNode(engine, *node);
  return 0;
}

namespace {

namespace selector = arg::layerInformation;

// The pixel at (x, y) of the layer's picture, or nothing outside it.
std::optional<uint32_t> pixelAt(const Layer& layer, int64_t x, int64_t y) {
  const PixelBuffer& pixels = layer.pixels;
  if (pixels.empty() || x < 0 || y < 0 || x >= std::min(layer.width, pixels.width) ||
      y >= std::min(layer.height, pixels.height)) {
    return std::nullopt;
  }
  return pixels.pixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

// The layer's pixel under a point of a window's picture: the point given, or
// the mouse. Nothing when the point is outside the picture or the layer.
std::optional<uint32_t> pixelUnderWindowPoint(const Engine& engine, const ObjectNode& node,
                                              int64_t windowNumber) {
  const Arguments& args = engine.vm.args;
  const WindowRecord& window =
      engine.display.windows[static_cast<size_t>(std::clamp<int64_t>(windowNumber, 0, 3))];
  const int64_t x = args.value(selector::pointX, window.mouseX);
  const int64_t y = args.value(selector::pointY, window.mouseY);
  if (x < 0 || y < 0 || x >= window.width || y >= window.height) return std::nullopt;
  // Where the layer lies in the window: its position and those of the named
  // sets above it added up (the tree's root has no name and no place).
  int64_t left = 0;
  int64_t top = 0;
  for (const ObjectNode* at = &node; at; at = at->parent) {
    if (at->name.empty() || !at->layer) continue;
    left += at->layer->x;
    top += at->layer->y;
  }
  return pixelAt(*node.layer, x - left, y - top);
}

// A side of the box around the pixels whose alpha is not 0: 1 top, 2 bottom,
// 3 left, 4 right (as rows and columns of the picture); -1 when there are no
// such pixels, 0 for any other side.
int64_t opaqueBound(const Layer& layer, int64_t side) {
  if (side < 1 || side > 4) return 0;
  const PixelBuffer& pixels = layer.pixels;
  if (pixels.empty()) return -1;
  int64_t top = -1;
  int64_t bottom = -1;
  int64_t left = std::numeric_limits<int64_t>::max();
  int64_t right = -1;
  for (int32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* row = pixels.row(y);
    for (int32_t x = 0; x < pixels.width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      if (top < 0) top = y;
      bottom = y;
      left = std::min<int64_t>(left, x);
      right = std::max<int64_t>(right, x);
    }
  }
  if (bottom < 0) return -1;
  const std::array<int64_t, 4> box{top, bottom, left, right};
  return box[static_cast<size_t>(side - 1)];
}

// Writes the answer of the first selector given into the result variable, as
// a number or, for the transition mask's name, a text. -1 after a report.
int writeAnswer(Engine& engine, const ObjectNode& node, const FetchedArgument& result) {
  const Arguments& args = engine.vm.args;
  const Layer& layer = *node.layer;
  const auto variable = static_cast<uint32_t>(result.refVariable);
  const int64_t element = result.refElement;
  const auto number = [&](int64_t value) {
    writeNumber(engine, variable, element, value);
    return 0;
  };
  // A pixel's colour, alpha or whole value, or -1 for no pixel.
  const auto colour = [&](std::optional<uint32_t> pixel) {
    return number(pixel ? int64_t{*pixel & 0xFFFFFFu} : -1);
  };
  const auto alpha = [&](std::optional<uint32_t> pixel) {
    return number(pixel ? int64_t{*pixel >> 24} : -1);
  };
  const auto whole = [&](std::optional<uint32_t> pixel) {
    return number(pixel ? int64_t{static_cast<int32_t>(*pixel)} : -1);
  };

  if (args.given(selector::exists)) return number(1);
  if (args.given(selector::visible)) return number(layer.visible);
  if (args.given(selector::opacity)) return number(layer.opacity);
  if (args.given(selector::transition)) return number(layer.transitionProgress);
  if (args.given(selector::transitionMask)) {
    if (referencedType(engine, result) == stringValue) {
      writeString(engine, variable, element, layer.transitionMaskName);
    }
    return 0;
  }
  if (args.given(selector::softness)) return number(layer.transitionSoftness);
  if (args.given(selector::x)) return number(layer.x);
  if (args.given(selector::y)) return number(layer.y);
  if (args.given(selector::order)) return number(node.key);
  if (args.given(selector::mode)) return number(layer.blendMode);
  if (args.given(selector::width)) return number(layer.width);
  if (args.given(selector::height)) return number(layer.height);
  if (args.given(selector::fineX)) return number(layer.fineX);
  if (args.given(selector::fineY)) return number(layer.fineY);
  if (args.given(selector::scaleX)) return number(layer.scaleX);
  if (args.given(selector::scaleY)) return number(layer.scaleY);
  if (args.given(selector::view1)) return number(layer.viewParameters[0]);
  if (args.given(selector::view2)) return number(layer.viewParameters[1]);
  if (args.given(selector::view3)) return number(layer.viewParameters[2]);
  if (args.given(selector::textureMode)) return number(layer.textureMode);
  if (const FetchedArgument* window = args.find(selector::screenColour)) {
    return colour(pixelUnderWindowPoint(engine, node, window->value));
  }
  if (const FetchedArgument* window = args.find(selector::screenAlpha)) {
    return alpha(pixelUnderWindowPoint(engine, node, window->value));
  }
  if (const FetchedArgument* window = args.find(selector::screenPixel)) {
    return whole(pixelUnderWindowPoint(engine, node, window->value));
  }
  if (args.given(selector::pixel)) {
    const FetchedArgument* x = args.find(selector::pointX);
    const FetchedArgument* y = args.find(selector::pointY);
    if (!x || !y) {
      reportError(engine, error::pointWithoutCoordinate, 1);
      return -1;
    }
    return colour(pixelAt(layer, x->value, y->value));
  }
  if (args.given(selector::opaqueBounds)) {
    return number(opaqueBound(layer, args.value(selector::pointX, 0)));
  }
  if (args.given(selector::valueA)) return number(layer.userValueA);
  if (args.given(selector::valueB)) return number(layer.userValueB);
  return number(0);
}

}  // namespace

// layerInformation name, [number], result, one selector: a property of the
// layer; the first selector given in the order of precedence decides. A
// missing layer empties the result.
int layerInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::layerInformation) != 0) return -1;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(selector::result);
  if (!result) return 0;
  const NamedLayer named =
      findNamedLayer(engine, args.text(selector::name), args.find(selector::number));
  if (named.failed) return -1;
  if (!named.node || !named.node->layer) {
    writeEmptyAnswer(engine, *result);
  } else if (writeAnswer(engine, *named.node, *result) != 0) {
    return -1;
  }
  return engine.loop.quitFlag ? -1 : 0;
}

}  // namespace quillo
