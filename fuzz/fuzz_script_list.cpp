// Feeds arbitrary bytes to the script list reader.
#include <cstddef>
#include <cstdint>

#include "scriptdata/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillo::ScriptList list;
  bool numberOutOfRange = false;
  if (quillo::parseScriptList(std::span(data, size), list, numberOutOfRange)) {
    // Every script takes at least 28 bytes of the file.
    if (list.scriptNames.size() != list.scriptValues.size() ||
        list.scriptNames.size() * 28 > size) {
      __builtin_trap();
    }
  }
  return 0;
}
