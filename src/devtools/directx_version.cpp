#include "devtools/directx_version.h"

namespace quillo {

// The system report determines the level once it probes the GPU; until then none is known.
int64_t directXVersion(const Engine&) { return 0; }

}  // namespace quillo
