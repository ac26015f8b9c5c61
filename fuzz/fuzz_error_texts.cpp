// Feeds arbitrary bytes to the error-text reader.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quillo::ErrorTextTable table;
  if (quillo::parseErrorTexts(data, size, table)) {
    for (size_t i = 0; i < table.count; ++i) {
      const auto text = table.texts[i];
      // Every text lies inside the input.
      if (reinterpret_cast<const uint8_t*>(text.data()) < data ||
          reinterpret_cast<const uint8_t*>(text.data()) + text.size() >= data + size) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
