// Mpixel/s of the presenter's scalers fitting a picture to a larger window:
// 640×480 to 1280×960 (a classic game doubled) and 1280×720 to 1920×1080.
// Bilinear and nearest, with the scalar and the accelerated routines, on the
// calling thread and on the worker pool; beside them pixman scaling the same
// picture with its bilinear and nearest filters (PIXMAN_OP_SRC, one thread).
//
//   build/bin/scale_bench --benchmark_min_time=0.2
//
// Names read scale/<sizes>/<filter>/<routines>/<threads> and
// pixman/<sizes>/<filter>; the "pixels" counter is destination pixels per
// second (M = Mpixel/s), "vs_pixman" ours / pixman with the same filter on one
// thread (above 1 ours is faster). A summary follows the run. The plans are
// built once, outside the timing, as the presenter keeps them between frames.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jobs/worker_pool.h"
#include "pixels/pixel_buffer.h"
#include "pixels/scale_job.h"
#include "pixels/scaling.h"
#include "support/ratio_reporter.h"

namespace {

using quillo::PixelBuffer;

struct Scale {
  int32_t sourceWidth, sourceHeight, width, height;

  std::string name() const {
    return std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight) + "-" +
           std::to_string(width) + "x" + std::to_string(height);
  }
  double pixels() const { return double{1.0} * width * height; }
};

constexpr Scale scales[] = {{640, 480, 1280, 960}, {1280, 720, 1920, 1080}};

enum class Filter { bilinear, nearest };

const char* filterName(Filter filter) {
  return filter == Filter::bilinear ? "bilinear" : "nearest";
}

void allocate(PixelBuffer& buffer, int32_t width, int32_t height) {
  if (quillo::allocatePixels(buffer, width, height) != quillo::PixelStatus::ok) {
    std::fprintf(stderr, "scale_bench: cannot allocate a %dx%d buffer\n", width, height);
    std::exit(1);
  }
}

// The pictures and plans of one scale, made once with a fixed seed: an opaque
// picture of random colours.
struct Pictures {
  PixelBuffer source;
  PixelBuffer destination;
  quillo::BilinearPlan bilinear;
  quillo::NearestPlan nearest;
};

Pictures& picturesFor(const Scale& scale) {
  static std::map<std::string, Pictures> made;
  Pictures& p = made[scale.name()];
  if (p.source.empty()) {
    allocate(p.source, scale.sourceWidth, scale.sourceHeight);
    allocate(p.destination, scale.width, scale.height);
    std::mt19937 random(20240611);
    for (int32_t y = 0; y < scale.sourceHeight; ++y) {
      for (int32_t x = 0; x < scale.sourceWidth; ++x) {
        p.source.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
      }
    }
    quillo::planBilinear(p.bilinear, scale.sourceWidth, scale.sourceHeight, scale.width,
                         scale.height);
    quillo::planNearest(p.nearest, scale.sourceWidth, scale.sourceHeight, scale.width,
                        scale.height);
  }
  return p;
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

template <typename Draw>
void measure(benchmark::State& state, const Scale& scale, Draw draw) {
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] =
      benchmark::Counter(scale.pixels(), benchmark::Counter::kIsIterationInvariantRate);
}

struct OurCase {
  Scale scale;
  Filter filter;
  bool accelerate;
  bool onPool;

  std::string name() const {
    return "scale/" + scale.name() + "/" + filterName(filter) +
           (accelerate ? "/accelerated" : "/scalar") + (onPool ? "/pool" : "/1thread");
  }
};

void runOurs(benchmark::State& state, OurCase c) {
  Pictures& p = picturesFor(c.scale);
  // The presenter's job: the same record and band kernels.
  const quillo::ScaleJob job{&p.source, &p.destination, &quillo::scalingRoutines(c.accelerate),
                             &p.nearest, &p.bilinear};
  const quillo::JobKernel band =
      c.filter == Filter::bilinear ? quillo::scaleBilinearBand : quillo::scaleNearestBand;
  if (c.onPool) {
    quillo::WorkerPool& pool = startedPool();
    measure(state, c.scale, [&] { pool.post(11, 0, c.scale.height, band, &job); });
  } else {
    measure(state, c.scale, [&] { band(&job, 0, c.scale.height); });
  }
}

std::string pixmanName(const Scale& scale, Filter filter) {
  return "pixman/" + scale.name() + "/" + filterName(filter);
}

// pixman over the same buffers. Its transform maps destination to source
// coordinates; edges repeat the border pixel, as ours clamp to it.
void runPixman(benchmark::State& state, Scale scale, Filter filter) {
  Pictures& p = picturesFor(scale);
  pixman_image_t* source = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, scale.sourceWidth, scale.sourceHeight,
      reinterpret_cast<uint32_t*>(p.source.bytes.data()), scale.sourceWidth * 4);
  pixman_image_t* destination = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, scale.width, scale.height,
      reinterpret_cast<uint32_t*>(p.destination.bytes.data()), scale.width * 4);
  if (source == nullptr || destination == nullptr) {
    state.SkipWithError("pixman_image_create_bits failed");
  } else {
    pixman_transform_t transform;
    pixman_transform_init_scale(
        &transform, pixman_double_to_fixed(double{1.0} * scale.sourceWidth / scale.width),
        pixman_double_to_fixed(double{1.0} * scale.sourceHeight / scale.height));
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(
        source, filter == Filter::bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
        nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    measure(state, scale, [&] {
      pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0,
                               scale.width, scale.height);
    });
  }
  if (source) pixman_image_unref(source);
  if (destination) pixman_image_unref(destination);
}

std::vector<OurCase> ourCases() {
  std::vector<OurCase> cases;
  // One-thread runs first: the pool's threads start only after them.
  for (bool onPool : {false, true}) {
    for (const Scale& scale : scales) {
      for (Filter filter : {Filter::bilinear, Filter::nearest}) {
        for (bool accelerate : {false, true}) cases.push_back({scale, filter, accelerate, onPool});
      }
    }
  }
  return cases;
}

void registerBenchmarks() {
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  // pixman first, so that every one of ours can be given its ratio.
  for (const Scale& scale : scales) {
    for (Filter filter : {Filter::bilinear, Filter::nearest}) {
      configure(benchmark::RegisterBenchmark(pixmanName(scale, filter).c_str(), runPixman, scale,
                                             filter));
    }
  }
  for (const OurCase& c : ourCases()) {
    configure(benchmark::RegisterBenchmark(c.name().c_str(), runOurs, c));
  }
}

// Each of ours with pixman's scaling by the same filter.
std::vector<quillo::bench::Comparison> comparisons() {
  std::vector<quillo::bench::Comparison> list;
  for (const OurCase& c : ourCases()) list.push_back({c.name(), pixmanName(c.scale, c.filter)});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerBenchmarks();
  quillo::bench::RatioReporter reporter(comparisons(), "vs_pixman");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary(
      "Summary, Mpixel/s (ratio = ours / pixman with the same filter, one thread)");
  benchmark::Shutdown();
  return 0;
}
