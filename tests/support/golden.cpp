/*
 * Compares a test's BGRA picture with a PNG golden and, on any failure, leaves the picture and a
 * diff beside the golden. readPng loads a golden as one uint32 per pixel through libpng's
 * simplified API. matchesGolden first checks the update switch, which rewrites the golden and
 * passes without comparing. Otherwise the golden is looked up, read and size-checked. A failure at
 * any of those steps, or any differing pixel, writes NAME.new.png and NAME.diff.png and returns a
 * failure message; a full match deletes those two files.
 */
#include "support/golden.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/png_encode.h"

#ifndef QUILLO_SOURCE_DIR
#error "the golden helper needs QUILLO_SOURCE_DIR to find tests/golden"
#endif

namespace quillo::test {

namespace fs = std::filesystem;

namespace {

// A golden larger than this is taken for a damaged header rather than allocated.
constexpr uint64_t maxGoldenPixels = uint64_t{1} << 26;

// Pure red cannot come out of dimmedGrey, whose three channels are always equal, so differing
// pixels stay distinct from equal ones.
constexpr uint32_t differingMark = 0xFFFF0000;  // opaque red

// What an equal pixel shows in the diff: the golden's brightness, halved so that
// the red marks stand out, and opaque so that transparent pictures stay visible.
uint32_t dimmedGrey(uint32_t pixel) {
  const uint32_t red = (pixel >> 16) & 0xFF;
  const uint32_t green = (pixel >> 8) & 0xFF;
  const uint32_t blue = pixel & 0xFF;
  // The weights add up to 256, so shifting by 9 divides by 512 and halves the brightness: white
  // gives 255 × 256 >> 9 = 65280 >> 9 = 127.
  const uint32_t level = (red * 77 + green * 150 + blue * 29) >> 9;
  return 0xFF000000 | level << 16 | level << 8 | level;
}

std::string hex(uint32_t pixel) {
  char text[16];
  // 16 bytes hold "0x", eight hex digits and the terminator.
  std::snprintf(text, sizeof text, "0x%08X", pixel);
  return text;
}

bool updateRequested() {
  const char* value = std::getenv("QUILLO_UPDATE_GOLDEN");
  // Unset, empty and "0" all leave update mode off; any other value turns it on.
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// RGBA, so that the alpha bytes survive.
bool writePng(const fs::path& file, const uint32_t* pixels, int width, int height, int pitch) {
  const std::vector<uint8_t> png = encodePng(pixels, width, height, pitch, true);
  // An empty result from encodePng is taken as failure, so no file is created.
  if (png.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // The stream's state reports a failed open or a failed write.
  return static_cast<bool>(out);
}

void removeIfPresent(const fs::path& file) {
  // Errors, such as the file not existing, are ignored.
  std::error_code ignored;
  fs::remove(file, ignored);
}

}  // namespace

fs::path goldenFolder() { return fs::path(QUILLO_SOURCE_DIR) / "tests" / "golden"; }

bool readPng(const fs::path& file, Picture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  // The product is taken in 64 bits so that two large 32-bit dimensions cannot wrap; 2^26 pixels
  // is 256 MiB of uint32 pixels.
  if (uint64_t{image.width} * image.height > maxGoldenPixels) {
    error = "the picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            ", too large for a golden";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: the engine's pixel order
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  // Frees the image whether it succeeds or not.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  // The caller's Picture is changed only on success, so a failed read leaves it as it was.
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels = std::move(pixels);
  return true;
}

::testing::AssertionResult matchesGolden(std::string_view name, const uint32_t* pixels, int width,
                                         int height, int pitch, const fs::path& folder) {
  // Rejects anything that cannot be a picture. The pitch counts pixels between row starts, so it
  // must be at least the width.
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) {
    return ::testing::AssertionFailure() << "golden " << name << ": no picture to compare ("
                                         << width << "x" << height << ", pitch " << pitch << ")";
  }
  const std::string base(name);
  const fs::path goldenFile = folder / (base + ".png");
  const fs::path newFile = folder / (base + ".new.png");
  const fs::path diffFile = folder / (base + ".diff.png");
  // Reads through the pitch, so padding after each row is never compared.
  auto actual = [&](int x, int y) { return pixels[static_cast<size_t>(y) * pitch + x]; };

  // Update mode writes the golden without reading it, which also creates a golden that did not
  // exist.
  if (updateRequested()) {
    if (!writePng(goldenFile, pixels, width, height, pitch)) {
      return ::testing::AssertionFailure() << "cannot write golden " << goldenFile.string();
    }
    removeIfPresent(newFile);
    removeIfPresent(diffFile);
    return ::testing::AssertionSuccess();
  }

  Picture golden;
  std::string error;
  std::ostringstream problem;
  std::vector<uint32_t> diff;  // width x height; stays empty when the diff is the new picture
  // fs::exists with an error_code returns false instead of throwing when the status cannot be
  // read.
  std::error_code unknown;     // a golden that cannot even be looked at counts as missing
  if (!fs::exists(goldenFile, unknown)) {
    problem << "no golden " << goldenFile.string();
  } else if (!readPng(goldenFile, golden, error)) {
    problem << "cannot read golden " << goldenFile.string() << ": " << error;
  } else if (golden.width != width || golden.height != height) {
    problem << "golden " << goldenFile.string() << " is " << golden.width << "x" << golden.height
            << ", the picture is " << width << "x" << height;
  } else {
    diff.resize(static_cast<size_t>(width) * height);
    size_t differing = 0;
    int firstX = 0, firstY = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The golden was read packed, with its width as its pitch; the actual picture goes through
        // actual() and the caller's pitch.
        const uint32_t expected = golden.pixels[static_cast<size_t>(y) * width + x];
        const bool equal = expected == actual(x, y);
        diff[static_cast<size_t>(y) * width + x] = equal ? dimmedGrey(expected) : differingMark;
        if (equal) continue;
        // The scan is row-major, so the first difference is the topmost, then the leftmost;
        // differing++ == 0 holds only for it.
        if (differing++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    if (differing == 0) {
      removeIfPresent(newFile);
      removeIfPresent(diffFile);
      return ::testing::AssertionSuccess();
    }
    const uint32_t expected = golden.pixels[static_cast<size_t>(firstY) * width + firstX];
    problem << differing << (differing == 1 ? " pixel differs" : " pixels differ")
            << " from golden " << goldenFile.string() << "; first at (" << firstX << ", " << firstY
            << "): golden " << hex(expected) << ", actual " << hex(actual(firstX, firstY));
  }

  const bool newWritten = writePng(newFile, pixels, width, height, pitch);
  // With no golden to compare against, the diff is the new picture itself; otherwise the packed
  // diff buffer uses the width as its pitch.
  const bool diffWritten = diff.empty() ? writePng(diffFile, pixels, width, height, pitch)
                                        : writePng(diffFile, diff.data(), width, height, width);
  problem << "\n  " << (newWritten ? "wrote " : "could not write ") << newFile.string() << "\n  "
          << (diffWritten ? "wrote " : "could not write ") << diffFile.string()
          << "\n  (QUILLO_UPDATE_GOLDEN=1 accepts the picture as the new golden)";
  return ::testing::AssertionFailure() << problem.str();
}

::testing::AssertionResult matchesGolden(std::string_view name, const Picture& picture,
                                         const fs::path& folder) {
  // Negative sizes are clamped to zero before the cast to size_t, so they do not become huge
  // counts; the pointer overload then refuses them.
  if (picture.pixels.size() < static_cast<size_t>(std::max(picture.width, 0)) *
                                  static_cast<size_t>(std::max(picture.height, 0))) {
    return ::testing::AssertionFailure()
           << "golden " << name << ": the picture holds fewer pixels than its size";
  }
  // Picture pixels are packed, so the width serves as the pitch.
  return matchesGolden(name, picture.pixels.data(), picture.width, picture.height, picture.width,
                       folder);
}

}  // namespace quillo::test
