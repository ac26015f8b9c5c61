// The image container commands, written as games: containers made by qpack's
// writer in the game folder, shown image by image in layers, queried,
// released and freed with their layers, and every reported failure.
//
// Pixels: the pictures are flat, so JPEG's blocks hold no detail to lose.
// Grey pictures and every alpha stream decode exactly; coloured ones differ
// from their source only by the rounding of the colour conversion, and are
// compared within 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/error_numbers.h"
#include "graphics/layer.h"
#include "image/image_container.h"
#include "objects/object_tree.h"
#include "qpack/image_container_writer.h"
#include "support/layer_scene.h"
#include "support/script_run.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;

// Builds a width × height picture with every pixel set to colour. The allocation status goes
// through EXPECT_EQ, so a failed allocation is recorded against the test that asked for the
// picture.
PixelBuffer flat(int32_t width, int32_t height, uint32_t colour) {
  PixelBuffer picture;
  EXPECT_EQ(allocatePixels(picture, width, height), PixelStatus::ok);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) picture.setPixel(x, y, colour);
  }
  return picture;
}

// Turns each picture into its streams with the one alpha flag and assembles them behind the three
// header values, which are all zero unless given. It then writes the bytes, so a test can place a
// container anywhere in the game folder before the run.
void writeContainer(const fs::path& file, const std::vector<PixelBuffer>& pictures, bool alpha,
                    std::array<int32_t, 3> headerValues = {0, 0, 0}) {
  std::vector<qpack::ContainerStreams> images;
  for (const PixelBuffer& picture : pictures) {
    images.push_back(qpack::containerStreamsOf(picture, alpha));
  }
  const std::vector<uint8_t> bytes = qpack::assembleImageContainer(images, alpha, headerValues);
  // The path may name a folder such as "pics" that the game folder does not yet hold; without this
  // the stream would not open and nothing would be written.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A grey picture whose level tells which image of a sequence it is.
PixelBuffer greyNumber(int image) {
  // Levels grow by 20 from 10: image 0 is 10, image 4 is 90 and image 9 is 190. Each image of a
  // ten-image sequence gets its own level, and the highest stays below 256.
  const auto level = static_cast<uint32_t>(10 + 20 * image);
  // The level goes into all three colour channels under an opaque alpha, so image 1 gives
  // 0xFF1E1E1E. Grey pictures decode exactly, which lets callers compare these pixels with
  // EXPECT_EQ.
  return flat(8, 8, 0xFF000000u | level << 16 | level << 8 | level);
}

// Searches plain layers only. When no node or no record is found, it records a failure and returns
// a default Layer that lives for the whole program, so callers can go on reading fields instead of
// dereferencing null.
const Layer& layerAt(ScriptRun& run, std::string_view path) {
  const ObjectNode* node = findNode(run.engine, run.engine.objects.layers, path, findPlain);
  if (!node || !node->layer) {
    ADD_FAILURE() << "no layer " << path;
    static const Layer none;
    return none;
  }
  return *node->layer;
}

// Checks each of the four 8-bit channels, alpha included, on its own. For example, 0xFFC83C28
// against 0xFFC93A28 passes with differences of 1 and 2, while a difference of 3 in any channel
// fails.
void expectPixelNear(const Layer& layer, int32_t x, int32_t y, uint32_t expected) {
  const uint32_t pixel = layer.pixels.pixel(x, y);
  for (int shift = 0; shift < 32; shift += 8) {
    const int got = static_cast<int>((pixel >> shift) & 0xFF);
    const int want = static_cast<int>((expected >> shift) & 0xFF);
    EXPECT_LE(std::abs(got - want), 2) << std::hex << "pixel " << pixel << ", expected " << expected
                                       << std::dec << " at " << x << ", " << y;
  }
}

// What the media budget must hold: every record's pixels and every attached
// container's file, each record once.
uint64_t mediaBytesInTree(const Engine& engine) {
  // A set is needed because a shared record hangs under several nodes; counting per node would add
  // the same container file twice.
  std::set<const Layer*> records;
  for (const auto& node : engine.objects.layers.nodes) {
    if (node->layer) records.insert(node->layer);
  }
  // Pixel bytes come from the support helper; the loop then adds each distinct record's container
  // file size on top.
  uint64_t bytes = test::pixelBytesInTree(engine);
  for (const Layer* layer : records) {
    if (layer->container) bytes += layer->container->file.size();
  }
  return bytes;
}

TEST(ImageContainerCommands, ShowsEachImageWithItsAlpha) {
  ScriptRun run;
  // 16 × 16: a red picture, a green one, and a grey one whose alpha is 0 in
  // the left 8 columns and 0x80 in the right (8 × 8 blocks keep it exact).
  PixelBuffer third = flat(16, 16, 0xFF606060);
  // Overwrites the opaque fill, so the alpha halves split exactly at column 8.
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) third.setPixel(x, y, x < 8 ? 0x00606060 : 0x80606060);
  }
  // The file is written in lower case under "pics", but the script names it once with other
  // capitals and once with a backslash, and all three loads must still succeed.
  writeContainer(run.game.path() / "pics" / "faces.qic",
                 {flat(16, 16, 0xFFC83C28), flat(16, 16, 0xFF28B43C), third}, true);
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="first", file="", order=1
layer name="second", file="", order=2
layer name="third", file="", order=3
imageContainer layer="first", file="Pics/Faces.QIC", image=0
imageContainer layer="second", file="pics\\faces.qic", image=1
imageContainer layer="third", file="pics/faces.qic", image=2
quit
)");
  // No error codes at all, so the differences in case and separator in the file names were
  // accepted.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer& first = layerAt(run, "W0/first");
  const Layer& second = layerAt(run, "W0/second");
  const Layer& alphaLayer = layerAt(run, "W0/third");
  // Every layer was loaded from a container written with alpha, so even the opaque red and green
  // layers report hasAlpha 1.
  for (const Layer* layer : {&first, &second, &alphaLayer}) {
    EXPECT_EQ(layer->width, 16);
    EXPECT_EQ(layer->height, 16);
    EXPECT_EQ(layer->hasAlpha, 1);
    ASSERT_NE(layer->container, nullptr);
    // Each layer holds the whole three-image container, not only the image it shows.
    EXPECT_EQ(layer->container->imageCount, 3);
  }
  // Samples both halves of the alpha picture and a corner on each side. The alpha layer is
  // compared exactly; the coloured ones are compared within 2.
  for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {7, 9}, {15, 15}}) {
    expectPixelNear(first, x, y, 0xFFC83C28);
    expectPixelNear(second, x, y, 0xFF28B43C);
    EXPECT_EQ(alphaLayer.pixels.pixel(x, y), x < 8 ? 0x00606060u : 0x80606060u) << x << ", " << y;
  }
}

