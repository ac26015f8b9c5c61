// Files made to cost far more than their size (a JPEG of a thousand empty
// scans, a PNG whose image data inflates on long after the last row), and the
// stop check every decoder asks while it works. Every fixture is built here.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/stop_check.h"
#include "image/image_decode.h"
#include "image/image_encode.h"
#include "image/qcg_format.h"
#include "jobs/worker_pool.h"
#include "support/hostile_files.h"
#include "untouched_picture.h"

namespace quillo {
namespace {

using Bytes = std::vector<uint8_t>;
using test::emptyScanJpeg;

using test::expectUntouched;
using test::sentinelPicture;

void putBigEndian(Bytes& out, uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// Counts its askings and says yes at the `stopAt`-th (never when 0). The
// qcg halves ask from two workers at once.
struct CountingStop {
  int stopAt = 0;
  mutable std::atomic<int> asked{0};

  StopCheck check() const {
    return {[](const void* context) {
              const auto& self = *static_cast<const CountingStop*>(context);
              return ++self.asked == self.stopAt;
            },
            this};
  }
};

// --- JPEG: scans -----------------------------------------------------------------

// Each empty scan walks all of libjpeg's coefficients: at 8192 × 8192 the
// thousand scans of this 10 KB file kept a decode busy for seconds, with 128
// MB of coefficients and the picture's 256 MB held. It is refused before
// libjpeg reads it, so the stop check is never asked.
TEST(HostileJpeg, AThousandEmptyScansAreRefusedBeforeDecoding) {
  const Bytes file = emptyScanJpeg(8192, 999);
  CountingStop stop;
  PixelBuffer picture = sentinelPicture();
  EXPECT_EQ(decodeJpeg(file, picture, stop.check()).status, ImageStatus::jpegFailed);
  expectUntouched(picture);
  EXPECT_EQ(stop.asked, 0);
}

TEST(HostileJpeg, TwoHundredAndFiftySixScansAreTheMost) {
  for (const auto& [acScans, status] :
       {std::pair{255, ImageStatus::ok}, std::pair{256, ImageStatus::jpegFailed}}) {
    SCOPED_TRACE(acScans + 1);
    PixelBuffer picture;
    EXPECT_EQ(decodeJpeg(emptyScanJpeg(16, acScans), picture).status, status);
  }
}

// --- PNG: image data past the last row ---------------------------------------------

void appendChunk(Bytes& file, const char* type, const uint8_t* data, size_t size,
                 bool brokenCrc = false) {
  putBigEndian(file, static_cast<uint32_t>(size), 4);
  const size_t typeAt = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data, data + size);
  const uLong crc = crc32(0, file.data() + typeAt, static_cast<uInt>(4 + size));
  putBigEndian(file, static_cast<uint32_t>(brokenCrc ? ~crc : crc), 4);
}

void appendWritten(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// An 8-bit RGB picture of distinct pixels, written by libpng.
Bytes rgbPng(uint32_t width, uint32_t height, bool interlaced) {
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, appendWritten, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes samples;
  for (uint32_t i = 0; i < width * height * 3; ++i) samples.push_back(static_cast<uint8_t>(i * 29));
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < height; ++y) rows.push_back(samples.data() + y * width * 3);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

// The file with its image data inflated, followed inside the same zlib stream
// by `tail` zero bytes, and packed again in IDAT chunks of 8 KB. The last
// chunk's checksum is broken: a decoder that read a long tail to its end
// would fail on it.
Bytes withLongTail(const Bytes& png, size_t tail) {
  Bytes file(png.begin(), png.begin() + 8);  // the signature, then the chunks before the data
  Bytes packed;
  for (size_t at = 8, length = 0; at + 12 <= png.size(); at += 12 + length) {
    length = uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
      packed.insert(packed.end(), &png[at + 8], &png[at + 8 + length]);
    } else if (packed.empty()) {
      file.insert(file.end(), &png[at], &png[at + 12 + length]);
    }
  }
  Bytes raw(1 << 16);
  uLongf rawSize = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &rawSize, packed.data(), packed.size()), Z_OK);
  raw.resize(rawSize);
  raw.resize(rawSize + tail, 0);

  uLongf streamSize = compressBound(raw.size());
  Bytes stream(streamSize);
  EXPECT_EQ(compress2(stream.data(), &streamSize, raw.data(), raw.size(), Z_BEST_COMPRESSION),
            Z_OK);
  stream.resize(streamSize);

  constexpr size_t chunkSize = 8192;
  for (size_t from = 0; from < stream.size(); from += chunkSize) {
    const size_t size = std::min(chunkSize, stream.size() - from);
    appendChunk(file, "IDAT", stream.data() + from, size, from + size == stream.size());
  }
  appendChunk(file, "IEND", nullptr, 0);
  return file;
}

