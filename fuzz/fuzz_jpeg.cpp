// Arbitrary bytes as a JPEG file (see image_decoder_check.h).
#include "image_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quillo::fuzz::checkDecoder(quillo::decodeJpeg, data, size);
}
