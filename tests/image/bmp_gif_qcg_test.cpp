// The decoders the engine writes itself: Windows bitmaps, GIF and the own
// ".qcg" format with its encoder. Every fixture is built in memory.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "image/image_decode.h"
#include "image/qcg_format.h"
#include "jobs/worker_pool.h"

namespace quillo {
namespace {

using Bytes = std::vector<uint8_t>;

// A picture full of one old byte, so that a decoder that leaves pixels
// unwritten, or changes a picture it refuses, shows it.
PixelBuffer oldPicture(int32_t width = 2, int32_t height = 2) {
  PixelBuffer picture;
  // ASSERT cannot be used in a function that returns a value, so a failed allocation is only
  // reported and the test goes on.
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  // Fills the whole vector, spare bytes past the rows included, so expectUnchanged also catches
  // stray writes there.
  std::fill(picture.bytes.begin(), picture.bytes.end(), uint8_t{0xA5});
  return picture;
}

// Compares the size and every byte, spare ones included, so a refusal must leave the buffer
// exactly as it was, not merely keep its dimensions.
void expectUnchanged(const PixelBuffer& picture, const PixelBuffer& before) {
  EXPECT_EQ(picture.width, before.width);
  EXPECT_EQ(picture.height, before.height);
  EXPECT_EQ(picture.bytes, before.bytes);
}

// The picture's pixels, rows from the top, without the spare bytes.
Bytes pixelBytes(const PixelBuffer& picture) {
  // stride() times height covers the visible rows (24 bytes for 3 × 2); the vector itself can be
  // longer, as pixelBufferBytes gives its full length.
  return Bytes(picture.bytes.begin(), picture.bytes.begin() + picture.stride() * picture.height);
}

// ---------------------------------------------------------------- bitmaps

struct Bitmap {
  // The refusal tests swap this for "MB" to get notBitmap.
  std::string signature = "BM";
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bits = 24;
  // 0 means uncompressed rows; the refusal tests use 1 and 2 for run-length data.
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  Bytes palette;                       // 4-byte entries as the file holds them
  Bytes rows;                          // bottom row first, each padded
  // The default is 54, the 14-byte file header plus the 40-byte info header that bitmapFile
  // writes, plus the palette's length.
  std::optional<uint32_t> dataOffset;  // default: right after the palette
};

// Writes the file header, the info header, the palette and the rows one after another, in the
// order the Bitmap fields are listed.
Bytes bitmapFile(const Bitmap& bitmap) {
  ByteWriter out;
  out.raw(bitmap.signature);
  // The file size sits right after the two signature bytes; patchU32 at byte 2 fills it in once
  // everything is written.
  out.u32(0);  // file size, patched below
  // The two reserved 16-bit fields, written as one zero word.
  out.u32(0);
  // With the two-colour palette this is 54 + 8 = 62.
  out.u32(bitmap.dataOffset.value_or(54 + static_cast<uint32_t>(bitmap.palette.size())));
  out.u32(40);
  out.s32(bitmap.width);
  out.s32(bitmap.height);
  // One colour plane, the only value the format allows.
  out.u16(1);
  out.u16(bitmap.bits);
  out.u32(bitmap.compression);
  // The image-size field, set to the row bytes actually supplied, padding included.
  out.u32(static_cast<uint32_t>(bitmap.rows.size()));
  // 2835 pixels per metre, about 72 dots per inch, on both axes.
  out.u32(2835);
  out.u32(2835);
  out.u32(bitmap.coloursUsed);
  out.u32(0);
  out.raw(bitmap.palette);
  out.raw(bitmap.rows);
  out.patchU32(2, static_cast<uint32_t>(out.size()));
  return out.take();
}

// Three pixels a row (9 bytes, padded to 12 with bytes that must not show),
// two rows, the bottom one first.
Bitmap threeByTwo24() {
  Bitmap bitmap;
  bitmap.width = 3;
  bitmap.height = 2;
  // Bottom row 01…09, then the top row 11…19, each with three 0xEE padding bytes.
  bitmap.rows = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xEE, 0xEE, 0xEE,
                 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0xEE, 0xEE, 0xEE};
  return bitmap;
}

TEST(Bitmap, Reads24BitRowsOfTwelveBytesBottomUp) {
  PixelBuffer picture = oldPicture();
  const ImageResult result = decodeBmp(bitmapFile(threeByTwo24()), picture);
  ASSERT_EQ(result.status, ImageStatus::ok);
  EXPECT_FALSE(result.hasAlpha);
  ASSERT_EQ(picture.width, 3);
  ASSERT_EQ(picture.height, 2);
  // The second stored row (0x11…) comes out on top. Each pixel keeps its three file bytes in order
  // and gains an alpha of 0xFF, and no 0xEE padding byte shows.
  EXPECT_EQ(pixelBytes(picture), (Bytes{0x11, 0x12, 0x13, 0xFF, 0x14, 0x15, 0x16, 0xFF,  //
                                        0x17, 0x18, 0x19, 0xFF, 0x01, 0x02, 0x03, 0xFF,  //
                                        0x04, 0x05, 0x06, 0xFF, 0x07, 0x08, 0x09, 0xFF}));
  // The 2 × 2 old buffer was replaced by one sized for 3 × 2.
  EXPECT_EQ(picture.bytes.size(), pixelBufferBytes(3, 2));
}

TEST(Bitmap, Copies32BitPixelsWithTheirAlpha) {
  Bitmap bitmap;
  bitmap.bits = 32;
  bitmap.width = 2;
  bitmap.height = 2;
  // 32-bit rows need no padding: 2 pixels × 4 bytes = 8. The fourth byte is alpha and is copied
  // even when it is 0.
  bitmap.rows = {1, 2, 3, 0, 4, 5, 6, 0x80, 7, 8, 9, 0xFF, 10, 11, 12, 0x40};
  PixelBuffer picture = oldPicture();
  const ImageResult result = decodeBmp(bitmapFile(bitmap), picture);
  ASSERT_EQ(result.status, ImageStatus::ok);
  EXPECT_TRUE(result.hasAlpha);
  // The rows are flipped as for 24 bits, and the fourth bytes (0, 0x80, 0xFF, 0x40) arrive
  // unchanged.
  EXPECT_EQ(pixelBytes(picture),
            (Bytes{7, 8, 9, 0xFF, 10, 11, 12, 0x40, 1, 2, 3, 0, 4, 5, 6, 0x80}));
}

// Palette entries as the file holds them (the fourth byte is not alpha).
const Bytes twoColours = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x7F};

