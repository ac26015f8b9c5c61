// GIF pictures (GIF87a and GIF89a). The whole block structure is walked first,
// so that a file the walk refuses leaves the picture as it was; then only the
// first image is drawn onto a transparent picture of the logical screen's
// size. Later images of an animation are skipped, never decoded.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "image/image_decode.h"

namespace quillo {

namespace {

// Reads past the end of the data yield zero bytes: a file cut short then ends
// in zero-length sub-blocks and a zero block byte (which the walk refuses),
// never in a read outside it.
class GifReader {
 public:
  GifReader(std::span<const uint8_t> data, size_t position) : data_(data), position_(position) {}

  size_t position() const { return position_; }
  uint8_t u8() {
    const uint8_t value = position_ < data_.size() ? data_[position_] : 0;
    ++position_;
    return value;
  }
  uint16_t u16() {
    const uint8_t low = u8();
    return static_cast<uint16_t>(low | (u8() << 8));
  }
  void skip(size_t count) { position_ += count; }
  // Skips data sub-blocks up to and including the zero-length terminator.
  void skipSubBlocks() {
    while (const uint8_t length = u8()) skip(length);
  }

 private:
  std::span<const uint8_t> data_;
  size_t position_;
};

// Colours as the picture holds them: blue, green, red (alpha is added later).
using Palette = std::array<std::array<uint8_t, 3>, 256>;

// A colour table of 2^(bits + 1) RGB entries; the entries it does not hold are black.
Palette readColourTable(GifReader& reader, uint8_t flags) {
  const int count = 2 << (flags & 7);
  Palette palette{};
  for (int i = 0; i < count; ++i) {
    const uint8_t red = reader.u8();
    const uint8_t green = reader.u8();
    palette[i] = {reader.u8(), green, red};
  }
  return palette;
}

struct FirstImage {
  bool found = false;
  uint16_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  bool transparent = false;  // from the graphic control extension current for it
  uint8_t transparentIndex = 0;
  Palette palette{};
  size_t dataPosition = 0;  // the LZW minimum code size byte
};

// Where the decoded colour indices go: rows in file order (interlaced images
// in their four passes) mapped onto the picture, clipped to the screen. An
// image may be far larger than its screen (65535 pixels a side over one
// pixel): indices that cannot reach the screen are skipped, not drawn one by
// one, and the sink is full once none of the rest can. The stop check is asked
// after each row; once it says yes the sink is full too.
class IndexSink {
 public:
  IndexSink(const FirstImage& image, PixelBuffer& picture, const StopCheck& stop)
      : image_(image), picture_(picture), stop_(stop) {
    for (int i = 0; i < 256; ++i) {
      const auto& colour = image.palette[i];
      const uint8_t alpha = image.transparent && i == image.transparentIndex ? 0 : 255;
      colours_[i] = {colour[0], colour[1], colour[2], alpha};
    }
    if (image.interlaced) pass_ = 0;
  }

  bool full() const {
    // Rows only go down in the last pass (or the only one).
    const bool onlyBelowScreen = (pass_ < 0 || pass_ == 3) && rowBelowScreen();
    return stopped_ || row_ >= image_.height || image_.width == 0 || onlyBelowScreen;
  }
  bool stopped() const { return stopped_; }

  void put(uint8_t index) {
    const int32_t x = image_.left + column_;
    const int32_t y = image_.top + row_;
    if (x < picture_.width && y < picture_.height) {
      std::memcpy(picture_.row(y) + static_cast<size_t>(x) * 4, colours_[index].data(), 4);
    }
    advance(1);
  }

  // How many of the next indices fall off the screen, all in the current row.
  int32_t hiddenAhead() const {
    const bool restHidden = rowBelowScreen() || image_.left + column_ >= picture_.width;
    return restHidden ? image_.width - column_ : 0;
  }
  // Passes over `count` indices, at most hiddenAhead().
  void skip(int32_t count) { advance(count); }

  // Before decoding: the whole visible image in colour 0, which is what the
  // pixels a short or broken stream never reaches show.
  void fillWithIndexZero() {
    const int32_t right = std::min<int32_t>(image_.left + image_.width, picture_.width);
    const int32_t bottom = std::min<int32_t>(image_.top + image_.height, picture_.height);
    for (int32_t y = image_.top; y < bottom; ++y) {
      for (int32_t x = image_.left; x < right; ++x) {
        std::memcpy(picture_.row(y) + static_cast<size_t>(x) * 4, colours_[0].data(), 4);
      }
    }
  }

