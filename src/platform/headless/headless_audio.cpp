// The headless backend's audio output: pulled in lock-step with the virtual
// clock, and kept as a WAV file on request (docs/headless.md).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <span>

#include "common/byte_reader.h"
#include "platform/headless/headless_platform.h"

namespace quillo {
namespace {

constexpr size_t framesPerPull = 1024;
constexpr uint32_t bytesPerFrame = 4;  // 16-bit left and right
// The WAV header holds the bytes per second in 32 bits.
constexpr uint32_t maxSampleRate = UINT32_MAX / bytesPerFrame;
// The RIFF chunk size (the data and 36 header bytes) is 32 bits too: a longer
// capture is cut at the last whole frame that fits.
constexpr uint64_t maxDataBytes = (UINT32_MAX - 36) / bytesPerFrame * bytesPerFrame;

// A canonical 44-byte PCM header, then the samples.
bool writeWave(const std::filesystem::path& path, uint32_t sampleRate,
               std::span<const int16_t> stereo) {
  static_assert(std::endian::native == std::endian::little,
                "samples are written as they lie in memory");
  const auto dataBytes =
      static_cast<uint32_t>(std::min<uint64_t>(stereo.size() / 2 * bytesPerFrame, maxDataBytes));
  ByteWriter header;
  header.raw("RIFF");
  header.u32(36 + dataBytes);
  header.raw("WAVE");
  header.raw("fmt ");
  header.u32(16);  // the size of the plain PCM format chunk
  header.u16(1);   // PCM
  header.u16(2);   // channels
  header.u32(sampleRate);
  header.u32(sampleRate * bytesPerFrame);
  header.u16(bytesPerFrame);
  header.u16(16);  // bits per sample
  header.raw("data");
  header.u32(dataBytes);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.bytes().data()),
            static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(stereo.data()), static_cast<std::streamsize>(dataBytes));
  return static_cast<bool>(out.flush());
}

}  // namespace

bool HeadlessPlatform::openAudio(uint32_t sampleRate, AudioSource& source) {
  closeAudio();
  if (sampleRate == 0 || sampleRate > maxSampleRate) return false;
  audioSource_ = &source;
  audioRate_ = sampleRate;
  audioClock_ = millis();
  audioElapsedMs_ = 0;
  audioFramesPulled_ = 0;
  audioScratch_.resize(framesPerPull * 2);
  return true;
}

void HeadlessPlatform::closeAudio() {
  if (audioSource_ == nullptr) return;
  pullDueAudio();
  audioSource_ = nullptr;
  writeCapturedAudio();
}

void HeadlessPlatform::pullDueAudio() {
  if (audioSource_ == nullptr) return;
  // The clock wraps; the time since opening is summed from wrap-safe steps.
  const uint32_t now = millis();
  audioElapsedMs_ += static_cast<uint32_t>(now - audioClock_);
  audioClock_ = now;
  const uint64_t due = audioElapsedMs_ * audioRate_ / 1000;
  while (audioFramesPulled_ < due) {
    const size_t frames =
        static_cast<size_t>(std::min<uint64_t>(due - audioFramesPulled_, framesPerPull));
    const std::span<int16_t> stereo(audioScratch_.data(), frames * 2);
    audioSource_->pull(stereo);
    // A capture keeps no more than a WAV file can hold.
    if (capturingAudio_ && capturedAudio_.size() * sizeof(int16_t) < maxDataBytes) {
      capturedAudio_.insert(capturedAudio_.end(), stereo.begin(), stereo.end());
    }
    audioFramesPulled_ += frames;
  }
}

bool HeadlessPlatform::captureAudio(std::filesystem::path wavPath) {
  capturingAudio_ = true;
  capturedAudio_.clear();
  audioCapturePath_ = std::move(wavPath);
  return audioCapturePath_.empty() || writeWave(audioCapturePath_, audioRate_, {});
}

void HeadlessPlatform::writeCapturedAudio() {
  if (audioCapturePath_.empty() || writeWave(audioCapturePath_, audioRate_, capturedAudio_)) return;
  diagnostic("cannot write the audio capture " + audioCapturePath_.string());
}

}  // namespace quillo
