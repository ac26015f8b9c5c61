// Mpixel/s of the image processor's heavier operations on a 1280×720 picture:
// the two-way box blur at radius 1 and 50 (running sums should make them cost
// the same), every resize method to 1920×1080 and to 640×360 (nearest and
// bilinear with the accelerated routines on the calling thread and on two
// workers, bicubic and Lanczos-2 on the calling thread) and the rotation by
// 30°. Beside them pixman's bilinear filter making a picture of the same size
// from the same source (PIXMAN_OP_SRC, one thread): a scale to the resize's
// size, and for the 1280×720 results a rotation by 30°, since pixman turns a
// bilinear scale to the same size into a plain copy.
//
//   build/bin/image_ops_bench --benchmark_min_time=0.1
//
// Names read blur/<radius>, resize/<size>/<method>/<threads>, rotate/30 and
// pixman/<what>; the "pixels" counter is result pixels per second (M =
// Mpixel/s), "vs_pixman" ours / pixman's bilinear of the same result size
// (above 1 ours is faster). A summary follows the run. Plans and buffers are
// made once, outside the timing, as the command would reuse a sized target.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "jobs/worker_pool.h"
#include "pixels/blur_filters.h"
#include "pixels/pixel_buffer.h"
#include "pixels/resampling.h"
#include "pixels/scale_job.h"
#include "pixels/scaling.h"
#include "support/ratio_reporter.h"

namespace {

using quillo::PixelBuffer;

constexpr int32_t sourceWidth = 1280;
constexpr int32_t sourceHeight = 720;

struct Size {
  int32_t width, height;

  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
  double pixels() const { return double{1.0} * width * height; }
};

constexpr Size sourceSize{sourceWidth, sourceHeight};
constexpr Size resizeSizes[] = {{1920, 1080}, {640, 360}};

void allocate(PixelBuffer& buffer, Size size) {
  if (quillo::allocatePixels(buffer, size.width, size.height) != quillo::PixelStatus::ok) {
    std::fprintf(stderr, "image_ops_bench: cannot allocate a %s buffer\n", size.name().c_str());
    std::exit(1);
  }
}

// The source picture, made once with a fixed seed: random colours over random
// alpha, so that the blur averages all four bytes.
const PixelBuffer& sourcePicture() {
  static const PixelBuffer picture = [] {
    PixelBuffer made;
    allocate(made, sourceSize);
    std::mt19937 random(20240611);
    for (int32_t y = 0; y < sourceHeight; ++y) {
      for (int32_t x = 0; x < sourceWidth; ++x) made.setPixel(x, y, random());
    }
    return made;
  }();
  return picture;
}

// A result buffer per size, shared by every benchmark of that size.
PixelBuffer& resultFor(Size size) {
  static std::map<std::string, PixelBuffer> made;
  PixelBuffer& buffer = made[size.name()];
  if (buffer.empty()) allocate(buffer, size);
  return buffer;
}

// Started by the first two-worker benchmark, which runs after every
// one-thread one, so the workers do not exist while those are timed.
quillo::WorkerPool& startedPool() {
  static quillo::WorkerPool pool;
  if (!pool.running()) pool.start(2);
  return pool;
}

template <typename Operation>
void measure(benchmark::State& state, Size result, Operation operation) {
  for (auto _ : state) {
    operation();
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] =
      benchmark::Counter(result.pixels(), benchmark::Counter::kIsIterationInvariantRate);
}

// ---- Ours ----

// The blur works in place: its cost does not depend on the pixels, so the
// picture is blurred over and over.
void runBlur(benchmark::State& state, int32_t radius) {
  PixelBuffer picture = sourcePicture();
  measure(state, sourceSize, [&] {
    quillo::blurBoth(picture, quillo::wholeRect(picture), radius, quillo::BlurAlpha::average);
  });
}

enum class Method { nearest, bilinear, bicubic, lanczos2 };

const char* methodName(Method method) {
  switch (method) {
    case Method::nearest:
      return "nearest";
    case Method::bilinear:
      return "bilinear";
    case Method::bicubic:
      return "bicubic";
    case Method::lanczos2:
      return "lanczos2";
  }
  return "";
}

// The job numbers the command posts the nearest and the bilinear resize as.
constexpr int32_t nearestJob = 11;
constexpr int32_t bilinearJob = 41;

struct ResizeCase {
  Size size;
  Method method;
  bool onPool;

