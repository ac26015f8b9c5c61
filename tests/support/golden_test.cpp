/*
 * Tests matchesGolden and readPng against goldens written into a temporary folder, with the update
 * variable cleared for each test and restored afterwards. Goldens are made with encodePng from a 4
 * x 3 sample with varied alpha. The tests read back the .new and .diff files the helper writes and
 * check the failure messages for counts, first positions and paths. The cases cover a padded
 * pitch, a single changed colour or alpha byte, a picture that differs everywhere, missing,
 * resized and damaged goldens, and update mode.
 */
#include "support/golden.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/png_encode.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

constexpr const char* updateVariable = "QUILLO_UPDATE_GOLDEN";

// The goldens live in a temporary folder, and the update switch is off unless a
// test sets it, whatever the environment of the test run says.
struct Golden : testing::Test {
  test::TempFolder folder;
  // The variable's value before the test, so that TearDown can put it back exactly; an empty
  // optional means it was unset.
  std::optional<std::string> savedUpdate;

  void SetUp() override {
    if (const char* value = getenv(updateVariable)) savedUpdate = value;
    // Cleared in SetUp, so that an exported update switch cannot turn the expected failures into
    // rewrites and passes.
    unsetenv(updateVariable);
  }
  void TearDown() override {
    if (savedUpdate) {
      setenv(updateVariable, savedUpdate->c_str(), 1);
    } else {
      unsetenv(updateVariable);
    }
  }

  fs::path file(const std::string& name) const { return folder.path() / name; }
  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Goldens are encoded packed, with the width as the pitch, and with alpha so that all four bytes
  // survive.
  void writeGolden(const std::string& name, const Picture& picture) const {
    writeFile(name + ".png",
              encodePng(picture.pixels.data(), picture.width, picture.height, picture.width, true));
  }
  // Reads through the helper under test, failing the current test with libpng's reason when the
  // file cannot be read.
  Picture read(const std::string& name) const {
    Picture picture;
    std::string error;
    EXPECT_TRUE(test::readPng(file(name), picture, error)) << error;
    return picture;
  }
};

// 4 x 3 pixels with opaque, translucent and fully transparent ones, so that a
// golden that loses or premultiplies alpha cannot match.
Picture sample() {
  return {4,
          3,
          {0xFF000000, 0xFFFFFFFF, 0x80123456, 0x00ABCDEF,  //
           0x01020304, 0xFF00FF00, 0x7F7F7F7F, 0xFE0000FF,  //
           0x00000000, 0xC0FFEE00, 0xFFFF0000, 0x40404040}};
}

TEST_F(Golden, AnEqualPictureMatchesBitForBitWhateverItsPitch) {
  const Picture picture = sample();
  writeGolden("same", picture);
  EXPECT_TRUE(test::matchesGolden("same", picture, folder.path()));

  // The same pixels in a wider buffer, with junk in the gap after each row.
  std::vector<uint32_t> padded(6 * 3, 0x12345678);
  for (int y = 0; y < 3; ++y) {
    // Copies each row into the first four of six slots, leaving two junk values at the end of each
    // row.
    for (int x = 0; x < 4; ++x) padded[y * 6 + x] = picture.pixels[y * 4 + x];
  }
  // A pitch of 6 makes matchesGolden skip the junk. A match deletes the .new and .diff files, so
  // the next lines confirm none were left.
  EXPECT_TRUE(test::matchesGolden("same", padded.data(), 4, 3, 6, folder.path()));
  EXPECT_FALSE(fs::exists(file("same.new.png")));
  EXPECT_FALSE(fs::exists(file("same.diff.png")));
}

