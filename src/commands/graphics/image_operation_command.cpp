/*
 * Runs the imageOperation command on one input layer, found by path and optional number, and on up
 * to three further layers, which are created when missing. Of the leading selectors (resizes,
 * rotation, filters) the first one given runs alone. When none is given, an optional text stamp
 * runs, then the first trailing selector given (compositions, trim, canvas extension, copies,
 * swaps). Most operations write into a fresh buffer with its own budget share and then install it
 * on the output layer, or on the input when there is no output. The parent sets are invalidated
 * before and after each change. The font slot the command may select is set back to 0 whenever run
 * returns.
 */
#include "commands/graphics/image_operation_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/graphics/layer_lookup.h"
#include "common/memory_budget.h"
#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/threads.h"
#include "display/presentation.h"
#include "display/windows.h"
#include "graphics/composition.h"
#include "graphics/layer.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "pixels/blur_filters.h"
#include "pixels/colour_filters.h"
#include "pixels/distortions.h"
#include "pixels/layer_combining.h"
#include "pixels/primitives.h"
#include "pixels/resampling.h"
#include "pixels/scale_job.h"
#include "scriptdata/command_args.h"
#include "vm/command_helpers.h"

namespace quillo {

namespace {

namespace imageArg = arg::imageOperation;

// The grey, fully transparent colour a canvas extension fills its new area with.
constexpr uint32_t transparentGrey = 0x00808080u;
// The largest size a resize may ask for, in pixels, each way.
constexpr int64_t maxResizeSide = 8192;

// Script numbers are 64-bit; positions and sizes are cut to this range before
// any arithmetic, far beyond every picture, so that sums cannot overflow.
constexpr int64_t farAway = int64_t{1} << 40;
// Clamps to ±2^40, so a script value of 2^50 becomes 2^40. The sum of a few such values, or one of
// them times 100 as in resize (about 1.1e14), stays far inside int64.
int64_t bounded(int64_t value) { return std::clamp(value, -farAway, farAway); }
// A corner as a picture coordinate: cut to 32 bits well outside every picture,
// beyond which how far it lies no longer matters.
int32_t pictureCoordinate(int64_t value) {
  // Clamps to ±2^30 before the cast, so 5,000,000,000 becomes 1,073,741,824 rather than wrapping
  // to an unrelated 32-bit value.
  return static_cast<int32_t>(std::clamp<int64_t>(value, -(1 << 30), 1 << 30));
}

// The selectors, in the order in which the first one given decides.
constexpr std::array<uint8_t, 29> leadingSelectors{imageArg::resizeNearest,
                                                   imageArg::resizeBilinear,
                                                   imageArg::resizeBicubic,
                                                   imageArg::resizeBilinearWorkers,
                                                   imageArg::resizeLanczos,
                                                   imageArg::rotate,
                                                   imageArg::saturation,
                                                   imageArg::colourBalance,
                                                   imageArg::sepia,
                                                   imageArg::brightness,
                                                   imageArg::threshold,
                                                   imageArg::flipVertical,
                                                   imageArg::mirrorHorizontal,
                                                   imageArg::mosaic,
                                                   imageArg::blur,
                                                   imageArg::blurHorizontal,
                                                   imageArg::blurVertical,
                                                   imageArg::shadow,
                                                   imageArg::shadowRunningSums,
                                                   imageArg::blurRunningSums,
                                                   imageArg::shuffle,
                                                   imageArg::waveHorizontal,
                                                   imageArg::waveVertical,
                                                   imageArg::waveDouble,
                                                   imageArg::swirl,
                                                   imageArg::invert,
                                                   imageArg::fillColour,
                                                   imageArg::setAlpha,
                                                   imageArg::fillWithAlpha};
// These are looked at only when no leading selector is given, after the text stamp. runTrailing
// leaves the rectangle unclamped for each selector whose argument number is at most extendCanvas's
// and clamps it for the rest.
constexpr std::array<uint8_t, 14> trailingSelectors{
    imageArg::stamp,      imageArg::stampKeepOpacity,
    imageArg::crossfade,  imageArg::maskedCrossfade,
    imageArg::eraseEqual, imageArg::keepEqual,
    imageArg::trim,       imageArg::extendCanvas,
    imageArg::duplicate,  imageArg::copyPixels,
    imageArg::swapNames,  imageArg::swapNamesAndLooks,
    imageArg::gpuCopy,    imageArg::gpuCapture};

// Counts every argument number from resizeNearest through resizeLanczos as a resize, so the resize
// selectors' argument numbers must stay contiguous.
bool isResize(int selector) {
  return selector >= imageArg::resizeNearest && selector <= imageArg::resizeLanczos;
}

// The filters whose result keeps the whole picture: only the rectangle changes.
bool keepsFullSize(int selector) {
  // For these four, filter copies the whole picture and changes only the rectangle inside it;
  // every other filter crops its result to the rectangle whenever it writes a fresh buffer.
  return selector == imageArg::threshold || selector == imageArg::fillColour ||
         selector == imageArg::setAlpha || selector == imageArg::fillWithAlpha;
}

// The largest value (argument 9) a filter takes; -1 for none.
int64_t valueBound(int selector) {
  // runLeading reports any value below 0 or above this bound before the filter runs: brightness
  // 300 fails with the range 0..256. A selector that returns -1 here (rotation, resizes, waves,
  // swirl, fills) takes any value.
  switch (selector) {
    case imageArg::saturation:
    case imageArg::brightness:
    case imageArg::threshold:
    case imageArg::mosaic:
    case imageArg::blur:
    case imageArg::blurHorizontal:
    case imageArg::blurVertical:
    case imageArg::blurRunningSums:
    case imageArg::shadow:
    case imageArg::shadowRunningSums:
    case imageArg::shuffle:
      return 256;
    case imageArg::colourBalance:
    case imageArg::sepia:
      return 0xFFFFFF;
    case imageArg::flipVertical:
    case imageArg::mirrorHorizontal:
    case imageArg::invert:
      return 1;
    case imageArg::trim:
      return 15;
    default:
      return -1;
  }
}

// One call of the command: its arguments, its layers and its rectangle.
class ImageOperation {
 public:
  // args_ refers to the arguments fetchArguments has just filled; the object lives for a single
  // command call.
  explicit ImageOperation(Engine& engine) : engine_(engine), args_(engine.vm.args) {}

