// libavcodec as the independent coder the WAVE decoders are held to: its
// encoders make the streams, and its decoders, fed the same packets, say what
// those streams decode to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace quillo::audio::libav_reference {

using Bytes = std::vector<uint8_t>;

// Filled by encode: the packets in the order the encoder gave them, plus what it set on opening.
// When the encoder is missing or will not open, the stream stays empty and blockAlign stays 0.
struct Stream {
  std::vector<Bytes> packets;
  Bytes extradata;  // what the encoder puts in the format's extension
  int blockAlign = 0;

  // The packets back to back, as a WAVE data chunk holds them. No packets gives no bytes.
  Bytes joined() const {
    Bytes all;
    for (const Bytes& packet : packets) all.insert(all.end(), packet.begin(), packet.end());
    return all;
  }
};

// The libav free functions take a pointer to the pointer, so each deleter passes the address of
// its own copy. This lets every early return below release the context, frame and packet.
struct ContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Context = std::unique_ptr<AVCodecContext, ContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Encodes interleaved 16-bit samples with the named encoder, the last frame
// filled up with silence. `options` go to the encoder ("block_size" and the
// like). An empty stream when the encoder is missing or refuses the settings.
inline Stream encode(const char* encoderName, int channels, int rate,
                     const std::vector<int16_t>& samples, int64_t bitRate = 0,
                     const std::vector<std::pair<std::string, std::string>>& options = {}) {
  Stream stream;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) return stream;
  Context context(avcodec_alloc_context3(codec));
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  // The list ends at AV_SAMPLE_FMT_NONE. Interleaved S16 replaces any earlier pick, and planar
  // S16P is taken only while nothing is picked. So for {S16P, S16} the result is S16. An encoder
  // offering neither gives an empty stream.
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_S16 || (*f == AV_SAMPLE_FMT_S16P && format == AV_SAMPLE_FMT_NONE)) {
      format = *f;
    }
  }
  if (format == AV_SAMPLE_FMT_NONE) return stream;
  context->sample_fmt = format;
  context->sample_rate = rate;
  av_channel_layout_default(&context->ch_layout, channels);
  context->bit_rate = bitRate;
  AVDictionary* dictionary = nullptr;
  for (const auto& [key, value] : options) av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
  // Options the encoder takes are removed from the dictionary; the rest are freed whether or not
  // the open succeeded.
  const int opened = avcodec_open2(context.get(), codec, &dictionary);
  av_dict_free(&dictionary);
  if (opened < 0) return stream;
  // Block alignment and extradata are set by the encoder only once it is open, so they are read
  // here.
  stream.blockAlign = context->block_align;
  stream.extradata.assign(context->extradata, context->extradata + context->extradata_size);

  Frame frame(av_frame_alloc());
  Packet packet(av_packet_alloc());
  auto drain = [&] {
    while (avcodec_receive_packet(context.get(), packet.get()) >= 0) {
      stream.packets.emplace_back(packet->data, packet->data + packet->size);
      av_packet_unref(packet.get());
    }
  };
  // The frame size is fixed by the encoder. With a frame size of 1152 and 2000 frames per channel,
  // start takes 0 and 1152. The second frame holds 848 real frames and 304 of silence.
  const size_t frameSize = static_cast<size_t>(context->frame_size);
  const size_t frames = samples.size() / channels;
  for (size_t start = 0; start < frames; start += frameSize) {
    frame->nb_samples = static_cast<int>(frameSize);
    frame->format = format;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    // The buffer is allocated anew on each pass because av_frame_unref released the last one. A
    // failure discards the packets already collected.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
    for (size_t i = 0; i < frameSize; ++i) {
      for (int c = 0; c < channels; ++c) {
        const size_t at = (start + i) * channels + c;
        // Positions past the input are never read; they become silence.
        const int16_t sample = start + i < frames ? samples[at] : 0;
        // S16 keeps all channels in data[0], interleaved, and S16P gives each channel its own
        // plane.
        if (format == AV_SAMPLE_FMT_S16) {
          reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = sample;
        } else {
          reinterpret_cast<int16_t*>(frame->data[c])[i] = sample;
        }
      }
    }
    // The timestamp counts sample frames from the stream's start.
    frame->pts = static_cast<int64_t>(start);
    if (avcodec_send_frame(context.get(), frame.get()) < 0) return {};
    av_frame_unref(frame.get());
    drain();
  }
  // A null frame flushes the encoder, and the last drain collects the packets it held back.
  avcodec_send_frame(context.get(), nullptr);
  drain();
  return stream;
}

// Decodes the packets one by one with the named decoder into interleaved
// 16-bit samples; a packet the decoder refuses gives nothing.
inline std::vector<int16_t> decode(const char* decoderName, int channels, int rate, int blockAlign,
                                   const std::vector<Bytes>& packets) {
  std::vector<int16_t> samples;
  const AVCodec* codec = avcodec_find_decoder_by_name(decoderName);
  if (!codec) return samples;
  Context context(avcodec_alloc_context3(codec));
  context->sample_rate = rate;
  av_channel_layout_default(&context->ch_layout, channels);
  // The block alignment is passed on as the WAVE format gives it, for codecs whose packets are
  // fixed blocks.
  context->block_align = blockAlign;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return samples;
  Frame frame(av_frame_alloc());
  Packet packet(av_packet_alloc());
  // When this is set, all samples are cleared before returning rather than being read in a format
  // this helper does not handle.
  bool unreadable = false;  // a sample format this helper does not read
  auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
      unreadable |= frame->format != AV_SAMPLE_FMT_S16 && frame->format != AV_SAMPLE_FMT_S16P;
      // The channel count is taken from each decoded frame, not from the count requested.
      const int frameChannels = frame->ch_layout.nb_channels;
      for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < frameChannels; ++c) {
          samples.push_back(
              frame->format == AV_SAMPLE_FMT_S16P
                  ? reinterpret_cast<const int16_t*>(frame->data[c])[i]
                  : reinterpret_cast<const int16_t*>(frame->data[0])[i * frameChannels + c]);
        }
      }
      av_frame_unref(frame.get());
    }
  };
  for (const Bytes& bytes : packets) {
    av_new_packet(packet.get(), static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), packet->data);
    // The result is ignored, so a refused packet adds no samples and decoding goes on with the
    // next.
    avcodec_send_packet(context.get(), packet.get());
    av_packet_unref(packet.get());
    receive();
  }
  // A null packet flushes the decoder so that frames it still holds are received.
  avcodec_send_packet(context.get(), nullptr);
  receive();
  if (unreadable) samples.clear();
  return samples;
}

}  // namespace quillo::audio::libav_reference
