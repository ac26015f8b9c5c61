// Writing image containers (`qpack container`): a sequence of pictures as
// JPEG streams, each with an optional grey JPEG of its alpha channel,
// scrambled, behind the header and tables the engine reads
// (src/image/image_container.h; the layout is in docs/formats.md).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pixels/pixel_buffer.h"

namespace quillo::qpack {

// Every stream is written at this libjpeg quality, with the colour components
// at full resolution (no chroma subsampling), so that sharp colour edges of
// sprites and faces survive.
constexpr int containerJpegQuality = 90;

// The two JPEG streams of one image, not yet scrambled; `alpha` is empty for
// a container without alpha.
struct ContainerStreams {
  std::vector<uint8_t> colour;
  std::vector<uint8_t> alpha;
};

// The picture's B, G, R bytes as a three-component JPEG.
std::vector<uint8_t> encodeColourJpeg(const PixelBuffer& picture);
// width × height one-byte samples, rows from the top, as a one-component JPEG.
// Any size libjpeg takes (up to 65500 a side), wider than a picture may be.
std::vector<uint8_t> encodeGreyJpeg(std::span<const uint8_t> samples, int32_t width,
                                    int32_t height);
// The picture's streams: its colours, and with `alpha` its alpha bytes as grey.
ContainerStreams containerStreamsOf(const PixelBuffer& picture, bool alpha);

// The container file: the header (magic "QIMGSEQ1", the image count, the alpha
// flag 1 or 0, the three header values, 4 zero bytes), the offset table, the
// two length tables, then each image's colour stream and alpha stream back to
// back, each scrambled. With alpha 0 the alpha streams are left out and their
// lengths are 0.
std::vector<uint8_t> assembleImageContainer(std::span<const ContainerStreams> images, bool alpha,
                                            const std::array<int32_t, 3>& headerValues);

// Reads a picture file: PNG, Windows bitmap, JPEG or GIF, told apart by their
// first bytes. False (with `problem`) for anything else or a file the decoder
// refuses.
bool readPictureFile(const std::filesystem::path& path, PixelBuffer& picture, std::string& problem);

// `qpack container`: the pictures in order as a container at `output` (its
// folders are made when missing). The header values are the first picture's
// width and height and the JPEG quality.
bool makeImageContainer(const std::filesystem::path& output,
                        std::span<const std::filesystem::path> pictures, bool alpha,
                        std::string& problem);

}  // namespace quillo::qpack
