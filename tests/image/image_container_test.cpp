// The image container reader: header and tables read from containers laid out
// by hand here (not by qpack's writer, so that a fault shared by both sides
// still shows), every damaged layout refused without reading outside the
// file, the streams unscrambled in place, and the stream decoders writing
// rows into the picture the caller gives.
#include "image/image_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <span>
#include <string>
#include <vector>
// jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include <cstdio>

#include "common/build_constants.h"

namespace quillo {
namespace {

// Writes the low 32 bits of value little-endian at `at`, growing the file if it is too short.
// Negatives come out in two's complement: -2222 is written as 52 F7 FF FF, and INT32_MAX as FF FF
// FF 7F.
void putS32(std::vector<uint8_t>& file, size_t at, int64_t value) {
  if (file.size() < at + 4) file.resize(at + 4);
  for (int i = 0; i < 4; ++i)
    file[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

// The scrambled form of a stream, computed here on its own.
std::vector<uint8_t> scrambled(std::vector<uint8_t> stream) {
  // The key index restarts at zero for each stream, counted from the stream's own first byte and
  // not from its place in the file. Because XOR undoes itself, the same step both scrambles a
  // stream and recovers it.
  for (size_t i = 0; i < stream.size(); ++i) stream[i] ^= containerStreamKey[i % 16];
  return stream;
}

// One image's entry in the three tables: where its colour stream starts, and the lengths of its
// colour and alpha streams. The 64-bit fields let cases hold values a 32-bit field cannot, and
// putS32 keeps only their low 32 bits.
struct HandImage {
  int64_t offset;
  int64_t colourLength;
  int64_t alphaLength;
};

// A container of the given header and tables, `size` bytes long (zeros
// where nothing is written).
std::vector<uint8_t> handContainer(int64_t count, int64_t alphaFlag,
                                   const std::vector<HandImage>& images, size_t size) {
  // Layout: eight bytes of 0xEE, the count at 8, the alpha flag at 12 and three header values at
  // 16, 20 and 24. Zeros follow up to 32, then the offset table, the colour-length table and the
  // alpha-length table, each four bytes per image.
  std::vector<uint8_t> file(size, 0);
  for (int i = 0; i < 8; ++i) file[i] = 0xEE;  // never read
  putS32(file, 8, count);
  putS32(file, 12, alphaFlag);
  putS32(file, 16, 1111);
  putS32(file, 20, -2222);
  putS32(file, 24, 3333);
  // The tables are sized by the entries given, not by `count`, so a case can claim more images
  // than it writes. With two entries the tables fill bytes 32 to 55 and streams start at 56; with
  // one entry they end at 43 and streams start at 44.
  const size_t n = images.size();
  for (size_t i = 0; i < n; ++i) {
    putS32(file, 32 + 4 * i, images[i].offset);
    putS32(file, 32 + 4 * n + 4 * i, images[i].colourLength);
    putS32(file, 32 + 8 * n + 4 * i, images[i].alphaLength);
  }
  // putS32 may have grown the file past `size`. Cutting it back lets a table run off the end of
  // the file, which the "tables past the end" case needs: a count of 3 wants tables up to byte 68
  // in a 56-byte file.
  file.resize(size);
  return file;
}

// Bytes first, first + 1 and so on, wrapping past 255, so each stream has its own recognisable
// pattern.
std::vector<uint8_t> counting(size_t length, uint8_t first) {
  std::vector<uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// There is no bounds check: the caller must keep at + bytes.size() within the file.
void place(std::vector<uint8_t>& file, size_t at, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(ImageContainer, ReadsTheTablesAndUnscramblesEveryStreamInPlace) {
  // Two images with alpha; streams longer than the key's cycle, a gap between
  // them that is no stream and must stay as it is.
  const std::vector<uint8_t> colour0 = counting(40, 0), alpha0 = counting(21, 100);
  const std::vector<uint8_t> colour1 = counting(17, 50), alpha1 = counting(3, 200);
  // The tables hold no alpha offset, so each alpha stream sits right after its colour stream.
  // Image 0's colour fills 56 to 95 and its alpha 96 to 116. Image 1's colour fills 130 to 146 and
  // its alpha 147 to 149, the last byte of the 150-byte file.
  std::vector<uint8_t> file = handContainer(2, 1, {{56, 40, 21}, {130, 17, 3}}, 150);
  place(file, 56, scrambled(colour0));
  place(file, 96, scrambled(alpha0));
  place(file, 117, {0xAB, 0xAB, 0xAB});  // the gap
  place(file, 130, scrambled(colour1));
  place(file, 147, scrambled(alpha1));
  // A copy of the file as written, to compare with what the reader leaves in container.file after
  // unscrambling in place.
  const std::vector<uint8_t> original = file;

  ImageContainer container;
  // The reader takes the file by value, so passing a copy keeps `file` as it was written.
  ASSERT_EQ(readImageContainer(std::vector<uint8_t>(file), container), ContainerStatus::ok);
  EXPECT_EQ(container.imageCount, 2);
  EXPECT_EQ(container.alphaFlag, 1);
  EXPECT_EQ(container.headerValues, (std::array<int32_t, 3>{1111, -2222, 3333}));
  auto bytesOf = [](std::span<const uint8_t> span) {
    return std::vector<uint8_t>(span.begin(), span.end());
  };
  EXPECT_EQ(bytesOf(colourStream(container, 0)), colour0);
  EXPECT_EQ(bytesOf(alphaStream(container, 0)), alpha0);
  EXPECT_EQ(bytesOf(colourStream(container, 1)), colour1);
  EXPECT_EQ(bytesOf(alphaStream(container, 1)), alpha1);
  // Header, tables and the gap are not streams.
  ASSERT_EQ(container.file.size(), original.size());
  // The first 56 bytes, the 0xEE bytes included, must come back unchanged: unscrambling touches
  // only stream bytes.
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 56, container.file.begin()));
  EXPECT_TRUE(
      std::equal(original.begin() + 117, original.begin() + 130, container.file.begin() + 117));
}

TEST(ImageContainer, WithoutTheAlphaFlagTheSecondLengthsAreNotUsed) {
  // Second lengths that would be refused if read: negative and past the file.
  for (const int64_t flag : {0, 2, -1}) {
    // None of these flags is 1, so the reader must skip the alpha lengths. If read, -5 would fail
    // the negative-length check and 1 << 30 the past-the-end check.
    SCOPED_TRACE(flag);
    const std::vector<uint8_t> colour0 = counting(10, 7), colour1 = counting(10, 70);
    std::vector<uint8_t> file = handContainer(2, flag, {{56, 10, -5}, {66, 10, 1 << 30}}, 76);
    place(file, 56, scrambled(colour0));
    place(file, 66, scrambled(colour1));
    ImageContainer container;
    ASSERT_EQ(readImageContainer(std::move(file), container), ContainerStatus::ok);
    EXPECT_EQ(container.alphaFlag, flag);
    EXPECT_TRUE(alphaStream(container, 0).empty());
    EXPECT_TRUE(alphaStream(container, 1).empty());
    const std::span<const uint8_t> stream = colourStream(container, 1);
    EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.end()), colour1);
  }
}

TEST(ImageContainer, ADamagedContainerIsRefusedAndLeavesTheOldOneAlone) {
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"shorter than the header", std::vector<uint8_t>(31, 0)},
      {"a negative count", handContainer(-1, 0, {}, 64)},
      {"the largest count", handContainer(INT32_MAX, 0, {}, 64)},
      {"tables past the end", handContainer(3, 0, {{0, 0, 0}, {0, 0, 0}}, 32 + 24)},
      {"a negative offset", handContainer(1, 0, {{-1, 4, 0}}, 64)},
      {"a negative colour length", handContainer(1, 0, {{44, -4, 0}}, 64)},
      {"a negative alpha length", handContainer(1, 1, {{44, 4, -4}}, 64)},
      {"a colour stream past the end", handContainer(1, 0, {{44, 21, 0}}, 64)},
      {"an offset past the end", handContainer(1, 0, {{65, 0, 0}}, 64)},
      {"an alpha stream past the end", handContainer(1, 1, {{44, 10, 11}}, 64)},
      {"lengths that overflow 32 bits together",
       handContainer(1, 1, {{INT32_MAX, INT32_MAX, INT32_MAX}}, 64)},
      {"a good first image and a bad second", handContainer(2, 0, {{56, 8, 0}, {56, 9, 0}}, 64)},
  };
  // With one image the streams start at 44 in a 64-byte file. A colour stream of 21 ends at 65,
  // one byte over. An alpha stream at 44 + 10 + 11 also ends at 65, while 10 + 10 ends at exactly
  // 64. Three INT32_MAX values must be refused even though their sum wraps in 32 bits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageContainer container;
    // These values are set beforehand to show that a refused read writes nothing into the
    // container. Every entry is therefore checked before any field is filled.
    container.imageCount = 77;
    container.file = {1, 2, 3};
    EXPECT_EQ(readImageContainer(std::vector<uint8_t>(c.file), container),
              ContainerStatus::damaged);
    EXPECT_EQ(container.imageCount, 77);
    EXPECT_EQ(container.file, (std::vector<uint8_t>{1, 2, 3}));
  }
  // The edges that still fit are accepted.
  ImageContainer container;
  // A file of exactly 32 bytes with a count of 0, a header and empty tables, is accepted.
  EXPECT_EQ(readImageContainer(handContainer(0, 0, {}, 32), container), ContainerStatus::ok);
  // Colour from 44 to 53 and alpha from 54 to 63 end exactly at the file's end, so a stream may
  // reach the last byte.
  EXPECT_EQ(readImageContainer(handContainer(1, 1, {{44, 10, 10}}, 64), container),
            ContainerStatus::ok);
}

