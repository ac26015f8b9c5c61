#include "devtools/system_report.h"

namespace quillo {

// No extension library is loaded on this platform: loading code by name from the
// search path is not something a game folder should be able to ask for.
void loadExtensionLibrary(Engine&) {}

// The report describes the GPU renderer, which comes with the display back end.
void writeSystemReport(Engine&) {}

}  // namespace quillo
