// The picture encoders, checked by decoding their files back with the
// engine's own decoders and by reading the header fields the decoders do not
// look at. Every source picture has a pitch wider than its width, with junk in
// the gap, so that an encoder reading the wrong row shows it.
#include "image/image_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include <cstdio>

#include "common/byte_reader.h"
#include "image/image_decode.h"

namespace quillo {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t gapJunk = 0xDEADBEEF;

struct SourcePicture {
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * pitch + x]; }
};

template <typename PixelAt>
SourcePicture makePicture(int width, int height, PixelAt pixelAt) {
  SourcePicture picture{width, height, width + 3, {}};
  picture.pixels.assign(static_cast<size_t>(picture.pitch) * height, gapJunk);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.pixels[static_cast<size_t>(y) * picture.pitch + x] = pixelAt(x, y);
    }
  }
  return picture;
}

uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Every pixel its own colour, alphas from fully transparent (with a colour
// that is not grey) to opaque.
SourcePicture distinctPicture(int width, int height) {
  static constexpr uint32_t alphas[] = {0, 1, 128, 254, 255};
  return makePicture(width, height, [](int x, int y) {
    return argb(alphas[(x + 2 * y) % 5], 200 - 31 * x, 17 + 70 * y, 3 + 50 * x + 11 * y);
  });
}

// Gentle gradients: what JPEG keeps well.
SourcePicture smoothPicture(int width, int height) {
  return makePicture(width, height, [](int x, int y) {
    return argb(255, 40 + 4 * x, 60 + 3 * y, 200 - 2 * (x + y));
  });
}

PixelBuffer decoded(const Bytes& file, ImageResult (*decode)(std::span<const uint8_t>, PixelBuffer&,
                                                             const StopCheck&)) {
  PixelBuffer picture;
  EXPECT_EQ(decode(file, picture, {}).status, ImageStatus::ok);
  return picture;
}

struct Size {
  int width;
  int height;
};

// Odd widths leave padding at the end of each bitmap row; 4 × 2 leaves none.
constexpr Size roundTripSizes[] = {{5, 3}, {1, 1}, {4, 2}, {3, 1}, {2, 5}};

TEST(ImageEncode, BitmapAndPngGiveBackThePixels) {
  for (const Size size : roundTripSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const SourcePicture source = distinctPicture(size.width, size.height);

    const PixelBuffer bmp = decoded(
        encodeBmp(source.pixels.data(), source.width, source.height, source.pitch), decodeBmp);
    const PixelBuffer png =
        decoded(encodePngFile(source.pixels.data(), source.width, source.height, source.pitch, 6),
                decodePng);
    ASSERT_EQ(bmp.width, size.width);
    ASSERT_EQ(bmp.height, size.height);
    ASSERT_EQ(png.width, size.width);
    ASSERT_EQ(png.height, size.height);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // A 24-bit bitmap has no alpha: the decoder makes every pixel opaque.
        EXPECT_EQ(bmp.pixel(x, y), source.at(x, y) | 0xFF000000u) << x << "," << y;
        // The decoders keep the colour of transparent pixels (the grey fill
        // is the loader's step), so PNG gives back all four bytes.
        EXPECT_EQ(png.pixel(x, y), source.at(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(ImageEncode, BitmapHeaderFieldsAndRowPadding) {
  struct Case {
    Size size;
    uint32_t rowSize;
  };
  for (const Case c : {Case{{5, 3}, 16}, Case{{1, 1}, 4}, Case{{4, 2}, 12}, Case{{3, 1}, 12}}) {
    SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
    const SourcePicture source = distinctPicture(c.size.width, c.size.height);
    const Bytes file = encodeBmp(source.pixels.data(), source.width, source.height, source.pitch);
    const uint32_t imageBytes = c.rowSize * c.size.height;
    ASSERT_EQ(file.size(), 54 + imageBytes);

    ByteReader reader(file);
    EXPECT_EQ(reader.text(2), "BM");
    EXPECT_EQ(reader.u32(), file.size());
    EXPECT_EQ(reader.u32(), 0u);  // reserved
    EXPECT_EQ(reader.u32(), 54u);
    EXPECT_EQ(reader.u32(), 40u);
    EXPECT_EQ(reader.s32(), c.size.width);
    EXPECT_EQ(reader.s32(), c.size.height);
    EXPECT_EQ(reader.u16(), 1u);   // planes
    EXPECT_EQ(reader.u16(), 24u);  // bits per pixel
    EXPECT_EQ(reader.u32(), 0u);   // no compression
    EXPECT_EQ(reader.u32(), imageBytes);
    for (int field = 0; field < 4; ++field) EXPECT_EQ(reader.u32(), 0u);  // resolution, colours
    ASSERT_TRUE(reader.ok());

    // The first row in the file is the bottom one; the padding is zero.
    const uint32_t bottomLeft = source.at(0, c.size.height - 1);
    EXPECT_EQ(file[54], static_cast<uint8_t>(bottomLeft));
    EXPECT_EQ(file[55], static_cast<uint8_t>(bottomLeft >> 8));
    EXPECT_EQ(file[56], static_cast<uint8_t>(bottomLeft >> 16));
    for (int row = 0; row < c.size.height; ++row) {
      for (uint32_t i = c.size.width * 3; i < c.rowSize; ++i) {
        EXPECT_EQ(file[54 + row * c.rowSize + i], 0) << "row " << row << " byte " << i;
      }
    }
  }
}

struct PngChunk {
  std::string type;
  Bytes data;
};

std::vector<PngChunk> pngChunks(const Bytes& file) {
  std::vector<PngChunk> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) |
                            (uint32_t{file[at + 2]} << 8) | file[at + 3];
    if (length > file.size() - at - 12) break;
    chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                      Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

TEST(ImageEncode, PngHeaderAndGammaChunk) {
  const SourcePicture source = distinctPicture(5, 3);
  const std::vector<PngChunk> chunks =
      pngChunks(encodePngFile(source.pixels.data(), 5, 3, source.pitch, 6));
  ASSERT_FALSE(chunks.empty());
  ASSERT_EQ(chunks.front().type, "IHDR");
  const Bytes& header = chunks.front().data;
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(header[8], 8);   // bits per channel
  EXPECT_EQ(header[9], 6);   // RGBA
  EXPECT_EQ(header[12], 0);  // not interlaced
  EXPECT_EQ(chunks.back().type, "IEND");

  const auto gamma = std::find_if(chunks.begin(), chunks.end(),
                                  [](const PngChunk& chunk) { return chunk.type == "gAMA"; });
  ASSERT_NE(gamma, chunks.end());
  EXPECT_EQ(gamma->data, (Bytes{0, 0, 0xB1, 0x8F}));  // 45455: 1/2.2 in units of 1/100000
}

TEST(ImageEncode, PngCompressionLevelIsUsedAndHeldInRange) {
  const SourcePicture source = smoothPicture(48, 40);
  auto encodeAt = [&](int level) {
    return encodePngFile(source.pixels.data(), source.width, source.height, source.pitch, level);
  };
  const Bytes stored = encodeAt(0);
  const Bytes best = encodeAt(9);
  EXPECT_GT(stored.size(), best.size());
  EXPECT_EQ(encodeAt(-5), stored);
  EXPECT_EQ(encodeAt(42), best);
}

// The largest difference in any of blue, green and red, and their mean.
struct ColourError {
  int largest = 0;
  double mean = 0;
};

ColourError jpegError(const SourcePicture& source, int quality) {
  const PixelBuffer picture =
      decoded(encodeJpeg(source.pixels.data(), source.width, source.height, source.pitch, quality),
              decodeJpeg);
  ColourError error;
  if (picture.width != source.width || picture.height != source.height) {
    ADD_FAILURE() << "decoded size " << picture.width << "x" << picture.height;
    return {255, 255};
  }
  long total = 0;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      const uint32_t got = picture.pixel(x, y);
      const uint32_t want = source.at(x, y);
      EXPECT_EQ(got >> 24, 0xFFu);  // alpha: JPEG has none
      for (int shift : {0, 8, 16}) {
        const int difference = std::abs(static_cast<int>((got >> shift) & 0xFF) -
                                        static_cast<int>((want >> shift) & 0xFF));
        error.largest = std::max(error.largest, difference);
        total += difference;
      }
    }
  }
  error.mean = static_cast<double>(total) / (3.0 * source.width * source.height);
  return error;
}

TEST(ImageEncode, JpegKeepsColoursByQuality) {
  // Odd sizes leave partial blocks at the right and bottom edges; red runs
  // against blue, so swapped channels are far off.
  const SourcePicture source = smoothPicture(37, 21);
  EXPECT_LE(jpegError(source, 90).largest, 24);
  EXPECT_LT(jpegError(source, 100).mean, jpegError(source, 10).mean);

  auto encodeAt = [&](int quality) {
    return encodeJpeg(source.pixels.data(), source.width, source.height, source.pitch, quality);
  };
  EXPECT_EQ(encodeAt(-7), encodeAt(1));
  EXPECT_EQ(encodeAt(500), encodeAt(100));
}

// libjpeg's own memory destination with the encoder's settings: the bytes the
// encoder's growing output must match.
Bytes libjpegMemoryEncode(const SourcePicture& source, int quality) {
  jpeg_compress_struct library{};
  jpeg_error_mgr errors{};
  library.err = jpeg_std_error(&errors);
  jpeg_create_compress(&library);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&library, &buffer, &size);
  library.image_width = static_cast<JDIMENSION>(source.width);
  library.image_height = static_cast<JDIMENSION>(source.height);
  library.input_components = 4;
  library.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&library);
  jpeg_set_quality(&library, quality, TRUE);
  jpeg_start_compress(&library, TRUE);
  while (library.next_scanline < library.image_height) {
    auto* row = reinterpret_cast<JSAMPLE*>(const_cast<uint32_t*>(source.pixels.data()) +
                                           library.next_scanline * source.pitch);
    jpeg_write_scanlines(&library, &row, 1);
  }
  jpeg_finish_compress(&library);
  Bytes file(buffer, buffer + size);
  jpeg_destroy_compress(&library);
  std::free(buffer);
  return file;
}

// Noise makes a file over twice the encoder's first output buffer, so the
// output grows while rows are written.
TEST(ImageEncode, JpegOutputGrowsWithoutLosingBytes) {
  uint32_t state = 12345;
  const SourcePicture noise = makePicture(400, 300, [&](int, int) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) | 0xFF000000u;
  });
  const Bytes file = encodeJpeg(noise.pixels.data(), noise.width, noise.height, noise.pitch, 100);
  EXPECT_GT(file.size(), 2u * 64 * 1024);
  EXPECT_EQ(file, libjpegMemoryEncode(noise, 100));
}

