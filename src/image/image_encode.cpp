// The picture encoders: a bitmap written by hand, PNG through libpng and JPEG
// through libjpeg-turbo.
//
// Both libraries report a fault by jumping back (longjmp) to the last setjmp.
// A jump skips destructors, and locals changed after setjmp are lost, so, as
// in the decoders, the jump lands in a writePicture frame that owns nothing:
// the library state and the file being built live in an encode object its
// caller owns and frees whichever way writePicture returns. The output
// callbacks grow a std::vector; a failed growth is caught there and turned
// into the library's own error, raised only once the catch block is left.
//
// The source rows go to the libraries as they are, with no copy: libpng's
// png_set_bgr and libjpeg-turbo's JCS_EXT_BGRX read the engine's B, G, R, A
// memory order directly (libpng copies each row before transforming it, and
// libjpeg only reads its input rows).
#include "image/image_encode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
// jpeglib.h uses size_t and FILE without declaring them.
#include "image/jpeg_library.h"
// After jpeglib.h, which it needs.
#include <jerror.h>

#ifndef JCS_EXTENSIONS
#error "The JPEG encoder needs libjpeg-turbo's JCS_EXT_BGRX input"
#endif

namespace quillo {
namespace {

bool isEncodable(const uint32_t* pixels, int width, int height, int pitch) {
  return pixels != nullptr && width > 0 && height > 0 && pitch >= width;
}

const uint8_t* rowBytes(const uint32_t* pixels, int pitch, int y) {
  return reinterpret_cast<const uint8_t*>(pixels + static_cast<size_t>(y) * pitch);
}

// ---- Windows bitmap ----

constexpr size_t bmpFileHeaderSize = 14;
constexpr size_t bmpInfoHeaderSize = 40;
constexpr size_t bmpHeadersSize = bmpFileHeaderSize + bmpInfoHeaderSize;

void putLittle16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void putLittle32(uint8_t* at, uint32_t value) {
  putLittle16(at, value);
  putLittle16(at + 2, value >> 16);
}

// Fields left out are zero: reserved words, compression (none), resolution
// (none preferred) and the colour counts (no palette).
void writeBmpHeaders(uint8_t* file, int width, int height, uint32_t imageBytes) {
  file[0] = 'B';
  file[1] = 'M';
  putLittle32(file + 2, static_cast<uint32_t>(bmpHeadersSize) + imageBytes);
  putLittle32(file + 10, static_cast<uint32_t>(bmpHeadersSize));
  uint8_t* info = file + bmpFileHeaderSize;
  putLittle32(info, static_cast<uint32_t>(bmpInfoHeaderSize));
  putLittle32(info + 4, static_cast<uint32_t>(width));
  putLittle32(info + 8, static_cast<uint32_t>(height));  // positive: rows from the bottom up
  putLittle16(info + 12, 1);                             // planes
  putLittle16(info + 14, 24);                            // bits per pixel
  putLittle32(info + 20, imageBytes);
}

// ---- PNG ----

struct PngEncode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> file;

  ~PngEncode() { png_destroy_write_struct(&png, &info); }
};

[[noreturn]] void pngJumpBack(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngIgnoreWarning(png_structp, png_const_charp) {}

void pngAppend(png_structp png, png_bytep data, size_t length) {
  auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    file->insert(file->end(), data, data + length);
  } catch (const std::exception&) {
    appended = false;
  }
  if (!appended) png_error(png, "out of memory");
}

void pngFlushNothing(png_structp) {}

// Nothing with a destructor lives here (see the top of the file).
bool writePng(PngEncode& encode, const uint32_t* pixels, int width, int height, int pitch,
              int compressionLevel) {
  png_structp png = encode.png;
  png_infop info = encode.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &encode.file, pngAppend, pngFlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, compressionLevel);
  png_set_gAMA(png, info, 1.0 / 2.2);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < height; ++y) png_write_row(png, rowBytes(pixels, pitch, y));
  png_write_end(png, info);
  return true;
}

// ---- JPEG ----

// The output grows from this size by doubling.
constexpr size_t jpegFirstBufferSize = 64 * 1024;

struct JpegEncode {
  // Zeroed, so that destroying it is harmless even before it was created.
  jpeg_compress_struct library{};
  JpegErrors errors{};
  jpeg_destination_mgr destination{};
  std::vector<uint8_t> file;

  ~JpegEncode() { jpeg_destroy_compress(&library); }
};

std::vector<uint8_t>& jpegFile(j_compress_ptr library) {
  return static_cast<JpegEncode*>(library->client_data)->file;
}

void jpegStartOutput(j_compress_ptr library) {
  std::vector<uint8_t>& file = jpegFile(library);
  library->dest->next_output_byte = file.data();
  library->dest->free_in_buffer = file.size();
}