// Maps a letter of IndexedCase::picture to what pixel() returns: alpha in the top byte, then the
// entry's third, second and first bytes. So {0x10, 0x20, 0x30, 0x00} reads 0xFF302010, and the
// second entry's 0x7F is dropped.
uint32_t colourOf(char index) {
  switch (index) {
    case '0':
      return 0xFF302010;
    case '1':
      return 0xFF605040;
    default:
      return 0xFF000000;  // not in the palette: opaque black
  }
}

// One indexed bitmap and the colours expected from it, checked pixel by pixel.
struct IndexedCase {
  const char* name;
  uint16_t bits;
  int32_t width;
  // 0 in the 1-bit case and 2 in the others; both decode to the same two colours.
  uint32_t coloursUsed;
  uint32_t compression;
  Bytes rows;                        // bottom row first
  std::vector<std::string> picture;  // top row first: '0', '1' or 'x' (black)
};

TEST(Bitmap, LooksIndexedPixelsUpInThePalette) {
  // Worked 4-bit bottom row: 0x01 0x10 0x00 0x00 0x10 splits high nibble first into
  // 0,1,1,0,0,0,0,0,1, and the tenth nibble is padding. The top row's 0x1F gives index 15, past
  // the palette, hence 'x'.
  const IndexedCase cases[] = {
      // Rows of 3 bytes padded to 4; index 5 lies beyond the two colours.
      {"8-bit", 8, 3, 2, 0, {1, 0, 5, 0xEE, 0, 1, 1, 0xEE}, {"011", "10x"}},
      // Nine pixels take five bytes, and rows take ((9 + 7) / 8) × 4 = 8.
      {"4-bit",
       4,
       9,
       2,
       0,
       {0x01, 0x10, 0x00, 0x00, 0x10, 0xEE, 0xEE, 0xEE, 0x11, 0x11, 0x11, 0x1F, 0x00, 0xEE, 0xEE,
        0xEE},
       {"1111111x0", "011000001"}},
      // Most significant bit first; 1-bit pictures are never tested for compression.
      {"1-bit",
       1,
       10,
       0,
       1,
       {0b10110000, 0b01000000, 0xEE, 0xEE, 0b01111111, 0b11000000, 0xEE, 0xEE},
       {"0111111111", "1011000001"}},
  };
  for (const IndexedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Worked 1-bit bottom row: 0b10110000 then the top two bits of 0b01000000 give
    // 1,0,1,1,0,0,0,0,0,1, read most significant bit first.
    Bitmap bitmap;
    bitmap.bits = c.bits;
    bitmap.width = c.width;
    // Both rows of the expected picture are used, so the row bytes must hold exactly two padded
    // rows.
    bitmap.height = static_cast<int32_t>(c.picture.size());
    bitmap.coloursUsed = c.coloursUsed;
    bitmap.compression = c.compression;
    // Every case has the same two entries, so dataOffset defaults to 54 + 8 = 62.
    bitmap.palette = twoColours;
    bitmap.rows = c.rows;
    // The buffer starts at 2 × 2 although the cases are 3, 9 or 10 wide, so the decoder must
    // resize it.
    PixelBuffer picture = oldPicture();
    const ImageResult result = decodeBmp(bitmapFile(bitmap), picture);
    ASSERT_EQ(result.status, ImageStatus::ok);
    EXPECT_FALSE(result.hasAlpha);
    ASSERT_EQ(picture.width, c.width);
    for (int32_t y = 0; y < picture.height; ++y) {
      for (int32_t x = 0; x < picture.width; ++x) {
        // 'x' requires an index past the palette to come out opaque black, not an old byte or a
        // value read beyond the table.
        EXPECT_EQ(picture.pixel(x, y), colourOf(c.picture[y][x])) << "at " << x << ", " << y;
      }
    }
  }
}

// 16 bits a pixel is not read, yet the decoder returns ok with a correctly sized, all-zero
// picture.
TEST(Bitmap, OtherBitCountsGiveATransparentPictureNotOldPixels) {
  Bitmap bitmap;
  bitmap.bits = 16;
  bitmap.width = 3;
  bitmap.height = 3;
  // 3 pixels × 2 bytes = 6, padded to 8, times 3 rows gives 24.
  bitmap.rows = Bytes(24, 0x77);
  // A 4 × 4 old buffer, so a decoder that only reshaped it would leave 0xA5 bytes behind.
  PixelBuffer picture = oldPicture(4, 4);
  const ImageResult result = decodeBmp(bitmapFile(bitmap), picture);
  ASSERT_EQ(result.status, ImageStatus::ok);
  EXPECT_EQ(picture.width, 3);
  // The whole vector, spare bytes included, must be zero.
  EXPECT_EQ(picture.bytes, Bytes(pixelBufferBytes(3, 3), 0));
}

