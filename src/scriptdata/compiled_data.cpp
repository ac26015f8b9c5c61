#include "scriptdata/compiled_data.h"

namespace quillo {

int loadCompiledData(Engine&) {
  // The readers of the compiled files come next; an empty game has nothing to load.
  return 0;
}

}  // namespace quillo
