// Files made to cost far more than their size, shared by the decoder tests and
// the tests that run the engine on them.
#pragma once

#include <cstdint>
#include <vector>

namespace quillo::test {

// A progressive grey JPEG of `side` × `side` whose scans carry no data
// (libjpeg fills the picture in and only warns): a DC scan, then `acScans`
// scans of every AC coefficient. Each empty scan walks all of libjpeg's
// coefficients, so at 8192 a side every scan costs milliseconds.
std::vector<uint8_t> emptyScanJpeg(uint16_t side, int acScans);

}  // namespace quillo::test
