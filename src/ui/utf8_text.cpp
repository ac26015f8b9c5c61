/*
 * Converts between UTF-8 bytes and code points. Decoding checks each sequence's lead byte,
 * continuation bytes, shortest form and range; encoding picks the byte count from the value.
 */
#include "ui/utf8_text.h"

#include <cstdint>

namespace quillo::ui {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  std::u32string decoded;
  decoded.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;  // below this the form is overlong
    if (lead < 0x80) {
      decoded.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1Fu;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0Fu;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07u;
      smallest = 0x10000;
    }
    // Bytes 80 to BF and F8 to FF leave length 0 and so are invalid, as is a sequence that runs
    // past the end.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = isContinuation(next);
      value = value << 6 | (next & 0x3Fu);
    }
    if (valid && value >= smallest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
      decoded.push_back(value);
      i += length;
    } else {
      decoded.push_back(replacement);
      // Only the lead byte is consumed, so the bytes after it are tried again as leads. E.g. C0
      // 80: the two-byte form gives 0, below 0x80, so C0 becomes U+FFFD, then 80, a lone
      // continuation, becomes another.
      ++i;
    }
  }
  return decoded;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string encoded;
  // One byte per code point is only the least the output needs; longer forms grow the string.
  encoded.reserve(text.size());
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
    if (c < 0x80) {
      encoded.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      encoded.push_back(static_cast<char>(0xC0 | c >> 6));
      encoded.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // E.g. 0x20AC: E0 | 2 gives E2, (0x20AC >> 6) & 0x3F = 0x02 gives 82, and 0x2C gives AC.
      encoded.push_back(static_cast<char>(0xE0 | c >> 12));
      encoded.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      encoded.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      encoded.push_back(static_cast<char>(0xF0 | c >> 18));
      encoded.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      encoded.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      encoded.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return encoded;
}

}  // namespace quillo::ui
