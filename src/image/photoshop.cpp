// Photoshop files are recognised by the file lookup and refused here.
#include <cstring>

#include "image/image_decode.h"

namespace quillo {
namespace {

uint16_t bigEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
uint32_t bigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

std::optional<PhotoshopHeader> readPhotoshopHeader(std::span<const uint8_t> file) {
  // "8BPS", version, 6 reserved bytes, channels, height, width; big-endian.
  constexpr size_t headerSize = 4 + 2 + 6 + 2 + 4 + 4;
  if (file.size() < headerSize || std::memcmp(file.data(), "8BPS", 4) != 0) return std::nullopt;
  const uint8_t* bytes = file.data();
  return PhotoshopHeader{.version = bigEndian16(bytes + 4),
                         .channels = bigEndian16(bytes + 12),
                         .height = bigEndian32(bytes + 14),
                         .width = bigEndian32(bytes + 18)};
}

// The header is read like any picture's, then the file is refused whatever it
// says, well formed or not.
ImageResult decodePhotoshop(std::span<const uint8_t> file, PixelBuffer&) {
  [[maybe_unused]] const auto header = readPhotoshopHeader(file);
  return {ImageStatus::photoshop};
}

}  // namespace quillo
