// RIFF WAVE: the chunk walk that finds "fmt " and "data" in place, the
// decoders that turn G.711 (µ-law, A-law), IMA ADPCM and extensible PCM into
// 16-bit PCM, and the choice among these and the decoders of their own files
// (Microsoft ADPCM, and MPEG Layer-3 and GSM through libavcodec).
#include "audio/wave_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "audio/adpcm_ms.h"
#include "audio/coded_wave.h"
#include "common/byte_reader.h"

namespace quillo::audio {

namespace {

constexpr size_t riffHeaderSize = 12;
constexpr size_t chunkHeaderSize = 8;
constexpr size_t basicFormatSize = 16;

bool hasTag(std::span<const uint8_t> bytes, const char (&tag)[5]) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), tag, 4) == 0;
}

// The chunks of interest found by the walk; a data chunk that runs past the
// end of the form is remembered as such, because it ends the walk with its own
// error.
struct FoundChunks {
  std::span<const uint8_t> format;
  std::span<const uint8_t> data;
  bool formatFound = false;
  bool dataFound = false;
  bool dataTruncated = false;
};

FoundChunks walkChunks(std::span<const uint8_t> form) {
  FoundChunks found;
  // The form may end before its own header does (a RIFF size under 4).
  size_t position = riffHeaderSize;
  while (position + chunkHeaderSize <= form.size()) {
    const auto header = form.subspan(position, chunkHeaderSize);
    const uint64_t size = uint64_t{header[4]} | uint64_t{header[5]} << 8 |
                          uint64_t{header[6]} << 16 | uint64_t{header[7]} << 24;
    const size_t bodyStart = position + chunkHeaderSize;
    const bool isFormat = hasTag(header, "fmt ");
    const bool isData = hasTag(header, "data");
    if (size > form.size() - bodyStart) {
      found.dataTruncated = isData && !found.dataFound;
      break;
    }
    const auto body = form.subspan(bodyStart, static_cast<size_t>(size));
    if (isFormat && !found.formatFound) {
      found.format = body;
      found.formatFound = true;
    } else if (isData && !found.dataFound) {
      found.data = body;
      found.dataFound = true;
    }
    // Chunks start on even offsets: an odd size is followed by a pad byte.
    const uint64_t next = uint64_t{bodyStart} + size + (size & 1);
    if (next >= form.size()) break;
    position = static_cast<size_t>(next);
  }
  return found;
}

// ---- G.711 -----------------------------------------------------------------