  int run();

 private:
  Engine& engine_;
  const Arguments& args_;
  // Set by run before any member calls input(), and only to a node that has a layer record.
  ObjectNode* inputNode_ = nullptr;
  // Index 0 is output, 1 is second and 2 is third; an entry stays nullptr when its path argument
  // is absent.
  std::array<ObjectNode*, 3> outputs_{};  // arguments 1, 2, 3 when given
  // Inclusive corners set by chooseRectangle; the default for a 640×480 input is (0, 0, 639, 479).
  PixelRect rect_;
  // Argument 9, or 0 when absent; it is read once in run, before any selector is dispatched.
  int64_t value_ = 0;

  Layer& input() { return *inputNode_->layer; }
  // Returns nullptr both for an argument that is not given and for a node without a layer record.
  Layer* output(int index) { return outputs_[index] ? outputs_[index]->layer : nullptr; }

  int findFurtherLayers();
  void recomposeInputSet();
  void chooseRectangle(bool keepUnclamped);
  bool rectangleGiven() const;
  int reportValueRange(int argument, int64_t value, int64_t low, int64_t high);
  int reportForSelector(ErrorNumber number, int selector);

  int runLeading(int selector);
  int runTrailing(int selector);
  int resize(int selector);
  int rotate();
  int filter(int selector);
  void applyFilter(int selector, PixelBuffer& picture, const PixelRect& area, uint8_t hasAlpha);
  int stamp(bool keepTargetOpacity);
  int stampText();
  int crossfade(bool masked);
  int trim();
  int extendCanvas();
  int copyInto(bool withLooks);
  int swap(int selector);

