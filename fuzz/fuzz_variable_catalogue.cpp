// Feeds arbitrary bytes to the variable catalogue reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scriptdata/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<quillo::VariableDeclaration> declarations;
  if (quillo::parseVariableCatalogue(std::span(data, size), declarations)) {
    for (const auto& declaration : declarations) {
      // The initial string code lies inside the input.
      const auto code = declaration.initialStringCode;
      if (!code.empty() && (code.data() < data || code.data() + code.size() > data + size)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
