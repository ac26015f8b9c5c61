// Image sequence containers: the header and tables, the stream scrambling and
// the JPEG decoding of one stream at a time.
//
// The decoding goes through libjpeg-turbo as jpeg_decoder.cpp does, with the
// same discipline: the error exit jumps back (longjmp) to the function that
// called setjmp, and that function owns nothing with a destructor, since the
// jump skips destructors. The library's state lives in a StreamDecode the
// caller owns and frees whichever way the decode ends. Unlike decodeJpeg,
// rows go straight into the target as they are decoded: a stream that fails
// halfway leaves the rows it gave.
#include "image/image_container.h"

#include <algorithm>
#include <utility>

#include "common/build_constants.h"
#include "common/byte_reader.h"
#include "image/jpeg_library.h"

#ifndef JCS_ALPHA_EXTENSIONS
#error "The image container decoder needs libjpeg-turbo's JCS_EXT_BGRA output"
#endif

namespace quillo {

// ---- Header and tables ----

ContainerStatus readImageContainer(std::vector<uint8_t>&& file, ImageContainer& container) {
  ByteReader reader(file);
  reader.seek(8);
  const int32_t imageCount = reader.s32();
  const int32_t alphaFlag = reader.s32();
  std::array<int32_t, 3> headerValues{};
  for (int32_t& value : headerValues) value = reader.s32();
  // A damaged container is refused as unreadable: no count, offset or length
  // is believed before it is checked against the file.
  if (!reader.ok() || file.size() < containerHeaderSize || imageCount < 0) {
    return ContainerStatus::damaged;
  }
  const auto count = static_cast<uint64_t>(imageCount);
  if (count * containerTableBytesPerImage > file.size() - containerHeaderSize) {
    return ContainerStatus::damaged;
  }
  const bool withAlpha = alphaFlag == 1;
  const size_t offsetsAt = containerHeaderSize;
  const size_t colourLengthsAt = offsetsAt + 4 * count;
  const size_t alphaLengthsAt = colourLengthsAt + 4 * count;
  std::vector<ContainerImage> images(count);
  for (size_t i = 0; i < count; ++i) {
    reader.seek(offsetsAt + 4 * i);
    const int32_t offset = reader.s32();
    reader.seek(colourLengthsAt + 4 * i);
    const int32_t colourLength = reader.s32();
    reader.seek(alphaLengthsAt + 4 * i);
    // Without the alpha flag the second lengths are not used at all.
    const int32_t alphaLength = withAlpha ? reader.s32() : 0;
    if (!reader.ok() || offset < 0 || colourLength < 0 || alphaLength < 0) {
      return ContainerStatus::damaged;
    }
    const uint64_t end = uint64_t{static_cast<uint32_t>(offset)} +
                         static_cast<uint32_t>(colourLength) + static_cast<uint32_t>(alphaLength);
    if (end > file.size()) return ContainerStatus::damaged;
    images[i] = {static_cast<uint32_t>(offset), static_cast<uint32_t>(colourLength),
                 static_cast<uint32_t>(alphaLength)};
  }

  for (const ContainerImage& image : images) {
    std::span<uint8_t> streams(file.data() + image.offset, image.colourLength + image.alphaLength);
    scrambleContainerStream(streams.first(image.colourLength));
    scrambleContainerStream(streams.subspan(image.colourLength));
  }
  container.imageCount = imageCount;
  container.alphaFlag = alphaFlag;
  container.headerValues = headerValues;
  container.file = std::move(file);
  container.images = std::move(images);
  return ContainerStatus::ok;
}

void scrambleContainerStream(std::span<uint8_t> stream) {
  for (size_t i = 0; i < stream.size(); ++i) {
    stream[i] ^= containerStreamKey[i % containerStreamKeyLength];
  }
}

int32_t clampImageNumber(const ImageContainer& container, int64_t wanted) {
  const int64_t last = std::max<int64_t>(container.imageCount - 1, 0);
  return static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, last));
}

std::span<const uint8_t> colourStream(const ImageContainer& container, int32_t image) {
  const ContainerImage& entry = container.images[static_cast<size_t>(image)];
  return std::span<const uint8_t>(container.file).subspan(entry.offset, entry.colourLength);
}

std::span<const uint8_t> alphaStream(const ImageContainer& container, int32_t image) {
  const ContainerImage& entry = container.images[static_cast<size_t>(image)];
  return std::span<const uint8_t>(container.file)
      .subspan(size_t{entry.offset} + entry.colourLength, entry.alphaLength);
}

// ---- Decoding ----

