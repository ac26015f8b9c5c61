// Ogg Vorbis from memory: vorbisfile reads the block through callbacks that
// copy from it and move a position, which makes the stream seekable.
#include "audio/ogg_decoder.h"

// Only our own callbacks are used, not the header's stdio ones.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace quillo::audio {

namespace {

struct MemoryReader {
  std::span<const uint8_t> data;
  size_t position = 0;
};

// fread's contract: whole items only, their count returned.
size_t readFromMemory(void* out, size_t itemSize, size_t items, void* source) {
  auto& reader = *static_cast<MemoryReader*>(source);
  if (itemSize == 0) return 0;
  const size_t remaining = reader.data.size() - reader.position;
  const size_t count = std::min(items, remaining / itemSize);
  if (count == 0) return 0;
  std::memcpy(out, reader.data.data() + reader.position, count * itemSize);
  reader.position += count * itemSize;
  return count;
}

int seekInMemory(void* source, ogg_int64_t offset, int whence) {
  auto& reader = *static_cast<MemoryReader*>(source);
  const auto size = static_cast<ogg_int64_t>(reader.data.size());
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = static_cast<ogg_int64_t>(reader.position);
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  // Offsets come from the file's own fields, so keep the sum from overflowing.
  if (offset < -base || offset > size - base) return -1;
  reader.position = static_cast<size_t>(base + offset);
  return 0;
}

long tellInMemory(void* source) {
  return static_cast<long>(static_cast<MemoryReader*>(source)->position);
}

// The block belongs to the caller: closing the source frees nothing.
int closeMemory(void*) { return 0; }

constexpr ov_callbacks memoryCallbacks = {readFromMemory, seekInMemory, closeMemory, tellInMemory};

}  // namespace

// Lives on the heap, so the reader's address that vorbisfile keeps stays put.
struct OggDecoder::Stream {
  OggVorbis_File file{};
  MemoryReader reader;
};

OggDecoder::OggDecoder() = default;
OggDecoder::~OggDecoder() { close(); }

bool OggDecoder::open(std::span<const uint8_t> file) {
  close();
  auto stream = std::make_unique<Stream>();
  stream->reader.data = file;
  // On failure vorbisfile has already released what it set up.
  if (ov_open_callbacks(&stream->reader, &stream->file, nullptr, 0, memoryCallbacks) != 0) {
    return false;
  }
  stream_ = std::move(stream);
  return true;
}

void OggDecoder::close() {
  if (!stream_) return;
  ov_clear(&stream_->file);
  stream_.reset();
}

bool OggDecoder::isOpen() const { return stream_ != nullptr; }

bool OggDecoder::seekable() const { return stream_ && ov_seekable(&stream_->file) != 0; }

int OggDecoder::streamCount() const {
  return stream_ ? static_cast<int>(ov_streams(&stream_->file)) : 0;
}

bool OggDecoder::info(int& channels, long& sampleRate) const {
  if (!stream_) return false;
  const vorbis_info* vorbis = ov_info(&stream_->file, 0);
  if (!vorbis) return false;
  channels = vorbis->channels;
  sampleRate = vorbis->rate;
  return true;
}

double OggDecoder::totalSeconds() const {
  return stream_ ? ov_time_total(&stream_->file, -1) : -1.0;
}

bool OggDecoder::seekToSample(int64_t sample) {
  return stream_ && ov_pcm_seek(&stream_->file, sample) == 0;
}

bool OggDecoder::seekToTime(double seconds) {
  return stream_ && ov_time_seek(&stream_->file, seconds) == 0;
}

int64_t OggDecoder::samplePosition() const { return stream_ ? ov_pcm_tell(&stream_->file) : -1; }

long OggDecoder::read(std::span<uint8_t> out) {
  if (!stream_) return OV_EINVAL;
  constexpr int littleEndian = 0, sixteenBit = 2, isSigned = 1;
  const int length = static_cast<int>(std::min<size_t>(out.size(), INT_MAX));
  int section = 0;
  const long result = ov_read(&stream_->file, reinterpret_cast<char*>(out.data()), length,
                              littleEndian, sixteenBit, isSigned, &section);
  switch (result) {
    case OV_HOLE:
      return oggHole;
    case OV_EBADLINK:
      return oggBadLink;
    default:
      return result;
  }
}

}  // namespace quillo::audio
