// The error texts a compiled game ships in qlbin\qle.qbn unless its author
// supplies others: one for every error number the engine reports.
#pragma once

#include <vector>

#include "writers/data_writers.h"

namespace quillo {

// A Japanese and English text for every error number the engine reports,
// Shift-JIS encoded, ascending by number. A text's printf conversions take the
// report's arguments in the order the reporting site passes them; a number
// reported without arguments has a text without conversions, since such a text
// is shown as it stands.
const std::vector<ErrorTextEntry>& defaultErrorTexts();

}  // namespace quillo
