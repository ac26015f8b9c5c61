// Feeds arbitrary bytes to the script body reader, then reads every argument
// record and expression it accepted.
#include <cstddef>
#include <cstdint>

#include "scriptdata/script_body.h"
#include "storage/data_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto key = quillo::buildScriptKey(quillo::defaultScriptKeyWord);
  quillo::ScriptBody body;
  if (!quillo::parseScriptBody(std::vector<uint8_t>(data, data + size), key, body)) return 0;
  size_t sum = 0;
  for (uint32_t i = 0; i < body.commandCount; ++i) {
    sum += body.line(i);
    for (uint32_t a = 0; a < body.argumentCounts[i]; ++a) {
      for (uint8_t byte : body.expression(body.argument(i, a))) sum += byte;
    }
  }
  return sum == 1 ? 1 : 0;
}
