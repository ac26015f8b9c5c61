// Feeds arbitrary bytes to the field file rules, in both of their uses. A
// load reads the file as if a line end followed it, so it stores as many fields
// as the count, or one fewer when the text after the last line end yields
// none; the two agree whenever the file ends with a line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "files/field_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const auto stored = static_cast<int64_t>(quillo::splitFields(file).size());
  const int64_t count = quillo::countFields(file);
  if (stored != count && stored + 1 != count) std::abort();
  const bool endsWithLineEnd = size == 0 || data[size - 1] == '\r' || data[size - 1] == '\n';
  if (endsWithLineEnd && stored != count) std::abort();
  return 0;
}
