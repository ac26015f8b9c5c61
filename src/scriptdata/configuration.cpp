#include "scriptdata/configuration.h"

#include "core/engine.h"

namespace quillo {

int loadConfiguration(Engine& engine) {
  // Until the compiled configuration is read, the defaults stand.
  (void)engine;
  return 0;
}

}  // namespace quillo
