#include "image/qcg_format.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "common/byte_reader.h"
#include "image/image_decode.h"
#include "jobs/worker_pool.h"

namespace quillo {

namespace {

constexpr std::array<uint8_t, 4> qcgMagic = {'Q', 'C', 'G', 0};
constexpr int32_t inflateJobCode = 1001;
// Deflate packs at most 1032 bytes into one, so a half whose unpacked size is
// beyond that of its packed size cannot be right, and is refused before any
// buffer is made for it.
constexpr uint64_t maxInflateRatio = 1032;
// The stop check is asked after each piece of this many inflated bytes (a few
// milliseconds of work).
constexpr size_t inflatePiece = size_t{1} << 20;

struct QcgHeader {
  bool magicOk = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t kind = 0;
  std::array<uint32_t, 2> unpackedSize{};
  std::array<uint32_t, 2> packedSize{};
};

QcgHeader readHeader(std::span<const uint8_t> file) {
  ByteReader reader(file);
  QcgHeader header;
  const auto magic = reader.bytes(qcgMagic.size());
  header.magicOk = std::equal(magic.begin(), magic.end(), qcgMagic.begin(), qcgMagic.end());
  header.width = reader.u32();
  header.height = reader.u32();
  reader.skip(4);
  header.kind = reader.u32();
  reader.seek(32);
  header.unpackedSize[0] = reader.u32();
  header.packedSize[0] = reader.u32();
  reader.seek(48);
  header.unpackedSize[1] = reader.u32();
  header.packedSize[1] = reader.u32();
  return header;
}

// One zlib stream that must inflate to exactly the bytes given for it.
struct Half {
  std::span<const uint8_t> packed;
  std::span<uint8_t> unpacked;
};

enum class HalfResult : uint8_t { inflated, failed, stopped };

struct InflateJob {
  std::array<Half, 2> halves;
  const StopCheck* stop;
  HalfResult* results;  // one per half
};

// The stream must end exactly at the end of the half's bytes; what follows
// the stream's end in the packed bytes is ignored.
HalfResult inflateHalf(const Half& half, const StopCheck& stop) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return HalfResult::failed;
  // The packed size is a 32-bit header field, so it fits zlib's counter.
  stream.next_in = const_cast<Bytef*>(half.packed.data());
  stream.avail_in = static_cast<uInt>(half.packed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    if (stop()) {
      inflateEnd(&stream);
      return HalfResult::stopped;
    }
    // A full half still inflates with no room left: the stream's end and
    // checksum need none, and any further byte is refused (Z_BUF_ERROR).
    const size_t done = stream.total_out;
    stream.next_out = half.unpacked.data() + done;
    stream.avail_out = static_cast<uInt>(std::min(inflatePiece, half.unpacked.size() - done));
    status = inflate(&stream, Z_NO_FLUSH);
  }
  const bool whole = status == Z_STREAM_END && stream.total_out == half.unpacked.size();
  inflateEnd(&stream);
  return whole ? HalfResult::inflated : HalfResult::failed;
}

// Band i inflates half i.
void inflateHalves(const void* parameters, int32_t firstHalf, int32_t endHalf) {
  const InflateJob& job = *static_cast<const InflateJob*>(parameters);
  for (int32_t i = firstHalf; i < endHalf; ++i) {
    job.results[i] = inflateHalf(job.halves[i], *job.stop);
  }
}

std::vector<uint8_t> deflateBytes(std::span<const uint8_t> bytes) {
  uLongf size = compressBound(bytes.size());
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, bytes.data(), bytes.size(), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress a picture");
  }
  packed.resize(size);
  return packed;
}

}  // namespace