// Called with the whole buffer full.
boolean jpegGrowOutput(j_compress_ptr library) {
  std::vector<uint8_t>& file = jpegFile(library);
  const size_t used = file.size();
  bool grown = true;
  try {
    file.resize(used * 2);
  } catch (const std::exception&) {
    grown = false;
  }
  if (!grown) {
    library->err->msg_code = JERR_OUT_OF_MEMORY;
    library->err->error_exit(reinterpret_cast<j_common_ptr>(library));
  }
  library->dest->next_output_byte = file.data() + used;
  library->dest->free_in_buffer = file.size() - used;
  return TRUE;
}

void jpegEndOutput(j_compress_ptr library) {
  std::vector<uint8_t>& file = jpegFile(library);
  file.resize(file.size() - library->dest->free_in_buffer);
}

// Nothing with a destructor lives here (see the top of the file).
bool writeJpeg(JpegEncode& encode, const JpegRows& rows, int quality) {
  jpeg_compress_struct& library = encode.library;
  library.err = jumpingJpegErrors(encode.errors);
  if (setjmp(encode.errors.jump)) return false;
  jpeg_create_compress(&library);
  library.client_data = &encode;
  encode.destination.init_destination = jpegStartOutput;
  encode.destination.empty_output_buffer = jpegGrowOutput;
  encode.destination.term_destination = jpegEndOutput;
  library.dest = &encode.destination;
  library.image_width = static_cast<JDIMENSION>(rows.width);
  library.image_height = static_cast<JDIMENSION>(rows.height);
  const bool grey = rows.components == 1;
  library.input_components = grey ? 1 : 4;
  library.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;  // before the defaults
  jpeg_set_defaults(&library);
  jpeg_set_quality(&library, quality, TRUE);
  if (rows.fullResolutionColour) {
    // The defaults halve the colour both ways.
    for (int i = 0; i < library.num_components; ++i) {
      library.comp_info[i].h_samp_factor = 1;
      library.comp_info[i].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&library, TRUE);
  while (library.next_scanline < library.image_height) {
    // libjpeg only reads its input rows.
    auto row = const_cast<JSAMPROW>(rows.first + library.next_scanline * rows.stride);
    jpeg_write_scanlines(&library, &row, 1);
  }
  jpeg_finish_compress(&library);
  return true;
}

}  // namespace

std::vector<uint8_t> encodeBmp(const uint32_t* pixels, int width, int height, int pitch) {
  if (!isEncodable(pixels, width, height, pitch)) return {};
  const size_t rowSize = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  // Rows of at most 3 × INT_MAX bytes: the product fits, the file size field may not.
  const size_t imageBytes = rowSize * static_cast<size_t>(height);
  if (imageBytes > std::numeric_limits<uint32_t>::max() - bmpHeadersSize) return {};
  try {
    std::vector<uint8_t> file(bmpHeadersSize + imageBytes);  // zero, padding included
    writeBmpHeaders(file.data(), width, height, static_cast<uint32_t>(imageBytes));
    uint8_t* target = file.data() + bmpHeadersSize;
    for (int y = height - 1; y >= 0; --y, target += rowSize) {
      const uint8_t* source = rowBytes(pixels, pitch, y);
      for (int x = 0; x < width; ++x) {
        target[x * 3 + 0] = source[x * 4 + 0];
        target[x * 3 + 1] = source[x * 4 + 1];
        target[x * 3 + 2] = source[x * 4 + 2];
      }
    }
    return file;
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<uint8_t> encodePngFile(const uint32_t* pixels, int width, int height, int pitch,
                                   int compressionLevel) {
  if (!isEncodable(pixels, width, height, pitch)) return {};
  try {
    PngEncode encode;
    encode.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngJumpBack, pngIgnoreWarning);
    if (encode.png) encode.info = png_create_info_struct(encode.png);
    if (!encode.png || !encode.info) return {};
    if (!writePng(encode, pixels, width, height, pitch, std::clamp(compressionLevel, 0, 9))) {
      return {};
    }
    return std::move(encode.file);
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<uint8_t> encodeJpeg(const uint32_t* pixels, int width, int height, int pitch,
                                int quality) {
  if (!isEncodable(pixels, width, height, pitch)) return {};
  return encodeJpegRows(
      {reinterpret_cast<const uint8_t*>(pixels), size_t(pitch) * 4, width, height}, quality);
}

std::vector<uint8_t> encodeJpegRows(const JpegRows& rows, int quality) {
  const size_t rowBytes = size_t(rows.width) * (rows.components == 1 ? 1 : 4);
  if (rows.first == nullptr || rows.width <= 0 || rows.height <= 0 || rows.stride < rowBytes ||
      (rows.components != 1 && rows.components != 4)) {
    return {};
  }
  try {
    JpegEncode encode;
    encode.file.resize(jpegFirstBufferSize);
    if (!writeJpeg(encode, rows, std::clamp(quality, 1, 100))) return {};
    return std::move(encode.file);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace quillo
