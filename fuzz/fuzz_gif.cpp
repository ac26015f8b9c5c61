// Arbitrary bytes as a GIF file (see image_decoder_check.h).
#include "image_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return quillo::fuzz::checkDecoder(quillo::decodeGif, data, size);
}