  // Installs `picture`, with `share` holding its bytes, as the layer's pixels
  // and size, telling the sets above it what changed before and after.
  void install(ObjectNode& node, PixelBuffer&& picture, BudgetShare&& share);
  // Returns false after allocateLayerPixels refuses the size; callers then return -1 without
  // installing anything.
  bool allocate(PixelBuffer& picture, BudgetShare& share, int64_t width, int64_t height);
};

int ImageOperation::run() {
  const NamedLayer named =
      findNamedLayer(engine_, args_.text(imageArg::input), args_.find(imageArg::inputNumber));
  // The lookup has already reported the failure.
  if (named.failed) return -1;
  // Without an input there is nothing to do, and no further layer is made.
  if (!named.node || !named.node->layer) return 0;
  inputNode_ = named.node;
  // The further layers are found or created before dispatch, so a selector that never uses them
  // still leaves them in the tree.
  if (findFurtherLayers() != 0) return -1;
  // A layer set is composed from its children first, so the operation reads its current look.
  if (named.isSet) recomposeInputSet();
  value_ = args_.value(imageArg::value, 0);

  // The font slot the text stamp draws with holds only for this command.
  FontState& fonts = engine_.fonts;
  // Only the first leading selector given runs; the text stamp and every trailing selector are
  // then skipped.
  for (int selector : leadingSelectors) {
    if (args_.given(selector)) {
      fonts.currentSlot = 0;
      return runLeading(selector);
    }
  }
  // The slot is clamped to 0..7, so 9 selects slot 7.
  if (const FetchedArgument* slot = args_.find(imageArg::fontSlot)) {
    fonts.currentSlot = static_cast<int32_t>(std::clamp<int64_t>(slot->value, 0, 7));
  }
  // A failed stamp ends the command; a successful stamp goes on to the first trailing selector
  // given.
  if (args_.given(imageArg::textStamp)) {
    const int stamped = stampText();
    if (stamped != 0) {
      fonts.currentSlot = 0;
      return stamped;
    }
  }
  int result = 0;
  for (int selector : trailingSelectors) {
    if (args_.given(selector)) {
      result = runTrailing(selector);
      break;
    }
  }
  // Reset even when no selector was given, so the slot never outlasts the command.
  fonts.currentSlot = 0;
  return result;
}

// Draws the text character by character into the input layer with the current
// font slot's style from (left, top), each advancing the pen by its width; the
// value is the outline offset.
int ImageOperation::stampText() {
  const FetchedArgument* text = args_.find(imageArg::text);
  // Without the text argument the stamp fails with -1 and draws nothing.
  if (!text) return -1;
  FontState& fonts = engine_.fonts;
  // Read after run has set currentSlot from the fontSlot argument.
  const FontSlot& slot = fonts.slots[static_cast<size_t>(fonts.currentSlot)];
  int64_t penX = args_.value(imageArg::left, 0);
  const int64_t penY = args_.value(imageArg::top, 0);
  const std::string_view characters = text->text;
  // An offset beyond any picture draws nothing either way; cut it before it can overflow.
  const auto outline = static_cast<int32_t>(std::clamp<int64_t>(value_, -(1 << 20), 1 << 20));
  for (size_t at = 0; at < characters.size();) {
    const std::string_view rest = characters.substr(at);
    // drawGlyph returns the advance, which accumulates in 64 bits; only the coordinate passed is
    // cut to 32 bits.
    penX += drawGlyph(engine_, rest, fonts.currentSlot, slot.style, pictureCoordinate(penX),
                      pictureCoordinate(penY), outline, *inputNode_);
    // A quit request stops the drawing between characters and fails the command.
    if (engine_.loop.quitFlag) return -1;
    // A Shift-JIS lead byte with a byte after it starts a two-byte character: "あA" advances 2 and
    // then 1. A lead byte that is the last byte advances only 1, so the loop always ends.
    at += isLeadByte(static_cast<uint8_t>(rest[0])) && rest.size() >= 2 ? 2 : 1;
  }
  return 0;
}

int ImageOperation::findFurtherLayers() {
  // Pairs each path argument with its number argument, in the order of outputs_.
  static constexpr std::array<std::pair<uint8_t, uint8_t>, 3> paths{
      {{imageArg::output, imageArg::outputNumber},
       {imageArg::second, imageArg::secondNumber},
       {imageArg::third, imageArg::thirdNumber}}};
  for (size_t i = 0; i < paths.size(); ++i) {
    const FetchedArgument* path = args_.find(paths[i].first);
    if (!path) continue;
    const NamedLayer named = findNamedLayer(engine_, path->text, args_.find(paths[i].second));
    if (named.failed) return -1;
    // A set cannot receive pixels, so it is refused as any of the three.
    if (named.isSet) {
      reportError(engine_, error::outputIsLayerSet, 1, {named.path});
      return -1;
    }
    ObjectNode* node = named.node;
    if (!node) {
      // A path that names no node gets a new node with a fresh layer record; either step failing
      // fails the command.
      node = createNode(engine_, engine_.objects.layers, named.path, false, 1);
      if (!node || !newLayerRecord(engine_, *node)) return -1;
    } else if (!node->layer && !newLayerRecord(engine_, *node)) {
      return -1;
    }
    // The parents are told before anything is written, so that later operations redraw them.
    invalidateInParents(engine_, *node);
    outputs_[i] = node;
  }
  return 0;
}

void ImageOperation::recomposeInputSet() {
  Layer& set = input();
  // Marking comes first, so the pending changes applied next are composed into the set's picture.
  markForRecomposition(set);
  applyPendingChanges(engine_, *inputNode_);
  // A window root is composed with 0 and any other set with 1.
  composeSet(engine_, *inputNode_, set.isWindowRoot ? 0 : 1);
}

// Any one of the four corners counts, even one given as 0, so rotation, mosaic, shuffle and swap
// refuse it.
bool ImageOperation::rectangleGiven() const {
  return args_.given(imageArg::left) || args_.given(imageArg::top) ||
         args_.given(imageArg::right) || args_.given(imageArg::bottom);
}

// Each corner missing from the arguments takes the whole-picture default. With clamping, on a
// 640×480 layer, left -5 becomes 0 and right 1000 becomes 639. On an empty layer every corner
// becomes 0.
void ImageOperation::chooseRectangle(bool keepUnclamped) {
  const Layer& layer = input();
  int64_t left = bounded(args_.value(imageArg::left, 0));
  int64_t top = bounded(args_.value(imageArg::top, 0));
  int64_t right = bounded(args_.value(imageArg::right, int64_t{layer.width} - 1));
  int64_t bottom = bounded(args_.value(imageArg::bottom, int64_t{layer.height} - 1));
  if (!keepUnclamped) {
    const int64_t lastColumn = std::max<int64_t>(layer.width - 1, 0);
    const int64_t lastRow = std::max<int64_t>(layer.height - 1, 0);
    left = std::clamp<int64_t>(left, 0, lastColumn);
    right = std::clamp<int64_t>(right, 0, lastColumn);
    top = std::clamp<int64_t>(top, 0, lastRow);
    bottom = std::clamp<int64_t>(bottom, 0, lastRow);
  }
  // Corners kept unclamped may still lie far outside; pictureCoordinate only keeps them within 32
  // bits.
  rect_ = {pictureCoordinate(left), pictureCoordinate(top), pictureCoordinate(right),
           pictureCoordinate(bottom)};
}

// Always returns -1, so callers can return its result directly.
int ImageOperation::reportValueRange(int argument, int64_t value, int64_t low, int64_t high) {
  reportError(engine_, error::argumentOutOfRange, 1,
              {commandName(engine_, slot::imageOperation),
               argumentName(engine_, slot::imageOperation, argument), value, low, high});
  return -1;
}

int ImageOperation::reportForSelector(ErrorNumber number, int selector) {
  reportError(engine_, number, 1, {argumentName(engine_, slot::imageOperation, selector)});
  return -1;
}

// A width or height past INT32_MAX reaches allocateLayerPixels as INT32_MAX, and a negative one as
// -1.
bool ImageOperation::allocate(PixelBuffer& picture, BudgetShare& share, int64_t width,
                              int64_t height) {
  // Sizes past the 32-bit range are refused as a buffer too large would be.
  const auto side = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -1, INT32_MAX));
  };
  return allocateLayerPixels(engine_, picture, share, side(width), side(height));
}

