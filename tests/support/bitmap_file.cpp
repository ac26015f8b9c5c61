/*
 * Builds the whole BMP in memory (a 14-byte file header, a 40-byte info header, then the pixel
 * rows) and writes it in one call. Every field is little-endian. Fields left at zero include the
 * compression field, which means uncompressed.
 */
#include "support/bitmap_file.h"

#include <fstream>

namespace quillo::test {

void writeBitmap(const std::filesystem::path& path, int32_t width, int32_t height,
                 const std::vector<uint32_t>& pixels, int bits) {
  // 24-bit rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes, rounded up to
  // 16.
  const size_t stride = bits == 32 ? size_t(width) * 4 : (size_t(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> file(54 + stride * size_t(height));
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = uint8_t(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, uint32_t(file.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, uint32_t(bits), 2);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = 54 + stride * size_t(height - 1 - y);  // bottom-up
    for (int32_t x = 0; x < width; ++x) {
      put(row + size_t(x) * size_t(bits / 8), pixels[size_t(y * width + x)], bits / 8);
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

}  // namespace quillo::test