TEST(Bitmap, RefusesBadFilesAndKeepsThePicture) {
  // Used only for its length. The "offset past the file" case adds no palette, so its file has the
  // same length and the offset lies one byte beyond the end.
  const Bytes good = bitmapFile(threeByTwo24());
  struct RefusedCase {
    const char* name;
    Bitmap bitmap;
    ImageStatus status;
  };
  // Returns a copy of the 24-bit fixture with one change applied.
  auto with = [](auto change) {
    Bitmap bitmap = threeByTwo24();
    change(bitmap);
    return bitmap;
  };
  // An indexed variant with the two-colour palette; its 24 row bytes stay as they are.
  auto indexed = [&](uint16_t bits, uint32_t compression) {
    return with([&](Bitmap& b) {
      b.bits = bits;
      b.compression = compression;
      b.palette = twoColours;
    });
  };
  // "offset 10" points inside the headers. "rows the file lacks" declares 3 rows of 12 bytes where
  // the file holds 24. A negative height, which marks a top-down bitmap, is refused rather than
  // read.
  const RefusedCase cases[] = {
      {"no BM", with([](Bitmap& b) { b.signature = "MB"; }), ImageStatus::notBitmap},
      {"offset 10", with([](Bitmap& b) { b.dataOffset = 10; }), ImageStatus::badBitmapOffset},
      {"offset past the file",
       with([&](Bitmap& b) { b.dataOffset = static_cast<uint32_t>(good.size() + 1); }),
       ImageStatus::badBitmapOffset},
      {"rows the file lacks", with([](Bitmap& b) { b.height = 3; }), ImageStatus::badBitmapOffset},
      {"8193 wide", with([](Bitmap& b) { b.width = 8193; }), ImageStatus::tooLarge},
      {"8193 high", with([](Bitmap& b) { b.height = 8193; }), ImageStatus::tooLarge},
      {"top-down", with([](Bitmap& b) { b.height = -2; }), ImageStatus::topDownBitmap},
      {"RLE 8-bit", indexed(8, 1), ImageStatus::compressedBitmap},
      {"RLE 4-bit", indexed(4, 2), ImageStatus::compressedBitmap},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer picture = oldPicture();
    const PixelBuffer before = picture;
    EXPECT_EQ(decodeBmp(bitmapFile(c.bitmap), picture).status, c.status);
    // Every refusal, whatever its status, must leave the old picture in place.
    expectUnchanged(picture, before);
  }
}

TEST(Bitmap, RefusesEveryTruncationWithoutReadingPastIt) {
  // 8-bit rows are 3 bytes padded to 4, so resize(8) keeps two rows. The file is 54 + 8 + 8 = 70
  // bytes, and the loop tries every prefix from 0 to 69 bytes.
  Bitmap bitmap = threeByTwo24();
  bitmap.bits = 8;
  bitmap.palette = twoColours;
  bitmap.rows.resize(8);
  const Bytes file = bitmapFile(bitmap);
  for (size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    // A copy of exactly that size, so that a read past it is a heap overflow
    // under the sanitizers.
    const Bytes cut(file.begin(), file.begin() + size);
    PixelBuffer picture = oldPicture();
    const PixelBuffer before = picture;
    const ImageStatus status = decodeBmp(cut, picture).status;
    // Below 2 bytes there is no signature to see. From 2 bytes on, every cut, even one inside the
    // headers, reports badBitmapOffset.
    EXPECT_EQ(status, size < 2 ? ImageStatus::notBitmap : ImageStatus::badBitmapOffset);
    expectUnchanged(picture, before);
  }
}

// ---------------------------------------------------------------- GIF

struct Rgb {
  uint8_t red, green, blue;
};

// Packs the colour the way pixel() reports it: alpha in the top byte, then red, green and blue.
// {10, 20, 30} becomes 0xFF0A141E.
uint32_t opaque(Rgb colour) {
  return 0xFF000000 | uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
}