// A wanted number is clamped into 0 to imageCount - 1, and an empty container gives 0. INT64_MAX
// must give 9: cut to 32 bits first it would become -1 and give 0.
TEST(ImageContainer, ImageNumbersAreHeldToTheContainer) {
  ImageContainer ten;
  ten.imageCount = 10;
  ImageContainer none;
  const struct {
    const ImageContainer* container;
    int64_t wanted;
    int32_t shown;
  } cases[] = {
      {&ten, -1, 0},        {&ten, 0, 0},         {&ten, 9, 9},  {&ten, 99, 9},
      {&ten, INT64_MIN, 0}, {&ten, INT64_MAX, 9}, {&none, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clampImageNumber(*c.container, c.wanted), c.shown) << c.wanted;
  }
}

// ---- Stream decoding ----

// A JPEG of the samples (1 grey, 3 RGB, 4 CMYK components) at quality 100 and
// full colour resolution, so that flat 8 × 8 blocks come back exactly up to
// the colour conversion.
std::vector<uint8_t> jpegOf(const std::vector<uint8_t>& samples, int width, int height,
                            int components) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows the output buffer itself. The bytes are copied out and the
  // buffer is released with std::free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // jpeg_set_defaults picks the JPEG colour space from in_color_space, so that must be set first.
  // The sampling factors are overwritten afterwards because the defaults give the first component
  // 2 × 2; with 1 × 1 every component stays at full resolution.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  info.comp_info[0].h_samp_factor = 1;
  info.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The first row starts at next_scanline * width * components. The const_cast only meets
    // libjpeg's non-const row type; the rows are read, not written.
    auto* row =
        const_cast<JSAMPLE*>(samples.data() + size_t{info.next_scanline} * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// 16 × 8 RGB: the left 8 × 8 block red-ish, the right one blue-ish.
std::vector<uint8_t> twoBlocks() {
  // Pixels are pushed as red, green, blue, the order that JCS_RGB in jpegOf expects.
  std::vector<uint8_t> samples;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool left = x < 8;
      samples.insert(samples.end(), {static_cast<uint8_t>(left ? 200 : 30), 90,
                                     static_cast<uint8_t>(left ? 40 : 220)});
    }
  }
  return samples;
}

