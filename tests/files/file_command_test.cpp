// The file command as scripts use it: a layer written as an image file,
// preloading, folders, copies and deletes kept inside the game folder, and
// opening or starting something only with the player's yes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/image_decode.h"
#include "image/image_encode.h"
#include "support/file_io.h"
#include "support/script_run.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;

// A 4 × 2 picture with distinct opaque colours (bytes B, G, R, A).
const std::vector<uint32_t> scene = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0,
                                     0xFFC0B0A0, 0xFF908070, 0xFF605040, 0xFF302010};

// Writes the bytes to the file as binary, replacing any file already there. The stream is a
// temporary, so it is flushed and closed before the function returns.
void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The bytes are copied from the text that test::readText returns, one per character, so the result
// is exactly as long as that text.
std::vector<uint8_t> readBytes(const fs::path& file) {
  const std::string text = test::readText(file);
  return {text.begin(), text.end()};
}

using Decoder = ImageResult (*)(std::span<const uint8_t>, PixelBuffer&, const StopCheck&);

// A status other than ok is recorded as a test failure but does not stop the test. The caller then
// checks the width and height of whatever picture comes back.
PixelBuffer decoded(const fs::path& file, Decoder decode) {
  PixelBuffer picture;
  const std::vector<uint8_t> bytes = readBytes(file);
  EXPECT_EQ(decode(bytes, picture, {}).status, ImageStatus::ok) << file;
  return picture;
}

TEST(FileCommand, WritesALayerAsEachFormatAddingTheExtension) {
  ScriptRun run;
  writeBytes(run.game.path() / "scene.png", encodePngFile(scene.data(), 4, 2, 4, 5));
  // The folder is made in lower case while the script names it "Shots/Plain". The BMP can only
  // turn up in "shots" if folder names are matched without regard to case.
  fs::create_directory(run.game.path() / "shots");
  // Three writes are made from one layer. With asBmp and no extension, the file gains .bmp. A name
  // that already ends in .png is used as given. With asJpeg, the file gains .jpg, and quality=150
  // must not raise an error.
  ASSERT_RUNS(run, R"(*SYSTEM_START
layer name="cg", file="scene.png", order=1
file path="Shots/Plain", layerName="cg", asBmp=1
file path="shots/plain.png", layerName="cg"
file path="shots/photo", layerName="cg", asJpeg=1, quality=150
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const fs::path shots = run.game.path() / "shots";
  // tolerance is the largest allowed difference per colour channel: 0 for the lossless BMP and
  // PNG, 40 for the lossy JPEG.
  struct Case {
    const char* file;
    Decoder decode;
    int tolerance;
  };
  for (const Case& c : {Case{"plain.bmp", decodeBmp, 0}, Case{"plain.png", decodePng, 0},
                        Case{"photo.jpg", decodeJpeg, 40}}) {
    SCOPED_TRACE(c.file);
    const PixelBuffer picture = decoded(shots / c.file, c.decode);
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const uint32_t want = scene[y * 4 + x];
        const uint32_t got = picture.pixel(x, y);
        // Shifts 0, 8 and 16 pick the B, G and R bytes. Alpha at shift 24 is left out because JPEG
        // stores none.
        for (int shift : {0, 8, 16}) {
          EXPECT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, c.tolerance) << x << "," << y;
        }
      }
    }
  }
}

// A picture without alpha is written opaque, and the layer itself becomes so.
TEST(FileCommand, APngOfALayerWithoutAlphaIsOpaque) {
  ScriptRun run;
  std::vector<uint32_t> seeThrough = scene;
  // Clearing the top byte sets every pixel's alpha to zero, so the BMP carries colours that are
  // all fully transparent.
  for (uint32_t& pixel : seeThrough) pixel &= 0x00FFFFFF;
  writeBytes(run.game.path() / "flat.bmp", encodeBmp(seeThrough.data(), 4, 2, 4));
  ASSERT_RUNS(run, R"(*SYSTEM_START
layer name="cg", file="flat.bmp", order=1
file path="flat", layerName="cg", asPng=1
quit
)");
  const PixelBuffer picture = decoded(run.game.path() / "flat.png", decodePng);
  ASSERT_EQ(picture.width, 4);
  // Only row 1 is read back, and each alpha there must be 0xFF even though every alpha byte in the
  // BMP was zero.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(picture.pixel(x, 1) >> 24, 0xFFu) << x;
  const std::string png = test::readText(run.game.path() / "flat.png");
  // The PNG must carry a gAMA chunk; the check only searches the file's text for the chunk name.
  EXPECT_NE(png.find("gAMA"), std::string::npos);
}