// The layer's width and height follow the new buffer; hasAlpha is left alone, so callers set it
// afterwards.
void ImageOperation::install(ObjectNode& node, PixelBuffer&& picture, BudgetShare&& share) {
  Layer& layer = *node.layer;
  // The first invalidation covers the old size and the second the new one, so a shrink also
  // repaints the area it uncovers.
  invalidateInParents(engine_, node);
  replaceLayerPixels(layer, std::move(picture), std::move(share));
  layer.width = layer.pixels.width;
  layer.height = layer.pixels.height;
  markLayerDirty(node);
  invalidateInParents(engine_, node);
}

int ImageOperation::runLeading(int selector) {
  // The range check runs before the dispatch, so resize and rotate pass through it with bound -1
  // and are never refused here.
  if (const int64_t bound = valueBound(selector); bound >= 0 && (value_ < 0 || value_ > bound)) {
    return reportValueRange(imageArg::value, value_, 0, bound);
  }
  if (isResize(selector)) return resize(selector);
  if (selector == imageArg::rotate) return rotate();
  return filter(selector);
}

int ImageOperation::runTrailing(int selector) {
  // An unclamped rectangle lets a stamp or crossfade place the input partly or wholly outside the
  // output.
  chooseRectangle(selector <= imageArg::extendCanvas);
  switch (selector) {
    case imageArg::stamp:
    case imageArg::stampKeepOpacity:
      return stamp(selector == imageArg::stampKeepOpacity);
    case imageArg::crossfade:
    case imageArg::maskedCrossfade:
      return crossfade(selector == imageArg::maskedCrossfade);
    case imageArg::eraseEqual:
    case imageArg::keepEqual:
      // Compares the input's pixels with output(0)'s and writes the result into output(0).
      if (!output(0)) return reportForSelector(error::compositionWithoutOutput, selector);
      maskEqualPixels(output(0)->pixels, input().pixels,
                      selector == imageArg::eraseEqual ? EqualPixels::erase : EqualPixels::keep);
      // Only the output's pixels change, so only it is marked dirty.
      markLayerDirty(*outputs_[0]);
      return 0;
    case imageArg::trim:
      return trim();
    case imageArg::extendCanvas:
      return extendCanvas();
    case imageArg::duplicate:
    case imageArg::copyPixels:
      if (!output(0)) return reportForSelector(error::operationWithoutOutput, selector);
      return copyInto(selector == imageArg::duplicate);
    case imageArg::swapNames:
    case imageArg::swapNamesAndLooks:
      return swap(selector);
    default:
      // The GPU copy and capture work on textures; the CPU compositor keeps
      // none, so there is nothing to refill or capture.
      return 0;
  }
}

// --- Resizes and rotation ---------------------------------------------------