 private:
  static constexpr int32_t passStart[4] = {0, 4, 2, 1};
  static constexpr int32_t passStep[4] = {8, 8, 4, 2};

  bool rowBelowScreen() const { return image_.top + row_ >= picture_.height; }

  // Moves on by `count` indices, no further than the end of the row.
  void advance(int32_t count) {
    column_ += count;
    if (column_ < image_.width) return;
    column_ = 0;
    nextRow();
    stopped_ = stop_();
  }

  void nextRow() {
    if (pass_ < 0) {
      ++row_;
      return;
    }
    row_ += passStep[pass_];
    while (row_ >= image_.height && pass_ < 3) {
      ++pass_;
      row_ = passStart[pass_];
    }
  }

  const FirstImage& image_;
  PixelBuffer& picture_;
  const StopCheck& stop_;
  bool stopped_ = false;
  std::array<std::array<uint8_t, 4>, 256> colours_;
  int32_t column_ = 0;
  int32_t row_ = 0;
  int pass_ = -1;  // -1: not interlaced
};

// The codes of an image's data sub-blocks, least significant bit first.
class CodeReader {
 public:
  explicit CodeReader(GifReader& reader) : reader_(reader) {}

  // False once the sub-blocks have run out.
  bool next(int size, uint16_t& code) {
    while (bitCount_ < size) {
      if (blockLeft_ == 0) {
        blockLeft_ = reader_.u8();
        if (blockLeft_ == 0) return false;
      }
      bits_ |= uint32_t{reader_.u8()} << bitCount_;
      bitCount_ += 8;
      --blockLeft_;
    }
    code = static_cast<uint16_t>(bits_ & ((1u << size) - 1));
    bits_ >>= size;
    bitCount_ -= size;
    return true;
  }

