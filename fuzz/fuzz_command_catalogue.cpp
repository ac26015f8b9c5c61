// Feeds arbitrary bytes to the command catalogue reader.
#include <cstddef>
#include <cstdint>

#include "scriptdata/command_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillo::CommandCatalogue catalogue;
  (void)quillo::parseCommandCatalogue(std::span(data, size), catalogue);  // any outcome will do
  return 0;
}
