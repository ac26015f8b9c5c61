// Microsoft ADPCM encoding: each block is tried with all seven standard
// coefficient pairs and the one with the smallest squared error is kept.
#include "ms_adpcm_wave.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace quillo::demo {

namespace {

struct Coefficients {
  int previous, beforePrevious;  // in 256ths
};

constexpr std::array<Coefficients, 7> standardCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
constexpr std::array<int, 16> adaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                            768, 614, 512, 409, 307, 230, 230, 230};
constexpr int smallestDelta = 16;
constexpr int headerBytes = 7;  // mono: coefficient index, delta, two samples

// One block coded with one coefficient pair: its bytes after the header and
// how far the decoded samples stray from the input.
struct CodedBlock {
  int coefficientIndex = 0;
  int firstDelta = 0;
  std::vector<uint8_t> nibbles;
  int64_t squaredError = 0;
};

// Codes `block` (its first two samples go into the header as they are) the way
// a decoder will follow it: each prediction rounds toward zero, each decoded
// sample is held to 16 bits, and the delta adapts from the nibble written.
CodedBlock codeBlock(std::span<const int16_t> block, int coefficientIndex) {
  const Coefficients weights = standardCoefficients[coefficientIndex];
  int beforePrevious = block[0];
  int previous = block[1];
  auto predict = [&] {
    return (previous * weights.previous + beforePrevious * weights.beforePrevious) / 256;
  };

  CodedBlock coded;
  coded.coefficientIndex = coefficientIndex;
  // The first step's size follows the first correction needed, so that the
  // block starts neither too coarse nor too fine.
  int delta = block.size() > 2 ? std::max(smallestDelta, std::abs(block[2] - predict()) / 4)
                               : smallestDelta;
  coded.firstDelta = delta;
  coded.nibbles.assign((block.size() - 2 + 1) / 2, 0);
  for (size_t i = 2; i < block.size(); ++i) {
    const int predicted = predict();
    const int wanted = block[i] - predicted;
    // Nearest whole number of deltas, rounding half away from zero.
    const int rounded = (std::abs(wanted) + delta / 2) / delta * (wanted < 0 ? -1 : 1);
    const int correction = std::clamp(rounded, -8, 7);
    const int sample = std::clamp(predicted + correction * delta, INT16_MIN, INT16_MAX);
    const int nibble = correction & 0x0F;
    const size_t n = i - 2;
    coded.nibbles[n / 2] |= static_cast<uint8_t>((n & 1) ? nibble : nibble << 4);
    coded.squaredError += int64_t{sample - block[i]} * (sample - block[i]);
    beforePrevious = previous;
    previous = sample;
    delta = std::max(smallestDelta, (adaptation[nibble] * delta) >> 8);
  }
  return coded;
}

void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, static_cast<int>(value & 0xFFFF));
  put16(out, static_cast<int>(value >> 16));
}

void putTag(std::vector<uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

}  // namespace

std::vector<uint8_t> msAdpcmWaveFile(std::span<const int16_t> samples, int sampleRate,
                                     int blockAlign) {
  const size_t samplesPerBlock = 2 + 2 * static_cast<size_t>(blockAlign - headerBytes);
  const size_t blocks =
      std::max<size_t>(1, (samples.size() + samplesPerBlock - 1) / samplesPerBlock);
  std::vector<int16_t> padded(samples.begin(), samples.end());
  padded.resize(blocks * samplesPerBlock, 0);

  std::vector<uint8_t> data;
  for (size_t b = 0; b < blocks; ++b) {
    const std::span<const int16_t> block(padded.data() + b * samplesPerBlock, samplesPerBlock);
    CodedBlock best = codeBlock(block, 0);
    for (int index = 1; index < static_cast<int>(standardCoefficients.size()); ++index) {
      CodedBlock tried = codeBlock(block, index);
      if (tried.squaredError < best.squaredError) best = std::move(tried);
    }
    data.push_back(static_cast<uint8_t>(best.coefficientIndex));
    put16(data, best.firstDelta);
    put16(data, block[1]);  // the newer sample, then the older one, played first
    put16(data, block[0]);
    data.insert(data.end(), best.nibbles.begin(), best.nibbles.end());
  }

  std::vector<uint8_t> format;
  put16(format, 2);  // Microsoft ADPCM
  put16(format, 1);  // mono
  put32(format, static_cast<uint32_t>(sampleRate));
  put32(format,
        static_cast<uint32_t>(static_cast<size_t>(sampleRate) * blockAlign / samplesPerBlock));
  put16(format, blockAlign);
  put16(format, 4);                                                      // bits per sample
  put16(format, 4 + 4 * static_cast<int>(standardCoefficients.size()));  // the extension's size
  put16(format, static_cast<int>(samplesPerBlock));
  put16(format, static_cast<int>(standardCoefficients.size()));
  for (const Coefficients& pair : standardCoefficients) {
    put16(format, pair.previous);
    put16(format, pair.beforePrevious);
  }

  std::vector<uint8_t> file;
  putTag(file, "RIFF");
  put32(file, static_cast<uint32_t>(4 + (8 + format.size()) + (8 + 4) +
                                    (8 + data.size() + data.size() % 2)));
  putTag(file, "WAVE");
  putTag(file, "fmt ");
  put32(file, static_cast<uint32_t>(format.size()));
  file.insert(file.end(), format.begin(), format.end());
  putTag(file, "fact");  // the length in samples, which coded data does not tell
  put32(file, 4);
  put32(file, static_cast<uint32_t>(padded.size()));
  putTag(file, "data");
  put32(file, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  if (data.size() % 2) file.push_back(0);
  return file;
}

}  // namespace quillo::demo