TEST(ImageEncode, NoFileForPicturesThatCannotBeEncoded) {
  const SourcePicture source = distinctPicture(5, 3);
  const uint32_t* pixels = source.pixels.data();
  struct Case {
    const char* name;
    const uint32_t* pixels;
    int width;
    int height;
    int pitch;
  };
  for (const Case c :
       {Case{"zero width", pixels, 0, 3, 5}, Case{"zero height", pixels, 5, 0, 5},
        Case{"negative width", pixels, -5, 3, 5}, Case{"negative height", pixels, 5, -3, 5},
        Case{"pitch under width", pixels, 5, 3, 4}, Case{"no pixels", nullptr, 5, 3, 5}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(encodeBmp(c.pixels, c.width, c.height, c.pitch).empty());
    EXPECT_TRUE(encodePngFile(c.pixels, c.width, c.height, c.pitch, 6).empty());
    EXPECT_TRUE(encodeJpeg(c.pixels, c.width, c.height, c.pitch, 90).empty());
  }
}

// A row wider than the library takes: its error jumps back and the encoder
// gives nothing (and, under the sanitizers, leaks nothing).
TEST(ImageEncode, LibraryRefusalGivesNoFile) {
  constexpr int pngTooWide = 1'000'001;  // libpng's default width limit is a million
  constexpr int jpegTooWide = 65'501;    // JPEG stores sizes up to 65500
  const std::vector<uint32_t> row(pngTooWide, 0xFF808080u);
  EXPECT_TRUE(encodePngFile(row.data(), pngTooWide, 1, pngTooWide, 6).empty());
  EXPECT_TRUE(encodeJpeg(row.data(), jpegTooWide, 1, jpegTooWide, 90).empty());
}

}  // namespace
}  // namespace quillo