TEST(FileCommand, AMissingLayerOrAnUnwritableFileFails) {
  ScriptRun missing;
  // No layer is named "nothing", so exactly one error, 101250, must be raised.
  ASSERT_RUNS(missing, "*SYSTEM_START\nfile path=\"x\", layerName=\"nothing\"\nquit\n");
  EXPECT_EQ(missing.errors(), std::vector<int>{101250});

  ScriptRun unwritable;
  writeBytes(unwritable.game.path() / "scene.png", encodePngFile(scene.data(), 4, 2, 4, 5));
  // The folder no/such/folder does not exist, so creating x fails. That failure appears as a
  // message box, not as a script error.
  ASSERT_RUNS(unwritable, R"(*SYSTEM_START
layer name="cg", file="scene.png", order=1
file path="no/such/folder/x", layerName="cg"
reached = 1
quit
)",
              "global int reached\n");
  ASSERT_FALSE(unwritable.platform.messageBoxes.empty());
  EXPECT_EQ(unwritable.platform.messageBoxes.back().text, "File Create Error.");
  // The command failed without ending the run: the script goes on.
  EXPECT_EQ(unwritable.integer("reached"), 1);
  // The write must not create the missing folders in order to succeed.
  EXPECT_FALSE(fs::exists(unwritable.game.path() / "no"));
}

TEST(FileCommand, MakesFoldersCopiesAndDeletesInsideTheGameFolder) {
  ScriptRun run;
  // note.txt is the source of both copies and is deleted last.
  std::ofstream(run.game.path() / "note.txt") << "kept";
  // The names mix case and both separators. The folder is made as Data\\Deep\\Er, yet the later
  // commands and the checks use lower case with '/'. Copying twice onto the same target must raise
  // no error.
  ASSERT_RUNS(run, R"(*SYSTEM_START
file folder="Data\\Deep\\Er", makeFolder=1
file path="note.txt", target="data\\deep\\copy.txt", copy=1
file path="note.txt", target="data/deep/copy.txt", copy=1
file folder="data/deep/er", delete=1
file path="note.txt", delete=1
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const fs::path deep = run.game.path() / "data" / "deep";
  EXPECT_EQ(test::readText(deep / "copy.txt"), "kept");
  // Deleting a folder removes er, which holds nothing because the copy went into deep.
  EXPECT_FALSE(fs::exists(deep / "er"));
  EXPECT_FALSE(fs::exists(run.game.path() / "note.txt"));
}

// Nothing outside the game and save folders is made, copied over or deleted,
// and the game goes on as after any silent failure.
TEST(FileCommand, PathsOutOfTheGameFolderAreRefusedSilently) {
  test::TempFolder outside;
  std::ofstream(outside.path() / "victim.txt") << "safe";
  ScriptRun run;
  std::ofstream(run.game.path() / "note.txt") << "kept";
  // link is a symbolic link from inside the game folder to the outside folder. A path through it
  // looks inside by name but leads outside on disk.
  fs::create_symlink(outside.path(), run.game.path() / "link");
  // out is the absolute outside path and name is its last component. This lets the script reach
  // the file both by an absolute path and by ../ from the game folder.
  const std::string out = outside.path().string();
  const std::string name = fs::path(out).filename().string();
  // There are six attempts: a delete through ../, through an absolute path and through the link, a
  // copy onto the file behind the link, a folder made through the link, and a delete at a
  // drive-letter path. Each must fail without a script error, so reached still gets set.
  ASSERT_RUNS(run,
              "*SYSTEM_START\n"
              "file path=\"../" +
                  name +
                  "/victim.txt\", delete=1\n"
                  "file path=\"" +
                  out +
                  "/victim.txt\", delete=1\n"
                  "file path=\"link/victim.txt\", delete=1\n"
                  "file path=\"note.txt\", target=\"link/victim.txt\", copy=1\n"
                  "file folder=\"link/made\", makeFolder=1\n"
                  "file path=\"c:/windows/x\", delete=1\n"
                  "reached = 1\nquit\n",
              "global int reached\n");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("reached"), 1);
  // The outside file still holds its text, so neither the deletes nor the copy onto it took
  // effect.
  EXPECT_EQ(test::readText(outside.path() / "victim.txt"), "safe");
  EXPECT_FALSE(fs::exists(outside.path() / "made"));
}

