#include "devtools/compiler_link.h"

#include "core/engine.h"

namespace quillo {

int runCompilerLink(Engine& engine) {
  // Until scripts are compiled at start, the game folder holds the compiled data.
  engine.startup.dataFolder = engine.startup.exeFolder;
  return 0;
}

}  // namespace quillo
