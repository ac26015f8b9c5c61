// A second instance asks the first to bring its window forward by leaving a file in
// the runtime folder; the first instance polls for it. This works the same under every
// window system, where raising another program's window directly mostly does not.
#pragma once

#include <string>

namespace quillo::host {

// Leaves the request for the instance whose main window class is className.
void requestRaise(const std::string& className);

// True, once, for each request left for className since the last call.
bool takeRaiseRequest(const std::string& className);

}  // namespace quillo::host
