/*
 * Checks encodePng by decoding its output with libpng's simplified reader and comparing the RGBA
 * bytes. One test feeds a pitched BGRA buffer, once keeping alpha and once forcing it opaque.
 * Another test passes sizes that must give an empty result instead of a file.
 */
#include "common/png_encode.h"

#include <gtest/gtest.h>
#include <png.h>

namespace quillo {
namespace {

// Decodes with libpng's simplified reader into RGBA bytes.
std::vector<uint8_t> decodeRgba(const std::vector<uint8_t>& file, int& width, int& height) {
  // The simplified API needs a zeroed struct with its version set before a read begins.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE sizes the buffer for the requested RGBA format, here 2 x 2 x 4 = 16 bytes.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use the minimum stride for the width and format.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

TEST(PngEncode, RoundTripsBgraWithAndWithoutAlpha) {
  // Two rows of two pixels in a buffer with a pitch of three.
  const uint32_t pixels[] = {0x80112233, 0xFF445566, 0xDEADBEEF, 0x00778899, 0x01AABBCC, 0};
  for (bool keepAlpha : {true, false}) {
    SCOPED_TRACE(keepAlpha);
    int width = 0, height = 0;
    // Width 2, height 2, pitch 3: the third word of each row, 0xDEADBEEF and 0, must not appear in
    // the output.
    const auto rgba = decodeRgba(encodePng(pixels, 2, 2, 3, keepAlpha), width, height);
    ASSERT_EQ(rgba.size(), 16u);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // Each word reads as 0xAARRGGBB, so 0x80112233 becomes R 0x11, G 0x22, B 0x33 with alpha 0x80,
    // or 0xFF when alpha is dropped.
    const std::vector<uint8_t> expected = {0x11, 0x22, 0x33, uint8_t(keepAlpha ? 0x80 : 0xFF),
                                           0x44, 0x55, 0x66, 0xFF,
                                           0x77, 0x88, 0x99, uint8_t(keepAlpha ? 0x00 : 0xFF),
                                           0xAA, 0xBB, 0xCC, uint8_t(keepAlpha ? 0x01 : 0xFF)};
    EXPECT_EQ(rgba, expected);
  }
}

TEST(PngEncode, RefusesEmptyOrInconsistentSizes) {
  const uint32_t pixel = 0;
  // Zero width, and width 2 against a pitch of 1, must both give an empty vector.
  EXPECT_TRUE(encodePng(&pixel, 0, 1, 1, false).empty());
  EXPECT_TRUE(encodePng(&pixel, 2, 1, 1, false).empty());
}

}  // namespace
}  // namespace quillo
