// Feeds arbitrary text to the headless backend's input timeline reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/headless/timeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillo::Timeline timeline;
  quillo::TimelineError error;
  quillo::parseTimeline(std::string_view(reinterpret_cast<const char*>(data), size), timeline,
                        error);
  return 0;
}
