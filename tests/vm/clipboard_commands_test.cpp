// The clipboard commands, the field file command and the frame-rate command,
// written as games: the clipboard, the variables and the frame loop they leave
// behind show what the commands did.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis.h"
#include "storage/file_lookup.h"
#include "support/child_memory.h"
#include "support/script_run.h"
#include "vm/variables.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ScriptRun;

// Builds `times` back-to-back copies of `text`, so a count of zero or less gives an empty string;
// for example, repeated("ab\r\n", 750) gives 3000 bytes.
std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// ---- Clipboard ----

TEST(Clipboard, CopyHandsOverUtf8AndPasteReadsItBack) {
  ScriptRun run;
  // Each incomplete command is left out on purpose. The second copy lacks copy=1, the third lacks
  // text, and the first paste lacks paste=1. So the clipboard and `unread` can only change through
  // the two complete commands.
  ASSERT_RUNS(run, R"(
var string shown = "表示\tA"
var string back
var string unread = "old"
*SYSTEM_START
copyToClipboard copy=1, text=shown
copyToClipboard text="no copy marker"
copyToClipboard copy=1
pasteFromClipboard result=unread
pasteFromClipboard paste=1, result=back
quit
)");
  // A copy or paste with a missing marker or text is skipped silently rather than reported.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Only the command with both arguments reached the clipboard; the tab went
  // with it but stays out of the pasted text.
  EXPECT_EQ(run.platform.clipboardText(), "表示\tA");
  // The clipboard holds UTF-8, but the variable receives Shift-JIS, so the expectation converts
  // the tab-free text first.
  EXPECT_EQ(run.text("back"), sjisFromUtf8("表示A"));
  EXPECT_EQ(run.text("unread"), "old");  // no paste marker: nothing read
}

TEST(Clipboard, PasteKeepsTheFirst1024BytesWithoutControlCharacters) {
  // The limit counts Shift-JIS bytes. In the first case the first 1024 bytes are 256 copies of
  // "ab\r\n", leaving 512 bytes of "ab" once the \r\n pairs go. In the second case, 1022 bytes of
  // "x" plus the two Shift-JIS bytes of "あ" end exactly at 1024, so only "y" is cut. In the third
  // case, "あ" would need bytes 1024 and 1025, so it goes whole.
  const struct {
    const char* what;
    std::string clipboard;  // UTF-8
    std::string stored;     // Shift-JIS
  } cases[] = {
      {"control characters count towards the limit before they are dropped",
       repeated("ab\r\n", 750), repeated("ab", 256)},
      {"a double-byte character ending at the limit stays", repeated("x", 1022) + "あy",
       repeated("x", 1022) + sjisFromUtf8("あ")},
      {"a double-byte character across the limit is dropped whole", repeated("x", 1023) + "あ",
       repeated("x", 1023)},
      {"double-byte characters stay, single-byte controls go", "\t表\x1F", sjisFromUtf8("表")},
      {"an empty text is a text", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRun run;
    // The clipboard is filled before the run so that the single paste in the first frame finds it.
    run.platform.setClipboardText(c.clipboard);
    ASSERT_RUNS(run,
                "var string s = \"old\"\n*SYSTEM_START\n"
                "pasteFromClipboard paste=1, result=s\nquit\n");
    EXPECT_EQ(run.errors(), std::vector<int>{});
    // The variable starts as "old", so a matching result proves the paste overwrote it, even when
    // the result is empty.
    EXPECT_EQ(run.text("s"), c.stored);
  }
}

TEST(Clipboard, PasteWithoutTextOnTheClipboardFailsQuietly) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var string s = "old"
var int before
var int after
*SYSTEM_START
before = $frameCounter
pasteFromClipboard paste=1, result=s
after = $frameCounter
quit
)");
  // A failed paste is not an error, and `s` keeps "old".
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.text("s"), "old");
  // The command failed, so the script went on only at the next frame.
  EXPECT_EQ(run.integer("after"), run.integer("before") + 1);
}

// ---- Field files ----

