// Image sequence containers: one file holding a numbered sequence of JPEG
// pictures, each optionally followed by a one-component JPEG that gives its
// alpha channel. A layer keeps the whole file in memory, so that showing
// another picture of the sequence is a decode, not a file load. The layout is
// in docs/formats.md; `qpack container` writes such files.
//
// This is the pure part: reading the header and tables (every offset and
// length checked against the file), unscrambling the streams, and decoding a
// stream. The engine's side is commands/graphics/image_container_commands.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/memory_budget.h"
#include "common/stop_check.h"
#include "pixels/pixel_buffer.h"

namespace quillo {

// The fixed header: 8 bytes the reader skips, the image count, the alpha
// flag, three values for the script and 4 more skipped bytes.
constexpr size_t containerHeaderSize = 32;
// Per image: a stream offset and two stream lengths, each in a table of its own.
constexpr size_t containerTableBytesPerImage = 12;

// Where image i's streams lie in the file. The alpha stream follows the colour
// stream immediately.
struct ContainerImage {
  uint32_t offset = 0;
  uint32_t colourLength = 0;
  uint32_t alphaLength = 0;  // 0 unless the container's alpha flag is 1
};

struct ImageContainer {
  int32_t imageCount = 0;
  int32_t alphaFlag = 0;  // 1: every image has an alpha stream
  // The values at offsets 16, 20 and 24, which only the script reads.
  std::array<int32_t, 3> headerValues{};
  std::vector<uint8_t> file;           // the whole file, its streams unscrambled
  std::vector<ContainerImage> images;  // imageCount entries, all inside `file`
  BudgetShare fileShare;               // the engine's media budget bytes for `file`
};

enum class ContainerStatus : uint8_t {
  ok,
  damaged,  // the header or a table does not fit the file, a count or length is
            // negative, or a stream lies outside the file
};

// Reads the header and the three tables of `file`, checks that every stream
// the tables name lies inside the file, then unscrambles the streams in place
// and keeps the file in `container`. On damage `container` is left as it was.
[[nodiscard]] ContainerStatus readImageContainer(std::vector<uint8_t>&& file,
                                                 ImageContainer& container);

// XORs every byte with the key byte of its position in the stream
// (containerStreamKey in common/build_constants.h). Its own inverse: the
// writer scrambles with it and the reader unscrambles.
void scrambleContainerStream(std::span<uint8_t> stream);

// Image number `wanted` held to 0 .. imageCount - 1 (0 for an empty container).
[[nodiscard]] int32_t clampImageNumber(const ImageContainer& container, int64_t wanted);

// The unscrambled streams of image `image` (which must be below imageCount).
// The alpha stream is empty unless the alpha flag is 1.
[[nodiscard]] std::span<const uint8_t> colourStream(const ImageContainer& container, int32_t image);
[[nodiscard]] std::span<const uint8_t> alphaStream(const ImageContainer& container, int32_t image);

enum class StreamResult : uint8_t {
  done,     // every row was decoded
  failed,   // the JPEG library gave up; rows decoded before that stay
  refused,  // the target refused the picture's size: nothing was written
  stopped,  // the run must end (the stop check said so)
};

// Given the picture's size once the stream's header is read, the buffer to
// decode it into: exactly width × height, or nullptr to refuse the picture.
using PictureTarget = std::function<PixelBuffer*(int32_t width, int32_t height)>;

// Decodes a colour stream (one component, grey; or three, YCbCr or RGB) row by
// row straight into the target's buffer as B, G, R with alpha 255, grey as
// B = G = R. Other component counts fail before the target is asked.
[[nodiscard]] StreamResult decodeColourStream(std::span<const uint8_t> stream,
                                              const PictureTarget& target,
                                              const StopCheck& stop = {});

// Decodes an alpha stream into the alpha bytes of `picture`: when the stream is
// a one-component picture, its sample at (x, y) becomes the alpha of pixel
// (x, y), for the rows and columns that both have. Any other picture changes
// nothing and counts as done.
[[nodiscard]] StreamResult decodeAlphaStream(std::span<const uint8_t> stream, PixelBuffer& picture,
                                             const StopCheck& stop = {});

}  // namespace quillo
