// Giving a layer the picture of an image file.
#pragma once

#include <string_view>

namespace quillo {

struct Engine;
struct Layer;

// Finds the image `name` among the game's files, decodes it by its type and
// makes it the layer's picture, size and alpha use: 0, or -1 after a report.
// A missing image is no error: the layer becomes 1 × 1 and transparent. A
// picture that fails to decode leaves the layer as it was.
int loadLayerImage(Engine& engine, Layer& layer, std::string_view name);

// The layer becomes 1 × 1 with its one pixel transparent grey and no alpha use:
// 0, or -1 when even that buffer cannot be had.
int clearLayerImage(Engine& engine, Layer& layer);

}  // namespace quillo