TEST(ImageContainerCommands, ImageNumbersAreHeldToTheSequence) {
  ScriptRun run;
  std::vector<PixelBuffer> ten;
  // Ten grey levels from 10 to 190, so the level read back tells which image is shown.
  for (int i = 0; i < 10; ++i) ten.push_back(greyNumber(i));
  writeContainer(run.game.path() / "ten.qic", ten, false);
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="past", file="", order=1
layer name="before", file="", order=2
layer name="fifth", file="", order=3
layer name="unsaid", file="", order=4
imageContainer layer="past", file="ten.qic", image=99
imageContainer layer="before", file="ten.qic", image=-1
imageContainer layer="fifth", file="ten.qic", image=4
imageContainer layer="unsaid", file="ten.qic"
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Out-of-range numbers are clamped rather than refused. 99 shows the last image (9), -1 shows
  // image 0, and a command with no image argument shows image 0 too.
  const struct {
    const char* layer;
    int image;
  } cases[] = {{"W0/past", 9}, {"W0/before", 0}, {"W0/fifth", 4}, {"W0/unsaid", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    const Layer& layer = layerAt(run, c.layer);
    // Pixel (3, 3) of the flat reference picture stands for the whole image.
    EXPECT_EQ(layer.pixels.pixel(3, 3), greyNumber(c.image).pixel(3, 3));
    EXPECT_EQ(layer.hasAlpha, 0);  // no alpha flag
  }
}

TEST(ImageContainerCommands, ImagesOfAnotherSizeResizeTheLayer) {
  // The header claims 16 × 8 with a third value of 90, while image 1 is 8 × 24.
  ScriptRun run;
  writeContainer(run.game.path() / "sizes.qic",
                 {flat(16, 8, 0xFF505050), flat(8, 24, 0xFFA0A0A0), flat(16, 8, 0xFFF0F0F0)}, false,
                 {16, 8, 90});
  // "a" shows only the odd-sized image. "b" shows images 0, 1 and 2 in turn, so it goes from 16 ×
  // 8 to 8 × 24 and back.
  ASSERT_RUNS(run, R"(
*SYSTEM_START
layer name="a", file="", order=1
layer name="b", file="", order=2
imageContainer layer="a", file="sizes.qic", image=1
imageContainer layer="b", file="sizes.qic", image=0
imageContainer layer="b", file="sizes.qic", image=1
imageContainer layer="b", file="sizes.qic", image=2
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const Layer& a = layerAt(run, "W0/a");
  // The layer takes the shown image's own size, not the header's, and its pixel buffer matches the
  // recorded size.
  EXPECT_EQ(a.width, 8);
  EXPECT_EQ(a.height, 24);
  EXPECT_EQ(a.pixels.width, 8);
  EXPECT_EQ(a.pixels.height, 24);
  EXPECT_EQ(a.pixels.pixel(7, 23), 0xFFA0A0A0u);
  const Layer& b = layerAt(run, "W0/b");
  EXPECT_EQ(b.width, 16);
  EXPECT_EQ(b.height, 8);
  EXPECT_EQ(b.pixels.height, 8);
  // (15, 7) is the far corner of the final 16 × 8 picture, read after two resizes.
  EXPECT_EQ(b.pixels.pixel(15, 7), 0xFFF0F0F0u);
  // The pixels take their share of the media budget, the files theirs.
  EXPECT_EQ(run.engine.mediaMemory.used(), mediaBytesInTree(run.engine));
}

TEST(ImageContainerCommands, ANumberArgumentNamesTheNumberedLayer) {
  ScriptRun run;
  // Two grey images, levels 10 and 30.
  writeContainer(run.game.path() / "two.qic", {greyNumber(0), greyNumber(1)}, false);
  ASSERT_RUNS(run, R"(
var int count
*SYSTEM_START
layer name="face", file="", order=1
layer name="face", number=3, file="", order=2
imageContainer layer="face", number=3, file="two.qic", image=1
imageContainerInformation layer="face.3", result=count, imageCount=1
releaseImageContainer layer="face", number=3
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The query names the numbered layer as "face.3", the node that the number argument reached, and
  // finds both images.
  EXPECT_EQ(run.integer("count"), 2);
  const Layer& numbered = layerAt(run, "W0/face.3");
  EXPECT_EQ(numbered.pixels.pixel(0, 0), greyNumber(1).pixel(0, 0));
  EXPECT_EQ(numbered.container, nullptr);       // released through the same two arguments
  // An empty file name makes a 1-pixel layer, so a width still at 1 shows the plain name received
  // nothing.
  EXPECT_EQ(layerAt(run, "W0/face").width, 1);  // the plain name was not touched
}

TEST(ImageContainerCommands, TheQueryAnswersFromTheHeaderOrWithZero) {
  ScriptRun run;
  // Written with alpha and the header values 640, -480 and 90, so a negative value is among those
  // read back.
  writeContainer(run.game.path() / "q.qic", {greyNumber(0), greyNumber(1), greyNumber(2)}, true,
                 {640, -480, 90});
  ASSERT_RUNS(run, R"(
var int got[8] = -1
var float ratio = -1
var float none = -1
var int untouched = -1
*SYSTEM_START
layer name="q", file="", order=1
layer name="empty", file="", order=2
imageContainer layer="q", file="q.qic", image=0
imageContainerInformation layer="q", result=got[0], imageCount=1
imageContainerInformation layer="q", result=got[1], headerValue1=1
imageContainerInformation layer="q", result=got[2], headerValue2=1
imageContainerInformation layer="q", result=got[3], headerValue3=1
imageContainerInformation layer="q", result=got[4], headerValue2=1, imageCount=1
imageContainerInformation layer="q", result=got[5]
imageContainerInformation layer="q", result=ratio, headerValue2=1
imageContainerInformation layer="empty", result=got[6], imageCount=1
imageContainerInformation layer="empty", result=none
imageContainerInformation result=untouched, imageCount=1
releaseImageContainer layer="q"
imageContainerInformation layer="q", result=got[7], imageCount=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // got[4] names two selectors and receives 3, so imageCount wins over headerValue2. got[5] names
  // none and keeps its -1. got[6] (no container) and got[7] (container released) both receive 0.
  const int64_t expected[] = {3, 640, -480, 90, 3, -1, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(run.integer("got", i), expected[i]) << i;
  // A float result receives the header value as -480.0. The float asked of the layer without a
  // container receives 0.0.
  EXPECT_EQ(run.floating("ratio"), -480.0);
  EXPECT_EQ(run.floating("none"), 0.0);
  EXPECT_EQ(run.integer("untouched"), -1);  // no layer argument: nothing happens
}

TEST(ImageContainerCommands, FailuresAreReported) {
  const struct {
    const char* what;
    const char* script;
    std::vector<int> errors;
    bool attached = false;  // the container was attached before the failure
  } cases[] = {
      {"a missing layer",
       "imageContainer layer=\"nobody\", file=\"good.qic\"",
       {error::layerNotFound}},
      {"a missing layer to release",
       "releaseImageContainer layer=\"nobody\"",
       {error::layerNotFound}},
      {"a missing layer to query",
       "imageContainerInformation layer=\"nobody\", result=n",
       {error::layerNotFound}},
      {"a layer set is no plain layer",
       "imageContainer layer=\"set/\", file=\"good.qic\"",
       {error::layerNotFound}},
      {"a missing file", "imageContainer layer=\"pic\", file=\"gone.qic\"", {error::fileMissing}},
      {"a damaged container",
       "imageContainer layer=\"pic\", file=\"damaged.qic\"",
       {error::fileUnreadable}},
      {"a number asked into a string without a container",
       "imageContainerInformation layer=\"pic\", result=s, imageCount=1",
       {error::wrongKind}},
      {"a picture wider than a layer may be",
       "imageContainer layer=\"pic\", file=\"wide.qic\"",
       {error::outOfMemory},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own run, so a report that ends one run cannot hide the next case.
    ScriptRun run;
    // good.qic holds one valid image, so the cases that name it can fail only on the layer.
    writeContainer(run.game.path() / "good.qic", {greyNumber(0)}, false);
    // Five images announced in a file that holds the tables of none.
    std::vector<uint8_t> damaged(40, 0);
    damaged[8] = 5;
    std::ofstream(run.game.path() / "damaged.qic", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    // One grey stream 8193 pixels wide, which no layer may be.
    std::vector<qpack::ContainerStreams> wide(1);
    // Eight rows of 8193 grey samples of 0x77, encoded straight to a grey JPEG stream with no
    // alpha stream.
    wide[0].colour = qpack::encodeGreyJpeg(std::vector<uint8_t>(8193 * 8, 0x77), 8193, 8);
    // The empty braces value-initialise the three header values to zero.
    const std::vector<uint8_t> wideFile = qpack::assembleImageContainer(wide, false, {});
    std::ofstream(run.game.path() / "wide.qic", std::ios::binary)
        .write(reinterpret_cast<const char*>(wideFile.data()),
               static_cast<std::streamsize>(wideFile.size()));
    // "set/" gives the layer-set case a target, and "pic" starts as a 1-pixel layer from its empty
    // file name. The line after = 1 runs only if the command under test made no report.
    ASSERT_RUNS(run, std::string(R"(
var int n = -1
var string s
var int after = 0
*SYSTEM_START
layer name="set/", width=4, height=4, order=1
layer name="pic", file="", order=2
)") + c.script + R"(
after = 1
quit
)");
    EXPECT_EQ(run.errors(), c.errors);
    EXPECT_EQ(run.integer("after"), 0);  // the report ended the run
    // n is the query's result variable, and it keeps -1 when the query is refused.
    EXPECT_EQ(run.integer("n"), -1);
    // Only the too-wide case leaves the container attached, because there the file was read and
    // the failure came from its image size.
    EXPECT_EQ(layerAt(run, "W0/pic").container != nullptr, c.attached);
    // In every case the layer keeps its 1-pixel empty picture.
    EXPECT_EQ(layerAt(run, "W0/pic").width, 1);
    if (c.attached) {
      ASSERT_EQ(run.platform.messageBoxes.size(), 1u);
      // The too-wide case reports through one message box whose fixed text carries the stream's
      // size, X=8193 and Y=8.
      EXPECT_EQ(run.platform.messageBoxes[0].text, "ＣＧサイズが大きすぎます。X=8193, Y=8");
    }
  }
}

TEST(ImageContainerCommands, AContainerGoesWithItsLayer) {
  ScriptRun run;
  // big.qic holds a 64 × 64 image and then greyNumber(1), with alpha; small.qic holds one image
  // without alpha.
  writeContainer(run.game.path() / "big.qic", {flat(64, 64, 0xFF808080), greyNumber(1)}, true);
  writeContainer(run.game.path() / "small.qic", {greyNumber(2)}, false);
  // "gone" is deleted while holding a container, and "replaced" gets a second container. "twin"
  // shares the record of "shown", and "released" gives its container back.
  ASSERT_RUNS(run, R"(
var int count[2] = -1
*SYSTEM_START
layer name="gone", file="", order=1
imageContainer layer="gone", file="big.qic"
deleteLayer name="gone"
layer name="replaced", file="", order=2
imageContainer layer="replaced", file="big.qic", image=1
imageContainer layer="replaced", file="small.qic"
layer name="shown", file="", order=3
layer name="twin", share="shown", order=4
imageContainer layer="shown", file="big.qic"
deleteLayer name="shown"
imageContainerInformation layer="twin", result=count[0], imageCount=1
layer name="released", file="", order=5
imageContainer layer="released", file="big.qic"
releaseImageContainer layer="released"
imageContainerInformation layer="released", result=count[1], imageCount=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // The shared record keeps its container while a name still shows it.
  EXPECT_EQ(run.integer("count", 0), 2);
  // After the release, the query answers 0, as for a layer that never held a container.
  EXPECT_EQ(run.integer("count", 1), 0);
  const Layer& replaced = layerAt(run, "W0/replaced");
  ASSERT_NE(replaced.container, nullptr);
  // The second imageContainer replaced big.qic's two images with small.qic's one, and the picture
  // and hasAlpha 0 now come from that file.
  EXPECT_EQ(replaced.container->imageCount, 1);
  EXPECT_EQ(replaced.pixels.pixel(0, 0), greyNumber(2).pixel(0, 0));
  EXPECT_EQ(replaced.hasAlpha, 0);
  // twin still holds the shared record's container after "shown" was deleted.
  ASSERT_NE(layerAt(run, "W0/twin").container, nullptr);
  EXPECT_EQ(layerAt(run, "W0/released").container, nullptr);
  // Whatever a deleted layer, a replaced container or a release held is back
  // in the budget (and freed: LeakSanitizer watches the sanitised runs).
  EXPECT_EQ(run.engine.mediaMemory.used(), mediaBytesInTree(run.engine));
}

}  // namespace
}  // namespace quillo