// The LZW stream of the indices, as sub-blocks behind the minimum code size:
// codes grow to 12 bits and the table starts over with a clear code when full.
Bytes lzwData(const Bytes& indices, int minimumSize) {
  // The codes are packed least significant bit first, as GIF requires.
  Bytes packed;
  // Fewer than 8 bits wait here between calls, so adding a 12-bit code needs at most 19 bits.
  uint32_t bits = 0;
  int bitCount = 0;
  int codeSize = minimumSize + 1;
  // Appends the code at the current width and moves out every complete byte.
  auto put = [&](int code) {
    bits |= static_cast<uint32_t>(code) << bitCount;
    bitCount += codeSize;
    for (; bitCount >= 8; bitCount -= 8, bits >>= 8) packed.push_back(bits & 0xFF);
  };
  // With minimumSize 2 the clear code is 4, the end code 5 and the first new code 6, and codes
  // start 3 bits wide.
  const int clearCode = 1 << minimumSize;
  const int endCode = clearCode + 1;
  // Maps (code of a known string, next index) to the code of that string extended by the index.
  std::map<std::pair<int, uint8_t>, int> table;
  int nextCode = endCode + 1;
  // The stream opens with a clear code, so the reader starts from a fresh table.
  put(clearCode);
  int current = -1;
  for (const uint8_t index : indices) {
    // The first index starts the current string without emitting anything.
    if (current < 0) {
      current = index;
      continue;
    }
    // The current string plus this index is already known, so the string keeps growing.
    if (auto found = table.find({current, index}); found != table.end()) {
      current = found->second;
      continue;
    }
    // Emits the longest known string and gives that string plus this index the next free code.
    put(current);
    // With 3-bit codes, assigning code 8 makes nextCode 9 > 8, so the next code goes out with 4
    // bits.
    table[{current, index}] = nextCode++;
    // The reader adds its entry one code later, so it widens one code later.
    if (nextCode > (1 << codeSize) && codeSize < 12) ++codeSize;
    // 4096 codes fill the 12-bit table. The clear code is sent at 12 bits, and then the width
    // resets.
    if (nextCode == 4096) {
      put(clearCode);
      table.clear();
      codeSize = minimumSize + 1;
      nextCode = endCode + 1;
    }
    // The index that did not extend the string begins the next one.
    current = index;
  }
  // Empty input writes only the clear and end codes.
  if (current >= 0) {
    put(current);
    // The reader adds an entry on reading this last code, so the end code may already need the
    // wider size.
    if (nextCode + 1 > (1 << codeSize) && codeSize < 12) ++codeSize;
  }
  put(endCode);
  // Flushes the last partial byte; its unused high bits are zero.
  if (bitCount > 0) packed.push_back(bits & 0xFF);

  // The minimum code size comes first, then the packed bytes in sub-blocks of at most 255, each
  // behind its length, then a zero-length block. For example, 600 packed bytes become blocks of
  // 255, 255 and 90.
  Bytes data = {static_cast<uint8_t>(minimumSize)};
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t length = std::min<size_t>(255, packed.size() - at);
    data.push_back(static_cast<uint8_t>(length));
    data.insert(data.end(), packed.begin() + at, packed.begin() + at + length);
  }
  data.push_back(0);
  return data;
}

// One image descriptor and its pixel indices, written by GifWriter::image.
struct GifImage {
  uint16_t left = 0, top = 0, width = 1, height = 1;
  Bytes indices;  // rows as the file stores them
  bool interlaced = false;
  std::vector<Rgb> localColours;  // a power of two entries, or none
  // 8 suits up to 256 colours; most tests keep it even with four-colour tables.
  int minimumCodeSize = 8;
};

// Builds a GIF in file order. The constructor writes the header, the screen and the global table;
// control, comment, image and raw append blocks in call order; finish adds the trailer and hands
// back the bytes.
class GifWriter {
 public:
  GifWriter(uint16_t width, uint16_t height, std::vector<Rgb> colours = {},
            std::string_view signature = "GIF89a") {
    out_.raw(signature);
    out_.u16(width);
    out_.u16(height);
    // The high bit marks a global table, and the low three bits give its size as 2^(bits + 1).
    out_.u8(colours.empty() ? 0 : 0x80 | tableBits(colours));
    out_.u16(0);  // background, aspect
    // The global table follows the screen descriptor directly.
    colourTable(colours);
  }
  GifWriter& control(bool transparent, uint8_t transparentIndex) {
    // A graphic control extension: block size 4, flags with bit 0 for transparency, a delay of 10
    // written low byte first, the transparent index and a terminator.
    out_.raw(
        Bytes{'!', 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0), 10, 0, transparentIndex, 0});
    return *this;
  }
  GifWriter& comment(std::string_view text) {
    // A comment extension with all the text in one sub-block. The length is cast to a byte, so
    // only texts up to 255 bytes fit.
    out_.raw(Bytes{'!', 0xFE, static_cast<uint8_t>(text.size())});
    out_.raw(text);
    out_.u8(0);
    return *this;
  }
  GifWriter& image(const GifImage& image) {
    out_.u8(',');
    out_.u16(image.left);
    out_.u16(image.top);
    out_.u16(image.width);
    out_.u16(image.height);
    // 0x80 marks a local table and 0x40 interlaced rows.
    out_.u8((image.localColours.empty() ? 0 : 0x80 | tableBits(image.localColours)) |
            (image.interlaced ? 0x40 : 0));
    colourTable(image.localColours);
    out_.raw(lzwData(image.indices, image.minimumCodeSize));
    return *this;
  }
  GifWriter& raw(const Bytes& bytes) {
    out_.raw(bytes);
    return *this;
  }
  Bytes finish() {
    out_.u8(';');
    return out_.take();
  }

 private:
  // Finds the smallest bits with 2^(bits + 1) ≥ size: 2 colours give 0, 4 give 1, 16 give 3 and
  // 256 give 7.
  static uint8_t tableBits(const std::vector<Rgb>& colours) {
    uint8_t bits = 0;
    while ((2u << bits) < colours.size()) ++bits;
    return bits;
  }
  void colourTable(const std::vector<Rgb>& colours) {
    // Three bytes a colour with no padding, so the size must already be the power of two the flag
    // declares.
    for (const Rgb& colour : colours) out_.raw(Bytes{colour.red, colour.green, colour.blue});
  }

  ByteWriter out_;
};

const std::vector<Rgb> fourColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};

