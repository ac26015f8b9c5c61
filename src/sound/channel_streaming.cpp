// Streaming a channel: loading its file, its one-second buffer, seeking, the
// half-buffer refills with their carry and leading silence, and counting the
// passes the listener has heard.
//
// The buffer holds two halves. While the mixer plays one, the service decodes
// the next half second into the other, so a channel only ever keeps its file
// in memory (an Ogg stream is opened again for every refill).
#include <algorithm>
#include <cstring>
#include <optional>

#include "audio/ogg_decoder.h"
#include "audio/wave_file.h"
#include "common/byte_reader.h"
#include "core/engine.h"
#include "objects/object_tree.h"
#include "sound/channel_buffers.h"
#include "sound/channel_ops.h"
#include "sound/sound_errors.h"
#include "storage/file_lookup.h"

namespace quillo {

namespace {

// The carry block receives whatever a half's last read overshoots, which is less than one largest
// request.
constexpr int32_t carryCapacity = channelCarryBytes;
constexpr int32_t largestRequest = 4096;
// Shorter ranges before the loop end are not read and count as the end of data.
constexpr int32_t smallestRequest = 32;

// The keep-alive channel's sound: half a second of 8-bit silence at 8000 Hz.
std::vector<uint8_t> keepAliveWave() {
  constexpr uint32_t dataBytes = 4000;
  ByteWriter file;
  file.raw("RIFF");
  // The RIFF size counts everything after its first 8 bytes: a 36-byte rest of the header plus the
  // samples.
  file.u32(36 + dataBytes);
  file.raw("WAVEfmt ");
  file.u32(16);
  file.u16(1);     // PCM
  file.u16(1);     // mono
  file.u32(8000);  // samples per second
  file.u32(8000);  // bytes per second
  file.u16(1);     // block align
  file.u16(8);     // bits per sample
  file.raw("data");
  file.u32(dataBytes);
  // 128 is the midpoint of unsigned 8-bit PCM, that is silence; 4000 bytes at 8000 bytes a second
  // make half a second.
  file.bytes().resize(file.size() + dataBytes, 128);
  return std::move(file.bytes());
}

int64_t frameFloor(int64_t bytes, uint32_t blockAlign) {
  // For example, 1001 bytes with 4-byte frames give 1000; an alignment of 0 leaves the count as it
  // is.
  return blockAlign == 0 ? bytes : bytes / blockAlign * blockAlign;
}

// Milliseconds of `seconds`, truncated. A stream may claim any length: one
// that no 32-bit position reaches is held at the largest (and NaN is none).
int64_t millisecondsOf(double seconds) {
  // Also catches zero and negative lengths.
  if (!(seconds > 0)) return 0;
  return static_cast<int64_t>(std::min(seconds * 1000.0, double{INT32_MAX}));
}

int openOgg(SoundChannel& channel) {
  audio::OggDecoder decoder;
  // The checks run in order and the first failure decides the error; refills need seeking, and a
  // single stream gives one fixed format.
  if (!decoder.open(channel.fileData)) return sound_error::oggNotRecognised;
  if (!decoder.seekable()) return sound_error::oggNotSeekable;
  if (decoder.streamCount() > 1) return sound_error::oggChained;
  int channels = 0;
  long rate = 0;
  if (!decoder.info(channels, rate) || channels < 1 || channels > 0xFFFF || rate < 1) {
    return sound_error::oggNoDetails;
  }
  channel.lengthMs = millisecondsOf(decoder.totalSeconds());
  channel.decodeKind = DecodeKind::ogg;
  // Decoded Ogg is always taken as 16-bit samples; nothing is kept as PCM because each refill
  // decodes again.
  channel.waveFormat = {static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16};
  channel.pcmOffset = 0;
  channel.pcmSize = 0;
  return 0;
}

int openWave(MemoryBudget& budget, SoundChannel& channel) {
  audio::WaveFile wave;
  if (const int error = audio::parseWave(channel.fileData, wave); error != 0) return error;
  if (wave.formatTag == audio::wave_tag::pcm) {
    channel.decodeKind = DecodeKind::waveAsStored;
    // Stored PCM plays straight from the file bytes, so only the data chunk's offset and size are
    // kept.
    channel.pcmOffset = static_cast<size_t>(wave.data.data() - channel.fileData.data());
    channel.pcmSize = wave.data.size();
    channel.waveFormat = {wave.channels, wave.sampleRate, wave.bitsPerSample};
    // A block align that does not match the samples cannot be played.
    if (wave.blockAlign != channel.waveFormat.blockAlign()) return sound_error::bufferNotCreated;
  } else {
    audio::PcmFormat format;
    uint64_t pcmBytes = 0;
    if (const int error = audio::planPcmConversion(wave, format, pcmBytes); error != 0) {
      return error;
    }
    // Judged before decoding: samples at a rate no buffer takes would only be
    // thrown away. Decoded samples count as a work block of the channel.
    if (!audio::mixable(format)) return sound_error::bufferNotCreated;
    // The converted size is reserved before decoding and released again if conversion fails.
    if (!channel.pcmShare.take(budget, pcmBytes)) return sound_error::workNoMemory;
    std::vector<uint8_t> pcm;
    if (const int error = audio::convertToPcm(wave, pcm, format); error != 0) {
      channel.pcmShare.reset();
      return error;
    }
    // The converted samples replace the file, so the original encoding is not held as well.
    channel.fileData = std::move(pcm);
    channel.decodeKind = DecodeKind::waveConverted;
    channel.pcmOffset = 0;
    channel.pcmSize = channel.fileData.size();
    channel.waveFormat = format;
  }
  const auto bytesPerSecond = static_cast<double>(channel.waveFormat.bytesPerSecond());
  // For example, 88200 bytes at 176400 bytes a second are 0.5 s, that is 500 ms.
  channel.lengthMs = bytesPerSecond > 0 ? millisecondsOf(channel.pcmSize / bytesPerSecond) : 0;
  return 0;
}

// The bytes of `ms` milliseconds of the channel's sound.
int64_t bytesAt(const SoundChannel& channel, int64_t ms) {
  // For example, 500 ms at 176400 bytes a second are 88200 bytes; negative milliseconds give
  // negative bytes.
  return ms * channel.bytesPerSecond / 1000;
}

}  // namespace

void releaseChannelBuffer(SoundChannel& channel, bool fileToo) {
  channel.soundBuffer.reset();
  // Without `fileToo` (as for a pause) the file and any converted PCM stay for the rebuild.
  channel.workBuffer = {};
  channel.carryBuffer = {};
  channel.bufferShare.reset();
  if (fileToo) {
    channel.fileData = {};
    channel.pcmOffset = channel.pcmSize = 0;
    channel.pcmShare.reset();
  }
}

int buildChannelBuffer(Engine& engine, SoundChannel& channel) {
  // Building on top of existing blocks is refused.
  if (!channel.carryBuffer.empty()) return sound_error::carryExists;
  if (!channel.workBuffer.empty()) return sound_error::workExists;
  // The format is judged before anything is sized from it, and every block is
  // taken from the budget before it is allocated.
  const std::optional<ChannelBufferSizes> sizes = channelBufferSizes(channel.waveFormat);
  if (!sizes || !engine.sound.mixer) return sound_error::bufferNotCreated;
  // For 44100 Hz stereo 16-bit: 176400 bytes a second, halves of 88200, a 176400-byte buffer,
  // 92296 work bytes and 4096 carry bytes.
  channel.bytesPerSecond = static_cast<int64_t>(sizes->bytesPerSecond);
  channel.bufferBytes = static_cast<int32_t>(sizes->buffer);
  MemoryBudget& budget = engine.mediaMemory;
  BudgetShare& share = channel.bufferShare;
  // Each take asks for the running total so far (carry, then carry and work, then all three), and
  // the block is allocated only after its take succeeds.
  if (!share.take(budget, sizes->carry)) return sound_error::carryNoMemory;
  channel.carryBuffer.assign(sizes->carry, 0);
  if (!share.take(budget, sizes->carry + sizes->work)) return sound_error::workNoMemory;
  channel.workBuffer.assign(sizes->work, 0);
  if (!share.take(budget, sizes->total())) return sound_error::bufferNotCreated;
  channel.soundBuffer =
      engine.sound.mixer->createBuffer(channel.waveFormat, static_cast<uint32_t>(sizes->buffer));
  if (!channel.soundBuffer) return sound_error::bufferNotCreated;
  return 0;
}

int loadChannel(Engine& engine, ObjectNode& node, std::string_view name) {
  SoundChannel& channel = *node.soundChannel;
  // Clipped to one byte less than the request's name capacity.
  channel.fileName.assign(name.substr(0, std::min(name.size(), soundRequestNameBytes - 1)));
  channel.loopsLeft = 0;
  channel.filledHalf = 1;
  channel.pan = 256;
  channel.frequency = 256;
  channel.startMs = channel.loopStartMs = channel.loopEndMs = 0;
  channel.playedBytes = 0;
  channel.passStartMs = channel.passEndMs = 0;

  // The playback settings above are reset even when this check fails.
  if (!channel.fileData.empty()) return sound_error::fileStillHeld;
  // Only the keep-alive key directly under the sound root gets the built-in silence; the same key
  // elsewhere loads a file.
  if (node.key == keepAliveKey && node.parent == engine.objects.sounds.root) {
    channel.fileData = keepAliveWave();
  } else {
    // The reason a load failed waits with the service's error for the frame
    // thread, which reports both.
    FileLocation location;
    if (findFile(engine, channel.fileName, location, true) != FindStatus::found ||
        loadFoundFileQuietly(engine, location, channel.fileName,
                             engine.sound.failure.fileFailure) != LoadStatus::loaded) {
      return sound_error::fileNotOpened;
    }
    channel.fileData = std::move(location.data);
  }

  // With sound off the file is still held and the channel counts as loaded, but it gets no format,
  // length or buffer.
  if (engine.config.soundEnabled) {
    const int opened = channel.format == SoundFormat::ogg ? openOgg(channel)
                                                          : openWave(engine.mediaMemory, channel);
    if (opened != 0) return opened;
    // By default the loop runs to the end of the sound.
    channel.loopEndMs = static_cast<int32_t>(std::min<int64_t>(channel.lengthMs, INT32_MAX));
    if (const int built = buildChannelBuffer(engine, channel); built != 0) return built;
  }
  channel.state = ChannelState::loaded;
  return 1;
}

int seekChannel(SoundChannel& channel, int64_t ms, int openError, int seekError) {
  // A seek at or past the end lands 10 ms before it.
  if (ms >= channel.lengthMs) ms = channel.lengthMs - 10;
  int64_t dataMs = ms;
  const uint32_t blockAlign = channel.waveFormat.blockAlign();
  if (ms < 0) {
    // A position before 0 becomes leading silence: −500 ms at 176400 bytes a second adds 88200
    // zero bytes.
    channel.pendingSilence += frameFloor(bytesAt(channel, -ms), blockAlign);
    dataMs = 0;
  }
  // Negative for leading silence; fillHalf adds each zero byte it writes, so the count reaches 0
  // as the data starts.
  channel.decodedBytes = bytesAt(channel, ms);
  if (channel.decodeKind == DecodeKind::ogg) {
    audio::OggDecoder decoder;
    if (!decoder.open(channel.fileData)) return openError;
    // This decoder lives only for the seek; the sample position is kept so that the next refill's
    // own decoder can resume there.
    if (!decoder.seekToTime(static_cast<double>(dataMs) / 1000.0)) return seekError;
    channel.decoderPosition = decoder.samplePosition();
  } else {
    // Stored PCM is positioned no further than the start of its last whole frame.
    const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(channel.pcmSize) - blockAlign);
    channel.decoderPosition = std::min(frameFloor(bytesAt(channel, dataMs), blockAlign), last);
  }
  return 0;
}