// Every size is checked against the file and the picture before a buffer is
// made. Raw pixels are copied straight into the picture; the zlib halves
// inflate into a new buffer that replaces the picture's only when both
// succeed, so a damaged or stopped file never leaves a half-built picture. A
// storage kind other than 0 and 1 has no pixels to be found and counts as
// truncated.
ImageResult decodeQcg(std::span<const uint8_t> file, PixelBuffer& picture, WorkerPool* pool,
                      const StopCheck& stop) {
  if (file.size() < qcgHeaderSize) return {ImageStatus::qcgTruncated};
  const QcgHeader header = readHeader(file);
  ImageResult result;
  result.badMagic = !header.magicOk;
  auto fail = [&result](ImageStatus status, PixelStatus pixelStatus = PixelStatus::ok) {
    result.status = status;
    result.pixelStatus = pixelStatus;
    return result;
  };
  if (header.width > maxImageSide || header.height > maxImageSide) {
    return fail(ImageStatus::tooLarge);
  }
  const auto width = static_cast<int32_t>(header.width);
  const auto height = static_cast<int32_t>(header.height);
  const uint64_t pixelBytes = uint64_t{header.width} * header.height * 4;
  const std::span<const uint8_t> data = file.subspan(qcgHeaderSize);

  switch (static_cast<QcgKind>(header.kind)) {
    case QcgKind::raw: {
      if (data.size() < pixelBytes) return fail(ImageStatus::qcgTruncated);
      // One copy, no longer than the file: asked once, before the picture changes.
      if (stop()) return fail(ImageStatus::stopped);
      if (PixelStatus status = allocatePixels(picture, width, height); status != PixelStatus::ok) {
        return fail(ImageStatus::noMemory, status);
      }
      std::memcpy(picture.bytes.data(), data.data(), pixelBytes);
      std::fill(picture.bytes.begin() + static_cast<ptrdiff_t>(pixelBytes), picture.bytes.end(),
                uint8_t{0});
      break;
    }
    case QcgKind::twoHalves: {
      const std::array<uint32_t, 2>& unpacked = header.unpackedSize;
      const std::array<uint32_t, 2>& packed = header.packedSize;
      if (uint64_t{unpacked[0]} + unpacked[1] != pixelBytes || packed[0] > data.size() ||
          packed[1] > data.size() - packed[0]) {
        return fail(ImageStatus::qcgTruncated);
      }
      if (unpacked[0] / maxInflateRatio > packed[0]) return fail(ImageStatus::qcgPart1Failed);
      if (unpacked[1] / maxInflateRatio > packed[1]) return fail(ImageStatus::qcgPart2Failed);
      PixelBuffer decoded;
      if (PixelStatus status = allocatePixels(decoded, width, height); status != PixelStatus::ok) {
        return fail(ImageStatus::noMemory, status);
      }
      HalfResult results[2] = {HalfResult::failed, HalfResult::failed};
      const InflateJob job{{Half{data.first(packed[0]), {decoded.bytes.data(), unpacked[0]}},
                            Half{data.subspan(packed[0], packed[1]),
                                 {decoded.bytes.data() + unpacked[0], unpacked[1]}}},
                           &stop,
                           results};
      if (pool && pool->workerCount() >= 2) {
        pool->postEach(inflateJobCode, 2, inflateHalves, &job);
      } else {
        inflateHalves(&job, 0, 2);
      }
      if (results[0] == HalfResult::stopped || results[1] == HalfResult::stopped) {
        return fail(ImageStatus::stopped);
      }
      if (results[0] != HalfResult::inflated) return fail(ImageStatus::qcgPart1Failed);
      if (results[1] != HalfResult::inflated) return fail(ImageStatus::qcgPart2Failed);
      picture = std::move(decoded);
      break;
    }
    default:
      return fail(ImageStatus::qcgTruncated);
  }
  result.hasAlpha = true;
  return result;
}

std::vector<uint8_t> encodeQcg(const PixelBuffer& picture, bool compress) {
  const size_t pixelBytes = picture.stride() * static_cast<size_t>(picture.height);
  const std::span<const uint8_t> pixels(picture.bytes.data(), pixelBytes);
  ByteWriter out;
  out.raw(qcgMagic);
  out.s32(picture.width);
  out.s32(picture.height);
  out.zeros(4);
  out.u32(static_cast<uint32_t>(compress ? QcgKind::twoHalves : QcgKind::raw));
  out.zeros(12);
  if (!compress) {
    out.zeros(qcgHeaderSize - out.size());  // no sizes for raw pixels
    out.raw(pixels);
    return out.take();
  }
  const size_t split = picture.stride() * static_cast<size_t>(picture.height / 2);
  const std::vector<uint8_t> first = deflateBytes(pixels.first(split));
  const std::vector<uint8_t> second = deflateBytes(pixels.subspan(split));
  out.u32(static_cast<uint32_t>(split));
  out.u32(static_cast<uint32_t>(first.size()));
  out.zeros(8);
  out.u32(static_cast<uint32_t>(pixelBytes - split));
  out.u32(static_cast<uint32_t>(second.size()));
  out.raw(first);
  out.raw(second);
  return out.take();
}

}  // namespace quillo
