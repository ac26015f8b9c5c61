/*
 * Builds layer scenes for tests by hand. addLayer creates a node in the engine's layer tree, gives
 * it a new layer record with the rectangle and freshly allocated pixels, and invalidates the nodes
 * above it. fillLayer paints every pixel of a record, and pixelBytesInTree sums the pixel bytes of
 * each distinct record.
 */
#include "support/layer_scene.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "core/engine.h"
#include "graphics/layers.h"

namespace quillo::test {

ObjectNode& addLayer(Engine& engine, std::string_view path, int64_t key, int64_t x, int64_t y,
                     int32_t width, int32_t height) {
  // A null node means the path could not be created; the function throws because it must return a
  // reference.
  ObjectNode* node = createNode(engine, engine.objects.layers, path, false, key);
  if (!node) throw std::runtime_error("cannot create layer " + std::string(path));
  Layer& layer = *newLayerRecord(engine, *node);
  layer.x = x;
  layer.y = y;
  layer.width = width;
  layer.height = height;
  EXPECT_TRUE(allocateLayerPixels(engine, layer.pixels, layer.pixelShare, width, height));
  invalidateInParents(engine, *node);
  return *node;
}

void fillLayer(Layer& layer, uint32_t colour) {
  for (int32_t y = 0; y < layer.pixels.height; ++y)
    for (int32_t x = 0; x < layer.pixels.width; ++x) layer.pixels.setPixel(x, y, colour);
}

uint64_t pixelBytesInTree(const Engine& engine) {
  // Collected in a set so that a record reached from several nodes is counted once.
  std::set<const Layer*> records;
  for (const auto& node : engine.objects.layers.nodes) {
    if (node->layer) records.insert(node->layer);
  }
  uint64_t bytes = 0;
  for (const Layer* layer : records) bytes += layer->pixels.bytes.size();
  return bytes;
}

}  // namespace quillo::test