TEST(Gif, DecodesTheSmallestTransparentGif) {
  // The well-known 1 × 1 transparent GIF, byte for byte as other tools write it.
  const Bytes file = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80,
                      0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                      0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                      0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  // The old 2 × 2 buffer must be replaced by the file's 1 × 1 screen.
  PixelBuffer picture = oldPicture();
  const ImageResult result = decodeGif(file, picture);
  ASSERT_EQ(result.status, ImageStatus::ok);
  EXPECT_TRUE(result.hasAlpha);
  ASSERT_EQ(picture.width, 1);
  ASSERT_EQ(picture.height, 1);
  EXPECT_EQ(picture.pixel(0, 0), 0x00FFFFFFu);  // white, transparent
}

TEST(Gif, DrawsTheFirstImageAtItsPlaceOnATransparentScreen) {
  GifImage image;
  image.left = 10;
  image.top = 20;
  image.width = 4;
  image.height = 3;
  image.indices = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1};
  image.minimumCodeSize = 2;
  // Minimum code size 2 matches the four-entry table, and index 2 is made transparent.
  const Bytes file = GifWriter(40, 30, fourColours).control(true, 2).image(image).finish();

  // The old buffer has the screen's size, so leftover 0xA5 bytes outside the image would show.
  PixelBuffer picture = oldPicture(40, 30);
  const ImageResult result = decodeGif(file, picture);
  ASSERT_EQ(result.status, ImageStatus::ok);
  EXPECT_TRUE(result.hasAlpha);
  ASSERT_EQ(picture.width, 40);
  ASSERT_EQ(picture.height, 30);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 14 && y >= 20 && y < 23;
      // Outside the image the screen is fully transparent black, 0.
      uint32_t expected = 0;
      if (inside) {
        // Screen pixel (11, 21), for example, is image row 1, column 1: indices[5] = 2, the
        // transparent index.
        const uint8_t index = image.indices[(y - 20) * 4 + (x - 10)];
        expected = opaque(fourColours[index]);
        if (index == 2) expected &= 0x00FFFFFF;  // the transparent index keeps its colour
      }
      ASSERT_EQ(picture.pixel(x, y), expected) << "at " << x << ", " << y;
    }
  }
}

TEST(Gif, AnAnimationShowsItsFirstImage) {
  // The second frame covers the screen in another colour table; the last
  // control block says "opaque", so the picture does not need alpha although
  // the first frame has a transparent colour.
  GifImage first;
  first.width = 2;
  first.indices = {0, 1};
  GifImage second;
  second.width = 3;
  second.height = 2;
  second.indices = Bytes(6, 0);
  // Two colours used only by the second frame, which the decoder must not draw.
  second.localColours = {{1, 2, 3}, {4, 5, 6}};
  const Bytes file = GifWriter(3, 2, fourColours)
                         .comment("made by hand")
                         .control(true, 1)
                         .image(first)
                         .control(false, 0)
                         .raw({'!', 0xFF, 3, 'a', 'b', 'c', 2, 1, 0, 0})  // an application block
                         .image(second)
                         .finish();
  // An empty buffer is a valid target too.
  PixelBuffer picture;
  const ImageResult result = decodeGif(file, picture);
  ASSERT_EQ(result.status, ImageStatus::ok);
  EXPECT_FALSE(result.hasAlpha);
  EXPECT_EQ(picture.pixel(0, 0), opaque(fourColours[0]));
  // Index 1 is transparent in the first frame, so its colour comes with alpha 0.
  EXPECT_EQ(picture.pixel(1, 0), opaque(fourColours[1]) & 0x00FFFFFF);
  // (2, 0) and (0, 1) lie outside the first frame, so the second frame's colours never show there.
  EXPECT_EQ(picture.pixel(2, 0), 0u);
  EXPECT_EQ(picture.pixel(0, 1), 0u);
}

TEST(Gif, PlacesInterlacedRowsByTheirPasses) {
  // Rows are stored in four passes: every 8th from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1. Stored row k holds index k.
  struct InterlaceCase {
    uint16_t height;
    Bytes shownRows;  // the stored row each shown row comes from
  };
  // Worked for height 10: pass 1 shows rows 0 and 8, pass 2 row 4, pass 3 rows 2 and 6, pass 4
  // rows 1, 3, 5, 7, 9. Numbering the stored rows in that order gives {0, 5, 3, 6, 2, 7, 4, 8, 1,
  // 9}.
  const InterlaceCase cases[] = {
      {8, {0, 4, 2, 5, 1, 6, 3, 7}},
      {3, {0, 2, 1}},
      {10, {0, 5, 3, 6, 2, 7, 4, 8, 1, 9}},
  };
  const std::vector<Rgb> colours = [] {
    std::vector<Rgb> table(16);
    // Entry i is {i, 2i, 0}, so a shown row's colour tells which stored row it came from.
    for (uint8_t i = 0; i < 16; ++i) table[i] = {i, static_cast<uint8_t>(i * 2), 0};
    return table;
  }();
  for (const InterlaceCase& c : cases) {
    SCOPED_TRACE(c.height);
    GifImage image;
    image.width = 2;
    image.height = c.height;
    image.interlaced = true;
    image.localColours = colours;
    // Stored row k is two pixels of index k.
    for (uint8_t row = 0; row < c.height; ++row) image.indices.insert(image.indices.end(), 2, row);
    PixelBuffer picture;
    // No global table is written; the local one serves.
    ASSERT_EQ(decodeGif(GifWriter(2, c.height).image(image).finish(), picture).status,
              ImageStatus::ok);
    for (int32_t y = 0; y < c.height; ++y) {
      EXPECT_EQ(picture.pixel(1, y), opaque(colours[c.shownRows[y]])) << "row " << y;
    }
  }
}

