#include "storage/pack_source.h"

namespace quillo {

// There are no pack archives until their reader exists: nothing is found, and a
// location that claims a pack entry cannot be read.
int findInPacks(Engine&, std::string_view, FileLocation&) { return 0; }
int loadPackEntry(Engine&, FileLocation&, std::string_view) { return -3; }

}  // namespace quillo
