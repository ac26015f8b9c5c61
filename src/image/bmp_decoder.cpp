// Windows bitmaps: a 14-byte file header, a 40-byte information header, an
// optional palette at offset 54 and rows from the bottom up, each padded to a
// multiple of four bytes. Only uncompressed 1-, 4-, 8-, 24- and 32-bit pictures
// are drawn; other bit counts give a transparent picture of the bitmap's size.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "common/byte_reader.h"
#include "image/image_decode.h"

namespace quillo {

namespace {

constexpr size_t fileHeaderSize = 14;
constexpr size_t headersSize = fileHeaderSize + 40;
constexpr size_t paletteOffset = headersSize;

struct BitmapHeader {
  uint32_t dataOffset = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
};

BitmapHeader readHeader(std::span<const uint8_t> file) {
  ByteReader reader(file);
  BitmapHeader header;
  reader.seek(10);
  header.dataOffset = reader.u32();
  reader.seek(fileHeaderSize + 4);
  header.width = reader.s32();
  header.height = reader.s32();
  reader.skip(2);  // planes
  header.bitCount = reader.u16();
  header.compression = reader.u32();
  reader.skip(12);  // image size, resolution
  header.coloursUsed = reader.u32();
  return header;
}

// Bytes per file row, by bit count; 0 for bit counts that are not drawn.
size_t rowStride(uint16_t bitCount, size_t width) {
  switch (bitCount) {
    case 32:
      return width * 4;
    case 24:
      return (3 * width + 3) & ~size_t{3};
    case 8:
      return (width + 3) & ~size_t{3};
    case 4:
      return (width + 7) / 8 * 4;
    case 1:
      return (width + 31) / 32 * 4;
    default:
      return 0;
  }
}

// Entries as the picture holds them: blue, green, red, alpha.
using Palette = std::array<std::array<uint8_t, 4>, 256>;

// `size` entries of 4 bytes from offset 54, each made opaque. Entries beyond
// the header's colour count (2^bits when it says 0), or past the end of the
// file, are opaque black.
Palette readPalette(std::span<const uint8_t> file, const BitmapHeader& header, uint32_t size) {
  const uint32_t count = header.coloursUsed == 0 ? size : std::min(header.coloursUsed, size);
  Palette palette;
  palette.fill({0, 0, 0, 255});
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = paletteOffset + size_t{i} * 4;
    if (at + 4 > file.size()) break;
    palette[i] = {file[at], file[at + 1], file[at + 2], 255};
  }
  return palette;
}

// Pixels of `bits` bits each (1, 4 or 8), most significant first, looked up in
// the palette.
void drawIndexedRow(const uint8_t* source, int32_t width, int bits, const Palette& palette,
                    uint8_t* out) {
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (int32_t x = 0; x < width; ++x) {
    const int shift = 8 - bits * (x % perByte + 1);
    std::memcpy(out + static_cast<size_t>(x) * 4,
                palette[(source[x / perByte] >> shift) & mask].data(), 4);
  }
}

void drawRow(const uint8_t* source, int32_t width, uint16_t bitCount, const Palette& palette,
             uint8_t* out) {
  switch (bitCount) {
    case 32:
      std::memcpy(out, source, static_cast<size_t>(width) * 4);
      return;
    case 24:
      for (int32_t x = 0; x < width; ++x) {
        out[x * 4 + 0] = source[x * 3 + 0];
        out[x * 4 + 1] = source[x * 3 + 1];
        out[x * 4 + 2] = source[x * 3 + 2];
        out[x * 4 + 3] = 255;
      }
      return;
    default:
      drawIndexedRow(source, width, bitCount, palette, out);
      return;
  }
}

}  // namespace

// The pixels are drawn into a buffer of their own that replaces the picture
// at the end, so a refused or stopped file leaves the picture as it was. A bitmap whose headers, or
// whose pixel rows, do not fit in the file is refused as badBitmapOffset: its pixel data does not
// lie where the header says.
ImageResult decodeBmp(std::span<const uint8_t> file, PixelBuffer& picture, const StopCheck& stop) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return {ImageStatus::notBitmap};
  if (file.size() < headersSize) return {ImageStatus::badBitmapOffset};
  const BitmapHeader header = readHeader(file);
  if (header.dataOffset <= 10 || header.dataOffset > file.size()) {
    return {ImageStatus::badBitmapOffset};
  }
  if (header.width > maxImageSide || header.height > maxImageSide) return {ImageStatus::tooLarge};
  if (header.height < 0) return {ImageStatus::topDownBitmap};
  // A negative width is what the buffer itself refuses.
  if (header.width < 0) return {ImageStatus::noMemory, PixelStatus::badSize};
  const bool paletted = header.bitCount == 8 || header.bitCount == 4;
  if (paletted && header.compression != 0) return {ImageStatus::compressedBitmap};

  const size_t width = static_cast<size_t>(header.width);
  const size_t height = static_cast<size_t>(header.height);
  const size_t stride = rowStride(header.bitCount, width);
  if (stride * height > file.size() - header.dataOffset) return {ImageStatus::badBitmapOffset};

  // A new buffer is all zero: a bit count that is not drawn gives a
  // transparent picture, and the spare row and bytes are clear.
  PixelBuffer decoded;
  if (PixelStatus status = allocatePixels(decoded, header.width, header.height);
      status != PixelStatus::ok) {
    return {ImageStatus::noMemory, status};
  }
  if (stride != 0) {
    const Palette palette = paletted || header.bitCount == 1
                                ? readPalette(file, header, uint32_t{1} << header.bitCount)
                                : Palette{};
    const uint8_t* rows = file.data() + header.dataOffset;
    for (int32_t k = 0; k < header.height; ++k) {
      if (stop()) return {ImageStatus::stopped};
      drawRow(rows + static_cast<size_t>(k) * stride, header.width, header.bitCount, palette,
              decoded.row(header.height - 1 - k));
    }
  }
  picture = std::move(decoded);
  ImageResult result;
  result.hasAlpha = stride != 0 && header.bitCount == 32;
  return result;
}

}  // namespace quillo
