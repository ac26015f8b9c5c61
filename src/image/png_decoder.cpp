// PNG pictures through libpng.
//
// libpng reports a fault in the data by jumping back (longjmp) to the last
// setjmp. A jump skips destructors, and locals changed after setjmp are lost,
// so the jump lands in readPicture, a frame that owns nothing: the libpng
// structures, the byte source and the picture being built all live in a
// PngDecode the caller owns, and the caller frees them whichever way
// readPicture returns. The read callback that may raise the error owns
// nothing either.
//
// After the last row libpng reads on to check that the image data ends there
// (the zlib checksum, the chunk's CRC), inflating whatever comes first; a
// stream may go on far past the rows, and a few megabytes of it inflate to
// gigabytes. A row counter in libpng's transformations (countRow) tells the
// byte source when the last row is done; from then on it gives libpng the few
// bytes a well-made file ends with (a broken checksum there still fails the
// file) and, past those, jumps back: the picture is whole, the rest unread.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "image/image_decode.h"

namespace quillo {
namespace {

// The monitor gamma the pictures are corrected for when they carry their own.
constexpr double screenGamma = 2.2;

// What libpng may read after the last row. A stream's end takes some ten
// bytes (checksum, closing blocks), spread over a few small chunks at most;
// a kilobyte of tail inflates to no more than a megabyte.
constexpr size_t maxBytesAfterRows = 1024;

struct PngSource {
  std::span<const uint8_t> file;
  size_t position = 0;
  // The rows with pixels still to come; none are known before the header is read.
  uint64_t rowsLeft = UINT64_MAX;
  size_t readAfterRows = 0;
  bool tailLeftUnread = false;
};

// libpng asks for the file piece by piece; a piece the file does not hold is
// an error, never a read past the end. A long tail after the rows is left
// unread (see the top of the file).
void readFromSource(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->rowsLeft == 0) {
    source->readAfterRows += count;
    if (source->readAfterRows > maxBytesAfterRows) {
      source->tailLeftUnread = true;
      png_longjmp(png, 1);
    }
  }
  if (count > source->file.size() - source->position) png_error(png, "unexpected end of file");
  std::memcpy(out, source->file.data() + source->position, count);
  source->position += count;
}

// libpng's own handlers print to stderr; the engine reports the status instead.
[[noreturn]] void jumpBackOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// libpng sets aside (and clears) a buffer for a text chunk by the length the
// chunk announces, before it finds the file too short: a 60-byte file asked for
// a cleared gigabyte. Its own chunk limit (8 MB) only warns, so the allocator
// refuses what no picture of at most 8192 pixels a side needs; libpng then
// skips the chunk, or fails.
constexpr png_alloc_size_t largestAllocation = 16 << 20;

png_voidp allocateBounded(png_structp, png_alloc_size_t size) {
  return size <= largestAllocation ? std::malloc(size) : nullptr;
}
void release(png_structp, png_voidp memory) { std::free(memory); }

// The size in the header chunk, read before libpng sees the file. libpng is
// held to the same limit (png_set_user_limits) so that it never plans rows for
// a larger picture, but it refuses such a header as an error; reading the size
// here first tells the engine the picture is too large instead.
bool declaresTooLarge(std::span<const uint8_t> file) {
  constexpr size_t headerEnd = 8 + 8 + 8;  // signature, chunk length and type, width and height
  if (file.size() < headerEnd || png_sig_cmp(file.data(), 0, 8) != 0 ||
      std::memcmp(file.data() + 12, "IHDR", 4) != 0) {
    return false;  // not for us to judge: libpng refuses it
  }
  const uint32_t width = png_get_uint_32(file.data() + 16);
  const uint32_t height = png_get_uint_32(file.data() + 20);
  return width > static_cast<uint32_t>(maxImageSide) ||
         height > static_cast<uint32_t>(maxImageSide);
}

// Called as the last of libpng's transformations, once for each row that
// carries pixels (each row of each interlace pass), before it is copied out.
void countRow(png_structp png, png_row_infop, png_bytep) {
  --static_cast<PngSource*>(png_get_io_ptr(png))->rowsLeft;
}

// The rows with pixels: an interlaced picture's passes each hold every 8th,
// 4th or 2nd row, and a pass holds none when the picture is too narrow for
// its first column.
uint64_t rowsWithPixels(int32_t width, int32_t height, bool interlaced) {
  if (!interlaced) return static_cast<uint64_t>(height);
  uint64_t rows = 0;
  for (int pass = 0; pass < 7; ++pass) {
    if (PNG_PASS_COLS(width, pass) != 0) rows += PNG_PASS_ROWS(height, pass);
  }
  return rows;
}

struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngSource source;
  PixelBuffer picture;
  ImageResult result;
  const StopCheck* stop = nullptr;

