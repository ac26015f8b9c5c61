/*
 * Checks the pixel buffer's memory layout, its size limits and what reallocation keeps, then the
 * byte helpers from primitives against hand-worked bytes. A buffer of width × height holds height
 * + 1 rows of width × 4 bytes plus 4 spare bytes, with each pixel stored as blue, green, red,
 * alpha. Reallocating keeps the leading bytes as a flat prefix and zero-fills any growth.
 */
#include "pixels/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "pixels/primitives.h"

namespace quillo {
namespace {

TEST(PixelBuffer, LayoutCarriesASpareRowAndFourBytes) {
  PixelBuffer buffer;
  ASSERT_EQ(allocatePixels(buffer, 3, 2), PixelStatus::ok);
  // Three rows of 12 bytes for two picture rows, plus 4: 3 × 12 + 4 = 40.
  EXPECT_EQ(buffer.bytes.size(), size_t{3 * 4 * 3 + 4});
  EXPECT_EQ(buffer.stride(), size_t{12});
  EXPECT_EQ(buffer.row(1), buffer.bytes.data() + 12);
  // 0xAARRGGBB lies in memory as blue, green, red, alpha.
  buffer.setPixel(2, 1, 0x44332211);
  EXPECT_EQ(buffer.bytes[12 + 8], 0x11);
  EXPECT_EQ(buffer.bytes[12 + 9], 0x22);
  EXPECT_EQ(buffer.bytes[12 + 10], 0x33);
  EXPECT_EQ(buffer.bytes[12 + 11], 0x44);
  EXPECT_EQ(buffer.pixel(2, 1), 0x44332211u);

  // A zero width still leaves the 4 trailing bytes; for height 1 the widest picture takes two
  // rows.
  EXPECT_EQ(pixelBufferBytes(0, 5), size_t{4});
  EXPECT_EQ(pixelBufferBytes(maxPixelWidth, 1), size_t{8192 * 4 * 2 + 4});
}

TEST(PixelBuffer, RefusesBadSizesAndKeepsTheOldBuffer) {
  PixelBuffer buffer;
  ASSERT_EQ(allocatePixels(buffer, 2, 1), PixelStatus::ok);
  buffer.bytes[0] = 7;
  const std::vector<uint8_t> before = buffer.bytes;

  // Each refused size leaves width, height and bytes exactly as they were, which the next three
  // checks confirm.
  EXPECT_EQ(allocatePixels(buffer, maxPixelWidth + 1, 1), PixelStatus::tooWide);
  EXPECT_EQ(allocatePixels(buffer, -1, 1), PixelStatus::badSize);
  EXPECT_EQ(allocatePixels(buffer, 1, -1), PixelStatus::badSize);
  EXPECT_EQ(buffer.width, 2);
  EXPECT_EQ(buffer.height, 1);
  EXPECT_EQ(buffer.bytes, before);

  // The limit itself is accepted, not just values below it.
  EXPECT_EQ(allocatePixels(buffer, maxPixelWidth, 1), PixelStatus::ok);
  EXPECT_EQ(buffer.width, maxPixelWidth);
  EXPECT_EQ(buffer.bytes.size(), pixelBufferBytes(maxPixelWidth, 1));
}

TEST(PixelBuffer, ResizeKeepsBytesUpToTheSmallerCount) {
  PixelBuffer buffer;
  ASSERT_EQ(allocatePixels(buffer, 4, 2), PixelStatus::ok);  // 52 bytes
  std::iota(buffer.bytes.begin(), buffer.bytes.end(), uint8_t{1});
  const std::vector<uint8_t> original = buffer.bytes;

  // Narrower: the bytes stay where they were, not re-laid pixel by pixel.
  ASSERT_EQ(allocatePixels(buffer, 2, 3), PixelStatus::ok);  // 36 bytes
  // 2 × 3 needs 2 × 4 × 4 + 4 = 36 bytes, which are the first 36 of the old 52.
  EXPECT_EQ(buffer.bytes, std::vector<uint8_t>(original.begin(), original.begin() + 36));
  // Row 1 of the new size starts at byte 8, where old pixel (2, 0) lay; counting from 1 puts 9 to
  // 12 there.
  EXPECT_EQ(buffer.pixel(0, 1), 0x0C0B0A09u);  // old pixel (2, 0)

  // Larger again: the kept 36 bytes, then zeros.
  ASSERT_EQ(allocatePixels(buffer, 4, 3), PixelStatus::ok);  // 68 bytes
  ASSERT_EQ(buffer.bytes.size(), size_t{68});
  for (size_t i = 0; i < 68; ++i) {
    EXPECT_EQ(buffer.bytes[i], i < 36 ? original[i] : 0) << i;
  }
}

TEST(Primitives, InterpolateBytesFloorsTheWeightedChange) {
  const std::vector<uint8_t> a = {200, 100, 201, 0, 255, 7};
  const std::vector<uint8_t> b = {100, 201, 100, 255, 0, 7};
  std::vector<uint8_t> out(a.size());
  // Each byte becomes a + ⌊(b − a) × weight / 256⌋, so 128 is half way and 256 gives b.
  interpolateBytes(out.data(), a.data(), b.data(), 128, a.size());
  // -50, +50.5 → 50, -50.5 → -51, +127.5 → 127, -127.5 → -128.
  EXPECT_EQ(out, (std::vector<uint8_t>{150, 150, 150, 127, 127, 7}));
  interpolateBytes(out.data(), a.data(), b.data(), 256, a.size());
  EXPECT_EQ(out, b);
  // With weight 1 every falling change floors to −1 and every rising one to 0, e.g. 200 → 199, 0 →
  // 0.
  interpolateBytes(out.data(), a.data(), b.data(), 1, a.size());
  EXPECT_EQ(out, (std::vector<uint8_t>{199, 100, 200, 0, 254, 7}));
  // In place over the first row, as cross-fades run.
  std::vector<uint8_t> inPlace = a;
  interpolateBytes(inPlace.data(), inPlace.data(), b.data(), 128, a.size());
  EXPECT_EQ(inPlace, (std::vector<uint8_t>{150, 150, 150, 127, 127, 7}));
}

TEST(Primitives, FillsWriteOnlyTheirBytes) {
  std::vector<uint8_t> row(12, 0xEE);
  // The count is in bytes, so 8 writes two pixels and the last four bytes keep 0xEE.
  fill32(row.data(), 8, 0x44332211u);
  EXPECT_EQ(row, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0xEE, 0xEE,
                                       0xEE, 0xEE}));
  fillBytes(row.data() + 1, 2, 9);
  clearBytes(row.data() + 8, 1);
  EXPECT_EQ(row,
            (std::vector<uint8_t>{0x11, 9, 9, 0x44, 0x11, 0x22, 0x33, 0x44, 0, 0xEE, 0xEE, 0xEE}));
  const std::vector<uint8_t> source = {1, 2, 3};
  copyBytes(row.data() + 9, source.data(), 3);
  // The copy starts at byte 9, so the cleared byte 8 stays 0.
  EXPECT_EQ(row[8], 0);
  EXPECT_EQ(row[9], 1);
  EXPECT_EQ(row[11], 3);
}

}  // namespace
}  // namespace quillo
