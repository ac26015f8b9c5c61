// The picture decoders: a whole image file in memory in, a picture of 32-bit
// pixels (bytes blue, green, red, alpha, top row first) out, and a status that
// the engine turns into its numbered error. Every decoder reads only inside
// the bytes it is given and trusts no size field; on failure the output
// buffer is left as it was, so a layer is never half built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/stop_check.h"
#include "pixels/pixel_buffer.h"

namespace quillo {

class WorkerPool;

// Pictures wider or taller than this are refused before any pixel is read.
constexpr int32_t maxImageSide = 8192;

enum class ImageStatus : uint8_t {
  ok,
  notBitmap,         // a bitmap without its "BM" signature
  badBitmapOffset,   // a bitmap whose pixel data offset is 10 or less, or lies past the file
  compressedBitmap,  // a compressed 8- or 4-bit bitmap
  tooLarge,          // wider or taller than maxImageSide
  topDownBitmap,     // a bitmap with a negative height
  pngSetupFailed,    // the PNG library's structures could not be made
  pngFailed,         // the PNG library refused the data
  jpegFailed,        // the JPEG library refused the data
  gifFailed,         // an unknown GIF block, or no GIF at all
  photoshop,         // Photoshop files are recognised and refused
  qcgPart1Failed,    // the first zlib half of an own-format picture did not inflate
  qcgPart2Failed,    // the second half
  qcgTruncated,      // an own-format picture shorter than its header or pixels
  stopped,           // the run must end (its stop check said so) before the picture was done
  noMemory,          // the picture's buffer could not be had (see pixelStatus); stays last
};

struct ImageResult {
  ImageStatus status = ImageStatus::ok;
  PixelStatus pixelStatus = PixelStatus::ok;  // why the buffer could not be had
  bool hasAlpha = false;                      // the alpha byte must be used in drawing
  bool badMagic = false;  // an own-format picture without its magic (decoded anyway)
};

// Each decoder replaces `picture` (size and pixels) only when it succeeds. It
// asks `stop` between rows (JPEG: between rows of blocks, in every scan) and
// gives up with ImageStatus::stopped when told to.
[[nodiscard]] ImageResult decodeBmp(std::span<const uint8_t> file, PixelBuffer& picture,
                                    const StopCheck& stop = {});
[[nodiscard]] ImageResult decodeGif(std::span<const uint8_t> file, PixelBuffer& picture,
                                    const StopCheck& stop = {});
[[nodiscard]] ImageResult decodePng(std::span<const uint8_t> file, PixelBuffer& picture,
                                    const StopCheck& stop = {});
[[nodiscard]] ImageResult decodeJpeg(std::span<const uint8_t> file, PixelBuffer& picture,
                                     const StopCheck& stop = {});
// Photoshop files: the size fields are read, then the file is refused.
[[nodiscard]] ImageResult decodePhotoshop(std::span<const uint8_t> file, PixelBuffer& picture);

// The size fields of a Photoshop header (version 1, or 2 for the large format);
// nothing for a file too short for them or without the "8BPS" signature.
struct PhotoshopHeader {
  uint16_t version = 0;
  uint16_t channels = 0;
  uint32_t height = 0;
  uint32_t width = 0;
};
[[nodiscard]] std::optional<PhotoshopHeader> readPhotoshopHeader(std::span<const uint8_t> file);
// The engine's own format (".qcg"). With a pool of two or more workers the two
// zlib halves inflate at once (job 1001), else one after the other; the pixels
// are the same either way. `stop` is asked between pieces of the inflate, on
// whichever thread inflates.
[[nodiscard]] ImageResult decodeQcg(std::span<const uint8_t> file, PixelBuffer& picture,
                                    WorkerPool* pool, const StopCheck& stop = {});

// After a successful decode: every pixel whose alpha is 0 becomes 0x00808080,
// so filtering near transparent areas blends toward neutral grey.
void fillTransparentGrey(PixelBuffer& picture);

}  // namespace quillo
