// Loading pictures into layers from a game's files: the decoder chosen by the
// file's type, its failures as numbered reports, and the layer left whole.
#include "graphics/layer_images.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/png_encode.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "graphics/layer.h"
#include "support/layer_scene.h"
#include "support/script_run.h"

namespace quillo {
namespace {

void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// An 8-bit bitmap that says it is run-length compressed.
std::vector<uint8_t> compressedBitmap() {
  // The file holds a 54-byte header, a 256-entry palette of 4 bytes each and 4 bytes of pixel
  // data.
  std::vector<uint8_t> file(54 + 1024 + 4, 0);
  file[0] = 'B';
  file[1] = 'M';
  // Splits the pixel data offset 1078 into a low byte of 54 and a high byte of 4.
  file[10] = 54 + 1024 % 256;
  file[11] = (54 + 1024) / 256;
  // The size of the bitmap info header.
  file[14] = 40;
  file[18] = 1;  // width
  file[22] = 1;  // height
  file[26] = 1;  // planes
  file[28] = 8;  // bits
  file[30] = 1;  // run-length compression
  return file;
}

using test::pixelBytesInTree;

const Layer& layerNamed(test::ScriptRun& run, std::string_view path) {
  const ObjectNode* node = findNode(run.engine, run.engine.objects.layers, path, findPlain);
  EXPECT_NE(node, nullptr) << path;
  return *node->layer;
}

TEST(LayerImages, AMissingPictureIsATransparentPixelAndTransparentPixelsTurnGrey) {
  test::ScriptRun run;
  const std::vector<uint32_t> pixels{0xFF102030, 0x00FFFFFF, 0x80405060, 0xFF000000};
  writeBytes(run.game.path() / "alpha.png", encodePng(pixels.data(), 2, 2, 2, true));
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="missing", file="nowhere.png", order=1
layer name="alpha", file="alpha.png", order=2
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer& missing = layerNamed(run, "W0/missing");
  EXPECT_EQ(missing.width, 1);
  // A missing file gives a 1-pixel layer of transparent grey that reports no alpha, and no error
  // is reported.
  EXPECT_EQ(missing.pixels.pixel(0, 0), 0x00808080u);
  EXPECT_EQ(missing.hasAlpha, 0);
  const Layer& layer = layerNamed(run, "W0/alpha");
  EXPECT_EQ(layer.width, 2);
  EXPECT_EQ(layer.hasAlpha, 1);
  EXPECT_EQ(layer.pixels.pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(layer.pixels.pixel(1, 0), 0x00808080u);  // was transparent white
}

TEST(LayerImages, AFailedDecodeIsReportedAndKeepsTheLayer) {
  test::ScriptRun run;
  writeBytes(run.game.path() / "rle.bmp", compressedBitmap());
  const std::vector<uint32_t> pixel{0xFF00FF00};
  writeBytes(run.game.path() / "green.png", encodePng(pixel.data(), 1, 1, 1, false));
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="a", file="green.png", order=1
layer name="a", file="rle.bmp"
quit
)");
  // The failed decode is reported once, with the compressed bitmap error.
  EXPECT_EQ(run.errors(), std::vector<int>{error::compressedBitmap});
  const Layer& layer = layerNamed(run, "W0/a");
  // The layer keeps the green picture it held before the failed load.
  EXPECT_EQ(layer.pixels.pixel(0, 0), 0xFF00FF00u);
}

TEST(LayerImages, APictureTakesItsShareOfTheMediaBudgetOnceAndPastItIsRefused) {
  test::ScriptRun run;
  // 3 MiB: the window's set and one 512 × 512 picture fit, two do not.
  std::ofstream(run.game.path() / "quillo.ini") << "mediaMemoryLimit = 3\n";
  const std::vector<uint32_t> big(512 * 512, 0xFF336699);
  writeBytes(run.game.path() / "big.png", encodePng(big.data(), 512, 512, 512, false));
  const std::vector<uint32_t> pixel{0xFF00FF00};
  writeBytes(run.game.path() / "green.png", encodePng(pixel.data(), 1, 1, 1, false));
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="a", file="big.png", order=1
layer name="a", file="big.png"
layer name="b", file="big.png", order=2
quit
)");
  // Over itself the picture fits; a second one is past the budget.
  EXPECT_EQ(run.errors(), std::vector<int>{error::outOfMemory});
  // Layer b is still created even though its picture is refused.
  ASSERT_NE(findNode(run.engine, run.engine.objects.layers, "W0/b", findPlain), nullptr);
  EXPECT_EQ(layerNamed(run, "W0/a").pixels.width, 512);
  EXPECT_TRUE(layerNamed(run, "W0/b").pixels.empty());
  // Memory in use matches the pixel bytes left in the tree, so a replaced picture's memory has
  // been returned.
  EXPECT_EQ(run.engine.mediaMemory.used(), pixelBytesInTree(run.engine));
}

TEST(LayerImages, ADecodeStoppedBecauseTheRunMustEndEndsItWithoutAReport) {
  struct StoppingPlatform : test::RecordingPlatform {
    // Reports a request to end the run when the flag is set.
    bool terminationRequested() override { return endAsked; }
    bool endAsked = false;
  };
  for (const bool endAsked : {false, true}) {
    SCOPED_TRACE(endAsked);
    test::TempFolder game;
    const std::vector<uint32_t> pixels(4 * 4, 0xFF102030);
    writeBytes(game.path() / "pic.png", encodePng(pixels.data(), 4, 4, 4, false));
    StoppingPlatform platform;
    Engine engine{platform};
    engine.errors.dialogEnabled = 0;
    engine.startup.hostGameFolder = game.path();
    engine.config.imageExtensionOrder = {1, 2, 3, 4, 5};
    Layer layer;
    platform.endAsked = endAsked;

    // When an end is asked, the load returns -1, sets the quit flag and leaves the layer empty.
    EXPECT_EQ(loadLayerImage(engine, layer, "pic.png"), endAsked ? -1 : 0);
    EXPECT_EQ(engine.loop.quitFlag, endAsked ? 1 : 0);
    EXPECT_EQ(layer.pixels.width, endAsked ? 0 : 4);
    // In both cases only the pixels the layer actually holds are charged to media memory.
    EXPECT_EQ(engine.mediaMemory.used(), layer.pixels.bytes.size());
    // Neither case writes a diagnostic or shows a message box.
    EXPECT_TRUE(platform.diagnostics.empty());
    EXPECT_TRUE(platform.messageBoxes.empty());
  }
}

}  // namespace
}  // namespace quillo
