#include "support/hostile_files.h"

namespace quillo::test {

std::vector<uint8_t> emptyScanJpeg(uint16_t side, int acScans) {
  std::vector<uint8_t> file = {0xFF, 0xD8};
  file.insert(file.end(), {0xFF, 0xDB, 0, 67, 0});  // quantisation table 0, all ones
  file.insert(file.end(), 64, 1);
  file.insert(file.end(), {0xFF, 0xC2, 0, 11, 8});  // progressive frame, one component
  for (int twice = 0; twice < 2; ++twice) {         // height, then width
    file.push_back(static_cast<uint8_t>(side >> 8));
    file.push_back(static_cast<uint8_t>(side));
  }
  file.insert(file.end(), {1, 1, 0x11, 0});
  for (uint8_t tableClass : {0x00, 0x10}) {  // DC and AC tables: one code, one bit long
    file.insert(file.end(), {0xFF, 0xC4, 0, 20, tableClass, 1});
    file.insert(file.end(), 15, 0);
    file.push_back(0);
  }
  file.insert(file.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0});
  for (int i = 0; i < acScans; ++i) {
    file.insert(file.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0});
  }
  file.insert(file.end(), {0xFF, 0xD9});
  return file;
}

}  // namespace quillo::test