int ImageOperation::resize(int selector) {
  // Sizes in hundredths; 100 × a pixel argument, cut far below overflow.
  const int64_t fineWidth =
      bounded(args_.value(imageArg::fineWidth, bounded(args_.value(imageArg::newWidth, 0)) * 100));
  // Each fine size, in hundredths, defaults to 100 × the plain size: newWidth 320 without
  // fineWidth gives 32000.
  const int64_t fineHeight = bounded(
      args_.value(imageArg::fineHeight, bounded(args_.value(imageArg::newHeight, 0)) * 100));
  // Integer division truncates: fineWidth 12345 gives width 123, while fineWidth 99 gives 0, which
  // is refused below.
  const int64_t width = fineWidth / 100;
  const int64_t height = fineHeight / 100;
  // Width is checked before height, so only the width is reported when both are out of range; 0
  // and 9000 both fail.
  if (width < 1 || width > maxResizeSide) {
    return reportValueRange(imageArg::newWidth, width, 1, maxResizeSide);
  }
  if (height < 1 || height > maxResizeSide) {
    return reportValueRange(imageArg::newHeight, height, 1, maxResizeSide);
  }
  // Only 1 chooses the routine; another value does nothing.
  if (args_.value(selector, 0) != 1) return 0;

  // The sizes are validated even when the selector's value is not 1, so a bad size is still
  // reported.
  Layer& source = input();
  // The source rectangle is left unclamped, so it may reach outside the picture.
  chooseRectangle(true);
  FineRect fine;
  // Each fine corner defaults to 100 × its pixel corner: right 639 gives 63900.
  fine.left = bounded(args_.value(imageArg::fineLeft, int64_t{rect_.left} * 100));
  fine.top = bounded(args_.value(imageArg::fineTop, int64_t{rect_.top} * 100));
  fine.right = bounded(args_.value(imageArg::fineRight, int64_t{rect_.right} * 100));
  fine.bottom = bounded(args_.value(imageArg::fineBottom, int64_t{rect_.bottom} * 100));
  fine.width = fineWidth;
  fine.height = fineHeight;
  // The nearest and bicubic routines read this pixel rectangle; bilinear reads the fine one, and
  // Lanczos reads neither.
  const PixelRect whole{pictureCoordinate(fine.left / 100), pictureCoordinate(fine.top / 100),
                        pictureCoordinate(fine.right / 100), pictureCoordinate(fine.bottom / 100)};

  // Without an output the input is resized in place, through a fresh buffer.
  ObjectNode& targetNode = outputs_[0] ? *outputs_[0] : *inputNode_;
  Layer& target = *targetNode.layer;
  const auto newWidth = static_cast<int32_t>(width);
  const auto newHeight = static_cast<int32_t>(height);
  // An output's buffer is drawn into directly when it is not the input's.
  const bool ownOutput = outputs_[0] && &target != &source;
  // A target with no pixels never counts as the same size, so it always gets a fresh buffer.
  const bool sameSize = target.pixels.width == newWidth && target.pixels.height == newHeight &&
                        !target.pixels.empty();
  // Both sides must shrink strictly: 640×480 to 320×480 does not qualify.
  const bool shrinkInPlace =
      target.smoothFlag && newWidth < target.pixels.width && newHeight < target.pixels.height;
  PixelBuffer fresh;
  BudgetShare freshShare;
  PixelBuffer* destination = &fresh;
  // Invalidated here, while the target still has its old size.
  invalidateInParents(engine_, targetNode);
  if (ownOutput && (sameSize || shrinkInPlace)) {
    // A smoothed output keeps its larger allocation: only its size changes.
    target.pixels.width = newWidth;
    target.pixels.height = newHeight;
    destination = &target.pixels;
  } else {
    // An allocation failure ends the command before any scaling, with the target's pixels
    // untouched.
    if (!allocate(fresh, freshShare, width, height)) return -1;
  }

  GraphicsState& graphics = engine_.graphics;
  // The job refers to buffers on this frame, so every path below finishes before resize returns.
  ScaleJob job{&source.pixels, destination, graphics.scalingRoutines};
  switch (selector) {
    case imageArg::resizeNearest:
      // The plan is built for the whole destination, and the job is then split over rows 0 to
      // newHeight.
      planNearestFromRect(graphics.resizeNearestPlan, source.pixels.width, source.pixels.height,
                          whole, newWidth, newHeight);
      job.nearest = &graphics.resizeNearestPlan;
      postJob(engine_, JobCode::rescaleNearest, 0, newHeight, scaleNearestBand, &job);
      break;
    case imageArg::resizeBilinear:
    case imageArg::resizeBilinearWorkers:
      planBilinearFromFineRect(graphics.resizeBilinearPlan, source.pixels.width,
                               source.pixels.height, fine);
      job.bilinear = &graphics.resizeBilinearPlan;
      // The workers form is always posted; plain bilinear is posted only when the display has the
      // wide scaler, and otherwise scales every row on this thread.
      if (selector == imageArg::resizeBilinearWorkers) {
        postJob(engine_, JobCode::resampleRows, 0, newHeight, scaleBilinearBand, &job);
      } else if (engine_.display.wideScaler) {
        postJob(engine_, JobCode::rescaleBilinear, 0, newHeight, scaleBilinearBand, &job);
      } else {
        scaleBilinearBand(&job, 0, newHeight);
      }
      break;
    case imageArg::resizeBicubic:
      // Bicubic reads only the rectangle; an out-of-memory here is caught as bad_alloc in
      // runImageOperation.
      resizeBicubic(source.pixels, whole, *destination);
      break;
    default:
      // Lanczos scales the whole source, ignoring the rectangle.
      if (resizeLanczos2(source.pixels, *destination) != PixelStatus::ok) {
        // Its scratch picture could not be had.
        reportError(engine_, error::outOfMemory, 1);
        return -1;
      }
      break;
  }
  // The alpha flag is read before install, since the target may be the source itself.
  if (destination == &fresh) {
    const uint8_t hasAlpha = source.hasAlpha;
    install(targetNode, std::move(fresh), std::move(freshShare));
    target.hasAlpha = hasAlpha;
  } else {
    // The buffer was resized in place, so only the layer's recorded size is updated here.
    target.width = newWidth;
    target.height = newHeight;
    markLayerDirty(targetNode);
    invalidateInParents(engine_, targetNode);
  }
  return 0;
}

int ImageOperation::rotate() {
  // Rotation always covers the whole picture, so any corner argument is refused.
  if (rectangleGiven()) return reportForSelector(error::rectangleWithRotation, imageArg::rotate);
  const int64_t variant = args_.value(imageArg::rotate, 0);
  // Only 1 (clear what lies outside the rotated picture) and 2 (keep it) rotate; any other value
  // does nothing.
  if (variant != 1 && variant != 2) return 0;
  Layer& source = input();
  ObjectNode& targetNode = outputs_[0] ? *outputs_[0] : *inputNode_;
  Layer& target = *targetNode.layer;
  // An output distinct from the input with exactly the input's pixel size is drawn into directly.
  const bool reuse = outputs_[0] && &target != &source && !target.pixels.empty() &&
                     target.pixels.width == source.pixels.width &&
                     target.pixels.height == source.pixels.height;
  PixelBuffer fresh;
  BudgetShare freshShare;
  // The result has the source's size, whatever the angle.
  if (!reuse && !allocate(fresh, freshShare, source.pixels.width, source.pixels.height)) {
    return -1;
  }
  PixelBuffer& destination = reuse ? target.pixels : fresh;
  // value_ is passed as given: it has no bound in valueBound.
  rotatePicture(source.pixels, value_,
                variant == 1 ? RotationOutside::clear : RotationOutside::keep, destination);
  // A multiple of 180 covers the frame exactly and keeps the source's flag; 90 or 45 uncovers
  // corners, so alpha is in use. -180 counts as a multiple as well.
  const uint8_t hasAlpha = value_ % 180 == 0 ? source.hasAlpha : 1;
  if (reuse) {
    markLayerDirty(targetNode);
    invalidateInParents(engine_, targetNode);
  } else {
    install(targetNode, std::move(fresh), std::move(freshShare));
  }
  target.hasAlpha = hasAlpha;
  return 0;
}