// A target that makes a fresh buffer of the asked size and counts the calls.
struct FreshTarget {
  PixelBuffer picture;
  int calls = 0;
  PictureTarget target() {
    // Returns nullptr when allocation fails, which the decoder reports as a refused size.
    return [this](int32_t width, int32_t height) -> PixelBuffer* {
      ++calls;
      return allocatePixels(picture, width, height) == PixelStatus::ok ? &picture : nullptr;
    };
  }
};

void expectNear(uint32_t pixel, uint32_t expected, int tolerance) {
  // Each of the four bytes is compared on its own, alpha included, so a pixel that is not opaque
  // fails as well.
  for (int shift = 0; shift < 32; shift += 8) {
    const int got = static_cast<int>((pixel >> shift) & 0xFF);
    const int want = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_LE(std::abs(got - want), tolerance) << std::hex << pixel << " vs " << expected;
  }
}

TEST(ImageContainerStreams, AColourStreamBecomesBlueGreenRedWithOpaqueAlpha) {
  FreshTarget fresh;
  ASSERT_EQ(decodeColourStream(jpegOf(twoBlocks(), 16, 8, 3), fresh.target()), StreamResult::done);
  EXPECT_EQ(fresh.calls, 1);
  ASSERT_EQ(fresh.picture.width, 16);
  ASSERT_EQ(fresh.picture.height, 8);
  // Within 2: the RGB to YCbCr conversion and back rounds.
  for (const int y : {0, 7}) {
    // Left: alpha FF, then red 200 (C8), green 90 (5A), blue 40 (28). Right: 30, 90, 220 (1E, 5A,
    // DC). The top and bottom rows are both checked.
    expectNear(fresh.picture.pixel(0, y), 0xFFC85A28, 2);
    expectNear(fresh.picture.pixel(15, y), 0xFF1E5ADC, 2);
  }
}

