// JPEG pictures through libjpeg-turbo.
//
// A fault inside libjpeg jumps back to readPicture (jpeg_library.h), so
// readPicture owns nothing: the library's state and the picture being built
// live in a JpegDecode the caller owns and frees whichever way it returns.
//
// libjpeg-turbo converts straight to B, G, R, A (JCS_EXT_BGRA, alpha 255),
// grey samples included (B = G = R = the sample), so rows are decoded into the
// picture with no pass of our own.
//
// A small file of a thousand empty scans would keep libjpeg busy for seconds:
// scans are counted before libjpeg sees the file (countScans) and again as
// libjpeg reads them (watchJpegDecode), which also asks the stop check.
#include <cstddef>
#include <utility>

#include "image/image_decode.h"
#include "image/jpeg_library.h"

#ifndef JCS_ALPHA_EXTENSIONS
#error "The JPEG decoder needs libjpeg-turbo's JCS_EXT_BGRA output"
#endif

namespace quillo {
namespace {

// The start-of-scan markers in the file, counted by its marker segments
// (bounds-checked, nothing allocated) up to maxJpegScans + 1. Bytes the walk
// cannot make sense of end it: libjpeg judges those, and its own count in
// watchProgress still holds.
int countScans(std::span<const uint8_t> file) {
  constexpr uint8_t startOfScan = 0xDA;
  constexpr uint8_t endOfImage = 0xD9;
  auto standsAlone = [](uint8_t marker) {
    return marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
  };
  int scans = 0;
  size_t at = 0;
  while (at < file.size() && scans <= maxJpegScans) {
    if (file[at] != 0xFF) {  // stray bytes between segments, which libjpeg skips too
      ++at;
      continue;
    }
    while (at < file.size() && file[at] == 0xFF) ++at;  // fill bytes before a marker
    if (at >= file.size()) break;
    const uint8_t marker = file[at++];
    if (marker == endOfImage) break;
    if (marker == 0x00 || standsAlone(marker)) continue;
    if (file.size() - at < 2) break;
    const size_t length = size_t{file[at]} << 8 | file[at + 1];
    if (length < 2 || length > file.size() - at) break;
    at += length;
    if (marker != startOfScan) continue;
    ++scans;
    // The entropy-coded data runs to the next marker: a 0xFF there is followed
    // by 0x00 (a stuffed data byte) or a restart marker, which are data.
    while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0x00 &&
                                     !(file[at + 1] >= 0xD0 && file[at + 1] <= 0xD7))) {
      ++at;
    }
  }
  return scans;
}

struct JpegDecode {
  jpeg_decompress_struct library{};
  JpegErrors errors{};
  JpegProgress progress{};
  bool created = false;
  PixelBuffer picture;
  ImageResult result;

  ~JpegDecode() {
    if (created) jpeg_destroy_decompress(&library);
  }
};

// Fills decode.picture and decode.result. No object with a destructor lives
// here (see the top of the file).
void readPicture(JpegDecode& decode, std::span<const uint8_t> file) {
  jpeg_decompress_struct& library = decode.library;
  library.err = jumpingJpegErrors(decode.errors);
  if (setjmp(decode.errors.jump)) {
    decode.result.status = decode.progress.stopped ? ImageStatus::stopped : ImageStatus::jpegFailed;
    return;
  }
  jpeg_create_decompress(&library);
  decode.created = true;
  watchJpegDecode(library, decode.progress);
  jpeg_mem_src(&library, file.data(), file.size());
  jpeg_read_header(&library, TRUE);
  if (!hasUsableJpegColours(library)) {
    decode.result.status = ImageStatus::jpegFailed;
    return;
  }
  library.out_color_space = JCS_EXT_BGRA;
  // The output size is known before the start of decompression, which already
  // sets aside memory by the picture's size (a whole-picture buffer for
  // progressive files) and reads every scan of a progressive file: a picture
  // too large is refused before that.
  jpeg_calc_output_dimensions(&library);
  if (library.output_width > static_cast<JDIMENSION>(maxImageSide) ||
      library.output_height > static_cast<JDIMENSION>(maxImageSide)) {
    decode.result.status = ImageStatus::tooLarge;
    return;
  }
  jpeg_start_decompress(&library);
  // Only a file whose scans were all read is worth the picture's memory.
  const auto width = static_cast<int32_t>(library.output_width);
  const auto height = static_cast<int32_t>(library.output_height);
  decode.result.pixelStatus = allocatePixels(decode.picture, width, height);
  if (decode.result.pixelStatus != PixelStatus::ok) {
    decode.result.status = ImageStatus::noMemory;
    return;
  }
  while (library.output_scanline < library.output_height) {
    JSAMPROW row = decode.picture.row(static_cast<int32_t>(library.output_scanline));
    // The memory source never suspends; no row read means the library gave up.
    if (jpeg_read_scanlines(&library, &row, 1) != 1) {
      decode.result.status = ImageStatus::jpegFailed;
      return;
    }
  }
  // The picture is whole once its last row is read: what follows the scan
  // (normally just the end marker) is not read.
}

}  // namespace

ImageResult decodeJpeg(std::span<const uint8_t> file, PixelBuffer& picture, const StopCheck& stop) {
  if (countScans(file) > maxJpegScans) return {ImageStatus::jpegFailed};
  JpegDecode decode;
  decode.progress.stop = &stop;
  readPicture(decode, file);
  if (decode.result.status == ImageStatus::ok) std::swap(picture, decode.picture);
  return decode.result;
}

}  // namespace quillo
