// Feeds arbitrary text to the game settings reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/data_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillo::DataKeys keys;
  std::string problem;
  quillo::parseGameSettings(std::string_view(reinterpret_cast<const char*>(data), size), keys,
                            problem);
  return 0;
}
