/*
 * Encodes a BGRA pixel buffer as an in-memory PNG with libpng. The write callback appends each
 * block libpng produces to the output vector. Each source row is repacked into one reused RGB or
 * RGBA row before png_write_row. A libpng error longjmps back to the setjmp point, where the
 * structures are destroyed and an empty vector is returned.
 */
#include "common/png_encode.h"

#include <png.h>

namespace quillo {

namespace {

// libpng's write callback: the I/O pointer set by png_set_write_fn is the output vector.
void appendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes straight into the vector, so a flush has nothing to do.
void flushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> encodePng(const uint32_t* pixels, int width, int height, int pitch,
                               bool keepAlpha) {
  std::vector<uint8_t> out;
  // A pitch below the width would make rows overlap; these inputs give an empty result without
  // calling libpng.
  if (width <= 0 || height <= 0 || pitch < width) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  const int channels = keepAlpha ? 4 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
  // setjmp returns nonzero when a later libpng call fails and jumps back; out may hold a partial
  // stream, so a fresh empty vector is returned instead.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, appendToVector, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               keepAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* source = pixels + static_cast<size_t>(y) * pitch;
    uint8_t* target = row.data();
    for (int x = 0; x < width; ++x) {
      // Loaded as a little-endian word, R sits in bits 16-23, G in 8-15, B in 0-7 and A in 24-31,
      // e.g. 0x80FF2010 writes FF 20 10, then 80 with alpha.
      uint32_t pixel = source[x];  // bytes B, G, R, A in memory
      *target++ = static_cast<uint8_t>(pixel >> 16);
      *target++ = static_cast<uint8_t>(pixel >> 8);
      *target++ = static_cast<uint8_t>(pixel);
      if (keepAlpha) *target++ = static_cast<uint8_t>(pixel >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace quillo
