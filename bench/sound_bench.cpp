// The sound path's two costs, each beside a peer doing the same work:
// - mixing: 32 playing one-second buffers (16-bit stereo at 44100 Hz, 16-bit
//   mono at 22050, 8-bit mono at 11025; assorted volumes and pans, some at a
//   changed frequency) into 10 ms of 44100 Hz output (441 frames), in µs per
//   10 ms of output. The peer is what a user of plain SDL would do:
//   SDL_MixAudioFormat of 32 streams, already converted to the output's
//   16-bit stereo, with a volume each. Ours also converts, resamples, pans
//   and interpolates on the way.
// - Ogg Vorbis decoding: a 30-second 44100 Hz stereo tone sequence decoded
//   whole in 4096-byte reads, in times real time (seconds of sound per
//   second). The peer is oggdec (vorbis-tools) decoding the same file to
//   /dev/null, run as a child process, its start-up included; it is skipped
//   where oggdec is not installed.
// Every run also has an "x_real_time" counter (seconds of sound per second of
// work; the console writes it as a rate, "/s"), from which a summary of ours
// beside the peers follows the run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/ogg_decoder.h"
#include "support/rate_reporter.h"
#include "tone_encoding/tone_encoding.h"

extern char** environ;

namespace {

using quillo::audio::Mixer;
using quillo::audio::PcmFormat;
using quillo::audio::SoundBuffer;

constexpr uint32_t outputRate = 44100;
constexpr int channelCount = 32;
constexpr size_t framesPer10Ms = outputRate / 100;

// How the i-th of the 32 channels plays.
struct Channel {
  PcmFormat format;
  int32_t volume;      // hundredths of a decibel
  int32_t pan;         // hundredths of a decibel
  uint32_t frequency;  // 0: the format's rate
  double toneHz;
};

Channel channel(int i) {
  const PcmFormat formats[] = {{2, 44100, 16}, {1, 22050, 16}, {1, 11025, 8}};
  const PcmFormat& format = formats[i % 3];
  return {format, -(i * 97 % 2500), (i * 613 % 4001) - 2000,
          i % 4 == 3 ? format.sampleRate * 5 / 4 : 0, 220.0 + 35.0 * i};
}

// One second of a sine tone in the channel's format, at a third of full scale.
void fillTone(SoundBuffer& buffer, double toneHz) {
  const PcmFormat& format = buffer.format();
  const quillo::audio::LockedRegion region = buffer.lock(0, buffer.size());
  const std::span<uint8_t> bytes = region.first;
  const uint32_t frames = buffer.size() / format.blockAlign();
  for (uint32_t frame = 0; frame < frames; ++frame) {
    const double phase = 2 * std::numbers::pi * toneHz * frame / format.sampleRate;
    const auto sample = static_cast<int16_t>(std::lround(std::sin(phase) * 32767 / 3));
    for (uint32_t side = 0; side < format.channels; ++side) {
      if (format.bitsPerSample == 8) {
        bytes[frame * format.blockAlign() + side] = static_cast<uint8_t>((sample >> 8) + 128);
      } else {
        uint8_t* at = &bytes[frame * format.blockAlign() + 2 * side];
        at[0] = static_cast<uint8_t>(sample & 0xFF);
        at[1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
      }
    }
  }
  buffer.unlock(region);
}

// One iteration is 10 ms of output: the time of work per 10 ms (shown with
// its unit, "229.1us"), and the same as seconds of output per second of work
// (the figure the summary reads).
void reportMixTime(benchmark::State& state) {
  state.counters["time_per_10ms"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["x_real_time"] =
      benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate);
}

void mixQuillo(benchmark::State& state) {
  Mixer mixer(outputRate);
  std::vector<std::unique_ptr<SoundBuffer>> buffers;
  for (int i = 0; i < channelCount; ++i) {
    const Channel played = channel(i);
    buffers.push_back(mixer.createBuffer(played.format, played.format.bytesPerSecond()));
    SoundBuffer& buffer = *buffers.back();
    fillTone(buffer, played.toneHz);
    buffer.setVolume(played.volume);
    buffer.setPan(played.pan);
    buffer.setFrequency(played.frequency);
    buffer.play();
  }
  std::vector<int16_t> output(2 * framesPer10Ms);
  for (auto _ : state) {
    mixer.mix(output);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  reportMixTime(state);
}

void mixSdl(benchmark::State& state) {
  // Each channel's first 10 ms, already in the output's format, and its
  // volume on SDL's 0..128 scale.
  std::vector<std::vector<int16_t>> streams;
  std::vector<int> volumes;
  for (int i = 0; i < channelCount; ++i) {
    const Channel played = channel(i);
    std::vector<int16_t>& stream = streams.emplace_back(2 * framesPer10Ms);
    for (size_t frame = 0; frame < framesPer10Ms; ++frame) {
      const double phase = 2 * std::numbers::pi * played.toneHz * frame / outputRate;
      const auto sample = static_cast<int16_t>(std::lround(std::sin(phase) * 32767 / 3));
      stream[2 * frame] = sample;
      stream[2 * frame + 1] = sample;
    }
    volumes.push_back(
        static_cast<int>(std::lround(SDL_MIX_MAXVOLUME * std::pow(10.0, played.volume / 2000.0))));
  }
  std::vector<int16_t> output(2 * framesPer10Ms);
  const auto bytes = static_cast<Uint32>(output.size() * sizeof(int16_t));
  for (auto _ : state) {
    SDL_memset(output.data(), 0, bytes);
    for (int i = 0; i < channelCount; ++i) {
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(output.data()),
                         reinterpret_cast<const Uint8*>(streams[i].data()), AUDIO_S16SYS, bytes,
                         volumes[i]);
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  reportMixTime(state);
}

constexpr int toneSeconds = 30;
constexpr int toneRate = 44100;

// Thirty seconds of stereo tones, a different pitch each second, as Ogg Vorbis.
const std::vector<uint8_t>& oggFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<int16_t> samples;
    for (int second = 0; second < toneSeconds; ++second) {
      const std::vector<int16_t> tone =
          quillo::tones::sineTone(2, toneRate, 220.0 * std::pow(2.0, second / 12.0), 1.0);
      samples.insert(samples.end(), tone.begin(), tone.end());
    }
    return quillo::tones::oggVorbisFile(samples, 2, toneRate);
  }();
  return file;
}

// Seconds of sound decoded per second of work.
void reportDecodeSpeed(benchmark::State& state) {
  state.counters["x_real_time"] =
      benchmark::Counter(toneSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void decodeQuillo(benchmark::State& state) {
  const std::vector<uint8_t>& file = oggFile();
  std::vector<uint8_t> piece(4096);
  quillo::audio::OggDecoder decoder;
  for (auto _ : state) {
    if (!decoder.open(file)) {
      state.SkipWithError("the decoder refused the file");
      return;
    }
    long read = 0;
    int64_t total = 0;
    while ((read = decoder.read(piece)) > 0) total += read;
    decoder.close();
    if (read < 0) {
      state.SkipWithError("the decoder failed inside the file");
      return;
    }
    benchmark::DoNotOptimize(total);
  }
  reportDecodeSpeed(state);
}

// The program's path on PATH, or empty.
std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::filesystem::path candidate =
        std::filesystem::path(folders.substr(start, end - start)) / name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// A temporary folder of its own, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillo-sound-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs the program with the arguments and waits for it; true when it exits with 0.
bool runProgram(const std::string& program, std::vector<std::string> arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void decodeOggdec(benchmark::State& state) {
  const std::string oggdec = findProgram("oggdec");
  if (oggdec.empty()) {
    state.SkipWithError("oggdec is not installed (package vorbis-tools)");
    return;
  }
  const TemporaryFolder folder;
  const std::filesystem::path path = folder.path() / "tones.ogg";
  {
    const std::vector<uint8_t>& file = oggFile();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (folder.path().empty() || !out) {
      state.SkipWithError("the file could not be written");
      return;
    }
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool decoded = runProgram(oggdec, {"-Q", "-o", "/dev/null", path.string()});
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (!decoded) {
      state.SkipWithError("oggdec failed");
      return;
    }
    state.SetIterationTime(taken.count());
  }
  reportDecodeSpeed(state);
}

void printSummary(const quillo::bench::RateReporter& reporter) {
  const double ours = reporter.rate("mix_32_channels/quillo");
  const double sdl = reporter.rate("mix_32_channels/sdl");
  if (ours > 0 && sdl > 0) {
    std::printf("\nMixing %d channels into 10 ms of %u Hz stereo, us per 10 ms\n", channelCount,
                outputRate);
    std::printf("%-10s %10s %10s\n", "quillo", "sdl", "sdl/ours");
    std::printf("%-10.2f %10.2f %10.2f\n", 1e4 / ours, 1e4 / sdl, ours / sdl);
  }
  const double oursSpeed = reporter.rate("ogg_decode/quillo");
  const double oggdecSpeed = reporter.rate("ogg_decode/oggdec");
  if (oursSpeed > 0 && oggdecSpeed > 0) {
    std::printf("\nOgg Vorbis, %d s of %d Hz stereo (%zu bytes), times real time\n", toneSeconds,
                toneRate, oggFile().size());
    std::printf("%-10s %10s %10s\n", "quillo", "oggdec", "ours/peer");
    std::printf("%-10.1f %10.1f %10.2f\n", oursSpeed, oggdecSpeed, oursSpeed / oggdecSpeed);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("mix_32_channels/quillo", mixQuillo)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("mix_32_channels/sdl", mixSdl)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ogg_decode/quillo", decodeQuillo)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ogg_decode/oggdec", decodeOggdec)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quillo::bench::RateReporter reporter("x_real_time");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
