// Feeds arbitrary bytes to the configuration reader.
#include <cstddef>
#include <cstdint>

#include "scriptdata/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillo::Configuration config;
  quillo::ErrorNumber problem = 0;
  if (quillo::parseConfiguration(std::span(data, size), config, problem, 1920, 1080)) {
    // An accepted configuration is one the engine can open a window for.
    const bool sizeOk =
        config.gameWidth >= quillo::minGameWidth && config.gameWidth <= quillo::maxGameSize &&
        config.gameHeight >= quillo::minGameHeight && config.gameHeight <= quillo::maxGameSize;
    const bool titleOk = !config.title.empty() && config.title.size() <= quillo::maxTitleLength;
    const bool texturesOk = config.frameTextureWidth >= 256 && config.frameTextureHeight >= 256;
    if (!sizeOk || !titleOk || !texturesOk || (config.threadedGameLoop & ~1) != 0) __builtin_trap();
  } else if (problem != 104010 && problem != 901000 && problem != 901020) {
    __builtin_trap();
  }
  return 0;
}
