#include "files/field_file.h"

#include <cstddef>

namespace quillo {

namespace {

constexpr bool isBlank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

// Walks the file once and hands every field the rules yield to `yield` as a
// byte span. With `addLineEnd` the file is read as if a line end followed it.
template <typename Yield>
void scanFields(std::span<const uint8_t> file, bool addLineEnd, Yield yield) {
  size_t fieldStart = 0;       // the field's first non-blank byte, once it has one
  bool skippingBlanks = true;  // no non-blank byte in the field yet
  bool lineHasComma = false;   // a field-ending comma
  bool lineIsBlank = true;     // nothing but spaces and tabs so far
  bool doubleQuoteOpen = false;
  bool singleQuoteOpen = false;

  auto endLine = [&](size_t end) {
    if (lineHasComma) {
      yield(file.subspan(fieldStart, end - fieldStart));
    } else if (lineIsBlank) {
      yield(std::span<const uint8_t>{});
    }
  };

  size_t i = 0;
  while (i < file.size()) {
    const uint8_t byte = file[i];
    if (byte == '\r' || byte == '\n') {
      endLine(i);
      i += (byte == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ? 2 : 1;
      fieldStart = i;
      skippingBlanks = lineIsBlank = true;
      lineHasComma = doubleQuoteOpen = singleQuoteOpen = false;
      continue;
    }
    ++i;
    if (skippingBlanks && isBlank(byte)) {
      fieldStart = i;
      continue;
    }
    skippingBlanks = lineIsBlank = false;
    if (byte == '"') doubleQuoteOpen = !doubleQuoteOpen;
    if (byte == '\'') singleQuoteOpen = !singleQuoteOpen;
    if (byte == ',' && !doubleQuoteOpen && !singleQuoteOpen) {
      yield(file.subspan(fieldStart, i - 1 - fieldStart));
      lineHasComma = true;
      skippingBlanks = true;
      fieldStart = i;
    }
  }
  if (addLineEnd) endLine(file.size());
}

}  // namespace

std::vector<std::string> splitFields(std::span<const uint8_t> file) {
  std::vector<std::string> fields;
  scanFields(file, true, [&](std::span<const uint8_t> field) {
    fields.emplace_back(field.begin(), field.end());
  });
  return fields;
}

int64_t countFields(std::span<const uint8_t> file) {
  int64_t count = 1;
  scanFields(file, false, [&](std::span<const uint8_t>) { ++count; });
  return count;
}

}  // namespace quillo