// A file of this kind held a 4 × 3 picture in 4 MB that inflated to 4 GiB:
// many seconds of libpng checking that the stream ends. 16 MB make the point
// here. An interlaced picture's rows are counted pass by pass, and pictures
// narrower or shorter than 8 pixels leave some passes empty.
TEST(HostilePng, ImageDataPastTheLastRowIsNotRead) {
  struct Case {
    uint32_t width, height;
    bool interlaced;
  };
  for (const Case& c :
       {Case{4, 3, false}, Case{4, 3, true}, Case{1, 1, true}, Case{13, 10, true}}) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " x " << c.height << (c.interlaced ? " interlaced" : ""));
    const Bytes plain = rgbPng(c.width, c.height, c.interlaced);
    PixelBuffer expected;
    ASSERT_EQ(decodePng(plain, expected).status, ImageStatus::ok);
    PixelBuffer picture = sentinelPicture();
    ASSERT_EQ(decodePng(withLongTail(plain, size_t{16} << 20), picture).status, ImageStatus::ok);
    EXPECT_EQ(picture.width, expected.width);
    EXPECT_EQ(picture.height, expected.height);
    EXPECT_EQ(picture.bytes, expected.bytes);
  }
}

// --- the stop check ----------------------------------------------------------------

// Two colours, LZW codes of 3 bits: a clear code before each index keeps the
// code table from growing.
Bytes twoColourGif(uint16_t width, uint16_t height) {
  Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
  for (uint16_t value : {width, height})
    file.insert(file.end(), {uint8_t(value), uint8_t(value >> 8)});
  file.insert(file.end(), {0x80, 0, 0, 200, 0, 0, 0, 0, 200});
  file.insert(file.end(), {',', 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                           uint8_t(height >> 8), 0});
  constexpr uint8_t clearCode = 4;
  constexpr uint8_t endCode = 5;
  Bytes codes;
  for (int i = 0; i < width * height; ++i) codes.insert(codes.end(), {clearCode, uint8_t(i % 2)});
  codes.push_back(endCode);
  Bytes packed;
  uint32_t bits = 0;
  int bitCount = 0;
  for (uint8_t code : codes) {
    bits |= uint32_t{code} << bitCount;
    for (bitCount += 3; bitCount >= 8; bitCount -= 8, bits >>= 8) packed.push_back(uint8_t(bits));
  }
  if (bitCount > 0) packed.push_back(uint8_t(bits));
  file.push_back(2);  // the minimum code size
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t length = std::min<size_t>(255, packed.size() - at);
    file.push_back(static_cast<uint8_t>(length));
    file.insert(file.end(), packed.begin() + at, packed.begin() + at + length);
  }
  file.insert(file.end(), {0, ';'});
  return file;
}

std::vector<uint32_t> gradientPixels(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int i = 0; i < width * height; ++i) pixels.push_back(0xFF000000u | i * 0x030507u);
  return pixels;
}

PixelBuffer gradientPicture(int width, int height) {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  const std::vector<uint32_t> pixels = gradientPixels(width, height);
  std::memcpy(picture.bytes.data(), pixels.data(), pixels.size() * 4);
  return picture;
}

using Decode = std::function<ImageResult(std::span<const uint8_t>, PixelBuffer&, const StopCheck&)>;

// Every decoder, each stopped at every one of the askings a whole decode makes
// (at least `minimumAsks`: one per row, per piece, per row of blocks), gives
// up and leaves the picture alone; one never stopped decodes.
TEST(StopCheck, EveryDecoderStopsWhenToldAndLeavesThePictureAlone) {
  WorkerPool pool;
  pool.start(2);
  const std::vector<uint32_t> pixels = gradientPixels(6, 5);
  struct Case {
    const char* name;
    Bytes file;
    Decode decode;
    int minimumAsks;
  };
  const Case cases[] = {
      {"bitmap", encodeBmp(pixels.data(), 6, 5, 6), decodeBmp, 5},
      {"GIF", twoColourGif(3, 4), decodeGif, 4},
      {"PNG", encodePngFile(pixels.data(), 6, 5, 6, 6), decodePng, 5},
      {"interlaced PNG", rgbPng(6, 5, true), decodePng, 7 * 5},
      {"JPEG", encodeJpeg(pixels.data(), 6, 5, 6, 90), decodeJpeg, 5},
      {"progressive JPEG", emptyScanJpeg(16, 3), decodeJpeg, 4 * 2},
      {"raw qcg", encodeQcg(gradientPicture(6, 5), false),
       [](auto file, PixelBuffer& picture, const StopCheck& stop) {
         return decodeQcg(file, picture, nullptr, stop);
       },
       1},
      {"compressed qcg", encodeQcg(gradientPicture(6, 5), true),
       [](auto file, PixelBuffer& picture, const StopCheck& stop) {
         return decodeQcg(file, picture, nullptr, stop);
       },
       2},
      {"compressed qcg on two workers", encodeQcg(gradientPicture(6, 5), true),
       [&pool](auto file, PixelBuffer& picture, const StopCheck& stop) {
         return decodeQcg(file, picture, &pool, stop);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingStop never;
    PixelBuffer decoded;
    ASSERT_EQ(c.decode(c.file, decoded, never.check()).status, ImageStatus::ok);
    EXPECT_GE(never.asked, c.minimumAsks);
    for (int stopAt = 1; stopAt <= never.asked; ++stopAt) {
      SCOPED_TRACE(testing::Message() << "stopped at asking " << stopAt);
      CountingStop stop{stopAt};
      PixelBuffer picture = sentinelPicture();
      EXPECT_EQ(c.decode(c.file, picture, stop.check()).status, ImageStatus::stopped);
      expectUntouched(picture);
    }
  }
}

}  // namespace
}  // namespace quillo