int fillHalf(SoundChannel& channel) {
  const int32_t half = channel.bufferBytes / 2;
  const uint32_t blockAlign = channel.waveFormat.blockAlign();
  uint8_t* work = channel.workBuffer.data();
  if (!channel.soundBuffer ||
      channel.workBuffer.size() < static_cast<size_t>(half) + carryCapacity) {
    return sound_error::bufferNotLocked;
  }

  audio::OggDecoder decoder;
  const bool ogg = channel.decodeKind == DecodeKind::ogg;
  if (ogg) {
    if (!decoder.open(channel.fileData)) return sound_error::refillOggOpen;
    if (!decoder.seekToSample(channel.decoderPosition)) return sound_error::refillOggSeek;
  }

  // Last refill's overshoot goes first, so no decoded byte is lost between halves.
  int32_t produced = channel.carryBytes;
  std::memcpy(work, channel.carryBuffer.data(), static_cast<size_t>(channel.carryBytes));
  channel.carryBytes = 0;
  // A loop range too short to yield a request would wrap for ever: after two
  // wraps in a row with nothing decoded the rest of the half stays silent.
  int emptyWraps = 0;
  while (produced < half) {
    if (channel.pendingSilence > 0) {
      const int32_t zeros =
          static_cast<int32_t>(std::min<int64_t>(channel.pendingSilence, half - produced));
      std::memset(work + produced, 0, static_cast<size_t>(zeros));
      produced += zeros;
      channel.pendingSilence -= zeros;
      channel.decodedBytes += zeros;
      continue;
    }
    // Bytes left before the loop end; reads stop there rather than at the end of the data.
    const int64_t remaining = bytesAt(channel, channel.loopEndMs) - channel.decodedBytes;
    int64_t request =
        remaining >= largestRequest ? largestRequest : frameFloor(remaining, blockAlign);
    long got = 0;
    if (request >= smallestRequest) {
      if (ogg) {
        got = decoder.read({work + produced, static_cast<size_t>(request)});
        if (got < 0) return static_cast<int>(got);
      } else {
        const int64_t left =
            std::max<int64_t>(0, static_cast<int64_t>(channel.pcmSize) - channel.decoderPosition);
        got = static_cast<long>(std::min(request, left));
        std::memcpy(work + produced,
                    channel.fileData.data() + channel.pcmOffset + channel.decoderPosition,
                    static_cast<size_t>(got));
        channel.decoderPosition += got;
      }
    }
    if (got > 0) {
      produced += static_cast<int32_t>(got);
      channel.decodedBytes += got;
      emptyWraps = 0;
      continue;
    }
    // The end of the data or of the loop range.
    if (channel.loopsLeft == 1 || emptyWraps == 2) {
      std::memset(work + produced, 0, static_cast<size_t>(half - produced));
      produced = half;
      break;
    }
    if (channel.loopsLeft > 0) --channel.loopsLeft;
    ++emptyWraps;
    // Recorded for trackPasses, which then counts the pass when playback reaches this point.
    channel.passEndMs = channel.loopEndMs;
    channel.passStartMs = channel.loopStartMs < channel.loopEndMs ? channel.loopStartMs : 0;
    if (const int sought = seekChannel(channel, channel.passStartMs, sound_error::startOggOpen,
                                       sound_error::loopOggSeek);
        sought != 0) {
      return sought;
    }
    // The refill's own stream goes on from the sample the seek found.
    if (ogg && !decoder.seekToSample(channel.decoderPosition)) return sound_error::loopOggSeek;
  }
  // Saved so that the next refill's decoder resumes where this one stopped.
  if (ogg) channel.decoderPosition = decoder.samplePosition();
  if (produced > half) {
    channel.carryBytes = produced - half;
    std::memcpy(channel.carryBuffer.data(), work + half, static_cast<size_t>(channel.carryBytes));
  }

  const audio::LockedRegion region = channel.soundBuffer->lock(
      static_cast<uint32_t>(channel.writeOffset), static_cast<uint32_t>(half));
  // The buffer is a ring, so a half can come back in two pieces; anything short of the full half
  // is refused.
  if (region.first.size() + region.second.size() != static_cast<size_t>(half)) {
    channel.soundBuffer->unlock(region);
    return sound_error::bufferNotWritten;
  }
  std::memcpy(region.first.data(), work, region.first.size());
  if (!region.second.empty()) {
    std::memcpy(region.second.data(), work + region.first.size(), region.second.size());
  }
  channel.soundBuffer->unlock(region);
  return 0;
}

