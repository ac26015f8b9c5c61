// RIFF WAVE files read in place from memory, and the coded formats that can be
// turned into 16-bit PCM (IMA and Microsoft ADPCM, µ-law, A-law, extensible
// PCM, and through libavcodec MPEG Layer-3 and GSM 6.10).
//
// Errors are the numbers the sound channels report (negative; see below). The
// parser never reads outside `file`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio/pcm_format.h"

namespace quillo::audio {

namespace wave_error {
// Reading the file:
constexpr int emptyFile = -10030;        // no bytes at all
constexpr int truncatedHeader = -10031;  // shorter than the 12-byte RIFF header
constexpr int noRiffChunk = -10040;      // does not start with "RIFF"
constexpr int notWave = -10050;          // the RIFF form type is not "WAVE"
constexpr int noFormatChunk = -10060;    // no complete "fmt " chunk
// "fmt " under 16 bytes, or no channels, rate or block align:
constexpr int badFormatChunk = -10070;
// No "data" chunk, or one that runs past the end of the form (or the file):
constexpr int noDataChunk = -10080;
// Conversion to PCM:
constexpr int noDecoder = -10200;  // no decoder for the format tag (or extensible sub-format)
// Fields the decoder cannot work with: bits, block align, ADPCM samples per
// block or coefficient table, more than 2 channels (GSM: more than 1):
constexpr int badCodedFormat = -10210;
constexpr int conversionFailed = -10350;  // data present, but not one whole frame decodes
}  // namespace wave_error

namespace wave_tag {
constexpr uint16_t pcm = 1;
constexpr uint16_t msAdpcm = 2;
constexpr uint16_t aLaw = 6;
constexpr uint16_t muLaw = 7;
constexpr uint16_t imaAdpcm = 0x11;
constexpr uint16_t gsm610 = 0x31;
constexpr uint16_t mpegLayer3 = 0x55;
constexpr uint16_t extensible = 0xFFFE;  // the real format in a sub-format GUID
}  // namespace wave_tag

struct WaveFile {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t averageBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  std::span<const uint8_t> formatChunk;  // the whole "fmt " payload, extra fields included
  std::span<const uint8_t> data;         // the "data" payload, inside the file
};

// Finds the "fmt " and "data" chunks inside the RIFF "WAVE" form (chunks in any
// order, odd sizes padded). 0 or a wave_error.
[[nodiscard]] int parseWave(std::span<const uint8_t> file, WaveFile& wave);

// What convertToPcm would hand out, judged without decoding or allocating: the
// PCM format and the bytes it allocates for the samples (all of them kept,
// unless damaged ADPCM ends the data early or the codec library refuses a
// packet). The size follows from the data that is in the file: at most four
// times the data's bytes, 640 per 65-byte GSM block, and for MPEG Layer-3 the
// full length of every frame present (up to 96 times the bytes at the lowest
// bit rate). 0 or the wave_error convertToPcm gives before it decodes.
[[nodiscard]] int planPcmConversion(const WaveFile& wave, PcmFormat& format, uint64_t& bytes);

// Decodes a compressed file's data into 16-bit PCM with its channels and rate
// (1 or 2): µ-law, A-law, IMA and Microsoft ADPCM, MPEG Layer-3, GSM 6.10, and
// PCM of 8 or 16 bits, plain or extensible, copied with 8-bit samples widened
// to 16. `pcm` is replaced by the decoded bytes (whole frames; an incomplete
// last ADPCM block decodes as far as its data goes, an incomplete MPEG frame or
// GSM block not at all, and an ADPCM block whose header is out of range ends
// the data). 0 or a wave_error; on an error `pcm` and `format` are unchanged.
[[nodiscard]] int convertToPcm(const WaveFile& wave, std::vector<uint8_t>& pcm, PcmFormat& format);

}  // namespace quillo::audio
