// A 1280×720 frame of ten full-screen layers — an opaque background, then
// mixed blend modes, opacities and per-pixel alpha, one layer through a
// transition mask — composed and presented 1:1, as a game's busiest scene
// costs every frame. Measured on one and on two workers, for a full redraw and
// for the redraw after one 64×64 sprite moved by a pixel. Beside it, pixman
// composes the same ten layers with its nearest operators (one thread: pixman
// has no worker pool of its own), the peer a porter would otherwise reach for.
//
//   build/bin/compose_bench
//
// Time is per frame; "frames" is frames per second.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/object_roots.h"
#include "display/presentation.h"
#include "graphics/graphics_tables.h"
#include "graphics/layers.h"
#include "objects/object_tree_state.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace quillo;

// The frame size is shared by the engine scene, the pixman peer and the sprite's bounce limit of
// 1216 (1280 − 64).
constexpr int32_t width = 1280;
constexpr int32_t height = 720;

// One layer of the frame. opacity runs to 256, which is fully opaque. hasAlpha picks per-pixel
// alpha in fillRandom. masked sends the layer through the hidden "mask" layer, or pixman's a8
// wipe. peerOp is the pixman operator that composes the same layer.
struct LayerPlan {
  BlendMode mode;
  int16_t opacity;
  uint8_t hasAlpha;
  bool masked;
  pixman_op_t peerOp;
};

// Bottom to top.
const LayerPlan plans[] = {
    {BlendMode::normal, 256, 0, false, PIXMAN_OP_SRC},
    {BlendMode::multiply, 256, 1, false, PIXMAN_OP_MULTIPLY},
    {BlendMode::screen, 200, 0, false, PIXMAN_OP_SCREEN},
    {BlendMode::normal, 256, 1, false, PIXMAN_OP_OVER},
    {BlendMode::overlay, 180, 1, false, PIXMAN_OP_OVERLAY},
    {BlendMode::add, 128, 0, false, PIXMAN_OP_ADD},
    {BlendMode::normal, 256, 0, true, PIXMAN_OP_OVER},
    {BlendMode::normal, 256, 1, false, PIXMAN_OP_OVER},
    {BlendMode::difference, 100, 0, false, PIXMAN_OP_DIFFERENCE},
    {BlendMode::softLight, 256, 1, false, PIXMAN_OP_SOFT_LIGHT},
};
// Counts the plans above, ten. The engine scene and the peer both loop over exactly this many
// layers.
constexpr int layerCount = sizeof plans / sizeof plans[0];

// Fills y-major with random colour. Each test in the alpha choice draws a fresh number, so about
// 1/3 of pixels come out opaque, 2/9 transparent and 4/9 take any alpha from 0 to 255. Scene and
// PeerScene both seed 99 and fill the ten planned layers in the same order, so pixman composes the
// same pixels the engine does.
void fillRandom(PixelBuffer& pixels, std::mt19937& random, bool alpha) {
  for (int32_t y = 0; y < pixels.height; ++y) {
    for (int32_t x = 0; x < pixels.width; ++x) {
      const uint32_t a = alpha ? (random() % 3 == 0   ? 255
                                  : random() % 3 == 1 ? 0
                                                      : random() & 255)
                               : 255;
      pixels.setPixel(x, y, (random() & 0xFFFFFFu) | a << 24);
    }
  }
}

// An engine with its main window's set of ten layers and a sprite on top.
struct Scene {
  // Declared before engine because engine is built from it, and members are constructed in
  // declaration order.
  HeadlessPlatform platform;
  Engine engine{platform};
  ObjectNode* sprite = nullptr;