  std::string name() const {
    return "resize/" + size.name() + "/" + methodName(method) + (onPool ? "/2workers" : "/1thread");
  }
};

void runResize(benchmark::State& state, ResizeCase c) {
  const PixelBuffer& source = sourcePicture();
  PixelBuffer& result = resultFor(c.size);
  const quillo::PixelRect whole = quillo::wholeRect(source);
  // The command's defaults: the whole input, in hundredths for the bilinear.
  quillo::NearestPlan nearest;
  quillo::planNearestFromRect(nearest, sourceWidth, sourceHeight, whole, c.size.width,
                              c.size.height);
  quillo::BilinearPlan bilinear;
  quillo::planBilinearFromFineRect(bilinear, sourceWidth, sourceHeight,
                                   {0, 0, int64_t{whole.right} * 100, int64_t{whole.bottom} * 100,
                                    int64_t{c.size.width} * 100, int64_t{c.size.height} * 100});
  // The image operation command's job: the same record and band kernels.
  const quillo::ScaleJob job{&source, &result, &quillo::scalingRoutines(true), &nearest, &bilinear};

  switch (c.method) {
    case Method::nearest:
    case Method::bilinear: {
      const bool isNearest = c.method == Method::nearest;
      const quillo::JobKernel kernel =
          isNearest ? quillo::scaleNearestBand : quillo::scaleBilinearBand;
      if (c.onPool) {
        quillo::WorkerPool& pool = startedPool();
        const int32_t code = isNearest ? nearestJob : bilinearJob;
        measure(state, c.size, [&] { pool.post(code, 0, c.size.height, kernel, &job); });
      } else {
        measure(state, c.size, [&] { kernel(&job, 0, c.size.height); });
      }
      break;
    }
    case Method::bicubic:
      measure(state, c.size, [&] { quillo::resizeBicubic(source, whole, result); });
      break;
    case Method::lanczos2:
      // Its one failure is memory for the scratch picture: tried once here.
      if (quillo::resizeLanczos2(source, result) != quillo::PixelStatus::ok) {
        state.SkipWithError("resizeLanczos2 failed");
        break;
      }
      measure(state, c.size,
              [&] { benchmark::DoNotOptimize(quillo::resizeLanczos2(source, result)); });
      break;
  }
}

void runRotate(benchmark::State& state) {
  PixelBuffer& result = resultFor(sourceSize);
  measure(state, sourceSize, [&] {
    quillo::rotatePicture(sourcePicture(), 30, quillo::RotationOutside::clear, result);
  });
}

// ---- pixman ----

std::string pixmanScaleName(Size size) { return "pixman/scale/" + size.name() + "/bilinear"; }
const std::string pixmanRotateName = "pixman/rotate/30/bilinear";

// pixman's bilinear over the same source, into the result buffer of `size`.
// Its transform maps result to source coordinates; edges repeat the border
// pixel, as ours clamp to it.
void runPixman(benchmark::State& state, Size size, const pixman_transform_t& transform) {
  PixelBuffer& result = resultFor(size);
  // pixman only reads the source; it takes a non-const pointer all the same.
  auto* sourceBits = const_cast<uint8_t*>(sourcePicture().bytes.data());
  pixman_image_t* source =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, sourceWidth, sourceHeight,
                               reinterpret_cast<uint32_t*>(sourceBits), sourceWidth * 4);
  pixman_image_t* destination =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, size.width, size.height,
                               reinterpret_cast<uint32_t*>(result.bytes.data()), size.width * 4);
  if (source == nullptr || destination == nullptr) {
    state.SkipWithError("pixman_image_create_bits failed");
  } else {
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    measure(state, size, [&] {
      pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0,
                               size.width, size.height);
    });
  }
  if (source) pixman_image_unref(source);
  if (destination) pixman_image_unref(destination);
}

void runPixmanScale(benchmark::State& state, Size size) {
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform,
                              pixman_double_to_fixed(double{1.0} * sourceWidth / size.width),
                              pixman_double_to_fixed(double{1.0} * sourceHeight / size.height));
  runPixman(state, size, transform);
}

// About the picture's centre: move the centre to the origin, turn, move back.
// Each pixman step multiplies onto the left, the side farther from the result
// coordinates, so the steps come in that order.
void runPixmanRotate(benchmark::State& state) {
  pixman_transform_t transform;
  pixman_transform_init_translate(&transform, pixman_int_to_fixed(-(sourceWidth / 2)),
                                  pixman_int_to_fixed(-(sourceHeight / 2)));
  pixman_transform_rotate(&transform, nullptr, pixman_double_to_fixed(0.8660254037844387),
                          pixman_double_to_fixed(0.5));
  pixman_transform_translate(&transform, nullptr, pixman_int_to_fixed(sourceWidth / 2),
                             pixman_int_to_fixed(sourceHeight / 2));
  runPixman(state, sourceSize, transform);
}

// ---- Registration and the summary ----

std::vector<ResizeCase> resizeCases() {
  std::vector<ResizeCase> cases;
  // One-thread runs first: the pool's threads start only after them.
  for (const Size& size : resizeSizes) {
    for (Method method : {Method::nearest, Method::bilinear, Method::bicubic, Method::lanczos2}) {
      cases.push_back({size, method, false});
    }
  }
  for (const Size& size : resizeSizes) {
    for (Method method : {Method::nearest, Method::bilinear}) cases.push_back({size, method, true});
  }
  return cases;
}

// Each of ours with the pixman benchmark of the same result size.
std::vector<quillo::bench::Comparison> comparisons() {
  std::vector<quillo::bench::Comparison> list = {{"blur/radius1", pixmanRotateName},
                                                 {"blur/radius50", pixmanRotateName},
                                                 {"rotate/30", pixmanRotateName}};
  for (const ResizeCase& c : resizeCases()) list.push_back({c.name(), pixmanScaleName(c.size)});
  return list;
}

void registerBenchmarks() {
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  // pixman first, so that every one of ours can be given its ratio.
  for (const Size& size : resizeSizes) {
    configure(benchmark::RegisterBenchmark(pixmanScaleName(size).c_str(), runPixmanScale, size));
  }
  configure(benchmark::RegisterBenchmark(pixmanRotateName.c_str(), runPixmanRotate));
  configure(benchmark::RegisterBenchmark("blur/radius1", runBlur, 1));
  configure(benchmark::RegisterBenchmark("blur/radius50", runBlur, 50));
  configure(benchmark::RegisterBenchmark("rotate/30", runRotate));
  for (const ResizeCase& c : resizeCases()) {
    configure(benchmark::RegisterBenchmark(c.name().c_str(), runResize, c));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerBenchmarks();
  quillo::bench::RatioReporter reporter(comparisons(), "vs_pixman");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printSummary("Summary, Mpixel/s of the result (ratio = ours / pixman's bilinear)");
  benchmark::Shutdown();
  return 0;
}
