// Arbitrary bytes as an image container: the reader either refuses them or
// gives tables whose every stream lies inside the file, and each image's
// streams then decode into a picture of the size they ask for (at most
// 2048 pixels a side here, to stay within the fuzzer's memory) without
// reading or writing outside it (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/image_container.h"

namespace {

// The first images are enough to reach every path; a container of thousands
// of images would only repeat them.
constexpr int32_t imagesDecoded = 4;
constexpr int32_t largestSide = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  ImageContainer container;
  if (readImageContainer(std::vector<uint8_t>(data, data + size), container) !=
      ContainerStatus::ok) {
    if (!container.file.empty() || container.imageCount != 0) __builtin_trap();
    return 0;
  }
  if (container.imageCount < 0 ||
      container.images.size() != static_cast<size_t>(container.imageCount) ||
      container.file.size() != size) {
    __builtin_trap();
  }
  for (const ContainerImage& image : container.images) {
    if (uint64_t{image.offset} + image.colourLength + image.alphaLength > size) __builtin_trap();
    if (container.alphaFlag != 1 && image.alphaLength != 0) __builtin_trap();
  }
  if (container.imageCount > 0 &&
      (clampImageNumber(container, -1) != 0 ||
       clampImageNumber(container, INT64_MAX) != container.imageCount - 1)) {
    __builtin_trap();
  }

  PixelBuffer picture;
  int32_t askedWidth = -1, askedHeight = -1;
  const PictureTarget target = [&](int32_t width, int32_t height) -> PixelBuffer* {
    askedWidth = width;
    askedHeight = height;
    if (width > largestSide || height > largestSide) return nullptr;
    return allocatePixels(picture, width, height) == PixelStatus::ok ? &picture : nullptr;
  };
  for (int32_t i = 0; i < container.imageCount && i < imagesDecoded; ++i) {
    const StreamResult colour = decodeColourStream(colourStream(container, i), target);
    if (colour == StreamResult::done &&
        (picture.width != askedWidth || picture.height != askedHeight ||
         picture.bytes.size() != pixelBufferBytes(picture.width, picture.height))) {
      __builtin_trap();
    }
    if (container.alphaFlag == 1) {
      static_cast<void>(decodeAlphaStream(alphaStream(container, i), picture));
    }
  }
  return 0;
}