// --- Filters ----------------------------------------------------------------

int ImageOperation::filter(int selector) {
  // Mosaic and shuffle work only on the whole picture, so a rectangle is refused before anything
  // else.
  if ((selector == imageArg::mosaic || selector == imageArg::shuffle) && rectangleGiven()) {
    return reportForSelector(
        selector == imageArg::mosaic ? error::rectangleWithMosaic : error::rectangleWithShuffle,
        selector);
  }
  chooseRectangle(false);
  Layer& source = input();
  // An empty input does nothing, even with an output given.
  if (source.pixels.empty()) return 0;
  ObjectNode* outputNode = outputs_[0];
  ObjectNode& targetNode = outputNode ? *outputNode : *inputNode_;
  Layer& target = *targetNode.layer;
  const bool fullSize = keepsFullSize(selector);
  const PixelRect whole = wholeRect(source.pixels);
  // On 640×480, the rectangle (10, 10, 99, 99) counts as a crop, so the result is a 90×90 buffer
  // holding just that area.
  const bool cropped = !fullSize && (rect_.left != 0 || rect_.top != 0 ||
                                     rect_.right != whole.right || rect_.bottom != whole.bottom);
  // With neither an output nor a crop, the picture changes where it is.
  if (!outputNode && !cropped) {
    // Filtered in place, so the input keeps its buffer and budget share.
    invalidateInParents(engine_, targetNode);
    applyFilter(selector, source.pixels, rect_, source.hasAlpha);
    markLayerDirty(targetNode);
    invalidateInParents(engine_, targetNode);
  } else {
    const PixelRect copied = fullSize ? whole : rect_;
    PixelBuffer result;
    BudgetShare resultShare;
    // A fresh buffer sized to what is copied is needed whenever an output is given or the result
    // is cropped.
    if (!allocate(result, resultShare, copied.width(), copied.height())) return -1;
    copyRect(source.pixels, copied, result, 0);
    // A full-size filter works inside the rectangle of the whole copy; any other filter works on
    // all of the cropped copy.
    const PixelRect area =
        fullSize ? rect_ : PixelRect{0, 0, copied.width() - 1, copied.height() - 1};
    const uint8_t hasAlpha = source.hasAlpha;
    applyFilter(selector, result, area, hasAlpha);
    install(targetNode, std::move(result), std::move(resultShare));
    target.hasAlpha = hasAlpha;
  }
  // The alpha fills decide whether the target's alpha is in use.
  const bool wholeArea = rect_.left == 0 && rect_.top == 0 && rect_.right == whole.right &&
                         rect_.bottom == whole.bottom;
  if (selector == imageArg::setAlpha) {
    // Opacity 0xFF over the whole picture keeps the flag; value 0x80, or any partial area, sets
    // alpha in use.
    target.hasAlpha = ((value_ & 0xFF) == 0xFF && wholeArea) ? target.hasAlpha : 1;
  } else if (selector == imageArg::fillWithAlpha) {
    // 0xFF123456 over the whole picture keeps the flag; alpha below 0xFF, or a partial area, sets
    // it.
    target.hasAlpha = ((value_ >> 24 & 0xFF) == 0xFF && wholeArea) ? target.hasAlpha : 1;
  } else if (selector == imageArg::fillColour && args_.value(selector, 0) > 1 && output(0)) {
    // When fillColour's own value is above 1 and an output exists, the output's flag is set.
    output(0)->hasAlpha = 1;
  }
  return 0;
}

