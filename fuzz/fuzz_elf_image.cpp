// Any bytes: elfImageSize must not read outside them and never claims more than it was given.
#include <cstddef>
#include <cstdint>

#include "platform/host/executable_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (quillo::host::elfImageSize(data, size) > size) __builtin_trap();
  return 0;
}