constexpr int16_t expandMuLaw(uint8_t code) {
  const int inverted = static_cast<uint8_t>(~code);
  const int magnitude = (((inverted & 0x0F) << 3) + 0x84) << ((inverted & 0x70) >> 4);
  return static_cast<int16_t>((inverted & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

constexpr int16_t expandALaw(uint8_t code) {
  const int toggled = code ^ 0x55;
  const int segment = (toggled & 0x70) >> 4;
  int magnitude = (toggled & 0x0F) << 4;
  if (segment == 0) {
    magnitude += 8;
  } else {
    magnitude = (magnitude + 0x108) << (segment - 1);
  }
  return static_cast<int16_t>((toggled & 0x80) ? magnitude : -magnitude);
}

using ExpansionTable = std::array<int16_t, 256>;

constexpr ExpansionTable expansionTable(int16_t (*expand)(uint8_t)) {
  ExpansionTable table{};
  for (int code = 0; code < 256; ++code) table[code] = expand(static_cast<uint8_t>(code));
  return table;
}

constexpr ExpansionTable muLawTable = expansionTable(expandMuLaw);
constexpr ExpansionTable aLawTable = expansionTable(expandALaw);

void storeSample(uint8_t* out, int16_t sample) {
  const auto bits = static_cast<uint16_t>(sample);
  out[0] = static_cast<uint8_t>(bits);
  out[1] = static_cast<uint8_t>(bits >> 8);
}

// ---- IMA ADPCM -------------------------------------------------------------

constexpr std::array<int16_t, 89> imaStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int8_t, 16> imaIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                  -1, -1, -1, -1, 2, 4, 6, 8};

constexpr int maxStepIndex = 88;
constexpr size_t imaHeaderBytesPerChannel = 4;
// After the headers, each channel's samples come in 4-byte groups of 8 nibbles,
// the channels' groups alternating.
constexpr size_t imaGroupBytes = 4;
constexpr size_t imaSamplesPerGroup = 8;

struct ImaChannel {
  int predictor = 0;
  int stepIndex = 0;

  int16_t next(int nibble) {
    const int step = imaStepTable[stepIndex];
    int difference = step >> 3;
    if (nibble & 1) difference += step >> 2;
    if (nibble & 2) difference += step >> 1;
    if (nibble & 4) difference += step;
    predictor += (nibble & 8) ? -difference : difference;
    predictor = std::clamp(predictor, -32768, 32767);
    stepIndex = std::clamp(stepIndex + imaIndexTable[nibble], 0, maxStepIndex);
    return static_cast<int16_t>(predictor);
  }
};

struct ImaLayout {
  size_t channels = 0;
  size_t blockAlign = 0;
  size_t samplesPerBlock = 0;

  size_t headerBytes() const { return imaHeaderBytesPerChannel * channels; }
  size_t groupRowBytes() const { return imaGroupBytes * channels; }

  // Frames whose nibbles lie within the first `bytes` of a block, for every
  // channel: the header must be whole, and the last channel's group bounds a
  // partial row.
  size_t framesFittingIn(size_t bytes) const {
    if (bytes < headerBytes()) return 0;
    const size_t rest = bytes - headerBytes();
    const size_t rows = rest / groupRowBytes();
    const size_t partial = rest % groupRowBytes();
    const size_t lastChannelStart = imaGroupBytes * (channels - 1);
    const size_t partialBytes = partial > lastChannelStart ? partial - lastChannelStart : 0;
    return 1 + rows * imaSamplesPerGroup + partialBytes * 2;
  }
  size_t capacity() const { return framesFittingIn(blockAlign); }
  // The frames of a block cut short after `bytes`.
  size_t framesOfPartialBlock(size_t bytes) const {
    return std::min(samplesPerBlock, framesFittingIn(bytes));
  }
};

// Decodes `frames` frames of one block into `out` (interleaved 16-bit). False
// when a channel header carries a step index outside the table: the block is
// damaged and nothing of it is used.
bool decodeImaBlock(const ImaLayout& layout, const uint8_t* block, size_t frames, uint8_t* out) {
  std::array<ImaChannel, 2> state;
  for (size_t c = 0; c < layout.channels; ++c) {
    const uint8_t* header = block + c * imaHeaderBytesPerChannel;
    if (header[2] > maxStepIndex) return false;
    state[c].predictor = static_cast<int16_t>(header[0] | header[1] << 8);
    state[c].stepIndex = header[2];
    storeSample(out + c * 2, static_cast<int16_t>(state[c].predictor));
  }
  const size_t frameBytes = layout.channels * 2;
  for (size_t frame = 1; frame < frames; ++frame) {
    const size_t i = frame - 1;
    const size_t rowStart = layout.headerBytes() + i / imaSamplesPerGroup * layout.groupRowBytes();
    const size_t inGroup = i % imaSamplesPerGroup;
    for (size_t c = 0; c < layout.channels; ++c) {
      const uint8_t byte = block[rowStart + c * imaGroupBytes + inGroup / 2];
      const int nibble = (inGroup & 1) ? byte >> 4 : byte & 0x0F;
      storeSample(out + frame * frameBytes + c * 2, state[c].next(nibble));
    }
  }
  return true;
}

// Frames per block as the extra field gives it (a two-byte count after the
// 16-byte basic fields and the 2-byte extra size), else as the block holds.
size_t imaSamplesPerBlock(const WaveFile& wave, const ImaLayout& layout) {
  ByteReader reader(wave.formatChunk);
  reader.seek(basicFormatSize);
  const uint16_t extraSize = reader.u16();
  const uint16_t declared = reader.u16();
  if (reader.ok() && extraSize >= 2) return declared;
  return layout.capacity();
}

// Each decoder fills `pcm`, sized by the plan below; ADPCM cuts it to the
// frames of the blocks that decoded.
void convertIma(const WaveFile& wave, const ImaLayout& layout, std::vector<uint8_t>& pcm) {
  const size_t fullBlocks = wave.data.size() / layout.blockAlign;
  const size_t lastBlockFrames = layout.framesOfPartialBlock(wave.data.size() % layout.blockAlign);
  const size_t frameBytes = layout.channels * 2;
  size_t decoded = 0;
  for (size_t block = 0; block <= fullBlocks; ++block) {
    const size_t blockFrames = block < fullBlocks ? layout.samplesPerBlock : lastBlockFrames;
    if (blockFrames == 0) break;
    const uint8_t* in = wave.data.data() + block * layout.blockAlign;
    if (!decodeImaBlock(layout, in, blockFrames, pcm.data() + decoded * frameBytes)) break;
    decoded += blockFrames;
  }
  pcm.resize(decoded * frameBytes);
}

// ---- Plain conversions -----------------------------------------------------

void convertG711(const WaveFile& wave, const ExpansionTable& table, std::vector<uint8_t>& pcm) {
  const size_t samples = pcm.size() / 2;
  for (size_t i = 0; i < samples; ++i) storeSample(&pcm[i * 2], table[wave.data[i]]);
}

// PCM copied as it stands; 8-bit (unsigned) samples are widened, so that every
// conversion hands out 16-bit samples.
void convertPcm(const WaveFile& wave, std::vector<uint8_t>& pcm) {
  const size_t samples = pcm.size() / 2;
  if (wave.bitsPerSample == 16) {
    std::copy_n(wave.data.begin(), samples * 2, pcm.begin());
    return;
  }
  for (size_t i = 0; i < samples; ++i) {
    storeSample(&pcm[i * 2], static_cast<int16_t>((wave.data[i] - 128) * 256));
  }
}

// The format tag that WAVE_FORMAT_EXTENSIBLE carries in its sub-format GUID:
// the first two bytes, when the rest is the fixed tail of the audio sub-types.
// 0 when the extension is missing or the GUID is of another kind.
uint16_t extensibleSubFormat(const WaveFile& wave) {
  constexpr std::array<uint8_t, 14> audioGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  ByteReader reader(wave.formatChunk);
  reader.seek(basicFormatSize);
  const uint16_t extraSize = reader.u16();
  reader.skip(6);  // valid bits, channel mask
  const uint16_t tag = reader.u16();
  const auto tail = reader.bytes(audioGuidTail.size());
  if (!reader.ok() || extraSize < 22 ||
      !std::equal(tail.begin(), tail.end(), audioGuidTail.begin())) {
    return 0;
  }
  return tag;
}

// The decoder a file needs and what it will hand out, judged without decoding
// (from the header, and for MPEG from its frame headers): the size comes from
// the data that is there, never from a claim.
struct ConversionPlan {
  uint16_t tag = 0;
  ImaLayout ima;
  MsAdpcmLayout msAdpcm;
  uint64_t bytes = 0;
};

int planConversion(const WaveFile& wave, ConversionPlan& plan) {
  uint16_t tag = wave.formatTag;
  if (tag == wave_tag::extensible) {
    tag = extensibleSubFormat(wave);
    if (tag != wave_tag::pcm) return wave_error::noDecoder;
  }
  if (tag != wave_tag::pcm && tag != wave_tag::aLaw && tag != wave_tag::muLaw &&
      tag != wave_tag::imaAdpcm && tag != wave_tag::msAdpcm && !decodedByCodecLibrary(tag)) {
    return wave_error::noDecoder;
  }
  if (wave.channels == 0 || wave.channels > 2 || wave.sampleRate == 0 || wave.blockAlign == 0) {
    return wave_error::badCodedFormat;
  }
  if (decodedByCodecLibrary(tag)) {
    plan.tag = tag;
    return planCodedWave(wave, plan.bytes);
  }
  const uint64_t dataBytes = wave.data.size();
  uint64_t samples = 0;
  if (tag == wave_tag::msAdpcm) {
    if (const int error = msAdpcmLayout(wave, plan.msAdpcm); error != 0) return error;
    samples = plan.msAdpcm.framesOf(dataBytes) * wave.channels;
  } else if (tag == wave_tag::pcm) {
    const uint32_t bytesPerSample = wave.bitsPerSample / 8;
    if ((wave.bitsPerSample != 8 && wave.bitsPerSample != 16) ||
        wave.blockAlign != wave.channels * bytesPerSample) {
      return wave_error::badCodedFormat;
    }
    samples = dataBytes / wave.blockAlign * wave.channels;
  } else if (tag == wave_tag::aLaw || tag == wave_tag::muLaw) {
    if (wave.bitsPerSample != 8 || wave.blockAlign != wave.channels) {
      return wave_error::badCodedFormat;
    }
    samples = dataBytes / wave.channels * wave.channels;
  } else {
    ImaLayout& layout = plan.ima;
    layout = {wave.channels, wave.blockAlign, 0};
    if (wave.bitsPerSample != 4 || layout.blockAlign < layout.headerBytes()) {
      return wave_error::badCodedFormat;
    }
    layout.samplesPerBlock = imaSamplesPerBlock(wave, layout);
    if (layout.samplesPerBlock == 0 || layout.samplesPerBlock > layout.capacity()) {
      return wave_error::badCodedFormat;
    }
    // Frames per block are at most 2 × block align + 1, so this stays far
    // below 2^64 for any 32-bit data size.
    const uint64_t fullBlocks = dataBytes / layout.blockAlign;
    const uint64_t frames = fullBlocks * layout.samplesPerBlock +
                            layout.framesOfPartialBlock(dataBytes % layout.blockAlign);
    samples = frames * layout.channels;
  }
  plan.tag = tag;
  plan.bytes = samples * 2;
  return 0;
}

}  // namespace

int parseWave(std::span<const uint8_t> file, WaveFile& wave) {
  if (file.empty()) return wave_error::emptyFile;
  if (file.size() < riffHeaderSize) return wave_error::truncatedHeader;
  if (!hasTag(file, "RIFF")) return wave_error::noRiffChunk;
  if (!hasTag(file.subspan(8), "WAVE")) return wave_error::notWave;

  // A RIFF size past the end of the file is tolerated: the walk takes what is
  // there.
  ByteReader reader(file);
  reader.seek(4);
  const uint64_t formEnd = uint64_t{reader.u32()} + chunkHeaderSize;
  const FoundChunks found =
      walkChunks(file.first(static_cast<size_t>(std::min<uint64_t>(formEnd, file.size()))));
  if (!found.formatFound) {
    return found.dataTruncated ? wave_error::noDataChunk : wave_error::noFormatChunk;
  }

  WaveFile parsed;
  parsed.formatChunk = found.format;
  ByteReader format(found.format);
  parsed.formatTag = format.u16();
  parsed.channels = format.u16();
  parsed.sampleRate = format.u32();
  parsed.averageBytesPerSecond = format.u32();
  parsed.blockAlign = format.u16();
  parsed.bitsPerSample = format.u16();
  if (!format.ok() || parsed.channels == 0 || parsed.sampleRate == 0 || parsed.blockAlign == 0) {
    return wave_error::badFormatChunk;
  }
  if (!found.dataFound) return wave_error::noDataChunk;
  parsed.data = found.data;
  wave = parsed;
  return 0;
}

int planPcmConversion(const WaveFile& wave, PcmFormat& format, uint64_t& bytes) {
  ConversionPlan plan;
  if (const int error = planConversion(wave, plan); error != 0) return error;
  format = PcmFormat{wave.channels, wave.sampleRate, 16};
  bytes = plan.bytes;
  return 0;
}

int convertToPcm(const WaveFile& wave, std::vector<uint8_t>& pcm, PcmFormat& format) {
  ConversionPlan plan;
  if (const int error = planConversion(wave, plan); error != 0) return error;
  std::vector<uint8_t> decoded;
  if (decodedByCodecLibrary(plan.tag)) {
    decodeCodedWave(wave, plan.bytes, decoded);
  } else {
    decoded.resize(static_cast<size_t>(plan.bytes));
  }
  switch (plan.tag) {
    case wave_tag::pcm:
      convertPcm(wave, decoded);
      break;
    case wave_tag::aLaw:
      convertG711(wave, aLawTable, decoded);
      break;
    case wave_tag::muLaw:
      convertG711(wave, muLawTable, decoded);
      break;
    case wave_tag::imaAdpcm:
      convertIma(wave, plan.ima, decoded);
      break;
    case wave_tag::msAdpcm:
      decodeMsAdpcm(wave.data, plan.msAdpcm, decoded);
      break;
    default:  // decoded above
      break;
  }
  if (decoded.empty() && !wave.data.empty()) return wave_error::conversionFailed;

  pcm = std::move(decoded);
  format = PcmFormat{wave.channels, wave.sampleRate, 16};
  return 0;
}

}  // namespace quillo::audio
