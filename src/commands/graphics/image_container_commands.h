// The image container commands: attach a container file of JPEG images to a
// layer and show one of them, release it, and read its header values.
#pragma once

#include <cstdint>

namespace quillo {

struct Engine;
struct ObjectNode;

// imageContainer layer, [number], file, image: loads the container file,
// attaches it to the layer (releasing the one it had) and shows an image.
int imageContainerCommand(Engine& engine);
// releaseImageContainer layer, [number]: frees the layer's container.
int releaseImageContainerCommand(Engine& engine);
// imageContainerInformation layer, [number], result, imageCount | headerValue1
// | headerValue2 | headerValue3: stores the answer the first given selector
// asks for; 0 when the layer has no container.
int imageContainerInformationCommand(Engine& engine);

// Decodes image `image` (held to the container's range) of the container
// attached to the node's layer into the layer, resizing it to the picture.
// Nothing happens without a container or when it holds no image.
void showContainerImage(Engine& engine, ObjectNode& node, int64_t image);

}  // namespace quillo
