// Feeds arbitrary bytes to the field file rules, in all of their uses. A
// load reads the file as if a line end followed its last byte, so it stores
// as many fields as the count, or one fewer when the text after the last line
// end yields none; the two agree whenever the file ends with a line end. What
// a load counts before it stores (to refuse a file of too many fields before
// making one) and what it visits must be what a split makes, and a visit must
// end where its visitor stops it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/field_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const std::vector<std::string> fields = quillo::splitFields(file);
  const auto stored = static_cast<int64_t>(fields.size());
  const int64_t count = quillo::countFields(file);
  if (stored != count && stored + 1 != count) std::abort();
  const bool endsWithLineEnd = size == 0 || data[size - 1] == '\r' || data[size - 1] == '\n';
  if (endsWithLineEnd && stored != count) std::abort();
  if (quillo::storedFieldCount(file) != stored) std::abort();

  // Stopped after as many fields as the first byte says, at least one.
  const size_t wanted = size > 0 ? data[0] : 0;
  size_t visited = 0;
  quillo::visitFields(file, [&](std::string_view field) {
    if (visited >= fields.size() || field != fields[visited]) std::abort();
    return ++visited < wanted;
  });
  if (visited != std::min(fields.size(), std::max<size_t>(wanted, 1))) std::abort();
  return 0;
}