TEST(Gif, DecodesLongStreamsWhoseCodesGrowToTwelveBits) {
  // Noise of 4 colours makes long strings; noise of 256 fills the code table
  // several times over.
  std::vector<Rgb> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(~i)};
  // A fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  for (const uint32_t spread : {4u, 256u}) {
    SCOPED_TRACE(spread);
    GifImage image;
    image.width = 120;
    image.height = 100;
    // 12,000 indices at the default minimum code size 8. With 4 distinct values the strings grow
    // long; with 256 the table passes 4096 codes, so clear codes follow.
    for (int i = 0; i < 120 * 100; ++i) image.indices.push_back(random() % spread);
    PixelBuffer picture;
    ASSERT_EQ(decodeGif(GifWriter(120, 100, colours).image(image).finish(), picture).status,
              ImageStatus::ok);
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 120; ++x) {
        // ASSERT stops at the first wrong pixel instead of reporting thousands.
        ASSERT_EQ(picture.pixel(x, y), opaque(colours[image.indices[y * 120 + x]]))
            << "at " << x << ", " << y;
      }
    }
  }
}

TEST(Gif, ClipsAnImageThatLeavesTheScreen) {
  GifImage image;
  image.left = 2;
  image.top = 1;
  image.width = 3;
  image.height = 3;
  image.indices = {0, 1, 2, 1, 2, 3, 2, 3, 0};
  // The 3 × 3 image at (2, 1) on a 4 × 3 screen keeps only its first two columns and rows. Image
  // row 0 gives indices 0 and 1 at (2, 1) and (3, 1), and row 1 gives 1 and 2 below them.
  const Bytes file = GifWriter(4, 3, fourColours).image(image).finish();
  PixelBuffer picture;
  ASSERT_EQ(decodeGif(file, picture).status, ImageStatus::ok);
  EXPECT_EQ(picture.pixel(2, 1), opaque(fourColours[0]));
  EXPECT_EQ(picture.pixel(3, 1), opaque(fourColours[1]));
  EXPECT_EQ(picture.pixel(2, 2), opaque(fourColours[1]));
  EXPECT_EQ(picture.pixel(3, 2), opaque(fourColours[2]));
  // Left of the image the screen stays transparent.
  EXPECT_EQ(picture.pixel(1, 1), 0u);
}

// An image far larger than its screen. Each finished row asks the stop check,
// so the askings tell how far the stream was read: the 3 rows on the screen,
// or, interlaced, the 100 rows of passes 1 to 3 and the last pass's row 1.
TEST(Gif, ReadsAnImageLargerThanItsScreenOnlyAsFarAsItShows) {
  struct Case {
    bool interlaced;
    int asked;
    Bytes shownRows;  // the stored row each screen row comes from
  };
  std::mt19937 random(11);
  // Interlaced, 200 rows: pass 1 holds 25 (0, 8 … 192), pass 2 holds 25 (4 … 196), and pass 3
  // holds 50 (2 … 198), 100 in all. The 101st is pass 4's first, stored row 100, shown as screen
  // row 1; screen row 2 is pass 3's first, stored row 50.
  for (const Case& c : {Case{false, 3, {0, 1, 2}}, Case{true, 101, {0, 100, 50}}}) {
    SCOPED_TRACE(c.interlaced ? "interlaced" : "plain");
    GifImage image;
    image.width = 300;
    image.height = 200;
    image.interlaced = c.interlaced;
    for (int i = 0; i < 300 * 200; ++i) image.indices.push_back(random() % 4);
    int asked = 0;
    // Never asks to stop and only counts; the context points at asked.
    const StopCheck counting{[](const void* context) {
                               // The check gets its context as const void*, so the cast is needed
                               // to count through it.
                               ++*static_cast<int*>(const_cast<void*>(context));
                               return false;
                             },
                             &asked};
    PixelBuffer picture;
    ASSERT_EQ(
        decodeGif(GifWriter(4, 3, fourColours).image(image).finish(), picture, counting).status,
        ImageStatus::ok);
    EXPECT_EQ(asked, c.asked);
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(picture.pixel(x, y), opaque(fourColours[image.indices[c.shownRows[y] * 300 + x]]))
            << "at " << x << ", " << y;
      }
    }
  }
}