int refillChannel(SoundChannel& channel) {
  if (!channel.soundBuffer) return sound_error::noBufferForRefill;
  const uint32_t writeCursor = channel.soundBuffer->writeCursor();
  const uint32_t middle = static_cast<uint32_t>(channel.bufferBytes / 2);
  // filledHalf names the last half written: once the write cursor is in the first half, the second
  // one is free to fill, and the other way round. With a 176400-byte buffer the middle is 88200.
  if (channel.filledHalf == 1 && writeCursor < middle) {
    channel.filledHalf = 2;
    channel.writeOffset = static_cast<int32_t>(middle);
  } else if (channel.filledHalf == 2 && writeCursor >= middle) {
    channel.filledHalf = 1;
    channel.writeOffset = 0;
  } else {
    return 0;
  }
  return fillHalf(channel);
}

namespace {

// Where playing starts, or goes on after a pause: the decoder at `ms`, the
// pass position from there, and the first half filled.
int fillFirstHalfFrom(SoundChannel& channel, int64_t ms) {
  channel.lastCursor = 0;
  channel.carryBytes = 0;
  channel.pendingSilence = 0;
  if (const int sought =
          seekChannel(channel, ms, sound_error::startOggOpen, sound_error::loopOggSeek);
      sought != 0) {
    return sought;
  }
  // Pass tracking counts from the start point, below zero while leading silence plays.
  channel.playedBytes = channel.decodedBytes;
  channel.filledHalf = 1;
  channel.writeOffset = 0;
  return fillHalf(channel);
}

}  // namespace

