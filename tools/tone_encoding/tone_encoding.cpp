// Sine tones and their files. The Ogg encoder follows libvorbisenc's usual
// road: headers on pages of their own, then the audio packets, then a flush so
// the last page (end of stream) is written too.
#include "tone_encoding/tone_encoding.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillo::tones {

namespace {

// Least significant byte first: 0x12345678 with 4 bytes appends 78 56 34 12; with 2 bytes only the
// low 16 bits are written.
void appendLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes the four characters of the literal without its terminating NUL.
void appendTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

void appendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<int16_t> sineTone(int channels, int sampleRate, double frequencyHz, double seconds,
                              double amplitude) {
  // Rounded to whole frames, and a negative duration gives no frames: 0.5 s at 44100 Hz gives
  // 22050 frames.
  const auto frames = static_cast<size_t>(std::max(0.0, std::round(seconds * sampleRate)));
  // The amplitude is clamped to 0…1 before scaling, so 0.5 gives a peak of 16383.5, rounded per
  // sample below.
  const double peak = std::clamp(amplitude, 0.0, 1.0) * 32767.0;
  const double radiansPerFrame = 2 * std::numbers::pi * frequencyHz / sampleRate;
  std::vector<int16_t> samples;
  samples.reserve(frames * channels);
  for (size_t frame = 0; frame < frames; ++frame) {
    // The phase starts at 0 on the first frame, and each frame's value is repeated once per
    // channel.
    const auto value = static_cast<int16_t>(std::lround(peak * std::sin(radiansPerFrame * frame)));
    samples.insert(samples.end(), channels, value);
  }
  return samples;
}

std::vector<uint8_t> pcmWaveFile(std::span<const int16_t> samples, int channels, int sampleRate,
                                 int bitsPerSample) {
  // Any value other than 8 writes 16-bit samples.
  const uint32_t bytesPerSample = bitsPerSample == 8 ? 1 : 2;
  const auto dataBytes = static_cast<uint32_t>(samples.size() * bytesPerSample);
  // Only 8-bit data with an odd sample count gets a pad byte. The pad counts in the RIFF size but
  // not in the data chunk's size: 3 mono 8-bit samples give a data size of 3, a RIFF size of 36 +
  // 3 + 1 = 40 and a 48-byte file.
  const uint32_t padding = dataBytes & 1;  // chunks end on even offsets
  const uint32_t blockAlign = channels * bytesPerSample;

  std::vector<uint8_t> file;
  file.reserve(44 + dataBytes + padding);
  appendTag(file, "RIFF");
  appendLittle(file, 36 + dataBytes + padding, 4);
  appendTag(file, "WAVE");
  appendTag(file, "fmt ");
  appendLittle(file, 16, 4);
  appendLittle(file, 1, 2);  // PCM
  appendLittle(file, channels, 2);
  appendLittle(file, sampleRate, 4);
  appendLittle(file, sampleRate * blockAlign, 4);
  appendLittle(file, blockAlign, 2);
  appendLittle(file, bytesPerSample * 8, 2);
  appendTag(file, "data");
  appendLittle(file, dataBytes, 4);
  for (const int16_t sample : samples) {
    if (bytesPerSample == 1) {
      // The high byte shifted to unsigned: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
      file.push_back(static_cast<uint8_t>((sample >> 8) + 128));
    } else {
      appendLittle(file, static_cast<uint16_t>(sample), 2);
    }
  }
  if (padding) file.push_back(0);
  return file;
}

std::vector<uint8_t> oggVorbisFile(std::span<const int16_t> samples, int channels, int sampleRate,
                                   float quality, int serialNumber) {
  std::vector<uint8_t> file;
  vorbis_info info;
  vorbis_info_init(&info);
  // A channel count below 1 is refused here, before the division by `channels` further down; any
  // failure returns an empty vector.
  if (channels < 1 || vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
    vorbis_info_clear(&info);
    return file;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serialNumber);
  ogg_page page;

  ogg_packet identification, comments, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
  ogg_stream_packetin(&stream, &identification);
  ogg_stream_packetin(&stream, &comments);
  ogg_stream_packetin(&stream, &codebooks);
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(file, page);

  // Encodes what the analysis has buffered, writing every page that fills.
  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) appendPage(file, page);
      }
    }
  };

  constexpr size_t framesPerPiece = 1024;
  // A trailing partial frame in `samples` is dropped by the integer division.
  const size_t frames = samples.size() / channels;
  for (size_t start = 0; start < frames; start += framesPerPiece) {
    const size_t count = std::min(framesPerPiece, frames - start);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
    for (size_t frame = 0; frame < count; ++frame) {
      for (int c = 0; c < channels; ++c) {
        // Dividing by 32768 maps -32768 to exactly -1.0.
        buffer[c][frame] = samples[(start + frame) * channels + c] / 32768.0f;
      }
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    drain();
  }
  // Writing zero frames marks the end of the stream, so the drain after it gives out the last
  // packets.
  vorbis_analysis_wrote(&dsp, 0);  // end of stream
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(file, page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return file;
}

}  // namespace quillo::tones
