// Mpixel/s of the blend row routines drawing a 1280×720 layer onto a 1280×720
// buffer: every mode in the plain and alpha forms, opaque and at opacity 128,
// scalar and accelerated, on the calling thread and on the worker pool. Beside
// them, on the same buffers: pixman's OVER and SRC and memcpy of the frame, the
// peers of the alpha blend and of the opaque copy. A summary of the ratios
// follows the run.
//
// There are over three hundred benchmarks: run with a short minimum time,
//   build/bin/blend_bench --benchmark_min_time=0.05
// which takes well under two minutes on two cores (the default of half a second
// takes several). --benchmark_filter=normal/ picks out one mode.
//
// Names read blend/<mode>/<form>/<opacity>/<routines>/<threads>; the "pixels"
// counter is pixels per second (M = Mpixel/s), time is per frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jobs/worker_pool.h"
#include "pixels/blend_kernels.h"
#include "pixels/blend_modes.h"
#include "pixels/pixel_buffer.h"
#include "pixels/primitives.h"
#include "support/ratio_reporter.h"

namespace {

using quillo::BlendRow;
using quillo::PixelBuffer;

constexpr int32_t frameWidth = 1280;
constexpr int32_t frameHeight = 720;
constexpr double framePixels = double{frameWidth} * frameHeight;
constexpr size_t frameBytes = size_t{frameWidth} * frameHeight * 4;

constexpr std::array<const char*, quillo::blendModeCount> modeNames = {
    "normal",    "add",         "reverseSubtract", "multiply",   "divide",
    "screen",    "lighten",     "darken",          "difference", "exclusion",
    "overlay",   "colourDodge", "colourBurn",      "linearBurn", "hardLight",
    "softLight", "vividLight",  "linearLight",     "pinLight"};

// The layer, pixman's premultiplied copy of it, the buffer drawn onto and the
// buffer's untouched contents, made once with a fixed seed.
struct Frames {
  PixelBuffer layer;
  PixelBuffer premultipliedLayer;
  PixelBuffer destination;
  PixelBuffer pristineDestination;
};

void allocateFrame(PixelBuffer& buffer) {
  if (quillo::allocatePixels(buffer, frameWidth, frameHeight) != quillo::PixelStatus::ok) {
    std::fprintf(stderr, "blend_bench: cannot allocate a %dx%d buffer\n", frameWidth, frameHeight);
    std::exit(1);
  }
}

// A layer as pictures have it: a third of the pixels opaque, a third fully
// transparent, a third partly covered; the buffer below is opaque.
Frames makeFrames() {
  Frames frames;
  allocateFrame(frames.layer);
  allocateFrame(frames.premultipliedLayer);
  allocateFrame(frames.destination);
  allocateFrame(frames.pristineDestination);
  std::mt19937 random(20240611);
  for (int32_t y = 0; y < frameHeight; ++y) {
    for (int32_t x = 0; x < frameWidth; ++x) {
      const uint32_t colour = random() & 0xFFFFFFu;
      const uint32_t coverage = random();
      const uint32_t alpha = coverage % 3 == 0   ? 255
                             : coverage % 3 == 1 ? 0
                                                 : 1 + (coverage >> 8) % 254;
      frames.layer.setPixel(x, y, alpha << 24 | colour);
      frames.pristineDestination.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    }
  }
  // pixman's a8r8g8b8 is the same word 0xAARRGGBB, but premultiplied where the
  // engine's pixels are straight: its OVER is d = s' + d × (1 − a) on a source
  // whose colours already carry the alpha, the same work as our straight-alpha
  // normal blend d = d + (s − d) × a. Premultiplying here, outside the timing,
  // gives it that source instead of a wrong picture.
  for (size_t i = 0; i < frameBytes; i += 4) {
    const uint8_t* pixel = frames.layer.bytes.data() + i;
    uint8_t* premultiplied = frames.premultipliedLayer.bytes.data() + i;
    const uint32_t alpha = pixel[3];
    for (int channel = 0; channel < 3; ++channel) {
      premultiplied[channel] = static_cast<uint8_t>((pixel[channel] * alpha + 127) / 255);
    }
    premultiplied[3] = static_cast<uint8_t>(alpha);
  }
  frames.destination.bytes = frames.pristineDestination.bytes;
  return frames;
}

Frames& frames() {
  static Frames made = makeFrames();
  return made;
}

// Started by the first pool benchmark, which runs after every one-thread one,
// so the workers do not exist while those are timed.
quillo::WorkerPool& startedPool() {
  static quillo::WorkerPool pool;
  if (!pool.running()) {
    pool.start(
        quillo::workerCountFor(static_cast<int32_t>(std::thread::hardware_concurrency()), true));
  }
  return pool;
}

// Every benchmark draws onto the same buffer as it was before the first draw:
// the frame below a layer is new every frame, and modes such as add or
// multiply would otherwise drive it to all white or all black. The restore is
// untimed and the same for every benchmark, peers included, so each starts
// from the same cache state.
template <typename Draw>
void measureFrames(benchmark::State& state, Draw draw) {
  Frames& f = frames();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(f.destination.bytes.data(), f.pristineDestination.bytes.data(), frameBytes);
    state.ResumeTiming();
    draw();
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] =
      benchmark::Counter(framePixels, benchmark::Counter::kIsIterationInvariantRate);
}