TEST(ImageContainerStreams, AGreyStreamBecomesEqualBlueGreenRed) {
  // Each half is made of flat 8 × 8 blocks, so a quality-100 JPEG returns 0x40 and 0xC8 exactly,
  // copied into all three colour bytes.
  std::vector<uint8_t> grey(16 * 8, 0x40);
  for (int y = 0; y < 8; ++y) {
    for (int x = 8; x < 16; ++x) grey[y * 16 + x] = 0xC8;
  }
  FreshTarget fresh;
  ASSERT_EQ(decodeColourStream(jpegOf(grey, 16, 8, 1), fresh.target()), StreamResult::done);
  EXPECT_EQ(fresh.picture.pixel(3, 5), 0xFF404040u);
  EXPECT_EQ(fresh.picture.pixel(12, 2), 0xFFC8C8C8u);
}

TEST(ImageContainerStreams, WhatIsNoColourPictureWritesNothing) {
  const std::vector<uint8_t> whole = jpegOf(twoBlocks(), 16, 8, 3);
  const struct {
    const char* what;
    std::vector<uint8_t> stream;
    StreamResult result;
    int calls;  // of the target
  } cases[] = {
      {"empty", {}, StreamResult::failed, 0},
      {"no JPEG", counting(64, 1), StreamResult::failed, 0},
      {"CMYK", jpegOf(std::vector<uint8_t>(16 * 8 * 4, 9), 16, 8, 4), StreamResult::failed, 0},
      {"the start of a file", std::vector<uint8_t>(whole.begin(), whole.begin() + 20),
       StreamResult::failed, 0},
  };
  // In every case the decoder must fail before it asks the target for a buffer. Bad data, CMYK and
  // a cut-off file are all caught before a size is requested.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshTarget fresh;
    EXPECT_EQ(decodeColourStream(c.stream, fresh.target()), c.result);
    EXPECT_EQ(fresh.calls, c.calls);
    EXPECT_TRUE(fresh.picture.empty());
  }
}

