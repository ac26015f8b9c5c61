// Feeds arbitrary bytes to the reader of the compiler's output block; the first
// byte picks the file count the compiler claims.
#include <cstddef>
#include <cstdint>

#include "devtools/compiler_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<quillo::CompilerOutputRecord> records;
  const uint32_t count = data[0];
  if (!quillo::readCompilerOutput(std::span(data + 1, size - 1), count, records)) return 0;
  if (records.size() != count) __builtin_trap();
  size_t total = 0;
  for (const auto& record : records) total += 8 + record.name.size() + 1 + record.data.size();
  if (total > size - 1) __builtin_trap();
  return 0;
}
