// Makes the demo game's sounds from sine tones, so the repository carries no
// recordings:
//   demo_sounds OUTPUT_FOLDER
// writes bgm.ogg (a calm eight-second melody over four chords, made to loop
// without a seam), chime.ogg (a short, bright two-note chime) and twinkle.wav
// (a higher, softer chime in mono, coded as Microsoft ADPCM).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "ms_adpcm_wave.h"
#include "tone_encoding/tone_encoding.h"

namespace {

constexpr int sampleRate = 44100;

// Equal temperament from MIDI note numbers (69 = A4 = 440 Hz).
double pitch(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// How a note swells and fades: a rise over `attack` seconds, an exponential
// decay with time constant `decay`, and a short release at the note's end so
// that it never stops with a click.
struct Envelope {
  double attack;
  double decay;
  double release = 0.05;

  double at(double t, double length) const {
    const double rise = std::min(1.0, t / attack);
    const double fall = std::clamp((length - t) / release, 0.0, 1.0);
    return rise * std::exp(-t / decay) * fall;
  }
};

// A stereo mix in floating point. A looping mix wraps: whatever rings past its
// end sounds at its start, so the last bar flows into the first.
class StereoMix {
 public:
  StereoMix(double seconds, bool loops)
      : frames_(static_cast<size_t>(seconds * sampleRate)),
        left_(frames_),
        right_(frames_),
        loops_(loops) {}

  // A note with partials at whole multiples of its pitch (`partials[k]` the
  // gain of multiple k + 1); `pan` 0 is left, 1 right.
  void addNote(double start, int note, double length, double gain, double pan,
               const Envelope& envelope, const std::vector<double>& partials = {1.0}) {
    for (size_t k = 0; k < partials.size(); ++k) {
      const auto tone = quillo::tones::sineTone(1, sampleRate, pitch(note) * (k + 1), length, 1.0);
      const double level = gain * partials[k];
      const auto first = static_cast<size_t>(start * sampleRate);
      for (size_t i = 0; i < tone.size(); ++i) {
        size_t frame = first + i;
        if (frame >= frames_) {
          if (!loops_) break;
          frame %= frames_;
        }
        const double value =
            level * envelope.at(static_cast<double>(i) / sampleRate, length) * tone[i] / 32767.0;
        left_[frame] += static_cast<float>(value * std::cos(pan * std::numbers::pi / 2));
        right_[frame] += static_cast<float>(value * std::sin(pan * std::numbers::pi / 2));
      }
    }
  }

  // Interleaved 16-bit samples, scaled so that the loudest one reaches `peak`.
  std::vector<int16_t> samples(double peak) const {
    float loudest = 1e-6f;
    for (size_t i = 0; i < frames_; ++i) {
      loudest = std::max({loudest, std::abs(left_[i]), std::abs(right_[i])});
    }
    const double scale = peak * 32767.0 / loudest;
    std::vector<int16_t> out;
    out.reserve(frames_ * 2);
    for (size_t i = 0; i < frames_; ++i) {
      out.push_back(static_cast<int16_t>(std::lround(left_[i] * scale)));
      out.push_back(static_cast<int16_t>(std::lround(right_[i] * scale)));
    }
    return out;
  }

 private:
  size_t frames_;
  std::vector<float> left_, right_;
  bool loops_;
};

// Four bars of two seconds (quarter notes of half a second) over C, A minor, F
// and G; the melody answers itself with a softer echo on the other side.
std::vector<int16_t> backgroundMelody() {
  constexpr double beat = 0.5, bar = 4 * beat;
  StereoMix mix(4 * bar, true);

  struct Chord {
    int bass;
    int pad[3];
  };
  const Chord chords[] = {{48, {60, 64, 67}},   // C: C3 under C4 E4 G4
                          {45, {60, 64, 69}},   // A minor: A2 under C4 E4 A4
                          {41, {60, 65, 69}},   // F: F2 under C4 F4 A4
                          {43, {59, 62, 67}}};  // G: G2 under B3 D4 G4
  const Envelope padEnvelope{.attack = 0.4, .decay = 3.0, .release = 0.4};
  const Envelope bassEnvelope{.attack = 0.02, .decay = 1.2, .release = 0.3};
  for (int i = 0; i < 4; ++i) {
    const double start = i * bar;
    mix.addNote(start, chords[i].bass, bar, 0.16, 0.5, bassEnvelope, {1.0, 0.25});
    for (int k = 0; k < 3; ++k) {
      mix.addNote(start, chords[i].pad[k], bar + 0.3, 0.06, 0.3 + 0.2 * k, padEnvelope);
    }
  }

  struct Note {
    double beat;
    int note;
    double beats;
  };
  const Note melody[] = {
      {0, 79, 1},  {1, 76, 1},  {2, 72, 2},                // G5 E5 C5
      {4, 81, 1},  {5, 79, 1},  {6, 76, 2},                // A5 G5 E5
      {8, 77, 1},  {9, 81, 1},  {10, 84, 1}, {11, 81, 1},  // F5 A5 C6 A5
      {12, 79, 2}, {14, 74, 1}, {15, 71, 1},               // G5 D5 B4, back to C
  };
  const Envelope melodyEnvelope{.attack = 0.03, .decay = 0.7, .release = 0.15};
  const std::vector<double> softPartials = {1.0, 0.2, 0.05};
  for (const Note& n : melody) {
    const double length = n.beats * beat + 0.6;  // let it ring into the next note
    mix.addNote(n.beat * beat, n.note, length, 0.2, 0.65, melodyEnvelope, softPartials);
    mix.addNote(n.beat * beat + 0.75 * beat, n.note, length, 0.07, 0.2, melodyEnvelope,
                softPartials);
  }
  return mix.samples(0.7);
}

// E6 then B6, struck: a quick attack, bell-like upper partials that fade first.
std::vector<int16_t> chime() {
  StereoMix mix(0.6, false);
  const Envelope strike{.attack = 0.004, .decay = 0.18, .release = 0.05};
  const std::vector<double> brightPartials = {1.0, 0.35, 0.15};
  mix.addNote(0.0, 88, 0.6, 0.5, 0.35, strike, brightPartials);
  mix.addNote(0.12, 95, 0.48, 0.45, 0.65, strike, brightPartials);
  return mix.samples(0.8);
}

// A6 then E7, struck softly, a ping for a star lighting up; one channel, the
// left and right of the mix averaged.
std::vector<int16_t> twinkle() {
  StereoMix mix(0.8, false);
  const Envelope strike{.attack = 0.003, .decay = 0.22, .release = 0.08};
  const std::vector<double> glassyPartials = {1.0, 0.3, 0.1};
  mix.addNote(0.0, 93, 0.8, 0.5, 0.5, strike, glassyPartials);
  mix.addNote(0.09, 100, 0.71, 0.4, 0.5, strike, glassyPartials);
  const std::vector<int16_t> stereo = mix.samples(0.8);
  std::vector<int16_t> mono;
  mono.reserve(stereo.size() / 2);
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
    mono.push_back(static_cast<int16_t>((stereo[i] + stereo[i + 1]) / 2));
  }
  return mono;
}

bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return !bytes.empty() && out.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_sounds OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  using quillo::tones::oggVorbisFile;
  const bool ok =
      write(folder / "bgm.ogg", oggVorbisFile(backgroundMelody(), 2, sampleRate, 0.3f)) &&
      write(folder / "chime.ogg", oggVorbisFile(chime(), 2, sampleRate, 0.3f)) &&
      write(folder / "twinkle.wav", quillo::demo::msAdpcmWaveFile(twinkle(), sampleRate));
  if (!ok) {
    std::fprintf(stderr, "demo_sounds: cannot write the sounds to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