int startChannel(Engine& engine, ObjectNode& node, int32_t fadeMs, bool fromEmpty) {
  SoundChannel& channel = *node.soundChannel;
  // A play after a reload starts from the beginning, not from an earlier set start.
  if (fromEmpty) channel.startMs = 0;
  channel.fadeStart = engine.platform.millis();
  // A start at or past the loop end falls back to 0.
  const int64_t start = channel.startMs >= channel.loopEndMs ? 0 : channel.startMs;
  // The first half is filled before play(), so the mixer starts on real samples.
  if (const int filled = fillFirstHalfFrom(channel, start); filled != 0) return filled;
  if (node.group) {
    applyVolume(node);
  } else if (channel.soundBuffer) {
    // A plain channel starts silent, and runFades raises it from 0 toward fadeTarget.
    channel.soundBuffer->setVolume(audio::silentVolume);
  }
  applyPan(channel);
  if (!channel.soundBuffer) return sound_error::noBuffer;
  channel.soundBuffer->play();
  channel.fadeFrom = 0;
  channel.fadeStep = channel.fadeTarget * 1024 / std::max(fadeMs, 1);
  channel.state = ChannelState::fadingIn;
  return 0;
}

int trackPasses(Engine& engine, SoundChannel& channel) {
  if (!channel.soundBuffer) return sound_error::noBufferForPosition;
  // On quit each channel still tracked is released and emptied instead of tracked.
  if (engine.loop.quitFlag) {
    releaseChannelBuffer(channel, true);
    channel.state = ChannelState::empty;
    return 0;
  }
  const uint32_t cursor = channel.soundBuffer->playCursor();
  const auto size = static_cast<uint32_t>(channel.bufferBytes);
  // Distance the play cursor has moved around the ring: last 170000, cursor 5000, size 176400 give
  // 11400. This assumes less than one buffer played between calls.
  const uint32_t moved = (cursor + size - channel.lastCursor) % size;
  channel.lastCursor = cursor;
  const int64_t played = channel.playedBytes + moved;
  const int32_t passEnd = channel.passEndMs != 0 ? channel.passEndMs : channel.loopEndMs;
  if (played * 1000 / channel.bytesPerSecond < passEnd) {
    channel.playedBytes = played;
    return 0;
  }
  const int32_t passStart = channel.passStartMs != 0 ? channel.passStartMs : channel.loopStartMs;
  channel.passStartMs = channel.passEndMs = 0;
  // Once stopAfterPasses passes have been heard the channel empties; with it at 0 this match is
  // never reached after the first pass, so counting goes on.
  if (channel.passesDone + 1 == channel.stopAfterPasses) {
    channel.passesDone = channel.stopAfterPasses = 0;
    channel.playedBytes = 0;
    releaseChannelBuffer(channel, true);
    channel.state = ChannelState::empty;
  } else {
    ++channel.passesDone;
    // The next pass is measured from where the loop restarts.
    channel.playedBytes = bytesAt(channel, passStart);
  }
  return 0;
}