void writeGameFile(const ScriptRun& run, const fs::path& name, std::string_view bytes) {
  // Names are relative to the game folder. The parent directories are created so that names such
  // as "data/list.csv" work on a fresh folder.
  const fs::path path = run.game.path() / name;
  fs::create_directories(path.parent_path());
  // Binary mode writes "\r\n" unchanged, and the field counts in these tests depend on those exact
  // bytes.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(FieldFileCommand, LoadGrowsAListAndCountStoresTheCount) {
  ScriptRun run;
  // The quoted comma stays inside its field, quotes included. The two line breaks after it leave
  // two empty fields, so there are four fields in all.
  writeGameFile(run, "data/list.csv", "a,\"b,c\"\r\n\r\n");
  ASSERT_RUNS(run, R"(
var string names[2] = "old"
var int count
var float ratio[2]
*SYSTEM_START
fieldFile file="data/list.csv", load=1, result=&names
fieldFile file="data/list.csv", count=1, result=count
fieldFile file="data/list.csv", count=1, result=ratio[1]
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Loading through `&names` resizes the whole list, growing it from its declared 2 elements to
  // the 4 fields.
  EXPECT_EQ(run.engine.vm.variables.table[run.numberOf("names")].elementCount, 4);
  EXPECT_EQ(run.text("names", 0), "a");
  EXPECT_EQ(run.text("names", 1), "\"b,c\"");
  EXPECT_EQ(run.text("names", 2), "");
  EXPECT_EQ(run.text("names", 3), "");
  EXPECT_EQ(run.integer("count"), 4);
  // The count is stored as a number in a float element just as in an int.
  EXPECT_EQ(run.floating("ratio", 1), 4.0);
}

TEST(FieldFileCommand, LinesWithoutCommasStoreNothingAndCountOne) {
  ScriptRun run;
  // The file has no comma at all, so loading changes nothing, yet counting reports one field.
  writeGameFile(run, "plain.txt", "abc\r\ndef");
  ASSERT_RUNS(run, R"(
var string names[2] = "old"
var int count
*SYSTEM_START
fieldFile file="plain.txt", load=1, result=&names
fieldFile file="plain.txt", count=1, result=count
quit
)");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.engine.vm.variables.table[run.numberOf("names")].elementCount, 2);
  EXPECT_EQ(run.text("names", 0), "old");
  // The list keeps its declared size and both "old" values, because nothing was stored.
  EXPECT_EQ(run.text("names", 1), "old");
  EXPECT_EQ(run.integer("count"), 1);
}

TEST(FieldFileCommand, OtherShapesKeepTheirSizeAndTakeTheFieldsThatFit) {
  ScriptRun run;
  writeGameFile(run, "six.csv", "1,2,3,4,5,6");
  ASSERT_RUNS(run, R"(
var string grid[2][2]
var string single
*SYSTEM_START
fieldFile file="six.csv", load=1, result=&grid
fieldFile file="six.csv", load=1, result=single
quit
)");
  // A 2x2 array is not resized. Its 4 elements take the first 4 of the 6 fields, and a plain
  // scalar result takes only the first field.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.engine.vm.variables.table[run.numberOf("grid")].elementCount, 4);
  EXPECT_EQ(run.text("grid", 0), "1");
  EXPECT_EQ(run.text("grid", 3), "4");
  EXPECT_EQ(run.engine.vm.variables.table[run.numberOf("single")].elementCount, 1);
  EXPECT_EQ(run.text("single"), "1");
}

TEST(FieldFileCommand, LooksTheNameUpWithBackslashes) {
  ScriptRun run;
  // Only the memory cache holds the file, under the name with '\', which it
  // compares byte for byte. "表" ends in the byte of '\' itself.
  const std::string bytes = "x,y";
  // Each cache entry holds a Shift-JIS name, a file type and a shared block of the file's bytes.
  run.engine.files.cache.groups[0].push_back(
      {sjisFromUtf8("表\\list.csv"), FileType::other,
       std::make_shared<const FileBlock>(bytes.begin(), bytes.end())});
  ASSERT_RUNS(run,
              "var int count\n*SYSTEM_START\n"
              "fieldFile file=\"表/list.csv\", count=1, result=count\nquit\n");
  EXPECT_EQ(run.errors(), std::vector<int>{});
  // Two fields from "x,y" show that the '/'-written name found the cached entry.
  EXPECT_EQ(run.integer("count"), 2);
}

TEST(FieldFileCommand, AMissingFileIsReported) {
  ScriptRun run;
  ASSERT_RUNS(run, R"(
var int count = 7
*SYSTEM_START
fieldFile file="none.csv", count=1, result=count
quit
)");
  // 104060 is reported, and the count keeps its starting 7.
  EXPECT_EQ(run.errors(), std::vector<int>{104060});
  EXPECT_EQ(run.integer("count"), 7);
}

TEST(FieldFileCommand, AStoreIntoANumberVariableIsReported) {
  ScriptRun run;
  writeGameFile(run, "list.csv", "a,b");
  ASSERT_RUNS(run, R"(
var int numbers[2]
*SYSTEM_START
fieldFile file="list.csv", load=1, result=&numbers
quit
)");
  // Fields are text, so a list of ints as the load target is reported as 101140.
  EXPECT_EQ(run.errors(), std::vector<int>{101140});
}

using test::mostGrowthMiB;
using test::peakGrowthMiBInChild;

// A file of millions of fields is refused by the element limit or the budget
// before one field is made: the error comes with little memory, and the list
// keeps its elements.
TEST(FieldFileCommand, TooManyFieldsAreRefusedBeforeTheyAreMade) {
  // A file of n commas holds n + 1 fields. So 8,000,000 commas give 8,000,001 fields, over the
  // element limit, and 3,000,000 fields are over a 16 MiB variable budget.
  const struct {
    const char* name;
    size_t commas;
    const char* settings;
    int error;
  } cases[] = {
      {"past the element limit", 8'000'000, "", 101100},
      {"past a 16 MiB budget", 3'000'000, "variableMemoryLimit = 16\n", 100010},
  };
  for (const auto& c : cases) {
    // The run happens inside the lambda given to peakGrowthMiBInChild. The growth it returns is
    // then checked against mostGrowthMiB, which is where a refusal after building the fields would
    // show.
    const long growth = peakGrowthMiBInChild([&] {
      ScriptRun run;
      writeGameFile(run, "commas.csv", std::string(c.commas, ','));
      // An empty settings file leaves the default budget, so only the element limit can refuse the
      // first case.
      writeGameFile(run, "quillo.ini", c.settings);
      ASSERT_RUNS(run, R"(
var string names[2] = "old"
*SYSTEM_START
fieldFile file="commas.csv", load=1, result=&names
quit
)");
      EXPECT_EQ(run.errors(), std::vector<int>{c.error}) << c.name;
      // The refusal leaves the list exactly as declared: 2 elements, still "old".
      EXPECT_EQ(run.engine.vm.variables.table[run.numberOf("names")].elementCount, 2) << c.name;
      EXPECT_EQ(run.text("names", 1), "old") << c.name;
    });
    EXPECT_GE(growth, 0) << c.name;
    EXPECT_LT(growth, mostGrowthMiB) << c.name;
  }
}

// ---- Frame rate ----

TEST(FrameRate, SetsRateAndSkipAndStartsANewSecond) {
  ScriptRun run;
  // The counters and the clock as the frame that runs the command starts;
  // they do not change until its script has run.
  int32_t logicFrames = 0, drawnFrames = 0;
  uint32_t clock = 0;
  // Every frame overwrites the captured values. After the run they therefore hold the start of the
  // last frame, the one that ran frameRate and quit.
  run.platform.onFrame = [&](uint64_t) {
    logicFrames = run.engine.loop.logicFramesThisSecond;
    drawnFrames = run.engine.loop.drawnFramesThisSecond;
    clock = run.platform.millis();
  };
  ASSERT_RUNS(run, R"(
*SYSTEM_START
wait frames=3
frameRate framesPerSecond=30, frameSkip=0
quit
)",
              "", 10);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  const FrameLoop& loop = run.engine.loop;
  EXPECT_EQ(loop.frameRate, 30);
  EXPECT_EQ(loop.frameSkip, 0);
  // `wait frames=3` lets logic frames accumulate, so the copied count is known to be nonzero
  // rather than trivially equal.
  EXPECT_GT(logicFrames, 0);
  // frameRate closes the current second. The this-second counters move to the last-second fields,
  // both reset to zero, and the second restarts at the frame's clock.
  EXPECT_EQ(loop.logicFramesLastSecond, logicFrames);
  EXPECT_EQ(loop.drawnFramesLastSecond, drawnFrames);
  EXPECT_EQ(loop.logicFramesThisSecond, 0);
  EXPECT_EQ(loop.drawnFramesThisSecond, 0);
  EXPECT_EQ(loop.secondStart, clock);
}

TEST(FrameRate, ARateBeyond32BitsStaysPositive) {
  ScriptRun run;
  // 4294967296 is 2^32. Cutting it to 32 bits would give 0, but the rate saturates at 2147483647
  // instead.
  ASSERT_RUNS(run, "*SYSTEM_START\nframeRate framesPerSecond=4294967296\nwait frames=2\nquit\n", "",
              5);
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.engine.loop.frameRate, 2147483647);
}

}  // namespace
}  // namespace quillo