  // width and height are written on both sides of createWindowRecords, so the main record holds
  // 1280×720 when createWindow runs.
  explicit Scene(int workers) {
    engine.errors.dialogEnabled = 0;
    WindowRecord& main = engine.display.windows[0];
    main.width = width;
    main.height = height;
    createWindowRecords(engine);
    main.width = width;
    main.height = height;
    createWindow(engine, 0, "bench");
    allocatePresentBuffer(engine, width, height);
    createRootObjects(engine);
    selectPixelRoutines(engine);
    // The benchmark's argument, 1 or 2, sets the worker count.
    engine.threads.pool.start(workers);
    std::mt19937 random(99);
    // The ten layers get keys 1 to 10 in plan order, the mask gets key 0 and the sprite gets key
    // 100.
    for (int i = 0; i < layerCount; ++i)
      add("L" + std::to_string(i), i + 1, width, height, plans[i], random);
    // Hidden, so it is not drawn itself; it only serves as the transition mask that the masked
    // layer names.
    add("mask", 0, width, height, plans[0], random)->layer->visible = 0;
    // A 64×64 sprite with plans[3]: normal, opaque, per-pixel alpha.
    sprite = add("sprite", 100, 64, 64, plans[3], random);
    // One untimed full frame, so the timed loops start with every dirty area already cleared.
    frame();
  }

  // Creates the node, gives it a layer record and pixels of w×h, fills them and copies the plan's
  // settings onto the layer. invalidateInParents then marks the layer's area so the next frame
  // draws it.
  ObjectNode* add(const std::string& name, int64_t key, int32_t w, int32_t h, const LayerPlan& plan,
                  std::mt19937& random) {
    ObjectNode* node = createNode(engine, engine.objects.layers, "W0/" + name, false, key);
    Layer& layer = *newLayerRecord(engine, *node);
    layer.width = w;
    layer.height = h;
    allocateLayerPixels(engine, layer.pixels, layer.pixelShare, w, h);
    fillRandom(layer.pixels, random, plan.hasAlpha != 0);
    layer.blendMode = static_cast<int8_t>(plan.mode);
    layer.opacity = plan.opacity;
    layer.hasAlpha = plan.hasAlpha;
    if (plan.masked) {
      layer.transitionMaskName = "mask";
      layer.transitionProgress = 128;
      layer.transitionSoftness = 64;
    }
    invalidateInParents(engine, *node);
    return node;
  }

  // Dirty areas are reset only after presenting, so each call composes and presents exactly what
  // was invalidated since the last call.
  void frame() {
    composeWindows(engine);
    presentWindows(engine);
    resetDirtyAreas(engine);
  }
};

