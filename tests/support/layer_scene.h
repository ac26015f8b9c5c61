// Building layer scenes in tests without image files.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillo {
struct Engine;
struct Layer;
struct ObjectNode;
}  // namespace quillo

namespace quillo::test {

// The node of a plain layer at the absolute `path` with a record of the given rectangle
// and a cleared picture of its size, marked in the sets above it.
ObjectNode& addLayer(Engine& engine, std::string_view path, int64_t key, int64_t x, int64_t y,
                     int32_t width, int32_t height);

// Every pixel of the layer becomes `colour` (0xAARRGGBB).
void fillLayer(Layer& layer, uint32_t colour);

// The bytes of every layer record's pixels in the tree, each record once:
// what the media budget must hold for them.
uint64_t pixelBytesInTree(const Engine& engine);

}  // namespace quillo::test