// One draw of the layer in rows; the pool's job record.
struct BandJob {
  BlendRow row;
  uint8_t* destination;
  const uint8_t* source;
  int32_t opacity;
};

void drawBand(const void* parameters, int32_t firstRow, int32_t endRow) {
  const BandJob& job = *static_cast<const BandJob*>(parameters);
  constexpr size_t stride = size_t{frameWidth} * 4;
  for (int32_t y = firstRow; y < endRow; ++y) {
    const size_t offset = static_cast<size_t>(y) * stride;
    job.row(job.destination + offset, job.source + offset, job.opacity, stride);
  }
}

struct BlendCase {
  int mode;
  bool alphaForm;
  bool opaque;
  bool accelerate;
  bool onPool;

  std::string name() const {
    return std::string("blend/") + modeNames[mode] + (alphaForm ? "/alpha" : "/plain") +
           (opaque ? "/opaque" : "/128") + (accelerate ? "/accelerated" : "/scalar") +
           (onPool ? "/pool" : "/1thread");
  }
};

void runBlend(benchmark::State& state, BlendCase c) {
  const quillo::BlendRowTable& table = quillo::blendRows(c.accelerate);
  const int variant = c.opaque ? 1 : 0;
  Frames& f = frames();
  const BandJob job{c.alphaForm ? table.alpha[c.mode][variant] : table.plain[c.mode][variant],
                    f.destination.bytes.data(), f.layer.bytes.data(), c.opaque ? 256 : 128};
  if (job.row == nullptr) {
    state.SkipWithError("no routine in the table");
    return;
  }
  if (c.onPool) {
    quillo::WorkerPool& pool = startedPool();
    measureFrames(state, [&] { pool.post(1, 0, frameHeight, drawBand, &job); });
  } else {
    measureFrames(state, [&] { drawBand(&job, 0, frameHeight); });
  }
}

// pixman over the engine's own buffers: the premultiplied layer as a8r8g8b8,
// the buffer as x8r8g8b8 (its alpha byte is ignored, as the screen's is).
void runPixman(benchmark::State& state, pixman_op_t op) {
  Frames& f = frames();
  pixman_image_t* source = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, frameWidth, frameHeight,
      reinterpret_cast<uint32_t*>(f.premultipliedLayer.bytes.data()), frameWidth * 4);
  pixman_image_t* destination = pixman_image_create_bits(
      PIXMAN_x8r8g8b8, frameWidth, frameHeight,
      reinterpret_cast<uint32_t*>(f.destination.bytes.data()), frameWidth * 4);
  if (source == nullptr || destination == nullptr) {
    state.SkipWithError("pixman_image_create_bits failed");
  } else {
    measureFrames(state, [&] {
      pixman_image_composite32(op, source, nullptr, destination, 0, 0, 0, 0, 0, 0, frameWidth,
                               frameHeight);
    });
  }
  if (source) pixman_image_unref(source);
  if (destination) pixman_image_unref(destination);
}