  ~PngDecode() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Asks libpng for B, G, R, A bytes whatever the file holds.
void chooseTransformations(png_structp png, png_infop info, int colourType, int bitDepth) {
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_bgr(png);
  if (colourType != PNG_COLOR_TYPE_GRAY_ALPHA && colourType != PNG_COLOR_TYPE_RGB_ALPHA) {
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  }
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, screenGamma, fileGamma);
}

// Fills decode.picture and decode.result. No object with a destructor lives
// here (see the top of the file).
void readPicture(PngDecode& decode) {
  png_structp png = decode.png;
  png_infop info = decode.info;
  if (setjmp(png_jmpbuf(png))) {
    // The byte source jumps here from a long tail after the last row: the
    // picture is whole.
    if (!decode.source.tailLeftUnread) decode.result.status = ImageStatus::pngFailed;
    return;
  }
  png_set_user_limits(png, maxImageSide, maxImageSide);
  png_set_read_fn(png, &decode.source, readFromSource);
  png_read_info(png, info);

  const int colourType = png_get_color_type(png, info);
  chooseTransformations(png, info, colourType, png_get_bit_depth(png, info));
  png_set_read_user_transform_fn(png, countRow);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const auto width = static_cast<int32_t>(png_get_image_width(png, info));
  const auto height = static_cast<int32_t>(png_get_image_height(png, info));
  // Every row libpng writes must fit the buffer's row exactly.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    decode.result.status = ImageStatus::pngFailed;
    return;
  }
  decode.result.pixelStatus = allocatePixels(decode.picture, width, height);
  if (decode.result.pixelStatus != PixelStatus::ok) {
    decode.result.status = ImageStatus::noMemory;
    return;
  }
  decode.result.hasAlpha =
      colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA;
  decode.source.rowsLeft = rowsWithPixels(width, height, passes > 1);
  // An interlaced picture comes in seven passes over the rows; each pass adds
  // its pixels to the rows the earlier passes left.
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < height; ++y) {
      if ((*decode.stop)()) {
        decode.result.status = ImageStatus::stopped;
        return;
      }
      png_read_row(png, decode.picture.row(y), nullptr);
    }
  }
}

}  // namespace

ImageResult decodePng(std::span<const uint8_t> file, PixelBuffer& picture, const StopCheck& stop) {
  if (declaresTooLarge(file)) return {ImageStatus::tooLarge};

  PngDecode decode;
  decode.source.file = file;
  decode.stop = &stop;
  decode.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, jumpBackOnError,
                                        ignoreWarning, nullptr, allocateBounded, release);
  if (decode.png) decode.info = png_create_info_struct(decode.png);
  if (!decode.png || !decode.info) return {ImageStatus::pngSetupFailed};

  readPicture(decode);
  if (decode.result.status != ImageStatus::ok) {
    return {decode.result.status, decode.result.pixelStatus};  // the alpha flag may be set
  }
  std::swap(picture, decode.picture);
  return decode.result;
}

}  // namespace quillo