int pauseChannel(Engine& engine, SoundChannel& channel) {
  if (!channel.sounding() || channel.releasedByPause) return 0;
  if (!channel.soundBuffer) return sound_error::noBufferToPause;
  const uint32_t cursor = channel.soundBuffer->playCursor();
  const auto size = static_cast<uint32_t>(channel.bufferBytes);
  // Adds what was heard since the last tracking call, so that resuming continues from the same
  // byte.
  channel.playedBytes += (cursor + size - channel.lastCursor) % size;
  channel.soundBuffer->stop();
  releaseChannelBuffer(channel, false);
  // runFades uses this time to hold a fade still while the channel is paused.
  channel.pausedAt = engine.platform.millis();
  channel.releasedByPause = true;
  return 0;
}

int resumeChannel(Engine& engine, ObjectNode& node) {
  SoundChannel& channel = *node.soundChannel;
  if (!channel.sounding() || !channel.releasedByPause) return 0;
  // Starts at the node itself: a disabled or command-paused channel at any level keeps it
  // released.
  for (const ObjectNode* at = &node; at; at = at->parent) {
    const SoundChannel* record = at->soundChannel.get();
    if (record && (record->enabled != 1 || record->commandPaused != 0)) return 0;
  }
  // For example, 264600 bytes heard at 176400 bytes a second give 1500 ms.
  channel.startMs = static_cast<int32_t>(channel.playedBytes * 1000 / channel.bytesPerSecond);
  if (const int built = buildChannelBuffer(engine, channel); built != 0) return built;
  if (const int filled = fillFirstHalfFrom(channel, channel.startMs); filled != 0) return filled;
  // Brought back at the fade's target, not at the volume it had when paused.
  applyLevel(node, channel.fadeTarget);
  applyPan(channel);
  applyFrequency(channel);
  if (!channel.soundBuffer) return sound_error::noBufferToResume;
  channel.soundBuffer->play();
  channel.pausedAt = 0;
  channel.releasedByPause = false;
  return 0;
}

}  // namespace quillo
