// Feeds arbitrary bytes to the format descriptor reader.
#include <cstddef>
#include <cstdint>

#include "scriptdata/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillo::FormatDescriptor format;
  if (quillo::parseFormatDescriptor(std::span(data, size), format) && size < 16) __builtin_trap();
  return 0;
}
