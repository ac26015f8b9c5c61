// Drives the image operation command with arbitrary argument records against
// a small layer scene: whatever the numbers, the command reports or works,
// and never reads or writes outside a picture.
//
// Input: three bytes of scene (input width, height, alpha use), then records
// of nine bytes each: an argument number and a little-endian 64-bit value.
// Path arguments take one of a few layer names by their value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "commands/graphics/image_operation_command.h"
#include "core/engine.h"
#include "core/object_roots.h"
#include "graphics/graphics_tables.h"
#include "graphics/layer.h"
#include "graphics/layers.h"
#include "objects/object_tree.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace quillo;

constexpr std::array<const char*, 6> layerNames{"in",   "out",       "mask",
                                                "set/", "set/child", "missing"};

void addLayer(Engine& engine, const char* path, int32_t width, int32_t height, uint8_t seed,
              uint8_t hasAlpha) {
  ObjectNode* node = createNode(engine, engine.objects.layers, path, false, 1);
  if (!node) return;
  Layer* layer = newLayerRecord(engine, *node);
  if (!layer || !allocateLayerPixels(engine, layer->pixels, layer->pixelShare, width, height))
    return;
  layer->width = width;
  layer->height = height;
  layer->hasAlpha = hasAlpha;
  for (size_t i = 0; i < layer->pixels.bytes.size(); ++i) {
    layer->pixels.bytes[i] = static_cast<uint8_t>(i * 37 + seed);
  }
}

bool isPathArgument(int number) { return number <= 3 || number == 11; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  std::ostringstream echo;
  HeadlessPlatform platform(echo);
  Engine engine{platform};
  engine.errors.dialogEnabled = 0;
  if (createRootObjects(engine) != 0) return 0;
  selectPixelRoutines(engine);
  const int32_t width = 1 + data[0] % 48;
  const int32_t height = 1 + data[1] % 48;
  const uint8_t hasAlpha = data[2] & 1;
  addLayer(engine, "W0/in", width, height, 1, hasAlpha);
  addLayer(engine, "W0/out", height, width, 2, 1);
  addLayer(engine, "W0/mask", width + 3, height + 1, 3, 0);
  createLayerSet(engine, "W0/set", 20, 12, 4);
  addLayer(engine, "W0/set/child", 5, 7, 5, 1);

  Arguments& args = engine.vm.args;
  args.position.fill(0);
  args.fetchedCount = 0;
  for (size_t at = 3; at + 9 <= size && args.fetchedCount < 40; at += 9) {
    const int number = data[at] % 70;
    int64_t value;
    std::memcpy(&value, data + at + 1, 8);
    if (args.position[number] != 0) continue;
    FetchedArgument& argument = args.at[++args.fetchedCount];
    argument.number = number;
    argument.value = value;
    argument.text = isPathArgument(number)
                        ? std::string(layerNames[static_cast<uint64_t>(value) % layerNames.size()])
                        : std::string();
    args.position[number] = args.fetchedCount;
  }
  runImageOperation(engine);
  return 0;
}