namespace {

// The most memory the library may set aside for one stream. A picture of
// 8192 × 8192 pixels in three full-resolution components needs some 400 MB of
// coefficients when it is progressive; a larger one fails as a decoding error
// rather than asking the system for gigabytes. Baseline pictures need only a
// few rows of memory whatever their size.
constexpr long maxDecoderMemory = 512L << 20;

struct StreamDecode {
  jpeg_decompress_struct library{};
  JpegErrors errors{};
  JpegProgress progress{};
  bool created = false;
  StreamResult result = StreamResult::done;

  explicit StreamDecode(const StopCheck& stop) { progress.stop = &stop; }
  StreamDecode(const StreamDecode&) = delete;
  StreamDecode& operator=(const StreamDecode&) = delete;
  ~StreamDecode() {
    if (created) jpeg_destroy_decompress(&library);
  }
};

// Sets the library up over the stream and reads its header. Must be called
// from the function that called setjmp on decode.errors.jump.
void openStream(StreamDecode& decode, std::span<const uint8_t> stream) {
  jpeg_decompress_struct& library = decode.library;
  jpeg_create_decompress(&library);
  decode.created = true;
  library.mem->max_memory_to_use = maxDecoderMemory;
  watchJpegDecode(library, decode.progress);
  jpeg_mem_src(&library, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&library, TRUE);
}

void installErrorHandling(StreamDecode& decode) {
  decode.library.err = jumpingJpegErrors(decode.errors);
}

StreamResult failure(const StreamDecode& decode) {
  return decode.progress.stopped ? StreamResult::stopped : StreamResult::failed;
}

// No object with a destructor lives here (see the top of the file).
void readColourRows(StreamDecode& decode, std::span<const uint8_t> stream,
                    const PictureTarget& target) {
  installErrorHandling(decode);
  if (setjmp(decode.errors.jump)) {
    decode.result = failure(decode);
    return;
  }
  openStream(decode, stream);
  jpeg_decompress_struct& library = decode.library;
  if (!hasUsableJpegColours(library)) {
    decode.result = StreamResult::failed;
    return;
  }
  library.out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&library);
  const auto width = static_cast<int32_t>(library.output_width);
  const auto height = static_cast<int32_t>(library.output_height);
  // The target is asked before decompression starts, which already sets aside
  // memory by the picture's size.
  PixelBuffer* picture = target(width, height);
  if (picture == nullptr || picture->width != width || picture->height != height ||
      picture->bytes.size() < picture->stride() * static_cast<size_t>(height)) {
    decode.result = StreamResult::refused;
    return;
  }
  jpeg_start_decompress(&library);
  while (library.output_scanline < library.output_height) {
    JSAMPROW row = picture->row(static_cast<int32_t>(library.output_scanline));
    // The memory source never suspends; no row read means the library gave up.
    if (jpeg_read_scanlines(&library, &row, 1) != 1) {
      decode.result = StreamResult::failed;
      return;
    }
  }
}

// No object with a destructor lives here (see the top of the file).
void readAlphaRows(StreamDecode& decode, std::span<const uint8_t> stream, PixelBuffer& picture) {
  installErrorHandling(decode);
  if (setjmp(decode.errors.jump)) {
    decode.result = failure(decode);
    return;
  }
  openStream(decode, stream);
  jpeg_decompress_struct& library = decode.library;
  if (library.num_components != 1 || library.jpeg_color_space != JCS_GRAYSCALE) return;
  library.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&library);
  // The row lives in the library's own pool, which goes with the library.
  JSAMPARRAY row = (*library.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&library),
                                                JPOOL_IMAGE, library.output_width, 1);
  const auto rows = std::min(static_cast<int64_t>(library.output_height), int64_t{picture.height});
  const auto columns = static_cast<size_t>(
      std::min(static_cast<int64_t>(library.output_width), int64_t{picture.width}));
  while (static_cast<int64_t>(library.output_scanline) < rows) {
    const auto y = static_cast<int32_t>(library.output_scanline);
    if (jpeg_read_scanlines(&library, row, 1) != 1) {
      decode.result = StreamResult::failed;
      return;
    }
    uint8_t* pixels = picture.row(y);
    for (size_t x = 0; x < columns; ++x) pixels[4 * x + 3] = row[0][x];
  }
}

}  // namespace

StreamResult decodeColourStream(std::span<const uint8_t> stream, const PictureTarget& target,
                                const StopCheck& stop) {
  StreamDecode decode(stop);
  readColourRows(decode, stream, target);
  return decode.result;
}

StreamResult decodeAlphaStream(std::span<const uint8_t> stream, PixelBuffer& picture,
                               const StopCheck& stop) {
  if (picture.bytes.size() < picture.stride() * static_cast<size_t>(std::max(picture.height, 0))) {
    return StreamResult::done;
  }
  StreamDecode decode(stop);
  readAlphaRows(decode, stream, picture);
  return decode.result;
}

}  // namespace quillo
