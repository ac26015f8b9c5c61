// MPEG Layer-3 and GSM 6.10 in WAVE: the packets found in the data, handed one
// by one to libavcodec, and its frames turned into interleaved 16-bit samples.
#include "audio/coded_wave.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace quillo::audio {

namespace {

constexpr size_t gsmBlockBytes = 65;
constexpr uint64_t gsmSamplesPerBlock = 320;

// ---- MPEG Layer III frames -------------------------------------------------

constexpr std::array<uint32_t, 16> mpeg1Kbps = {0,   32,  40,  48,  56,  64,  80,  96,
                                                112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<uint32_t, 16> mpeg2Kbps = {0,  8,  16, 24,  32,  40,  48,  56,
                                                64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::array<uint32_t, 3> mpeg1Rates = {44100, 48000, 32000};

struct Layer3Header {
  size_t frameBytes = 0;
  uint32_t rate = 0;
  uint32_t samples = 0;  // per channel
};

// The Layer III header at `at`, if its four bytes make one. Free-format frames
// (no bit rate) have no length in their header and are not taken.
std::optional<Layer3Header> readLayer3Header(std::span<const uint8_t> data, size_t at) {
  if (data.size() - at < 4) return {};
  const uint32_t bits = uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 |
                        uint32_t{data[at + 2]} << 8 | uint32_t{data[at + 3]};
  const uint32_t version = bits >> 19 & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const uint32_t layer = bits >> 17 & 3;    // 1: Layer III
  const uint32_t bitRateIndex = bits >> 12 & 15;
  const uint32_t rateIndex = bits >> 10 & 3;
  if ((bits >> 21) != 0x7FF || version == 1 || layer != 1 || bitRateIndex == 0 ||
      bitRateIndex == 15 || rateIndex == 3) {
    return {};
  }
  const bool mpeg1 = version == 3;
  Layer3Header header;
  header.rate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  header.samples = mpeg1 ? 1152 : 576;
  const uint32_t bitsPerSecond = (mpeg1 ? mpeg1Kbps : mpeg2Kbps)[bitRateIndex] * 1000;
  header.frameBytes = header.samples / 8 * bitsPerSecond / header.rate + (bits >> 9 & 1);
  return header;
}

struct Layer3Frame {
  std::span<const uint8_t> bytes;
  uint32_t samples = 0;
};

// Walks the frames at the file's rate. Bytes that are no such frame are
// skipped; since those may hold a header by chance, the first frame after them
// needs the next frame, or the end of the data, right behind it.
class Layer3Frames {
 public:
  Layer3Frames(std::span<const uint8_t> data, uint32_t rate) : data_(data), rate_(rate) {}

  bool next(Layer3Frame& frame) {
    while (position_ < data_.size()) {
      if (const auto header = headerAt(position_)) {
        const size_t end = position_ + header->frameBytes;
        if (end > data_.size()) {
          if (inStream_) break;  // the last frame, cut short
        } else if (inStream_ || end == data_.size() || headerAt(end)) {
          frame = {data_.subspan(position_, header->frameBytes), header->samples};
          position_ = end;
          inStream_ = true;
          return true;
        }
      }
      inStream_ = false;
      ++position_;
    }
    position_ = data_.size();
    return false;
  }

 private:
  std::optional<Layer3Header> headerAt(size_t at) const {
    auto header = readLayer3Header(data_, at);
    if (header && header->rate != rate_) return {};
    return header;
  }

  std::span<const uint8_t> data_;
  uint32_t rate_ = 0;
  size_t position_ = 0;
  bool inStream_ = false;
};

// ---- libavcodec ------------------------------------------------------------

struct ContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

template <typename T>
T* allocated(T* object) {
  if (!object) throw std::bad_alloc();
  return object;
}

// The library's own messages would go to stderr; its failures show as the
// packets that gave no samples.
void quietenLibrary() {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
}

// The fixed-point MPEG decoder hands out 16-bit samples as they are; the
// floating-point one stands in where a build lacks it.
const AVCodec* decoderFor(uint16_t tag) {
  if (tag == wave_tag::gsm610) return avcodec_find_decoder_by_name("gsm_ms");
  if (tag != wave_tag::mpegLayer3) return nullptr;
  if (const AVCodec* fixedPoint = avcodec_find_decoder_by_name("mp3")) return fixedPoint;
  return avcodec_find_decoder_by_name("mp3float");
}

int16_t fromFloat(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<int16_t>(std::lrint(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
}

int16_t sampleAt(const AVFrame& frame, int channel, int index) {
  const int channels = frame.ch_layout.nb_channels;
  switch (frame.format) {
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(frame.extended_data[0])[index * channels + channel];
    case AV_SAMPLE_FMT_S16P:
      return reinterpret_cast<const int16_t*>(frame.extended_data[channel])[index];
    case AV_SAMPLE_FMT_FLT:
      return fromFloat(
          reinterpret_cast<const float*>(frame.extended_data[0])[index * channels + channel]);
    default:  // AV_SAMPLE_FMT_FLTP, checked by the caller
      return fromFloat(reinterpret_cast<const float*>(frame.extended_data[channel])[index]);
  }
}

bool readable(const AVFrame& frame) {
  return frame.format == AV_SAMPLE_FMT_S16 || frame.format == AV_SAMPLE_FMT_S16P ||
         frame.format == AV_SAMPLE_FMT_FLT || frame.format == AV_SAMPLE_FMT_FLTP;
}

// Interleaved 16-bit frames of the file's channel count, appended up to a
// capacity reserved at the start, so that the samples never move.
class PcmSink {
 public:
  PcmSink(std::vector<uint8_t>& pcm, size_t channels, uint64_t capacity)
      : pcm_(pcm), channels_(channels), capacity_(static_cast<size_t>(capacity)) {
    pcm_.clear();
    pcm_.reserve(capacity_);
  }

  void append(const AVFrame& frame) {
    const int sourceChannels = frame.ch_layout.nb_channels;
    if (sourceChannels < 1 || frame.nb_samples <= 0 || !readable(frame)) return;
    const size_t frameBytes = channels_ * 2;
    const size_t room = (capacity_ - pcm_.size()) / frameBytes;
    const size_t count = std::min(static_cast<size_t>(frame.nb_samples), room);
    size_t at = pcm_.size();
    pcm_.resize(at + count * frameBytes);
    for (size_t i = 0; i < count; ++i) {
      const int index = static_cast<int>(i);
      for (size_t c = 0; c < channels_; ++c) {
        int sample = 0;
        if (channels_ == 1 && sourceChannels > 1) {
          sample = (sampleAt(frame, 0, index) + sampleAt(frame, 1, index)) / 2;
        } else {
          sample = sampleAt(frame, std::min(static_cast<int>(c), sourceChannels - 1), index);
        }
        const auto bits = static_cast<uint16_t>(sample);
        pcm_[at++] = static_cast<uint8_t>(bits);
        pcm_[at++] = static_cast<uint8_t>(bits >> 8);
      }
    }
  }

 private:
  std::vector<uint8_t>& pcm_;
  size_t channels_;
  size_t capacity_;
};

// One decoder for the whole data; packets go in one at a time and every frame
// they give comes out before the next.
class PacketDecoder {
 public:
  PacketDecoder(const WaveFile& wave, PcmSink& sink) : sink_(sink) {
    const AVCodec* codec = decoderFor(wave.formatTag);
    if (!codec) return;
    context_.reset(allocated(avcodec_alloc_context3(codec)));
    context_->sample_rate = static_cast<int>(std::min<uint32_t>(wave.sampleRate, INT_MAX));
    av_channel_layout_default(&context_->ch_layout, wave.channels);
    context_->block_align = wave.blockAlign;
    if (avcodec_open2(context_.get(), codec, nullptr) < 0) {
      context_.reset();
      return;
    }
    packet_.reset(allocated(av_packet_alloc()));
    frame_.reset(allocated(av_frame_alloc()));
  }

  bool ready() const { return context_ != nullptr; }

  void decode(std::span<const uint8_t> bytes) {
    av_packet_unref(packet_.get());
    if (av_new_packet(packet_.get(), static_cast<int>(bytes.size())) < 0) throw std::bad_alloc();
    std::memcpy(packet_->data, bytes.data(), bytes.size());
    // A refused packet gives nothing and leaves the decoder ready for the next.
    avcodec_send_packet(context_.get(), packet_.get());
    receiveFrames();
  }

  void finish() {
    avcodec_send_packet(context_.get(), nullptr);
    receiveFrames();
  }

 private:
  void receiveFrames() {
    while (avcodec_receive_frame(context_.get(), frame_.get()) >= 0) {
      sink_.append(*frame_);
      av_frame_unref(frame_.get());
    }
  }

  PcmSink& sink_;
  std::unique_ptr<AVCodecContext, ContextFree> context_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
};

}  // namespace

int planCodedWave(const WaveFile& wave, uint64_t& bytes) {
  if (!decoderFor(wave.formatTag)) return wave_error::noDecoder;
  if (wave.channels == 0 || wave.channels > 2) return wave_error::badCodedFormat;
  uint64_t frames = 0;
  if (wave.formatTag == wave_tag::gsm610) {
    if (wave.channels != 1 || wave.blockAlign != gsmBlockBytes) return wave_error::badCodedFormat;
    frames = wave.data.size() / gsmBlockBytes * gsmSamplesPerBlock;
  } else {
    Layer3Frames walk(wave.data, wave.sampleRate);
    for (Layer3Frame frame; walk.next(frame);) frames += frame.samples;
  }
  bytes = frames * wave.channels * 2;
  return 0;
}

void decodeCodedWave(const WaveFile& wave, uint64_t capacity, std::vector<uint8_t>& pcm) {
  quietenLibrary();
  PcmSink sink(pcm, wave.channels, capacity);
  PacketDecoder decoder(wave, sink);
  if (!decoder.ready()) return;
  if (wave.formatTag == wave_tag::gsm610) {
    for (size_t at = 0; wave.data.size() - at >= gsmBlockBytes; at += gsmBlockBytes) {
      decoder.decode(wave.data.subspan(at, gsmBlockBytes));
    }
  } else {
    Layer3Frames walk(wave.data, wave.sampleRate);
    for (Layer3Frame frame; walk.next(frame);) decoder.decode(frame.bytes);
  }
  decoder.finish();
}

}  // namespace quillo::audio
