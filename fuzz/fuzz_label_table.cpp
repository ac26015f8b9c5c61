// Feeds arbitrary bytes to the label table reader and looks its labels up.
#include <cstddef>
#include <cstdint>

#include "scriptdata/data_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillo::LabelTable table;
  if (!quillo::parseLabelTable(std::span(data, size), table)) return 0;
  if (table.bucketStart[0] != 0) __builtin_trap();
  const auto count = static_cast<int>(table.labels.size());
  for (const auto& label : table.labels) {
    if (quillo::findLabel(table, label.name) >= count) __builtin_trap();
  }
  if (quillo::findLabel(table, "SYSTEM_START") >= count) __builtin_trap();
  return 0;
}