void registerBenchmarks() {
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  configure(benchmark::RegisterBenchmark("memcpy/frame/1thread", [](benchmark::State& state) {
    Frames& f = frames();
    measureFrames(
        state, [&] { std::memcpy(f.destination.bytes.data(), f.layer.bytes.data(), frameBytes); });
  }));
  configure(benchmark::RegisterBenchmark("copyBytes/frame/1thread", [](benchmark::State& state) {
    Frames& f = frames();
    measureFrames(state, [&] {
      quillo::copyBytes(f.destination.bytes.data(), f.layer.bytes.data(), frameBytes);
    });
  }));
  configure(benchmark::RegisterBenchmark("pixman/src/1thread", runPixman, PIXMAN_OP_SRC));
  configure(benchmark::RegisterBenchmark("pixman/over/1thread", runPixman, PIXMAN_OP_OVER));
  // One-thread runs first: the pool's threads start only after them.
  for (bool onPool : {false, true}) {
    for (int mode = 0; mode < quillo::blendModeCount; ++mode) {
      for (bool alphaForm : {false, true}) {
        for (bool opaque : {true, false}) {
          for (bool accelerate : {false, true}) {
            const BlendCase c{mode, alphaForm, opaque, accelerate, onPool};
            configure(benchmark::RegisterBenchmark(c.name().c_str(), runBlend, c));
          }
        }
      }
    }
  }
}

// The alpha blend beside pixman's OVER, the opaque copy beside memcpy and
// pixman's SRC.
const std::vector<quillo::bench::Comparison> comparisons = {
    {"blend/normal/alpha/opaque/accelerated/1thread", "pixman/over/1thread"},
    {"blend/normal/alpha/opaque/scalar/1thread", "pixman/over/1thread"},
    {"blend/normal/plain/opaque/accelerated/1thread", "memcpy/frame/1thread"},
    {"blend/normal/plain/opaque/accelerated/1thread", "pixman/src/1thread"},
};

// Every mode in one line: plain and alpha, opaque and 128, scalar (s) and
// accelerated (a), one thread and pool.
void printModeTable(const quillo::bench::RatioReporter& results) {
  std::printf(
      "\nMpixel/s by mode (s = scalar, a = accelerated; 1t = one thread, pool = %d workers)\n",
      quillo::workerCountFor(static_cast<int32_t>(std::thread::hardware_concurrency()), true));
  std::printf("%-16s", "");
  for (const char* group : {"plain/opaque", "plain/128", "alpha/opaque", "alpha/128"}) {
    std::printf(" | %-28s", group);
  }
  std::printf("\n%-16s", "mode");
  for (int group = 0; group < 4; ++group) {
    std::printf(" |");
    for (const char* column : {"s-1t", "a-1t", "s-pool", "a-pool"}) std::printf(" %6s", column);
  }
  std::printf("\n");
  for (int mode = 0; mode < quillo::blendModeCount; ++mode) {
    std::string line;
    bool any = false;
    char cell[16];
    for (bool alphaForm : {false, true}) {
      for (bool opaque : {true, false}) {
        line += " |";
        for (bool onPool : {false, true}) {
          for (bool accelerate : {false, true}) {
            const double rate =
                results.megapixels(BlendCase{mode, alphaForm, opaque, accelerate, onPool}.name());
            any = any || rate > 0;
            if (rate > 0) {
              std::snprintf(cell, sizeof cell, " %6.0f", rate);
            } else {
              std::snprintf(cell, sizeof cell, " %6s", "-");
            }
            line += cell;
          }
        }
      }
    }
    if (any) std::printf("%-16s%s\n", modeNames[mode], line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerBenchmarks();
  quillo::bench::RatioReporter reporter(comparisons, "");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary("Summary, Mpixel/s (ratio = ours / peer; above 1 ours is faster)");
  printModeTable(reporter);
  benchmark::Shutdown();
  return 0;
}
