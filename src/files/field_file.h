// Field files: comma-separated text files that a script reads into a string
// array, or whose fields it counts (the fieldFile command; see
// docs/field-files.md). The bytes are Shift-JIS and are kept as they stand.
//
// The rules, per line (a line ends at CR LF, a lone CR or a lone LF):
//  - a comma ends a field unless a double or a single quote is open; each quote
//    character toggles its own open state and stays in the field's text;
//  - a field's text runs from its first byte that is not a space or a tab up to
//    the comma (blanks before the comma are kept);
//  - the line end ends the line's last field, which counts only when the line
//    held a field-ending comma: a line without one yields nothing, except that
//    a line of nothing but spaces and tabs (or nothing at all) yields one empty
//    field;
//  - the quote states start closed on every line, so a quote left open ends
//    with its line.
// Every byte the rules act on (comma, quotes, blanks, CR, LF) lies below 0x40,
// where no trail byte of a double-byte character lies, so a character is never
// split and its trail byte is never taken for one of them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// The fields a load stores, in order. The file is read as if a line end
// followed its last byte, so that its last line counts like the others; when
// the file already ends with a line end, that makes one more, empty, line.
std::vector<std::string> splitFields(std::span<const uint8_t> file);

// The fields splitFields stores, handed one by one to `visit` as views of the
// file's bytes, without copying any: a load stores them as they come and
// stops as soon as `visit` returns false.
void visitFields(std::span<const uint8_t> file,
                 const std::function<bool(std::string_view field)>& visit);

// How many fields splitFields stores, found without making them.
int64_t storedFieldCount(std::span<const uint8_t> file);

// 1 + the number of fields the rules yield for the file as it stands (no line
// end added): 1 for an empty file. It equals the number of fields splitFields
// stores when the text after the file's last line end holds a field-ending
// comma or nothing but blanks (so always when the file ends with a line end),
// and is one more otherwise.
int64_t countFields(std::span<const uint8_t> file);

}  // namespace quillo
