#include "commands/graphics/image_container_commands.h"

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/errors.h"
#include "core/frame_loop.h"
#include "graphics/layer.h"
#include "graphics/layers.h"
#include "image/image_container.h"
#include "objects/object_tree.h"
#include "scriptdata/command_args.h"
#include "storage/file_lookup.h"
#include "vm/arguments.h"
#include "vm/command_helpers.h"
#include "vm/variables.h"

namespace quillo {

namespace {

// All three commands take the layer's path as argument 0 and an optional
// number as argument 1.
static_assert(arg::imageContainer::layer == 0 && arg::imageContainer::number == 1);
static_assert(arg::releaseImageContainer::layer == 0 && arg::releaseImageContainer::number == 1);
static_assert(arg::imageContainerInformation::layer == 0 &&
              arg::imageContainerInformation::number == 1);
constexpr int layerArgument = 0;
constexpr int numberArgument = 1;

struct FoundLayer {
  ObjectNode* node = nullptr;  // set when the layer was found
  int result = 0;              // the command's result when it was not
};

// The plain layer that arguments 0 and 1 name: the path, followed by "." and
// the number when one is given ("face" and 3 name face.3). Without argument 0
// the command does nothing (result 0); a malformed path or a missing layer is
// reported (result -1).
FoundLayer findContainerLayer(Engine& engine, int command) {
  const Arguments& args = engine.vm.args;
  const FetchedArgument* name = args.find(layerArgument);
  if (!name) return {};
  std::string written = name->text;
  if (const FetchedArgument* number = args.find(numberArgument)) {
    written += "." + std::to_string(number->value);
  }
  std::string path;
  if (resolvePath(engine, path, written, currentLayerSet(engine), false) < 0) return {nullptr, -1};
  ObjectNode* node = findNode(engine, engine.objects.layers, path, findPlain);
  if (!node || !node->layer) {
    reportError(engine, error::layerNotFound, 1, {commandName(engine, command), path});
    return {nullptr, -1};
  }
  return {node, 0};
}

// The container a file's bytes hold, its streams unscrambled; nullptr after a
// report. The layer's previous container goes first, so that its bytes count
// as free when the new file takes its share of the media budget.
std::unique_ptr<ImageContainer> readContainer(Engine& engine, Layer& layer, FileBlock&& file,
                                              std::string_view name) {
  std::unique_ptr<ImageContainer> container(new (std::nothrow) ImageContainer());
  if (!container) {
    reportError(engine, error::outOfMemory, 1);
    return nullptr;
  }
  ContainerStatus status = ContainerStatus::damaged;
  try {
    status = readImageContainer(std::move(file), *container);
  } catch (const std::bad_alloc&) {
    reportError(engine, error::outOfMemory, 1);
    return nullptr;
  }
  // A damaged container is refused as unreadable, as a file that cannot be
  // read is: its tables are never followed outside the file.
  if (status != ContainerStatus::ok) {
    reportErrorPlain(engine, error::fileUnreadable, 1, {name});
    return nullptr;
  }
  layer.container.reset();
  if (!container->fileShare.take(engine.mediaMemory, container->file.size())) {
    reportError(engine, error::outOfMemory, 1);
    return nullptr;
  }
  return container;
}

}  // namespace

void showContainerImage(Engine& engine, ObjectNode& node, int64_t image) {
  Layer& layer = *node.layer;
  const ImageContainer* container = layer.container.get();
  if (!container || container->images.empty()) return;
  const int32_t index = clampImageNumber(*container, image);
  const bool withAlpha = container->alphaFlag == 1;
  layer.hasAlpha = withAlpha ? 1 : 0;

  // The layer takes the picture's size before its rows are decoded into it.
  const PictureTarget sizedLayer = [&](int32_t width, int32_t height) -> PixelBuffer* {
    if (width != layer.width || height != layer.height || width != layer.pixels.width ||
        height != layer.pixels.height || layer.pixels.empty()) {
      invalidateInParents(engine, node);
      if (!allocateLayerPixels(engine, layer.pixels, layer.pixelShare, width, height)) {
        return nullptr;
      }
      layer.width = width;
      layer.height = height;
      invalidateInParents(engine, node);
    }
    return &layer.pixels;
  };
  const StopCheck stop = runStopCheck(engine);
  // A stream the library gives up on keeps the rows it gave; a refused size
  // has been reported and changes nothing.
  StreamResult result = decodeColourStream(colourStream(*container, index), sizedLayer, stop);
  if (result == StreamResult::refused) return;
  if (result != StreamResult::stopped && withAlpha) {
    result = decodeAlphaStream(alphaStream(*container, index), layer.pixels, stop);
  }
  if (result == StreamResult::stopped) {
    runMustEnd(engine);
    return;
  }
  invalidateInParents(engine, node);
}

// imageContainer layer, [number], file, image.
int imageContainerCommand(Engine& engine) {
  if (fetchArguments(engine, slot::imageContainer) != 0) return -1;
  const FoundLayer found = findContainerLayer(engine, slot::imageContainer);
  if (!found.node) return found.result;
  const Arguments& args = engine.vm.args;
  const std::string name =
      lowerAscii(replaceAsciiChar(args.text(arg::imageContainer::file), '/', '\\'));
  FileBlock file;
  if (!loadRequiredFile(engine, name, file)) return -1;
  Layer& layer = *found.node->layer;
  std::unique_ptr<ImageContainer> container = readContainer(engine, layer, std::move(file), name);
  if (!container) return -1;
  layer.container = std::move(container);
  showContainerImage(engine, *found.node, args.value(arg::imageContainer::image, 0));
  return 0;
}

// releaseImageContainer layer, [number].
int releaseImageContainerCommand(Engine& engine) {
  if (fetchArguments(engine, slot::releaseImageContainer) != 0) return -1;
  const FoundLayer found = findContainerLayer(engine, slot::releaseImageContainer);
  if (!found.node) return found.result;
  found.node->layer->container.reset();
  return 0;
}

// imageContainerInformation layer, [number], result, imageCount | headerValue1
// | headerValue2 | headerValue3.
int imageContainerInformationCommand(Engine& engine) {
  if (fetchArguments(engine, slot::imageContainerInformation) != 0) return -1;
  namespace query = arg::imageContainerInformation;
  const FoundLayer found = findContainerLayer(engine, slot::imageContainerInformation);
  if (!found.node) return found.result;
  const Arguments& args = engine.vm.args;
  const FetchedArgument* result = args.find(query::result);
  if (!result) return 0;
  const auto variable = static_cast<uint32_t>(result->refVariable);
  const ImageContainer* container = found.node->layer->container.get();
  // A string variable takes no number: that is reported (101140) by the store.
  if (!container) {
    static_cast<void>(writeNumber(engine, variable, result->refElement, 0));
    return 0;
  }
  const std::pair<int, int64_t> answers[] = {
      {query::imageCount, container->imageCount},
      {query::headerValue1, container->headerValues[0]},
      {query::headerValue2, container->headerValues[1]},
      {query::headerValue3, container->headerValues[2]},
  };
  for (const auto& [selector, value] : answers) {
    if (!args.given(selector)) continue;
    static_cast<void>(writeNumber(engine, variable, result->refElement, value));
    break;
  }
  return 0;
}

}  // namespace quillo
