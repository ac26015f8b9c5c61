// Character-level operations on Shift-JIS text: counting and cutting by
// characters (a lead byte and its trail byte are one character), width
// conversion between half-width and full-width forms, and case mapping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillo {

// Number of characters; a lead byte at the very end counts as one.
size_t countCharacters(std::string_view sjis);

// Byte offset at which character `index` (0-based) starts; the text's size for
// index == count, npos beyond it.
size_t characterOffset(std::string_view sjis, size_t index);

// Half-width katakana and punctuation (0xA1-0xDF) become their full-width
// characters one for one (no combining with a following sound mark); printable
// ASCII becomes its full-width form; double-byte characters stay.
std::string widenCharacters(std::string_view sjis);

// Full-width characters with a half-width form become it: full-width ASCII,
// katakana and their punctuation; a voiced katakana becomes its base and a
// half-width sound mark.
std::string narrowCharacters(std::string_view sjis);

// ASCII letters only; the bytes of double-byte characters stay as they are.
std::string upperAscii(std::string_view sjis);
// lowerAscii is in common/sjis.h.

// ASCII letters and the full-width Latin, Greek and Cyrillic letters.
std::string upperWide(std::string_view sjis);
std::string lowerWide(std::string_view sjis);

}  // namespace quillo