TEST(FileCommand, PreloadsPicturesAndSoundsIntoACacheGroup) {
  ScriptRun run;
  writeBytes(run.game.path() / "scene.png", encodePngFile(scene.data(), 4, 2, 4, 5));
  // Both commands name the file in another case and without its extension. After both, group index
  // 2 holds the single entry, stored under the name it has on disk.
  ASSERT_RUNS(run, R"(*SYSTEM_START
file path="Scene", cacheImage=3
file path="scene", cacheImage=9
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const auto& groups = run.engine.files.cache.groups;
  ASSERT_EQ(groups[2].size(), 1u);
  EXPECT_EQ(groups[2][0].name, "scene.png");
  EXPECT_TRUE(groups[0].empty() && groups[1].empty() && groups[3].empty());
}

// A stub program that writes each argument it gets on a line of its own.
fs::path writeStub(const fs::path& folder) {
  const fs::path stub = folder / "stub.sh";
  // The stub writes each argument on its own line with printf, so blanks and shell characters
  // arrive as they were given. args.txt exists only if the stub was started, which is how the test
  // tells whether it ran.
  std::ofstream(stub) << "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done > \""
                      << (folder / "args.txt").string() << "\"\n";
  // owner_all gives the owner read, write and execute, so the stub can be started directly.
  fs::permissions(stub, fs::perms::owner_all);
  return stub;
}

TEST(FileCommand, RunStartsAProgramOnlyWithThePlayersYes) {
  // The parameters hold a double-quoted word with a blank, a ';', a $(...), single quotes and
  // escaped double quotes. The expected arguments show how each is split.
  const std::string script = R"(*SYSTEM_START
file path="stub.sh", run=1, parameters="\"a b\" c;d $(touch pwned) 'q' \\\"x\\\""
quit
)";
  // Each run first gets no answer to the confirmation box, then a timeline that answers yes.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no answer");
    ScriptRun run;
    writeStub(run.game.path());
    if (yes) {
      const fs::path timeline = run.game.path() / "answers.timeline";
      std::ofstream(timeline) << "1 answer yes\n";
      std::string error;
      ASSERT_TRUE(run.platform.loadTimeline(timeline, error)) << error;
    }
    ASSERT_RUNS(run, script);
    EXPECT_EQ(run.errors(), std::vector<int>{});
    ASSERT_FALSE(run.platform.messageBoxes.empty());
    // The confirmation text names the program whether or not it is then started.
    EXPECT_NE(run.platform.messageBoxes.back().text.find("stub.sh"), std::string::npos);
    const fs::path args = run.game.path() / "args.txt";
    if (!yes) {
      // With no answer, the stub never ran and wrote no args.txt.
      EXPECT_FALSE(fs::exists(args));
      continue;
    }
    // "a b" becomes one argument, and c;d stays one word. $(touch and pwned) split at the blank,
    // 'q' keeps its single quotes, and the escaped quotes give "x".
    EXPECT_EQ(test::readText(args), "a b\nc;d\n$(touch\npwned)\n'q'\n\"x\"\n");
    // No pwned file exists, so the $(...) was passed as text and never run by a shell.
    EXPECT_FALSE(fs::exists(run.game.path() / "pwned"));
  }
}

}  // namespace
}  // namespace quillo
