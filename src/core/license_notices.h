// The notices of the open-source libraries this build links, shown by /info.
#pragma once

namespace quillo {

// UTF-8 text; one section per linked library.
const char* licenseNotices();

}  // namespace quillo
