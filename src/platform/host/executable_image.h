// How big our own executable was as linked, so that data appended after it (a pack
// archive) can be found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/host_services.h"

namespace quillo::host {

// The size of a little-endian ELF file (32- or 64-bit) as its headers describe it:
// the furthest end of the ELF header, the program and section header tables, every
// segment's and every section's bytes in the file. 0 when the data is not such a
// file, is malformed, or describes bytes beyond size or beyond 4 GiB.
uint32_t elfImageSize(const uint8_t* data, size_t size);

// The file's size, its image size (reading only the headers and tables) and up to
// 16 bytes found right after the image.
ExecutableImage inspectExecutableFile(const std::filesystem::path& path);

}  // namespace quillo::host