void ImageOperation::applyFilter(int selector, PixelBuffer& picture, const PixelRect& area,
                                 uint8_t hasAlpha) {
  // Bounded filters were range-checked already; this clamp keeps the unbounded ones within
  // 0..0xFFFFFF.
  const auto level = static_cast<int32_t>(std::clamp<int64_t>(value_, 0, 0xFFFFFF));
  // With alpha in use, blurs average the alpha channel too; otherwise they leave it as it is.
  const BlurAlpha blurAlpha = hasAlpha ? BlurAlpha::average : BlurAlpha::keep;
  // Argument value2 is passed to the waves as a second value next to value_.
  const int64_t phase = args_.value(imageArg::value2, 0);
  switch (selector) {
    case imageArg::saturation:
      return adjustSaturation(picture, area, level);
    case imageArg::colourBalance:
      return balanceColours(picture, area, static_cast<uint32_t>(level));
    case imageArg::sepia:
      return tintSepia(picture, area);
    case imageArg::brightness:
      return adjustBrightness(picture, area, level);
    case imageArg::threshold:
      return applyThreshold(picture, area, level);
    case imageArg::flipVertical:
      return flipVertical(picture, area);
    case imageArg::mirrorHorizontal:
      return mirrorHorizontal(picture, area);
    case imageArg::mosaic:
      // A block size of 0 is raised to 1.
      return pixelateBlocks(picture, area, std::max(level, 1));
    case imageArg::blur:
    // blurRunningSums uses the same routine as blur.
    case imageArg::blurRunningSums:
      return blurBoth(picture, area, level, blurAlpha);
    case imageArg::blurHorizontal:
      return blurRows(picture, area, level, blurAlpha);
    case imageArg::blurVertical:
      return blurColumns(picture, area, level, blurAlpha);
    case imageArg::shadow:
      return castShadow(picture, area, level);
    case imageArg::shadowRunningSums:
      // Without alpha in use, a running-sum shadow becomes a plain blur that keeps alpha.
      if (hasAlpha) return castShadow(picture, area, level);
      return blurBoth(picture, area, level, BlurAlpha::keep);
    case imageArg::shuffle: {
      RuntimeRandom& random = engine_.vm.runtimeRandom;
      // Half the level is passed, so 256 gives 128. The script's runtime random sequence advances
      // with each draw.
      return shufflePixels(picture, area, level / 2, [&random] { return random.next(); });
    }
    case imageArg::waveHorizontal:
      return wavePixels(picture, area, WaveDirection::horizontal, value_, phase);
    case imageArg::waveVertical:
      return wavePixels(picture, area, WaveDirection::vertical, value_, phase);
    case imageArg::waveDouble:
      return wavePixels(picture, area, WaveDirection::both, value_, phase);
    case imageArg::swirl:
      return swirlPixels(picture, area, value_, engine_.graphics.swirlTable);
    case imageArg::invert:
      return invertColours(picture, area);
    case imageArg::fillColour:
      // The alpha byte is forced to 0xFF: 0x123456 fills with 0xFF123456.
      return fillPixels(picture, area, 0xFF000000u | (static_cast<uint32_t>(value_) & 0xFFFFFFu));
    case imageArg::setAlpha:
      // Only the low byte is used: 0x1FF sets 0xFF.
      return setAlpha(picture, area, static_cast<uint8_t>(value_));
    case imageArg::fillWithAlpha:
      // The full 32-bit value, alpha byte included, is written.
      return fillPixels(picture, area, static_cast<uint32_t>(value_));
    default:
      return;
  }
}

// --- Compositions, trims and copies -----------------------------------------

int ImageOperation::stamp(bool keepTargetOpacity) {
  const int selector = keepTargetOpacity ? imageArg::stampKeepOpacity : imageArg::stamp;
  Layer* target = output(0);
  // The input is stamped onto output(0), so an output is required.
  if (!target) return reportForSelector(error::compositionWithoutOutput, selector);
  const Layer& source = input();
  // Without keepTargetOpacity the target's own opacity is passed as 256.
  stampPicture(target->pixels, source.pixels, rect_.left, rect_.top, source.opacity,
               keepTargetOpacity ? target->opacity : 256);
  // Any visible stamp can leave pixels partly transparent, so alpha is marked in use.
  if (source.opacity > 0) target->hasAlpha = 1;
  markLayerDirty(*outputs_[0]);
  return 0;
}

int ImageOperation::crossfade(bool masked) {
  const int selector = masked ? imageArg::maskedCrossfade : imageArg::crossfade;
  if (!output(0)) return reportForSelector(error::compositionWithoutOutput, selector);
  // The layers the result is written into must be given too; without them
  // there is nowhere to write, and nothing is done.
  ObjectNode* resultNode = outputs_[masked ? 2 : 1];
  // The plain crossfade writes into the second layer; the masked one writes into the third and
  // also reads the second.
  if (!resultNode || (masked && !output(1))) return 0;
  const Layer& source = input();
  // Clamped to 0..255; the plain form is passed level + 1, so 255 becomes 256.
  const auto level = static_cast<int32_t>(std::clamp<int64_t>(value_, 0, 255));
  if (masked) {
    // The softness is held to half the int32 range, so arithmetic on it cannot overflow.
    const auto softness = static_cast<int32_t>(
        std::clamp<int64_t>(args_.value(imageArg::value2, 0), INT32_MIN / 2, INT32_MAX / 2));
    maskedCrossfade(resultNode->layer->pixels, source.pixels, output(0)->pixels, output(1)->pixels,
                    rect_.left, rect_.top, level, softness);
  } else {
    crossfadePictures(resultNode->layer->pixels, source.pixels, output(0)->pixels, rect_.left,
                      rect_.top, level + 1);
  }
  markLayerDirty(*resultNode);
  return 0;
}

int ImageOperation::trim() {
  const Layer& source = input();
  // Checked here, as trim never goes through runLeading.
  if (value_ < 0 || value_ > 15) return reportValueRange(imageArg::value, value_, 0, 15);
  if (source.pixels.empty()) return 0;
  // A picture without a visible pixel has nothing to trim to and stays whole.
  const PixelRect bounds =
      opaqueBounds(source.pixels, static_cast<uint32_t>(value_)).value_or(wholeRect(source.pixels));
  PixelBuffer result;
  BudgetShare resultShare;
  // The buffer takes the size of the visible bounds, or of the whole picture when there are none.
  if (!allocate(result, resultShare, bounds.width(), bounds.height())) return -1;
  copyRect(source.pixels, bounds, result, 0);
  const uint8_t hasAlpha = source.hasAlpha;
  // Without an output the input itself is cut down.
  ObjectNode& targetNode = outputs_[0] ? *outputs_[0] : *inputNode_;
  install(targetNode, std::move(result), std::move(resultShare));
  targetNode.layer->hasAlpha = hasAlpha;
  return 0;
}

