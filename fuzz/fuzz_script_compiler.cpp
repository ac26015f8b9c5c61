// Feeds arbitrary text to the script compiler as a script (the first half of
// the input) and a project file (the rest): it must report, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qasm/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\x01');
  const quillo::qasm::SourceFile sources[] = {
      {"main.qs", input.substr(0, split)},
      {quillo::qasm::projectFileName, split == std::string::npos ? "" : input.substr(split + 1)},
  };
  const quillo::qasm::CompileResult result = quillo::qasm::compileSources(sources);
  if (result.ok() == result.files.empty()) __builtin_trap();
  return 0;
}
