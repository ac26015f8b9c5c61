// Arbitrary bytes as an own-format picture: the decoder reads only inside them
// and refuses sizes it cannot hold before allocating; the two zlib halves give
// the same result inflated on two workers as on the calling thread; and a
// decoded picture encodes and decodes to itself.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image_decode.h"
#include "image/qcg_format.h"
#include "jobs/worker_pool.h"

namespace {

struct Pool {
  Pool() { pool.start(2); }
  quillo::WorkerPool pool;
};

bool sameResult(const quillo::ImageResult& a, const quillo::ImageResult& b) {
  return a.status == b.status && a.pixelStatus == b.pixelStatus && a.hasAlpha == b.hasAlpha &&
         a.badMagic == b.badMagic;
}

bool samePicture(const quillo::PixelBuffer& a, const quillo::PixelBuffer& b) {
  return a.width == b.width && a.height == b.height && a.bytes == b.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Pool workers;
  const std::span<const uint8_t> file(data, size);
  quillo::PixelBuffer alone;
  quillo::PixelBuffer shared;
  const quillo::ImageResult result = quillo::decodeQcg(file, alone, nullptr);
  if (!sameResult(result, quillo::decodeQcg(file, shared, &workers.pool)) ||
      !samePicture(alone, shared))
    __builtin_trap();
  if (result.status != quillo::ImageStatus::ok) {
    if (!alone.empty()) __builtin_trap();
    return 0;
  }
  for (const bool compress : {false, true}) {
    quillo::PixelBuffer again;
    if (quillo::decodeQcg(quillo::encodeQcg(alone, compress), again, nullptr).status !=
            quillo::ImageStatus::ok ||
        !samePicture(again, alone))
      __builtin_trap();
  }
  return 0;
}
