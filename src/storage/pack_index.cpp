#include "storage/pack_index.h"

namespace quillo {

// Pack archives are read once their reader exists; until then there are none.
int buildPackIndex(Engine&) { return 0; }

}  // namespace quillo
