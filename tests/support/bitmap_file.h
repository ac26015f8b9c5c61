// Writing small Windows bitmaps into a test's game folder, so that layers can
// be made from pictures whose every pixel the test chose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quillo::test {

// A Windows bitmap of width × height pixels 0xAARRGGBB, rows given from the
// top; 24 bits drop the alpha, 32 bits keep it.
void writeBitmap(const std::filesystem::path& path, int32_t width, int32_t height,
                 const std::vector<uint32_t>& pixels, int bits = 24);

}  // namespace quillo::test