int ImageOperation::extendCanvas() {
  const Layer& source = input();
  // Missing margins are 0; negative margins crop that side instead.
  const int64_t left = bounded(args_.value(imageArg::left, 0));
  const int64_t top = bounded(args_.value(imageArg::top, 0));
  const int64_t right = bounded(args_.value(imageArg::right, 0));
  const int64_t bottom = bounded(args_.value(imageArg::bottom, 0));
  // 640 wide with left 10 and right 20 gives 670; left -700 gives a width of -60, which is refused
  // below.
  const int64_t width = int64_t{source.pixels.width} + left + right;
  const int64_t height = int64_t{source.pixels.height} + top + bottom;
  if (width <= 0 || height <= 0) {
    // A non-positive size shows a message and fails the command, with nothing allocated.
    showMessage(engine_, "", sjisFromUtf8("リサイズ後のサイズが不正です。"));
    return -1;
  }
  PixelBuffer result;
  BudgetShare resultShare;
  if (!allocate(result, resultShare, width, height)) return -1;
  // Seen from the result, the old picture lies at (left, top); a margin far
  // beyond every picture leaves it wholly outside, wherever exactly.
  const auto at = [](int64_t v) { return pictureCoordinate(-v); };
  // The source rectangle starts at (-left, -top): with left 10 the first 10 columns of the result
  // lie outside the source and take transparentGrey.
  copyRect(source.pixels,
           {at(left), at(top), at(left) + static_cast<int32_t>(width) - 1,
            at(top) + static_cast<int32_t>(height) - 1},
           result, transparentGrey);
  // Any positive margin adds transparent area, so alpha is marked in use; pure cropping keeps the
  // source's flag.
  const uint8_t hasAlpha =
      (left > 0 || top > 0 || right > 0 || bottom > 0) ? uint8_t{1} : source.hasAlpha;
  ObjectNode& targetNode = outputs_[0] ? *outputs_[0] : *inputNode_;
  install(targetNode, std::move(result), std::move(resultShare));
  targetNode.layer->hasAlpha = hasAlpha;
  return 0;
}

int ImageOperation::copyInto(bool withLooks) {
  const Layer& source = input();
  // runTrailing has checked that outputs_[0] is given.
  ObjectNode& targetNode = *outputs_[0];
  if (source.pixels.empty()) return 0;
  PixelBuffer result;
  BudgetShare resultShare;
  // The copy has the rectangle chooseRectangle chose.
  if (!allocate(result, resultShare, rect_.width(), rect_.height())) return -1;
  copyRect(source.pixels, rect_, result, 0);
  install(targetNode, std::move(result), std::move(resultShare));
  Layer& target = *targetNode.layer;
  // Copying a layer onto itself only crops it, and it keeps its own looks.
  if (&target == &source) return 0;
  // duplicate also takes the source's position, opacity, transforms and effects; copyPixels takes
  // only the pixels.
  if (withLooks) {
    target.visible = source.visible;
    target.opacity = source.opacity;
    target.x = source.x;
    target.y = source.y;
    target.transitionProgress = source.transitionProgress;
    target.transitionSoftness = source.transitionSoftness;
    target.blendMode = source.blendMode;
    target.hasAlpha = source.hasAlpha;
    target.transitionMaskName = source.transitionMaskName;
    target.sourceName = source.sourceName;
    target.fineX = source.fineX;
    target.fineY = source.fineY;
    target.scaleX = source.scaleX;
    target.scaleY = source.scaleY;
    target.yaw = source.yaw;
    target.pitch = source.pitch;
    target.roll = source.roll;
    target.rotationCentreX = source.rotationCentreX;
    target.rotationCentreY = source.rotationCentreY;
    target.viewParameters = source.viewParameters;
    target.toneColour = source.toneColour;
    target.effect = source.effect;
    target.crossfadeLayerName = source.crossfadeLayerName;
    target.crossfadeProgress = source.crossfadeProgress;
    markLayerDirty(targetNode);
    // Invalidated again because position, visibility and blending changed as well as the pixels.
    invalidateInParents(engine_, targetNode);
  }
  return 0;
}

int ImageOperation::swap(int selector) {
  // The swap works on whole layers, so a rectangle is refused.
  if (rectangleGiven()) return reportForSelector(error::rectangleWithSwap, selector);
  if (!outputs_[0]) return reportForSelector(error::swapWithoutOutput, selector);
  // swapNames passes 1 and swapNamesAndLooks passes 2.
  swapNodes(engine_, *inputNode_, *outputs_[0], selector == imageArg::swapNames ? 1 : 2);
  return 0;
}

}  // namespace

// The arguments are fetched before they are read; runImageOperation reads what the last fetch left
// in engine.vm.args.
int imageOperationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::imageOperation) != 0) return -1;
  return runImageOperation(engine);
}

int runImageOperation(Engine& engine) {
  try {
    // A bad_alloc thrown anywhere in the operation ends it before install, so the target keeps its
    // old picture.
    return ImageOperation(engine).run();
  } catch (const std::bad_alloc&) {
    // A filter's scratch picture could not be had: the result was not installed.
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
}

}  // namespace quillo
