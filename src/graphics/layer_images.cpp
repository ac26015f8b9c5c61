#include "graphics/layer_images.h"

#include <span>
#include <string>
#include <utility>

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
  switch (type) {
    case FileType::bmp:
      return decodeBmp(file, picture);
    case FileType::png:
      return decodePng(file, picture);
    case FileType::jpg:
      return decodeJpeg(file, picture);
    case FileType::gif:
      return decodeGif(file, picture);
    case FileType::psd:
      return decodePhotoshop(file, picture);
    case FileType::qcg:
      return decodeQcg(file, picture, &engine.threads.pool);
    default:
      return {};
  }
}

// Turns a decoder's status into the engine's report: the own format's
// failures are plain messages, the others numbered errors naming the file.
void reportFailure(Engine& engine, const ImageResult& result, std::string_view fileName) {
  ErrorNumber number = 0;
  switch (result.status) {
    case ImageStatus::ok:
      return;
    case ImageStatus::qcgPart1Failed:
      return showMessage(engine, "", "Uncompress Status Error 1.");
    case ImageStatus::qcgPart2Failed:
      return showMessage(engine, "", "Uncompress Status Error 2.");
    case ImageStatus::qcgTruncated:
      return showMessage(engine, "", "File Check Error.");
    case ImageStatus::noMemory:
      return reportError(engine, error::outOfMemory, 1);
    case ImageStatus::notBitmap:
      number = error::notBitmap;
      break;
    case ImageStatus::badBitmapOffset:
      number = error::badBitmapOffset;
      break;
    case ImageStatus::compressedBitmap:
      number = error::compressedBitmap;
      break;
    case ImageStatus::tooLarge:
      number = error::imageTooLarge;
      break;
    case ImageStatus::topDownBitmap:
      number = error::topDownBitmap;
      break;
    case ImageStatus::pngSetupFailed:
    case ImageStatus::pngFailed:  // errors inside the PNG library are the PNG failure too
      number = error::pngFailed;
      break;
    case ImageStatus::jpegFailed:
      number = error::jpegFailed;
      break;
    case ImageStatus::gifFailed:
      number = error::gifFailed;
      break;
    case ImageStatus::photoshop:
      number = error::photoshopImage;
      break;
  }
  reportError(engine, number, 1, {fileName});
}

}  // namespace

int clearLayerImage(Engine& engine, Layer& layer) {
  if (!allocateLayerPixels(engine, layer.pixels, 1, 1)) return -1;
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
    default:
      // E-mote models are not hosted on this platform; like any other type
      // no decoder takes, they are refused.
      reportError(engine, error::unsupportedImage, 1, {layerCommandName(engine), foundName});
      return -1;
  }
  if (loadFoundFile(engine, location, foundName) != LoadStatus::loaded) return -1;

  // Decoded beside the layer and swapped in on success, so a damaged file
  // never leaves the layer half built.
  PixelBuffer picture;
  const ImageResult result = decode(engine, location.type, location.data, picture);
  location.data = FileBlock();
  if (result.badMagic) showMessage(engine, "", "File Check Error.");
  if (result.status != ImageStatus::ok) {
    reportFailure(engine, result, foundName);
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