TEST(ImageContainerStreams, ARefusedSizeOrAStopWritesNoRow) {
  PixelBuffer kept;
  ASSERT_EQ(allocatePixels(kept, 2, 2), PixelStatus::ok);
  kept.setPixel(1, 1, 0x12345678);
  const PixelBuffer before = kept;
  int asked = 0;
  EXPECT_EQ(decodeColourStream(jpegOf(twoBlocks(), 16, 8, 3),
                               [&](int32_t width, int32_t height) -> PixelBuffer* {
                                 ++asked;
                                 EXPECT_EQ(width, 16);
                                 EXPECT_EQ(height, 8);
                                 return nullptr;
                               }),
            StreamResult::refused);
  // The target is asked exactly once, with the stream's size; a null answer ends the decode as
  // refused.
  EXPECT_EQ(asked, 1);
  // A buffer of another size than asked is refused as well.
  EXPECT_EQ(
      decodeColourStream(jpegOf(twoBlocks(), 16, 8, 3), [&](int32_t, int32_t) { return &kept; }),
      StreamResult::refused);
  // The 2 × 2 buffer is offered for a 16 × 8 stream and refused, and it must come back with no row
  // written into it.
  EXPECT_EQ(kept.bytes, before.bytes);

  // A StopCheck pairs a function with a context pointer. This one ignores its null context and
  // says stop at the first asking.
  const StopCheck stopNow{[](const void*) { return true; }, nullptr};
  FreshTarget fresh;
  EXPECT_EQ(decodeColourStream(jpegOf(twoBlocks(), 16, 8, 3), fresh.target(), stopNow),
            StreamResult::stopped);
}

TEST(ImageContainerStreams, AGreyAlphaStreamFillsTheAlphaBytesItCovers) {
  // 16 × 16 grey samples in 8 × 8 blocks of their own value: exact after JPEG.
  std::vector<uint8_t> samples(16 * 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      samples[y * 16 + x] = static_cast<uint8_t>(x < 8 ? 0 : 0x80) + (y < 8 ? 0 : 0x3F);
  }
  const std::vector<uint8_t> stream = jpegOf(samples, 16, 16, 1);
  // The same size as the 16 × 16 stream, then wider but shorter, then narrower but taller.
  const struct { int32_t width, height; } pictures[] = {{16, 16}, {24, 12}, {9, 20}};
  for (const auto& size : pictures) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    PixelBuffer picture;
    ASSERT_EQ(allocatePixels(picture, size.width, size.height), PixelStatus::ok);
    for (int32_t y = 0; y < size.height; ++y) {
      // Filling every pixel with 0x11223344 means an alpha byte left alone reads 0x11, and the
      // colour bytes 22 33 44 must never change.
      for (int32_t x = 0; x < size.width; ++x) picture.setPixel(x, y, 0x11223344);
    }
    ASSERT_EQ(decodeAlphaStream(stream, picture), StreamResult::done);
    for (int32_t y = 0; y < size.height; ++y) {
      for (int32_t x = 0; x < size.width; ++x) {
        // Inside the stream's 16 × 16 area only the alpha byte takes the sample: (10, 3) becomes
        // 0x80223344. Outside it, as at (20, 5) in the 24 × 12 picture, the pixel keeps
        // 0x11223344.
        const uint32_t alpha =
            x < 16 && y < 16 ? uint32_t{samples[static_cast<size_t>(y * 16 + x)]} : 0x11u;
        ASSERT_EQ(picture.pixel(x, y), alpha << 24 | 0x223344u) << x << ", " << y;
      }
    }
  }
  // A colour picture gives no alpha.
  PixelBuffer picture;
  ASSERT_EQ(allocatePixels(picture, 16, 8), PixelStatus::ok);
  const std::vector<uint8_t> before = picture.bytes;
  // An RGB stream given as alpha still returns done, but every byte stays as it was.
  EXPECT_EQ(decodeAlphaStream(jpegOf(twoBlocks(), 16, 8, 3), picture), StreamResult::done);
  EXPECT_EQ(picture.bytes, before);
  EXPECT_EQ(decodeAlphaStream(counting(30, 0), picture), StreamResult::failed);
}

}  // namespace
}  // namespace quillo