TEST_F(Golden, OneChangedByteFailsWithItsPositionAndWritesTheNewPictureAndADiff) {
  const Picture golden = sample();
  writeGolden("one", golden);
  struct Case {
    const char* what;
    uint32_t changed;  // the new value of pixel (2, 1), 0x7F7F7F7F in the golden
    const char* actualHex;
  };
  // One case changes a colour byte and the other only the alpha byte, so both kinds of byte are
  // shown to count.
  const Case cases[] = {
      {"colour", 0x7F7F7E7F, "0x7F7F7E7F"},
      {"alpha", 0x807F7F7F, "0x807F7F7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture actual = golden;
    // Pixel (2, 1) sits at index 1 × 4 + 2 = 6 of the packed, 4-wide sample.
    actual.pixels[1 * 4 + 2] = c.changed;
    const testing::AssertionResult result = test::matchesGolden("one", actual, folder.path());
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("1 pixel differs"), std::string::npos) << message;
    EXPECT_NE(message.find("(2, 1): golden 0x7F7F7F7F, actual " + std::string(c.actualHex)),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(file("one.new.png").string()), std::string::npos) << message;
    EXPECT_NE(message.find(file("one.diff.png").string()), std::string::npos) << message;

    // The .new file holds the picture under test exactly as given.
    EXPECT_EQ(read("one.new.png").pixels, actual.pixels);
    const Picture diff = read("one.diff.png");
    ASSERT_EQ(diff.pixels.size(), golden.pixels.size());
    for (size_t i = 0; i < diff.pixels.size(); ++i) {
      SCOPED_TRACE(i);
      const uint32_t pixel = diff.pixels[i];
      if (i == 1 * 4 + 2) {
        EXPECT_EQ(pixel, 0xFFFF0000u);  // opaque red
        continue;
      }
      // Opaque grey, never as bright as white.
      const uint32_t level = pixel & 0xFF;
      EXPECT_EQ(pixel, 0xFF000000 | level << 16 | level << 8 | level);
      EXPECT_LT(level, 0xFFu);
    }
  }
  // Differences are counted over the whole picture.
  Picture actual = golden;
  // XOR with 1 changes the lowest byte of every pixel, so all 12 of the 4 × 3 pixels differ and
  // the first is at (0, 0).
  for (uint32_t& pixel : actual.pixels) pixel ^= 1;
  const testing::AssertionResult result = test::matchesGolden("one", actual, folder.path());
  EXPECT_NE(std::string(result.message()).find("12 pixels differ"), std::string::npos)
      << result.message();
  EXPECT_NE(std::string(result.message()).find("first at (0, 0)"), std::string::npos)
      << result.message();
}

TEST_F(Golden, AMissingResizedOrDamagedGoldenFailsAndTheDiffIsTheNewPicture) {
  const Picture picture = sample();
  const std::vector<uint8_t> png =
      encodePng(picture.pixels.data(), picture.width, picture.height, picture.width, true);
  // A valid PNG of a single grey, but 3 x 3 instead of 4 x 3.
  const Picture small{3, 3, std::vector<uint32_t>(9, 0xFF808080)};
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> golden;  // none: no file at all
    const char* expected;
  };
  // Four goldens that cannot be compared (none, a valid one of another size, the first half of a
  // valid PNG, and bytes that are no PNG), each expected to fail with its own reason.
  const Case cases[] = {
      {"missing", std::nullopt, "no golden"},
      {"another size", encodePng(small.pixels.data(), 3, 3, 3, true), "is 3x3, the picture is 4x3"},
      {"cut short", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
       "cannot read golden"},
      {"not a PNG", std::vector<uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'}, "cannot read golden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // fs::remove on a missing file returns false rather than throwing, so the first case runs with
    // no golden at all.
    fs::remove(file("bad.png"));
    if (c.golden) writeFile("bad.png", *c.golden);
    const testing::AssertionResult result = test::matchesGolden("bad", picture, folder.path());
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(c.expected), std::string::npos)
        << result.message();
    EXPECT_EQ(read("bad.new.png").pixels, picture.pixels);
    // With nothing to compare, the diff is a copy of the picture rather than a map of red and
    // grey.
    EXPECT_EQ(read("bad.diff.png").pixels, picture.pixels);
  }
}

TEST_F(Golden, UpdateModeRewritesTheGoldenAndRemovesStaleOutputs) {
  const Picture before = sample();
  Picture after = before;
  // One changed pixel makes the first comparison fail and leave update.new.png behind.
  after.pixels[5] = 0x11223344;
  writeGolden("update", before);
  ASSERT_FALSE(test::matchesGolden("update", after, folder.path()));
  ASSERT_TRUE(fs::exists(file("update.new.png")));

  // With the switch on, the differing picture passes and becomes the golden, and "created" gets a
  // golden where none existed.
  setenv(updateVariable, "1", 1);
  EXPECT_TRUE(test::matchesGolden("update", after, folder.path()));
  EXPECT_TRUE(test::matchesGolden("created", after, folder.path()));  // no golden before
  unsetenv(updateVariable);
  // The update also removed the outputs of the failed run.
  EXPECT_FALSE(fs::exists(file("update.new.png")));
  EXPECT_FALSE(fs::exists(file("update.diff.png")));

  // With the switch off again, both new goldens match the changed picture, and the original one no
  // longer does.
  EXPECT_TRUE(test::matchesGolden("update", after, folder.path()));
  EXPECT_TRUE(test::matchesGolden("created", after, folder.path()));
  EXPECT_FALSE(test::matchesGolden("update", before, folder.path()));
}

}  // namespace
}  // namespace quillo
