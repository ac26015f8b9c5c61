// Ogg Vorbis through libvorbisfile, read from a block in memory. A decoder holds
// the stream only while it is open, so a caller can open, seek, decode a piece
// and close again without keeping decoder state between pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace quillo::audio {

// What vorbisfile reports for damaged data while decoding (the read result).
constexpr long oggHole = -90001;     // a gap in the data
constexpr long oggBadLink = -90002;  // a broken link between streams

class OggDecoder {
 public:
  OggDecoder();
  ~OggDecoder();  // closes
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  // Opens the stream on `file`, which must outlive the open stream. False when
  // it is not Ogg Vorbis (vorbisfile refuses it).
  [[nodiscard]] bool open(std::span<const uint8_t> file);
  void close();
  bool isOpen() const;

  // Of an open stream (a closed decoder answers false, 0 or a negative value):
  bool seekable() const;
  int streamCount() const;  // logical bitstreams: more than one = chained
  // Channels and rate of the first stream; false without stream information.
  bool info(int& channels, long& sampleRate) const;
  double totalSeconds() const;  // negative when it cannot be told

  bool seekToSample(int64_t sample);  // false when the seek fails
  bool seekToTime(double seconds);
  int64_t samplePosition() const;  // the next sample frame that read decodes

  // Decodes up to `out.size()` bytes of interleaved 16-bit signed little-endian
  // samples: the bytes written, 0 at the end of the stream, or negative:
  // oggHole, oggBadLink, or another decoder error.
  [[nodiscard]] long read(std::span<uint8_t> out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace quillo::audio
