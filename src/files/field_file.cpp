#include "files/field_file.h"

#include <cstddef>

namespace quillo {

namespace {

constexpr bool isBlank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

// Walks the file once and hands every field the rules yield to `yield` as a
// byte span, until `yield` returns false. With `addLineEnd` the file is read
// as if a line end followed it.
template <typename Yield>
void scanFields(std::span<const uint8_t> file, bool addLineEnd, Yield yield) {
  size_t fieldStart = 0;       // the field's first non-blank byte, once it has one
  bool skippingBlanks = true;  // no non-blank byte in the field yet
  bool lineHasComma = false;   // a field-ending comma
  bool lineIsBlank = true;     // nothing but spaces and tabs so far
  bool doubleQuoteOpen = false;
  bool singleQuoteOpen = false;

  auto endLine = [&](size_t end) {
    if (lineHasComma) return yield(file.subspan(fieldStart, end - fieldStart));
    if (lineIsBlank) return yield(std::span<const uint8_t>{});
    return true;
  };

  size_t i = 0;
  while (i < file.size()) {
    const uint8_t byte = file[i];
    if (byte == '\r' || byte == '\n') {
      if (!endLine(i)) return;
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
      if (!yield(file.subspan(fieldStart, i - 1 - fieldStart))) return;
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
    return true;
  });
  return fields;
}

void visitFields(std::span<const uint8_t> file,
                 const std::function<bool(std::string_view field)>& visit) {
  scanFields(file, true, [&](std::span<const uint8_t> field) {
    return visit({reinterpret_cast<const char*>(field.data()), field.size()});
  });
}

int64_t storedFieldCount(std::span<const uint8_t> file) {
  int64_t count = 0;
  scanFields(file, true, [&](std::span<const uint8_t>) {
    ++count;
    return true;
  });
  return count;
}

int64_t countFields(std::span<const uint8_t> file) {
  int64_t count = 1;
  scanFields(file, false, [&](std::span<const uint8_t>) {
    ++count;
    return true;
  });
  return count;
}

}  // namespace quillo