// markForRecomposition on the root layer set forces the whole frame to be redrawn on every
// iteration. Without it, nothing would be dirty after the constructor's frame.
void composeFull(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  Layer& set = *scene.engine.display.windows[0].rootLayerSet->layer;
  for (auto _ : state) {
    markForRecomposition(set);
    scene.frame();
  }
  // One frame per iteration, reported as a rate, gives frames per second.
  state.counters["frames"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// Invalidates before and after the move, so both the old and the new 64×64 area are redrawn. Once
// x reaches 1216 or 0, step flips between +1 and −1 and the sprite walks back.
void composeAfterSpriteMove(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  Layer& sprite = *scene.sprite->layer;
  int64_t step = 1;
  for (auto _ : state) {
    invalidateInParents(scene.engine, *scene.sprite);
    sprite.x += step;
    if (sprite.x <= 0 || sprite.x >= width - 64) step = -step;
    invalidateInParents(scene.engine, *scene.sprite);
    scene.frame();
  }
  state.counters["frames"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// pixman: the same layers, premultiplied, with a solid mask for opacity and
// the transition mask as an a8 picture.
struct PeerScene {
  // Premultiplied layer words that the pixman images in images are built over. Moving an inner
  // vector when the outer one grows keeps its buffer, so each image's bits stay valid.
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<pixman_image_t*> images;
  std::vector<pixman_image_t*> masks;
  // The destination. It is never cleared between frames: layer 0 is SRC with no mask, so each
  // compose begins by overwriting all of it.
  std::vector<uint32_t> frameBytes;
  std::vector<uint8_t> wipeBytes;
  pixman_image_t* frame = nullptr;
  pixman_image_t* wipe = nullptr;

  PeerScene() {
    std::mt19937 random(99);
    PixelBuffer buffer;
    if (allocatePixels(buffer, width, height) != quillo::PixelStatus::ok) std::abort();
    for (const LayerPlan& plan : plans) {
      fillRandom(buffer, random, plan.hasAlpha != 0);
      std::vector<uint32_t>& layer = pixels.emplace_back(size_t{width} * height);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const uint32_t p = buffer.pixel(x, y);
          const uint32_t a = p >> 24;
          // Premultiplies with truncation. For example, channel 200 at alpha 128 gives 25600 / 255
          // = 100.
          auto channel = [&](int shift) { return ((p >> shift & 255) * a / 255) << shift; };
          layer[size_t{static_cast<uint32_t>(y)} * width + x] =
              channel(0) | channel(8) | channel(16) | a << 24;
        }
      }
      images.push_back(
          pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, layer.data(), width * 4));
      // A solid mask whose 16-bit alpha stands for the opacity. For example, 200 gives 200 × 255 =
      // 51000 of 65535, about 0.78, close to the engine's 200/256.
      pixman_color_t colour{0, 0, 0,
                            static_cast<uint16_t>(std::min(plan.opacity, int16_t{256}) * 255)};
      // Opaque layers get no mask, which is why the destructor and compose both allow null here.
      masks.push_back(plan.opacity < 256 ? pixman_image_create_solid_fill(&colour) : nullptr);
    }
    wipeBytes.assign(size_t{width} * height, 0);
    for (uint8_t& value : wipeBytes) value = static_cast<uint8_t>(random());
    wipe = pixman_image_create_bits(PIXMAN_a8, width, height,
                                    reinterpret_cast<uint32_t*>(wipeBytes.data()), width);
    frameBytes.assign(size_t{width} * height, 0);
    frame = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, frameBytes.data(), width * 4);
  }
  ~PeerScene() {
    for (pixman_image_t* image : images) pixman_image_unref(image);
    for (pixman_image_t* mask : masks)
      if (mask) pixman_image_unref(mask);
    pixman_image_unref(wipe);
    pixman_image_unref(frame);
  }
  void compose() {
    for (int i = 0; i < layerCount; ++i) {
      // The masked layer takes the a8 wipe in place of its opacity mask; that plan's opacity is
      // 256 anyway.
      pixman_image_t* mask = plans[i].masked ? wipe : masks[static_cast<size_t>(i)];
      pixman_image_composite32(plans[i].peerOp, images[static_cast<size_t>(i)], mask, frame, 0, 0,
                               0, 0, 0, 0, width, height);
    }
  }
};

// The scene is built once outside the loop, so only the ten composites are timed.
void pixmanFull(benchmark::State& state) {
  PeerScene scene;
  for (auto _ : state) scene.compose();
  state.counters["frames"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// The registered names gain the argument and, through UseRealTime, a "/real_time" suffix. main
// looks results up by those full names.
BENCHMARK(composeFull)
    ->Name("compose/full/workers")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(composeAfterSpriteMove)
    ->Name("compose/spriteMoved/workers")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(pixmanFull)->Name("pixman/full/1thread")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time per frame for the ratio line after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps only plain iteration runs without errors, leaving out aggregates. Microsecond results
  // are scaled by 1e-3, so every stored value is in milliseconds, which matches the other
  // benchmarks' unit.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        milliseconds[run.benchmark_name()] =
            run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1e-3 : 1);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // operator[] yields 0 for a run that did not happen, for example one left out by a filter. The
  // checks below then drop that line instead of dividing by zero.
  const double peer = reporter.milliseconds["pixman/full/1thread/real_time"];
  std::printf("\nms per frame (ratio = pixman / ours; above 1 ours is faster)\n");
  for (const char* name : {"compose/full/workers/1", "compose/full/workers/2",
                           "compose/spriteMoved/workers/1", "compose/spriteMoved/workers/2"}) {
    const double ours = reporter.milliseconds[std::string(name) + "/real_time"];
    // For example, a peer at 20 ms and ours at 5 ms prints a ratio of 4.00.
    if (ours > 0 && peer > 0)
      std::printf("%-32s %8.3f ms   ratio %6.2f\n", name, ours, peer / ours);
  }
  benchmark::Shutdown();
  return 0;
}
