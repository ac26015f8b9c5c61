#include "graphics/layer_images.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/stop_check.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/frame_loop.h"
#include "graphics/layer.h"
#include "graphics/layers.h"
#include "image/image_decode.h"
#include "scriptdata/command_args.h"
#include "storage/file_lookup.h"

namespace quillo {

namespace {

std::string_view layerCommandName(const Engine& engine) {
  const auto& commands = engine.data.catalogue.commands;
  return slot::layer < commands.size() ? std::string_view(commands[slot::layer].name)
                                       : std::string_view{};
}

ImageResult decode(Engine& engine, FileType type, std::span<const uint8_t> file,
                   PixelBuffer& picture) {
  const StopCheck stop = runStopCheck(engine);
  switch (type) {
    case FileType::bmp:
      return decodeBmp(file, picture, stop);
    case FileType::png:
      return decodePng(file, picture, stop);
    case FileType::jpg:
      return decodeJpeg(file, picture, stop);
    case FileType::gif:
      return decodeGif(file, picture, stop);
    case FileType::psd:
      return decodePhotoshop(file, picture);  // reads only the header
    case FileType::qcg:
      return decodeQcg(file, picture, &engine.threads.pool, stop);
    default:
      return {};
  }
}

// How a decoder's failure is reported: the own format's failures as plain
// messages, running out of memory as such, the others as numbered errors
// naming the file. One row per status, in the order of ImageStatus.
struct FailureReport {
  ImageStatus status;
  ErrorNumber number;        // 0 for a plain message
  std::string_view message;  // the plain message
  bool namesFile;
};

constexpr FailureReport failureReports[] = {
    {ImageStatus::ok, 0, {}, false},
    {ImageStatus::notBitmap, error::notBitmap, {}, true},
    {ImageStatus::badBitmapOffset, error::badBitmapOffset, {}, true},
    {ImageStatus::compressedBitmap, error::compressedBitmap, {}, true},
    {ImageStatus::tooLarge, error::imageTooLarge, {}, true},
    {ImageStatus::topDownBitmap, error::topDownBitmap, {}, true},
    // Errors inside the PNG library are the PNG failure too.
    {ImageStatus::pngSetupFailed, error::pngFailed, {}, true},
    {ImageStatus::pngFailed, error::pngFailed, {}, true},
    {ImageStatus::jpegFailed, error::jpegFailed, {}, true},
    {ImageStatus::gifFailed, error::gifFailed, {}, true},
    {ImageStatus::photoshop, error::photoshopImage, {}, true},
    {ImageStatus::qcgPart1Failed, 0, "Uncompress Status Error 1.", false},
    {ImageStatus::qcgPart2Failed, 0, "Uncompress Status Error 2.", false},
    {ImageStatus::qcgTruncated, 0, "File Check Error.", false},
    // The run is ending: nothing to tell the player.
    {ImageStatus::stopped, 0, {}, false},
    {ImageStatus::noMemory, error::outOfMemory, {}, false},
};

// Every status has its row, at its own index.
constexpr bool everyStatusInPlace() {
  for (size_t i = 0; i < std::size(failureReports); ++i) {
    if (static_cast<size_t>(failureReports[i].status) != i) return false;
  }
  return std::size(failureReports) == static_cast<size_t>(ImageStatus::noMemory) + 1;
}
static_assert(everyStatusInPlace(), "failureReports needs one row per ImageStatus, in order");

void reportFailure(Engine& engine, const ImageResult& result, std::string_view fileName) {
  if (result.status == ImageStatus::ok || result.status == ImageStatus::stopped) return;
  const FailureReport& report = failureReports[static_cast<size_t>(result.status)];
  if (report.number == 0) return showMessage(engine, "", report.message);
  if (report.namesFile) return reportError(engine, report.number, 1, {fileName});
  reportError(engine, report.number, 1);
}

// An E-mote model is played by a runtime this platform does not have: the
// layer becomes an empty 2 × 2 picture that uses alpha, all transparent grey,
// and the load succeeds without reading the file.
int loadModelWithoutRuntime(Engine& engine, Layer& layer, std::string_view fileName) {
  if (!allocateLayerPixels(engine, layer.pixels, layer.pixelShare, 2, 2, fileName)) return -1;
  // A resize keeps the old bytes; the model's picture starts empty.
  std::fill(layer.pixels.bytes.begin(), layer.pixels.bytes.end(), uint8_t{0});
  fillTransparentGrey(layer.pixels);
  layer.width = 2;
  layer.height = 2;
  layer.hasAlpha = 1;
  resetFrameReference(engine);
  return 0;
}

}  // namespace

int clearLayerImage(Engine& engine, Layer& layer) {
  if (!allocateLayerPixels(engine, layer.pixels, layer.pixelShare, 1, 1)) return -1;
  layer.width = 1;
  layer.height = 1;
  layer.pixels.setPixel(0, 0, 0);
  fillTransparentGrey(layer.pixels);
  layer.hasAlpha = 0;
  return 0;
}

int loadLayerImage(Engine& engine, Layer& layer, std::string_view name) {
  FileLocation location;
  std::string foundName;
  switch (findMediaFile(engine, location, foundName, name, MediaKind::image)) {
    case FindStatus::failed:
      return -1;
    case FindStatus::notFound:
      return clearLayerImage(engine, layer);
    case FindStatus::found:
      break;
  }
  switch (location.type) {
    case FileType::bmp:
    case FileType::png:
    case FileType::jpg:
    case FileType::gif:
    case FileType::psd:
    case FileType::qcg:
      break;
    case FileType::psb:
      return loadModelWithoutRuntime(engine, layer, foundName);
    default:
      reportError(engine, error::unsupportedImage, 1, {layerCommandName(engine), foundName});
      return -1;
  }
  if (loadFoundFile(engine, location, foundName) != LoadStatus::loaded) return -1;

  // Decoded beside the layer and swapped in on success, so a damaged file
  // never leaves the layer half built.
  PixelBuffer picture;
  const ImageResult result = decode(engine, location.type, location.data, picture);
  location.data = FileBlock();
  if (result.status == ImageStatus::stopped) {
    // The run is ending: it ends now, with nothing to tell the player.
    runMustEnd(engine);
    return -1;
  }
  if (result.badMagic) showMessage(engine, "", "File Check Error.");
  if (result.status != ImageStatus::ok) {
    reportFailure(engine, result, foundName);
    return -1;
  }
  // The decoder allocated the picture itself, so its bytes meet the budget
  // only now. They replace the layer's, whose share they take over; past the
  // budget the layer keeps its picture, as when the decoder's allocation fails.
  if (!layer.pixelShare.take(engine.mediaMemory, picture.bytes.size())) {
    reportError(engine, error::outOfMemory, 1);
    return -1;
  }
  fillTransparentGrey(picture);
  layer.width = picture.width;
  layer.height = picture.height;
  layer.pixels = std::move(picture);
  layer.hasAlpha = result.hasAlpha ? 1 : 0;
  resetFrameReference(engine);
  return 0;
}

}  // namespace quillo
