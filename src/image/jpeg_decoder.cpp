// JPEG pictures through libjpeg-turbo.
//
// libjpeg ends the program on a fault unless its error exit is replaced; ours
// jumps back (longjmp) to readPicture instead. A jump skips destructors, and
// locals changed after setjmp are lost, so readPicture owns nothing: the
// library's state and the picture being built live in a JpegDecode the caller
// owns and frees whichever way readPicture returns.
//
// libjpeg-turbo converts straight to B, G, R, A (JCS_EXT_BGRA, alpha 255),
// grey samples included (B = G = R = the sample), so rows are decoded into the
// picture with no pass of our own.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <utility>
// jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include "image/image_decode.h"

#ifndef JCS_ALPHA_EXTENSIONS
#error "The JPEG decoder needs libjpeg-turbo's JCS_EXT_BGRA output"
#endif

namespace quillo {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so that the library's pointer to it is ours too
  std::jmp_buf jump;
};

[[noreturn]] void jumpBackOnError(j_common_ptr library) {
  std::longjmp(reinterpret_cast<JpegErrors*>(library->err)->jump, 1);
}
// Warnings (such as data that ends early, which libjpeg fills in grey) are not
// faults of the decode, and nothing goes to stderr.
void stayQuiet(j_common_ptr) {}

struct JpegDecode {
  jpeg_decompress_struct library{};
  JpegErrors errors{};
  bool created = false;
  PixelBuffer picture;
  ImageResult result;

  ~JpegDecode() {
    if (created) jpeg_destroy_decompress(&library);
  }
};

// The colour spaces that become B, G, R: grey, and colour stored as YCbCr or RGB.
bool hasUsableColours(const jpeg_decompress_struct& library) {
  if (library.num_components == 1) return library.jpeg_color_space == JCS_GRAYSCALE;
  if (library.num_components == 3) {
    return library.jpeg_color_space == JCS_YCbCr || library.jpeg_color_space == JCS_RGB;
  }
  return false;  // CMYK, YCCK and the like
}

// Fills decode.picture and decode.result. No object with a destructor lives
// here (see the top of the file).
void readPicture(JpegDecode& decode, std::span<const uint8_t> file) {
  jpeg_decompress_struct& library = decode.library;
  library.err = jpeg_std_error(&decode.errors.manager);
  decode.errors.manager.error_exit = jumpBackOnError;
  decode.errors.manager.output_message = stayQuiet;
  if (setjmp(decode.errors.jump)) {
    decode.result.status = ImageStatus::jpegFailed;
    return;
  }
  jpeg_create_decompress(&library);
  decode.created = true;
  jpeg_mem_src(&library, file.data(), file.size());
  jpeg_read_header(&library, TRUE);
  if (!hasUsableColours(library)) {
    decode.result.status = ImageStatus::jpegFailed;
    return;
  }
  library.out_color_space = JCS_EXT_BGRA;
  // The output size is known before the start of decompression, which already
  // sets aside memory by the picture's size (a whole-picture buffer for
  // progressive files): a picture too large is refused before that.
  jpeg_calc_output_dimensions(&library);
  if (library.output_width > static_cast<JDIMENSION>(maxImageSide) ||
      library.output_height > static_cast<JDIMENSION>(maxImageSide)) {
    decode.result.status = ImageStatus::tooLarge;
    return;
  }
  const auto width = static_cast<int32_t>(library.output_width);
  const auto height = static_cast<int32_t>(library.output_height);
  decode.result.pixelStatus = allocatePixels(decode.picture, width, height);
  if (decode.result.pixelStatus != PixelStatus::ok) {
    decode.result.status = ImageStatus::noMemory;
    return;
  }
  jpeg_start_decompress(&library);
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

ImageResult decodeJpeg(std::span<const uint8_t> file, PixelBuffer& picture) {
  JpegDecode decode;
  readPicture(decode, file);
  if (decode.result.status == ImageStatus::ok) std::swap(picture, decode.picture);
  return decode.result;
}

}  // namespace quillo
