// Image containers as qpack writes them, their JPEG streams made by the
// picture library's encoder.
#include "qpack/image_container_writer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "common/byte_reader.h"
#include "image/image_container.h"
#include "image/image_decode.h"
#include "image/image_encode.h"

namespace quillo::qpack {

namespace {

namespace fs = std::filesystem;

// Written where the engine skips the first 8 bytes, so that a container can be
// told from other files.
constexpr std::string_view containerMagic = "QIMGSEQ1";

// The one JPEG quality of every stream: high enough that flat areas and
// alpha edges come back close, small enough for a sequence of many images.
std::vector<uint8_t> encodeStream(const JpegRows& rows) {
  // Every stream uses containerJpegQuality, the same number makeImageContainer writes as the third
  // header value; an empty result becomes an exception, so callers need not check for it.
  std::vector<uint8_t> stream = encodeJpegRows(rows, containerJpegQuality);
  if (stream.empty()) throw std::runtime_error("the JPEG encoder failed");
  return stream;
}

// The signature that tells each picture format apart.
ImageResult decodeByContents(std::span<const uint8_t> file, PixelBuffer& picture) {
  // A file shorter than the signature never matches.
  auto startsWith = [&](std::string_view magic) {
    return file.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  };
  // Tested in this order; anything else gets notBitmap, which readPictureFile reports as a file it
  // cannot read.
  if (startsWith("\x89PNG")) return decodePng(file, picture);
  if (startsWith("\xFF\xD8")) return decodeJpeg(file, picture);
  if (startsWith("GIF8")) return decodeGif(file, picture);
  if (startsWith("BM")) return decodeBmp(file, picture);
  return {ImageStatus::notBitmap};
}

bool writeFile(const fs::path& path, std::span<const uint8_t> bytes, std::string& problem) {
  std::error_code ignored;  // a folder that cannot be made fails the write below
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // flush returns false on a stream that failed to open or write, so this one check covers open,
  // write and flush errors.
  if (!file.flush()) {
    problem = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> encodeColourJpeg(const PixelBuffer& picture) {
  // Passes the buffer's four bytes per pixel and its row stride; fullResolutionColour asks for the
  // colour components at full resolution.
  return encodeStream({.first = picture.bytes.data(),
                       .stride = picture.stride(),
                       .width = picture.width,
                       .height = picture.height,
                       .components = 4,
                       .fullResolutionColour = true});
}

std::vector<uint8_t> encodeGreyJpeg(std::span<const uint8_t> samples, int32_t width,
                                    int32_t height) {
  // Checked before encoding so that the encoder never reads past the samples; for example, 3 × 2
  // needs at least 6 bytes.
  if (width <= 0 || height <= 0 ||
      samples.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    throw std::runtime_error("too few grey samples for the picture");
  }
  return encodeStream({.first = samples.data(),
                       .stride = static_cast<size_t>(width),
                       .width = width,
                       .height = height,
                       .components = 1});
}

ContainerStreams containerStreamsOf(const PixelBuffer& picture, bool alpha) {
  ContainerStreams streams;
  streams.colour = encodeColourJpeg(picture);
  if (alpha) {
    std::vector<uint8_t> samples;
    // Alpha is byte 3 of each four-byte pixel; the samples are packed width bytes to a row, as
    // encodeGreyJpeg expects, whatever the buffer's stride.
    samples.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
      const uint8_t* row = picture.row(y);
      for (int32_t x = 0; x < picture.width; ++x) samples.push_back(row[4 * x + 3]);
    }
    streams.alpha = encodeGreyJpeg(samples, picture.width, picture.height);
  }
  return streams;
}

std::vector<uint8_t> assembleImageContainer(std::span<const ContainerStreams> images, bool alpha,
                                            const std::array<int32_t, 3>& headerValues) {
  // Stream data starts after the header and the three tables; for 2 images that is
  // containerHeaderSize plus 2 × containerTableBytesPerImage.
  const size_t tablesEnd = containerHeaderSize + containerTableBytesPerImage * images.size();
  // Summed in 64 bits so that the size check below cannot overflow itself.
  uint64_t total = tablesEnd;
  for (const ContainerStreams& image : images) {
    total += image.colour.size() + (alpha ? image.alpha.size() : 0);
  }
  // Offsets and lengths are signed 32-bit numbers in the file.
  if (images.size() > INT32_MAX || total > INT32_MAX) {
    throw std::runtime_error("the container would be larger than 2 GiB");
  }
  ByteWriter out;
  out.raw(containerMagic);
  out.s32(static_cast<int32_t>(images.size()));
  out.s32(alpha ? 1 : 0);
  for (const int32_t value : headerValues) out.s32(value);
  out.zeros(4);
  // Each offset is where that image's colour stream starts, and its alpha stream follows directly,
  // so the next offset adds both lengths; with the tables ending at 100 and streams of 40 and 10
  // bytes, the next image starts at 150.
  uint64_t offset = tablesEnd;
  for (const ContainerStreams& image : images) {
    out.s32(static_cast<int32_t>(offset));
    offset += image.colour.size() + (alpha ? image.alpha.size() : 0);
  }
  for (const ContainerStreams& image : images) out.s32(static_cast<int32_t>(image.colour.size()));
  for (const ContainerStreams& image : images) {
    out.s32(alpha ? static_cast<int32_t>(image.alpha.size()) : 0);
  }
  // Hands scrambleContainerStream only the stream just appended, so each stream is scrambled on
  // its own, starting from its first byte.
  auto appendScrambled = [&](const std::vector<uint8_t>& stream) {
    const size_t at = out.size();
    out.raw(std::span<const uint8_t>(stream));
    scrambleContainerStream(std::span<uint8_t>(out.bytes()).subspan(at));
  };
  for (const ContainerStreams& image : images) {
    appendScrambled(image.colour);
    if (alpha) appendScrambled(image.alpha);
  }
  return out.take();
}

bool readPictureFile(const fs::path& path, PixelBuffer& picture, std::string& problem) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    problem = "cannot open " + path.string();
    return false;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  // Only bad() counts as a read error; reaching the end of the file is expected here.
  if (file.bad()) {
    problem = "cannot read " + path.string();
    return false;
  }
  const ImageResult result = decodeByContents(bytes, picture);
  if (result.status != ImageStatus::ok) {
    // Every decoder failure gets this one message, which names the formats and the size limit.
    problem = path.string() + ": not a picture qpack can read (PNG, BMP, JPEG or GIF of at most " +
              std::to_string(maxImageSide) + " pixels a side)";
    return false;
  }
  return true;
}

bool makeImageContainer(const fs::path& output, std::span<const fs::path> pictures, bool alpha,
                        std::string& problem) {
  std::vector<ContainerStreams> images;
  // With no pictures, width and height stay 0; container in main requires at least one picture.
  std::array<int32_t, 3> headerValues{0, 0, containerJpegQuality};
  try {
    for (const fs::path& path : pictures) {
      PixelBuffer picture;
      if (!readPictureFile(path, picture, problem)) return false;
      // Only the first picture sets the width and height; later pictures of other sizes are still
      // accepted.
      if (images.empty()) headerValues = {picture.width, picture.height, containerJpegQuality};
      images.push_back(containerStreamsOf(picture, alpha));
    }
    return writeFile(output, assembleImageContainer(images, alpha, headerValues), problem);
  } catch (const std::exception& error) {
    problem = error.what();
    return false;
  }
}

}  // namespace quillo::qpack
