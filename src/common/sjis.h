// Shift-JIS (code page 932) scanning and conversion.
//
// Engine strings are Shift-JIS bytes exactly as the game data holds them; every
// scan for an ASCII character steps over the second byte of a double-byte
// character. Conversion to and from UTF-8 happens only at the edges.
#pragma once

#include <string>
#include <string_view>

namespace quillo {

// True for a byte that starts a two-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool isLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A-Z to a-z, leaving the bytes of double-byte characters alone.
std::string lowerAscii(std::string_view sjis);

// True when both strings are equal once A-Z are taken as a-z; the second byte of
// a double-byte character is compared as it stands.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Replaces every single-byte `from` with `to`, stepping over double-byte characters.
std::string replaceAsciiChar(std::string_view sjis, char from, char to);

// Shift-JIS to UTF-8; bytes that do not decode become U+FFFD.
std::string sjisToUtf8(std::string_view sjis);

// UTF-8 to Shift-JIS. Returns false (and the bytes converted so far, with '?' for
// each character that has no Shift-JIS form) when the text cannot be converted whole.
bool utf8ToSjis(std::string_view utf8, std::string& sjis);

// Convenience for built-in texts written in UTF-8 in the source: the Shift-JIS form.
std::string sjisFromUtf8(std::string_view utf8);

}  // namespace quillo