TEST(Gif, StopsABrokenStreamAndShowsIndexZeroForTheRest) {
  // Minimum code size 2, 3-bit codes: clear (4), index 1, then 7, which no
  // table holds yet. The data is built by hand, not by the test's encoder.
  const Bytes broken = {',', 0, 0, 0, 0, 3, 0, 1, 0, 0, 2, 2, 0xCC, 0x01, 0};
  PixelBuffer picture;
  ASSERT_EQ(decodeGif(GifWriter(3, 1, fourColours).raw(broken).finish(), picture).status,
            ImageStatus::ok);
  // Only the pixel decoded before the unknown code gets index 1; the rest read index 0.
  EXPECT_EQ(picture.pixel(0, 0), opaque(fourColours[1]));
  EXPECT_EQ(picture.pixel(1, 0), opaque(fourColours[0]));
  EXPECT_EQ(picture.pixel(2, 0), opaque(fourColours[0]));

  // A minimum code size no GIF has: nothing is decoded.
  const Bytes badSize = {',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 12, 1, 0xFF, 0};
  // The picture is reused from above and must take the new 2 × 1 size.
  ASSERT_EQ(decodeGif(GifWriter(2, 1, fourColours).raw(badSize).finish(), picture).status,
            ImageStatus::ok);
  EXPECT_EQ(picture.pixel(1, 0), opaque(fourColours[0]));
}

TEST(Gif, RefusesBadFilesAndKeepsThePicture) {
  GifImage image;
  image.indices = {1};
  struct RefusedCase {
    const char* name;
    Bytes file;
    ImageStatus status;
  };
  const RefusedCase cases[] = {
      {"no signature", GifWriter(1, 1, fourColours, "GIF90a").image(image).finish(),
       ImageStatus::gifFailed},
      {"a PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ImageStatus::gifFailed},
      {"unknown block", GifWriter(1, 1, fourColours).raw({'x'}).image(image).finish(),
       ImageStatus::gifFailed},
      {"8193 wide", GifWriter(8193, 1, fourColours).image(image).finish(), ImageStatus::tooLarge},
      {"8193 high", GifWriter(1, 8193, fourColours).image(image).finish(), ImageStatus::tooLarge},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer picture = oldPicture();
    const PixelBuffer before = picture;
    EXPECT_EQ(decodeGif(c.file, picture).status, c.status);
    expectUnchanged(picture, before);
  }
}

TEST(Gif, ATruncatedFileReadsZerosAndEndsInAnUnknownBlock) {
  // Past the end every byte reads as zero: the image data ends, and the zero
  // that follows is no block, so every cut is refused.
  GifImage image;
  image.width = 3;
  image.height = 2;
  image.indices = {0, 1, 2, 3, 0, 1};
  // The control block is included, so cuts also fall inside an extension.
  const Bytes file = GifWriter(3, 2, fourColours).control(true, 0).image(image).finish();
  for (size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes cut(file.begin(), file.begin() + size);
    PixelBuffer picture = oldPicture();
    const PixelBuffer before = picture;
    EXPECT_EQ(decodeGif(cut, picture).status, ImageStatus::gifFailed);
    expectUnchanged(picture, before);
  }
  // The whole file decodes, so each refusal above comes from its cut alone.
  PixelBuffer picture;
  EXPECT_EQ(decodeGif(file, picture).status, ImageStatus::ok);
}

// ---------------------------------------------------------------- own format

PixelBuffer noise(int32_t width, int32_t height) {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  // The seed depends only on the size, so two calls of noise(3, 2) give the same pixels; the
  // bad-magic test relies on this.
  std::mt19937 random(static_cast<uint32_t>(width * 31 + height));
  // Runs of a few colours, so that zlib has something to pack.
  for (size_t i = 0; i < picture.stride() * height; ++i) {
    picture.bytes[i] = static_cast<uint8_t>(random() % 4 * 60);
  }
  return picture;
}

uint32_t u32At(const Bytes& file, size_t at) {
  ByteReader reader(file);
  reader.seek(at);
  return reader.u32();
}

void setU32At(Bytes& file, size_t at, uint32_t value) {
  // Writes the least significant byte first.
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(Qcg, EncodesTheHeaderAndRoundTripsBothKinds) {
  const PixelBuffer original = noise(7, 5);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "two zlib halves" : "raw");
    const Bytes file = encodeQcg(original, compress);
    // The magic is 'Q', 'C', 'G', 0; width sits at 4, height at 8, and the kind at 16 is 0 for raw
    // and 1 for two zlib halves.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'Q', 'C', 'G', 0}));
    EXPECT_EQ(u32At(file, 4), 7u);
    EXPECT_EQ(u32At(file, 8), 5u);
    EXPECT_EQ(u32At(file, 16), compress ? 1u : 0u);
    if (compress) {
      // The first half holds two of the five rows.
      EXPECT_EQ(u32At(file, 32), 7u * 4 * 2);
      // The second half holds the other three rows, 84 bytes. 32 and 48 hold the unpacked sizes,
      // and 36 and 52 the packed ones.
      EXPECT_EQ(u32At(file, 48), 7u * 4 * 3);
      // The header is followed by the two packed halves and nothing else.
      EXPECT_EQ(file.size(), qcgHeaderSize + u32At(file, 36) + u32At(file, 52));
    } else {
      // 7 × 4 × 5 = 140 raw bytes.
      EXPECT_EQ(file.size(), qcgHeaderSize + 7 * 4 * 5);
    }
    // The 9 × 9 old buffer must shrink to 7 × 5.
    PixelBuffer picture = oldPicture(9, 9);
    const ImageResult result = decodeQcg(file, picture, nullptr);
    ASSERT_EQ(result.status, ImageStatus::ok);
    EXPECT_TRUE(result.hasAlpha);
    EXPECT_FALSE(result.badMagic);
    ASSERT_EQ(picture.width, 7);
    ASSERT_EQ(picture.height, 5);
    EXPECT_EQ(picture.bytes, original.bytes);  // the spare bytes are clear too
  }
}

TEST(Qcg, GivesTheSamePixelsWithAnyNumberOfWorkers) {
  for (const int32_t height : {1, 2, 9}) {
    SCOPED_TRACE(height);
    const PixelBuffer original = noise(13, height);
    const Bytes file = encodeQcg(original, true);
    for (const int32_t workers : {1, 2, 4}) {
      SCOPED_TRACE(workers);
      // A fresh pool for each worker count.
      WorkerPool pool;
      pool.start(workers);
      PixelBuffer picture;
      ASSERT_EQ(decodeQcg(file, picture, &pool).status, ImageStatus::ok);
      EXPECT_EQ(pixelBytes(picture), pixelBytes(original));
      // One worker inflates nothing: the halves run on the caller.
      EXPECT_EQ(pool.lastCode(), workers >= 2 ? 1001 : 0);
    }
  }
}

TEST(Qcg, ABadMagicIsFlaggedAndTheHeaderStillRules) {
  Bytes file = encodeQcg(noise(3, 2), true);
  // Only the first magic byte is damaged; the sizes still describe the data.
  file[0] = 'X';
  PixelBuffer picture;
  ImageResult result = decodeQcg(file, picture, nullptr);
  EXPECT_EQ(result.status, ImageStatus::ok);
  EXPECT_TRUE(result.badMagic);
  EXPECT_EQ(pixelBytes(picture), pixelBytes(noise(3, 2)));

  // Cuts one byte from the end of the second packed half.
  file.resize(file.size() - 1);
  result = decodeQcg(file, picture, nullptr);
  EXPECT_EQ(result.status, ImageStatus::qcgTruncated);
  // The bad magic is still reported alongside the failure.
  EXPECT_TRUE(result.badMagic);
}

TEST(Qcg, RefusesDamagedFilesAndKeepsThePicture) {
  const Bytes raw = encodeQcg(noise(6, 4), false);
  // The same pixels raw and packed: 6 × 4 pixels, 96 bytes.
  const Bytes packed = encodeQcg(noise(6, 4), true);
  const uint32_t firstPacked = u32At(packed, 36);
  // Takes the file by value, so each case changes its own copy.
  auto changed = [](Bytes file, auto change) {
    change(file);
    return file;
  };
  struct RefusedCase {
    const char* name;
    Bytes file;
    ImageStatus status;
  };
  const RefusedCase cases[] = {
      {"shorter than the header", Bytes(packed.begin(), packed.begin() + 55),
       ImageStatus::qcgTruncated},
      {"raw pixels cut short", Bytes(raw.begin(), raw.end() - 1), ImageStatus::qcgTruncated},
      {"second half cut short", Bytes(packed.begin(), packed.end() - 1), ImageStatus::qcgTruncated},
      {"first half past the file",
       changed(packed, [](Bytes& f) { setU32At(f, 36, static_cast<uint32_t>(f.size())); }),
       ImageStatus::qcgTruncated},
      {"halves that do not add up", changed(packed, [](Bytes& f) { setU32At(f, 32, 4); }),
       ImageStatus::qcgTruncated},
      // Sizes that wrap around 32 bits to the picture's size.
      {"halves that add up only modulo 2^32",
       changed(packed,
               [](Bytes& f) {
                 // 0xFFFFFFF0 + (96 + 16) = 2^32 + 96, which wraps to 96 = 6 × 4 × 4.
                 setU32At(f, 32, 0xFFFFFFF0u);
                 setU32At(f, 48, 6 * 4 * 4 + 0x10);
               }),
       ImageStatus::qcgTruncated},
      {"unknown kind", changed(packed, [](Bytes& f) { setU32At(f, 16, 2); }),
       ImageStatus::qcgTruncated},
      {"8193 wide", changed(packed, [](Bytes& f) { setU32At(f, 4, 8193); }), ImageStatus::tooLarge},
      {"negative height", changed(raw, [](Bytes& f) { setU32At(f, 8, 0xFFFFFFFFu); }),
       ImageStatus::tooLarge},
      {"damaged first half",
       changed(packed, [&](Bytes& f) { f[qcgHeaderSize + firstPacked / 2] ^= 0x55; }),
       ImageStatus::qcgPart1Failed},
      {"damaged second half", changed(packed, [](Bytes& f) { f[f.size() - 3] ^= 0x55; }),
       ImageStatus::qcgPart2Failed},
      {"second half swapped for a stream of another size",
       changed(packed,
               [&](Bytes& f) {
                 // Keeps the header and the first packed half.
                 f.resize(qcgHeaderSize + firstPacked);
                 // A 6 × 2 picture, whose second half inflates to a length other than this file's.
                 const Bytes other = encodeQcg(noise(6, 2), true);
                 f.insert(f.end(), other.begin() + qcgHeaderSize + u32At(other, 36), other.end());
                 // Only the packed size is updated; the unpacked size at 48 still describes the 6
                 // × 4 picture, so the inflated length disagrees.
                 setU32At(f, 52, u32At(other, 52));
               }),
       ImageStatus::qcgPart2Failed},
      // 8192 × 8192 pixels cannot come out of a few bytes: refused before the
      // 256 MiB buffer is made.
      {"a huge picture from a tiny stream",
       changed(packed,
               [](Bytes& f) {
                 setU32At(f, 4, 8192);
                 setU32At(f, 8, 8192);
                 // 8192u × 8192 × 2 = 134,217,728 for each half, together 8192 × 8192 × 4, so the
                 // sizes agree and only the tiny stream gives the file away.
                 setU32At(f, 32, 8192u * 8192 * 2);
                 setU32At(f, 48, 8192u * 8192 * 2);
               }),
       ImageStatus::qcgPart1Failed},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs with one worker, where the halves run on the caller, and with two, and both
    // must refuse alike.
    for (const int32_t workers : {1, 2}) {
      WorkerPool pool;
      pool.start(workers);
      PixelBuffer picture = oldPicture();
      const PixelBuffer before = picture;
      EXPECT_EQ(decodeQcg(c.file, picture, &pool).status, c.status);
      // The picture must be untouched whichever path refused it.
      expectUnchanged(picture, before);
    }
  }
}

}  // namespace
}  // namespace quillo