 private:
  GifReader& reader_;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  uint8_t blockLeft_ = 0;
};

constexpr int maxCodeBits = 12;
constexpr int tableSize = 1 << maxCodeBits;

// Decodes the LZW stream into `sink` until the end code, the end of the data
// or a full image. A malformed stream (a code beyond the table, a bad minimum
// code size) stops the image there.
void decodeLzw(GifReader& reader, IndexSink& sink) {
  const int minimumSize = reader.u8();
  if (minimumSize < 1 || minimumSize > 8) return;
  const uint16_t clearCode = static_cast<uint16_t>(1 << minimumSize);
  const uint16_t endCode = clearCode + 1;

  // Each entry is its prefix's string plus one index; `first` is the string's
  // first index, `length` its length.
  std::array<uint16_t, tableSize> prefix;
  std::array<uint8_t, tableSize> suffix;
  std::array<uint8_t, tableSize> first;
  std::array<uint16_t, tableSize> length;
  for (uint16_t i = 0; i < clearCode; ++i) {
    prefix[i] = 0;
    suffix[i] = first[i] = static_cast<uint8_t>(i);
    length[i] = 1;
  }
  std::array<uint8_t, tableSize> string;

  CodeReader codes(reader);
  int codeSize = minimumSize + 1;
  uint16_t nextCode = endCode + 1;
  int previous = -1;  // none since the last clear code
  uint16_t code;
  while (!sink.full() && codes.next(codeSize, code)) {
    if (code == clearCode) {
      codeSize = minimumSize + 1;
      nextCode = endCode + 1;
      previous = -1;
      continue;
    }
    if (code == endCode) return;
    if (previous < 0) {
      if (code >= clearCode) return;
      sink.put(static_cast<uint8_t>(code));
      previous = code;
      continue;
    }
    if (code > nextCode || (code == nextCode && nextCode == tableSize)) return;
    // A code not yet in the table is the previous string plus its own first index.
    const bool known = code < nextCode;
    if (nextCode < tableSize) {
      prefix[nextCode] = static_cast<uint16_t>(previous);
      suffix[nextCode] = first[known ? code : previous];
      first[nextCode] = first[previous];
      length[nextCode] = static_cast<uint16_t>(length[previous] + 1);
      ++nextCode;
      if (nextCode == (1 << codeSize) && codeSize < maxCodeBits) ++codeSize;
    }
    // The string of `code` (now in the table either way), written backwards;
    // one that falls off the screen whole is not spelled out.
    uint16_t entry = known ? code : static_cast<uint16_t>(nextCode - 1);
    const uint16_t count = length[entry];
    previous = code;
    if (count <= sink.hiddenAhead()) {
      sink.skip(count);
      continue;
    }
    for (uint16_t i = count; i > 0; --i) {
      string[i - 1] = suffix[entry];
      entry = prefix[entry];
    }
    for (uint16_t i = 0; i < count && !sink.full(); ++i) sink.put(string[i]);
  }
}

struct Walk {
  bool ok = false;
  bool lastTransparencyFlag = false;
  FirstImage first;
};

// The blocks after the header up to the trailer. Every image descriptor's
// data is skipped; the first one's position is kept for drawing.
Walk walkBlocks(GifReader& reader, Palette palette) {
  Walk walk;
  bool transparent = false;
  uint8_t transparentIndex = 0;
  for (;;) {
    switch (reader.u8()) {
      case ';':
        walk.ok = true;
        return walk;
      case ',': {
        FirstImage image;
        image.left = reader.u16();
        image.top = reader.u16();
        image.width = reader.u16();
        image.height = reader.u16();
        const uint8_t flags = reader.u8();
        if (flags & 0x80) palette = readColourTable(reader, flags);
        if (!walk.first.found) {
          image.found = true;
          image.interlaced = flags & 0x40;
          image.transparent = transparent;
          image.transparentIndex = transparentIndex;
          image.palette = palette;
          image.dataPosition = reader.position();
          walk.first = image;
        }
        reader.skip(1);  // the LZW minimum code size
        reader.skipSubBlocks();
        break;
      }
      case '!': {
        if (reader.u8() == 0xF9) {
          // Its first sub-block holds the flags, the delay (2 bytes) and the
          // transparent index. Disposal and delay only matter to an
          // animation, which is not shown.
          const uint8_t size = reader.u8();
          std::array<uint8_t, 4> fields{};
          for (uint8_t i = 0; i < size; ++i) {
            const uint8_t value = reader.u8();
            if (i < fields.size()) fields[i] = value;
          }
          transparent = fields[0] & 1;
          transparentIndex = fields[3];
          walk.lastTransparencyFlag = transparent;
        }
        reader.skipSubBlocks();
        break;
      }
      default:
        return walk;
    }
  }
}

}  // namespace

ImageResult decodeGif(std::span<const uint8_t> file, PixelBuffer& picture, const StopCheck& stop) {
  constexpr size_t signatureSize = 6;
  if (file.size() < signatureSize ||
      (std::memcmp(file.data(), "GIF87a", 6) != 0 && std::memcmp(file.data(), "GIF89a", 6) != 0)) {
    return {ImageStatus::gifFailed};
  }
  GifReader reader(file, signatureSize);
  const uint16_t screenWidth = reader.u16();
  const uint16_t screenHeight = reader.u16();
  const uint8_t flags = reader.u8();
  reader.skip(2);  // background index, aspect
  if (screenWidth > maxImageSide || screenHeight > maxImageSide) return {ImageStatus::tooLarge};
  const Palette global = flags & 0x80 ? readColourTable(reader, flags) : Palette{};

  const Walk walk = walkBlocks(reader, global);
  if (!walk.ok) return {ImageStatus::gifFailed};

  // A new buffer is all zero: the screen outside the first image is transparent.
  PixelBuffer decoded;
  if (PixelStatus status = allocatePixels(decoded, screenWidth, screenHeight);
      status != PixelStatus::ok) {
    return {ImageStatus::noMemory, status};
  }
  if (walk.first.found) {
    IndexSink sink(walk.first, decoded, stop);
    sink.fillWithIndexZero();
    GifReader data(file, walk.first.dataPosition);
    decodeLzw(data, sink);
    if (sink.stopped()) return {ImageStatus::stopped};
  }
  picture = std::move(decoded);
  ImageResult result;
  result.hasAlpha = walk.lastTransparencyFlag;
  return result;
}

}  // namespace quillo
