/*
 * Checks that the data-file writers and parsers agree, and that the engine's loaders reject what
 * the files must not say. Builders produce a valid configuration, format descriptor, script list,
 * variable catalogue and label table. The withU8/withU16/withU32 helpers patch single fields of
 * those files. The Game fixture puts an engine on a temporary game folder and feeds it files,
 * either written into qlbin or handed over in memory as compiler output records. Game::load resets
 * the error number, report and quit flag before each loader run, so every case is judged only by
 * its own report. The tests cover round trips, label bucket layout and lookup, frame texture
 * sizing, range checks, cut files and oversized counts.
 */
#include "scriptdata/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/murmur_hash.h"
#include "core/engine.h"
#include "scriptdata/configuration.h"
#include "support/test_game.h"
#include "writers/data_writers.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Loader = int (*)(Engine&);

// "ソ": its trail byte is '\'.
const std::string so = "\x83\x5C";

// Returns a patched copy; at() throws std::out_of_range for an offset past the end, so a wrong
// offset fails the test rather than writing outside the file.
Bytes withU8(Bytes bytes, size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}
// Writes the value little-endian, low byte first: 0x1234 at offset 8 sets byte 8 to 0x34 and byte
// 9 to 0x12.
Bytes withU16(Bytes bytes, size_t at, uint16_t value) {
  for (size_t i = 0; i < 2; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}
// The same little-endian patch over four bytes: 0xFFFFFFF0 puts F0 at the offset and FF in the
// three bytes after it.
Bytes withU32(Bytes bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// Turns a parsed span into a vector, so EXPECT_EQ can compare it with the bytes that were written.
std::vector<uint8_t> copyOf(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Fills the fields with set values so a round trip can compare them all. The title ends with the
// two-byte character whose trail byte is a backslash, which a byte-wise scan could mistake for an
// escape.
Configuration gameConfiguration() {
  Configuration config;
  config.gameWidth = 800;
  config.gameHeight = 600;
  config.showAfterFirstFrame = 0;
  config.imageExtensionOrder = {5, 4, 3, 2, 1};
  config.soundExtensionOrder = {1, 2};
  config.threadedGameLoop = 1;
  config.debugMode = 1;
  config.soundEnabled = 0;
  config.sizingBorder = 1;
  config.windowFrame = 0;
  config.storedOption1 = 7;
  config.storedOption2 = 8;
  config.storedOption3 = 9;
  config.title = "Quillo " + so;
  return config;
}

// The valid configuration with only the game size changed, for the size and range cases.
Configuration sizedConfiguration(int32_t width, int32_t height) {
  Configuration config = gameConfiguration();
  config.gameWidth = width;
  config.gameHeight = height;
  return config;
}

// The highest variable number the descriptor declares. The last entry of declaredVariables uses it
// as the largest accepted number, and the loader cases check it and the number one above it.
constexpr uint32_t highestVariable = 20;

// The version parameter lets the loader cases write 479 and 481 on either side of 480, which
// loadFormatDescriptor accepts.
Bytes formatFile(uint32_t version = dataFormatVersion) {
  return writeFormatDescriptor({version, highestVariable, 5});
}

// The entries are written out of number order, so the parser must place each name by its script
// number and not by its position in the file.
Bytes scriptListFile() {
  const std::vector<ScriptListEntry> entries{{1, "end", 9}, {0, "start" + so, 7}};
  return writeScriptList(entries);
}

// One declaration for each of scopes 1 to 3 and types 1, 2, 3 and 9. Between them they cover two
// dimensions, a script-bound declaration, a float value and a string code.
std::vector<VariableSource> declaredVariables() {
  return {
      {.scope = 1, .variable = 3, .type = 1, .sizes = {2, 3}, .initialInteger = -5},
      {.scope = 2, .script = 4, .variable = 11, .type = 2, .initialFloat = 2.5},
      {.scope = 3, .variable = 12, .type = 3, .sizes = {4}, .initialStringCode = {1, 2, 3}},
      {.scope = 1, .variable = highestVariable, .type = 9, .sizes = {1}},  // declares no value
  };
}

// A catalogue of a single type-1 declaration with the given number, for the loader's range check.
Bytes variableFile(uint16_t variable) {
  const std::vector<VariableSource> declarations{{.variable = variable, .type = 1}};
  return writeVariableCatalogue(declarations);
}

// SYSTEM_START is looked up after a full load. The other two labels set position, script and
// depths, so the round trip compares every field.
std::vector<LabelSource> gameLabels() {
  return {{.name = "SYSTEM_START"},
          {.name = "loop" + so, .position = 40, .script = 1, .branchDepth = 2, .loopDepth = 1},
          {.name = "end", .position = 90, .script = 1}};
}

Bytes labelFile() { return writeLabelTable(gameLabels()); }

// A game folder (its qlbin folder included) with an engine on it.
struct Game {
  // Creates qlbin before anything is written into it, points the engine at the temporary folder
  // and turns the error dialog off.
  Game() {
    fs::create_directories(folder.path() / "qlbin");
    engine.startup.hostGameFolder = folder.path();
    engine.errors.dialogEnabled = 0;
  }

  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before a loader opens it.
  void write(const std::string& name, const Bytes& bytes) {
    std::ofstream(folder.path() / "qlbin" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // As a development run hands compiled files over: in memory, which keeps
  // loops over many variants of a file off the disk.
  void handOver(const std::string& name, const Bytes& bytes) {
    // The record carries the game-relative name with a backslash, the same form the unreadable
    // report prints in brackets.
    const std::string gameName = "qlbin\\" + name;
    auto& records = engine.files.compilerOutput;
    // Removes an earlier record of the same name, so each hand-over replaces the bytes instead of
    // adding a second record beside them.
    std::erase_if(records,
                  [&](const CompilerOutputRecord& record) { return record.name == gameName; });
    records.push_back({gameName, bytes});
  }

  // Runs a loader afresh; the number it reported, 0 when it succeeded quietly.
  ErrorNumber load(Loader loader) {
    // Clears what an earlier run left, so a stale number can neither pass for this run's report
    // nor hide a missing one.
    engine.errors.lastNumber = 0;
    engine.errors.lastReport.clear();
    engine.loop.quitFlag = 0;
    const int result = loader(engine);
    // A loader that returns 0 must have reported nothing. One that fails must have reported a
    // number and set the quit flag.
    if (result == 0) {
      EXPECT_EQ(engine.errors.lastNumber, 0) << engine.errors.lastReport;
    } else {
      EXPECT_NE(engine.errors.lastNumber, 0) << "failed without a report";
      EXPECT_EQ(engine.loop.quitFlag, 1);
    }
    return engine.errors.lastNumber;
  }

  // Members are built in declaration order and destroyed in reverse, so the folder and the
  // platform outlive the engine built on them.
  test::TempFolder folder;
  test::RecordingPlatform platform;
  Engine engine{platform};
};

// Writes each kind of table and parses it back, comparing field by field.
TEST(DataFiles, WrittenTablesReadBackUnchanged) {
  FormatDescriptor format;
  EXPECT_TRUE(parseFormatDescriptor(writeFormatDescriptor({480, 1234, 77}), format));
  EXPECT_EQ(format, (FormatDescriptor{480, 1234, 77}));

  const std::vector<ScriptListEntry> entries{{2, "third", 30}, {0, "first", 10}, {1, so, 20}};
  ScriptList scripts;
  // Starts as true, so the check below shows that the parser clears it.
  bool numberOutOfRange = true;
  EXPECT_TRUE(parseScriptList(writeScriptList(entries), scripts, numberOutOfRange));
  EXPECT_FALSE(numberOutOfRange);
  // Names go by script number, values by position in the file.
  EXPECT_EQ(scripts.scriptNames, (std::vector<std::string>{"first", so, "third"}));
  // Values stay in file order: 30, 10, 20 belong to the entries numbered 2, 0 and 1.
  EXPECT_EQ(scripts.scriptValues, (std::vector<uint32_t>{30, 10, 20}));

  const std::vector<VariableSource> sources = declaredVariables();
  const Bytes variableBytes = writeVariableCatalogue(sources);
  std::vector<VariableDeclaration> declarations;
  ASSERT_TRUE(parseVariableCatalogue(variableBytes, declarations));
  ASSERT_EQ(declarations.size(), sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(declarations[i].scope, sources[i].scope);
    EXPECT_EQ(declarations[i].script, sources[i].script);
    EXPECT_EQ(declarations[i].variable, sources[i].variable);
    EXPECT_EQ(declarations[i].type, sources[i].type);
    EXPECT_EQ(declarations[i].sizes, sources[i].sizes);
    EXPECT_EQ(declarations[i].initialInteger, sources[i].initialInteger);
    EXPECT_EQ(declarations[i].initialFloat, sources[i].initialFloat);
    // The parsed string code is a view into variableBytes, which is still alive here; copyOf makes
    // it comparable.
    EXPECT_EQ(copyOf(declarations[i].initialStringCode), sources[i].initialStringCode);
  }

  LabelTable labels;
  ASSERT_TRUE(parseLabelTable(labelFile(), labels));
  ASSERT_EQ(labels.labels.size(), 3u);
  for (const LabelSource& source : gameLabels()) {
    SCOPED_TRACE(source.name);
    const int index = findLabel(labels, source.name);
    ASSERT_GE(index, 0);
    // Each record carries murmurHash2 of its name, since no source here sets a hash.
    EXPECT_EQ(labels.labels[index],
              (LabelRecord{source.name, murmurHash2(source.name), source.position, source.script,
                           source.branchDepth, source.loopDepth}));
  }
  EXPECT_EQ(findLabel(labels, "missing"), -1);

  Configuration config;
  ErrorNumber problem = 0;
  // A desktop size of 0 x 0 is passed, and the configuration's own 800 x 600 is kept.
  ASSERT_TRUE(parseConfiguration(writeConfiguration(gameConfiguration()), config, problem, 0, 0));
  Configuration expected = gameConfiguration();
  // The parser fills in the frame texture size: each side of 800 x 600 rounds up to the power of
  // two 1024.
  expected.frameTextureWidth = 1024;
  expected.frameTextureHeight = 1024;
  EXPECT_EQ(config, expected);

  const std::vector<ErrorTextEntry> texts{{104010, "[%s] unreadable"}, {900070, so + "\n"}};
  const Bytes textBytes = writeErrorTexts(texts);
  ErrorTextTable table;
  ASSERT_TRUE(parseErrorTexts(textBytes.data(), textBytes.size(), table));
  ASSERT_EQ(table.count, 2u);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(table.numbers[i], texts[i].number);
    EXPECT_EQ(table.texts[i], texts[i].text);
  }
}

// bucketStart[b] is the index of the first label, in hash order, whose top hash byte is b or
// greater.
TEST(DataFiles, LabelTableBucketsStartAtTheFirstLabelOfTheirTopByteOrAfter) {
  // Explicit hashes, listed in reverse of their sorted order, so the table shows the sort.
  const std::vector<LabelSource> sources{{.name = "d", .hash = 0xFF000000},
                                         {.name = "b", .hash = 0x03000001},
                                         {.name = "a", .hash = 0x00ABCDEF},
                                         {.name = "c", .hash = 0x03000001}};
  LabelTable table;
  ASSERT_TRUE(parseLabelTable(writeLabelTable(sources), table));
  std::vector<std::string> order;
  for (const LabelRecord& label : table.labels) order.push_back(label.name);
  EXPECT_EQ(order,
            (std::vector<std::string>{"a", "b", "c", "d"}));  // equal hashes keep their order
  EXPECT_EQ(table.bucketStart[0], 0u);
  EXPECT_EQ(table.bucketStart[1], 1u);
  // No label has top byte 1 or 2, so buckets 1 through 3 all begin at b, index 1.
  EXPECT_EQ(table.bucketStart[3], 1u);
  EXPECT_EQ(table.bucketStart[4], 3u);
  // Bucket 4 and every later one up to 0xFF begin at d, index 3, the only label with a top byte
  // above 3.
  EXPECT_EQ(table.bucketStart[0xFE], 3u);
  EXPECT_EQ(table.bucketStart[0xFF], 3u);

  // Drops d, so no label has a top byte above 3.
  const std::vector<LabelSource> withoutTopByteFF(sources.begin() + 1, sources.end());
  ASSERT_TRUE(parseLabelTable(writeLabelTable(withoutTopByteFF), table));
  EXPECT_EQ(table.bucketStart[0xFF], 3u);  // past the end: a search finds nothing
  EXPECT_EQ(findLabel(table, "d"), -1);
}

TEST(DataFiles, LabelWithTopHashByteZeroIsFoundWhateverTheFileSaysOfBucketZero) {
  std::string name;
  // Tries l0, l1, ... until a name's hash has top byte 0. On average about one name in 256
  // qualifies.
  for (int i = 0; name.empty(); ++i) {
    const std::string candidate = "l" + std::to_string(i);
    if (murmurHash2(candidate) >> 24 == 0) name = candidate;
  }
  // The other label makes a two-label table, so the patched value 2 is the label count.
  const std::vector<LabelSource> sources{{.name = "other"}, {.name = name, .position = 5}};
  const Bytes bytes = writeLabelTable(sources);
  LabelTable table;
  // Bucket 0 stored as past the end.
  ASSERT_TRUE(parseLabelTable(withU32(bytes, 12, 2), table));
  // Finding the name shows the lookup does not start bucket 0 from the stored value.
  const int index = findLabel(table, name);
  ASSERT_GE(index, 0);
  EXPECT_EQ(table.labels[index].position, 5u);
}

TEST(DataFiles, LabelsWithEqualHashesAreBothFoundByName) {
  // Found once by a birthday search over the names "c0", "c1", ...
  constexpr std::string_view first = "c200385";
  constexpr std::string_view second = "c688020";
  // Checked at compile time, so a different hash stops the build instead of leaving this test with
  // no collision to check.
  static_assert(murmurHash2(first) == murmurHash2(second));
  // before takes a slot ahead of them, so the colliding pair does not begin the table.
  const std::vector<LabelSource> sources{{.name = "before"},
                                         {.name = std::string(first), .position = 1},
                                         {.name = std::string(second), .position = 2}};
  LabelTable table;
  ASSERT_TRUE(parseLabelTable(writeLabelTable(sources), table));
  // A lookup that stopped at the first matching hash would return the same record for both names;
  // the positions tell them apart.
  for (const auto& [name, position] : {std::pair{first, 1u}, std::pair{second, 2u}}) {
    const int index = findLabel(table, name);
    ASSERT_GE(index, 0) << name;
    EXPECT_EQ(table.labels[index].position, position) << name;
  }
}

TEST(Configuration, GameAndFrameTextureSizes) {
  struct Case {
    int32_t width, height;
    int32_t gameWidth, gameHeight;
    int32_t textureWidth, textureHeight;
  };
  // 0 x 0 takes the desktop size passed in. Each texture side is the power of two at or above the
  // game side, at least 256 and at most 4096: 16 gives 256, 257 gives 512, 2049 gives 4096 and
  // 8192 gives 4096.
  const Case cases[] = {
      {0, 0, 1366, 768, 2048, 1024},  // the desktop's size
      {8192, 8192, 8192, 8192, 4096, 4096}, {128, 16, 128, 16, 256, 256},
      {256, 257, 256, 257, 256, 512},       {2048, 2049, 2048, 2049, 2048, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Configuration config;
    ErrorNumber problem = 0;
    ASSERT_TRUE(parseConfiguration(writeConfiguration(sizedConfiguration(c.width, c.height)),
                                   config, problem, 1366, 768));
    EXPECT_EQ(config.gameWidth, c.gameWidth);
    EXPECT_EQ(config.gameHeight, c.gameHeight);
    EXPECT_EQ(config.frameTextureWidth, c.textureWidth);
    EXPECT_EQ(config.frameTextureHeight, c.textureHeight);
  }
}

// A texture width already set in config survives parsing, while the height is still computed, 600
// becoming 1024. An empty title comes back as a single space.
TEST(Configuration, KeepsAFrameTextureSizeAlreadySetAndNeverAnEmptyTitle) {
  Configuration written = gameConfiguration();
  written.title.clear();
  Configuration config;
  config.frameTextureWidth = 8192;
  ErrorNumber problem = 0;
  ASSERT_TRUE(parseConfiguration(writeConfiguration(written), config, problem, 0, 0));
  EXPECT_EQ(config.frameTextureWidth, 8192);
  EXPECT_EQ(config.frameTextureHeight, 1024);
  EXPECT_EQ(config.title, " ");
}

TEST(DataFiles, LoadersCheckWhatTheFilesSay) {
  Configuration longTitle = gameConfiguration();
  longTitle.title = std::string(129, 'T');
  Configuration fullTitle = gameConfiguration();
  fullTitle.title = std::string(128, 'T');
  Configuration threadedTwo = gameConfiguration();
  threadedTwo.threadedGameLoop = 2;
  Configuration threadedNegative = gameConfiguration();
  threadedNegative.threadedGameLoop = -1;
  // Two entries numbered 0 and 2: number 2 is not below the list's count of 2, which the loader
  // reports as 901030.
  const std::vector<ScriptListEntry> scriptNumberedS{{0, "a", 0}, {2, "b", 0}};

  struct Case {
    const char* what;
    const char* file;
    std::optional<Bytes> bytes;  // none: the file is missing
    Loader loader;
    ErrorNumber expected;
  };
  // The boundaries come in pairs: width 127 fails while the valid files use 128 or more, height 15
  // fails, 8193 fails either way, and a title of 128 bytes passes where 129 fails. Threaded loop
  // values 2 and -1 are rejected.
  const Case cases[] = {
      {"width without height", "qlcfg.qbn", writeConfiguration(sizedConfiguration(640, 0)),
       loadConfiguration, 901020},
      {"height without width", "qlcfg.qbn", writeConfiguration(sizedConfiguration(0, 480)),
       loadConfiguration, 901020},
      {"width 127", "qlcfg.qbn", writeConfiguration(sizedConfiguration(127, 480)),
       loadConfiguration, 901020},
      {"width 8193", "qlcfg.qbn", writeConfiguration(sizedConfiguration(8193, 480)),
       loadConfiguration, 901020},
      {"height 15", "qlcfg.qbn", writeConfiguration(sizedConfiguration(640, 15)), loadConfiguration,
       901020},
      {"height 8193", "qlcfg.qbn", writeConfiguration(sizedConfiguration(640, 8193)),
       loadConfiguration, 901020},
      {"threaded loop 2", "qlcfg.qbn", writeConfiguration(threadedTwo), loadConfiguration, 901020},
      {"threaded loop -1", "qlcfg.qbn", writeConfiguration(threadedNegative), loadConfiguration,
       901020},
      {"title of 129 bytes", "qlcfg.qbn", writeConfiguration(longTitle), loadConfiguration, 901000},
      {"title of 128 bytes", "qlcfg.qbn", writeConfiguration(fullTitle), loadConfiguration, 0},
      {"missing configuration", "qlcfg.qbn", std::nullopt, loadConfiguration, 104060},
      {"version 479", "qlt.qbn", formatFile(479), loadFormatDescriptor, 105000},
      {"version 481", "qlt.qbn", formatFile(481), loadFormatDescriptor, 105000},
      {"version 480", "qlt.qbn", formatFile(480), loadFormatDescriptor, 0},
      {"script numbered S", "qlt_list.qbn", writeScriptList(scriptNumberedS), loadScriptList,
       901030},
      {"variable beyond the table", "qlv.qbn", variableFile(highestVariable + 1),
       loadVariableCatalogue, 900070},
      {"variable at the table's end", "qlv.qbn", variableFile(highestVariable),
       loadVariableCatalogue, 0},
      {"missing labels", "qll.qbn", std::nullopt, loadLabelTable, 104060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh game for each case, so no file or error from an earlier case remains.
    Game game;
    // The catalogue's numbers are checked against this value, which otherwise comes from loading
    // the descriptor.
    game.engine.data.format.highestVariable = highestVariable;
    // With no bytes nothing is written, giving the missing-file report 104060.
    if (c.bytes) game.write(c.file, *c.bytes);
    EXPECT_EQ(game.load(c.loader), c.expected) << game.engine.errors.lastReport;
  }
}

TEST(DataFiles, AGameLoadsIntoTheEngine) {
  Game game;
  // The configuration asks for 0 x 0, so the game takes this desktop size, and gameWidth becomes
  // 1366.
  game.engine.display.desktopWidth = 1366;
  game.engine.display.desktopHeight = 768;
  game.write("qlcfg.qbn", writeConfiguration(sizedConfiguration(0, 0)));
  game.write("qlt.qbn", formatFile());
  game.write("qlt_list.qbn", scriptListFile());
  game.write("qlv.qbn", writeVariableCatalogue(declaredVariables()));
  game.write("qll.qbn", labelFile());
  // The descriptor loads before the catalogue, whose variable numbers are checked against the
  // descriptor's highestVariable.
  for (Loader loader : {loadConfiguration, loadFormatDescriptor, loadScriptList,
                        loadVariableCatalogue, loadLabelTable}) {
    EXPECT_EQ(game.load(loader), 0);
  }
  const Engine& engine = game.engine;
  EXPECT_EQ(engine.config.gameWidth, 1366);
  EXPECT_EQ(engine.config.title, gameConfiguration().title);
  EXPECT_EQ(engine.data.format.highestVariable, highestVariable);
  EXPECT_EQ(engine.data.scripts.scriptNames[0], "start" + so);
  // The string code lies inside the kept file, which outlives the load.
  const VariableCatalogue& variables = engine.data.variables;
  ASSERT_EQ(variables.declarations.size(), 4u);
  // Declaration 2 is the one given the string code 1, 2, 3.
  const auto code = variables.declarations[2].initialStringCode;
  EXPECT_GE(code.data(), variables.file.data());
  EXPECT_LE(code.data() + code.size(), variables.file.data() + variables.file.size());
  EXPECT_EQ(copyOf(code), (Bytes{1, 2, 3}));
  const int start = findLabel(engine.data.labels, "SYSTEM_START");
  ASSERT_GE(start, 0);
  EXPECT_EQ(engine.data.labels.labels[start].name, "SYSTEM_START");
}

// One data file: its name in qlbin, the loader that reads it and a complete valid file.
struct DataKind {
  const char* file;
  Loader loader;
  Bytes valid;
};

std::vector<DataKind> dataKinds() {
  return {{"qlt.qbn", loadFormatDescriptor, formatFile()},
          {"qlt_list.qbn", loadScriptList, scriptListFile()},
          {"qlv.qbn", loadVariableCatalogue, writeVariableCatalogue(declaredVariables())},
          {"qll.qbn", loadLabelTable, labelFile()},
          {"qlcfg.qbn", loadConfiguration, writeConfiguration(gameConfiguration())}};
}

// An unreadable file reports 104010, and the report names the file in brackets with its
// game-relative path, as in [qlbin\qll.qbn].
void expectUnreadable(Game& game, const char* file, Loader loader) {
  EXPECT_EQ(game.load(loader), 104010);
  EXPECT_NE(game.engine.errors.lastReport.find("[qlbin\\" + std::string(file) + "]"),
            std::string::npos)
      << game.engine.errors.lastReport;
}

TEST(DataFiles, EveryCutFileIsReportedUnreadable) {
  for (const DataKind& kind : dataKinds()) {
    SCOPED_TRACE(kind.file);
    Game game;
    game.engine.data.format.highestVariable = highestVariable;
    // The whole file must load first; otherwise every cut variant could fail for some other
    // reason.
    game.handOver(kind.file, kind.valid);
    ASSERT_EQ(game.load(kind.loader), 0);
    // Every prefix from 0 bytes up to one byte short of the whole, handed over in memory so the
    // loop stays off the disk.
    for (size_t size = 0; size < kind.valid.size(); ++size) {
      SCOPED_TRACE(size);
      game.handOver(kind.file, Bytes(kind.valid.begin(), kind.valid.begin() + size));
      expectUnreadable(game, kind.file, kind.loader);
    }
  }
}

// Each file keeps its full size, but one count or length field claims more than the bytes that
// follow.
TEST(DataFiles, CountsBeyondTheFileAreReportedUnreadable) {
  const std::vector<VariableSource> oneString{{.type = 3, .initialStringCode = {1}}};
  const Bytes stringVariable = writeVariableCatalogue(oneString);
  const std::vector<LabelSource> oneLabel{{.name = "x"}};
  const Bytes singleLabel = writeLabelTable(oneLabel);
  struct Case {
    const char* what;
    const char* file;
    Bytes bytes;
    Loader loader;
  };
  // Each case overwrites one field at the offset where the writer places it. For labels, 1036 lies
  // just past 256 four-byte bucket entries that begin at 12, matching the bucket 0 offset used
  // above.
  const Case cases[] = {
      {"script count", "qlt_list.qbn", withU32(scriptListFile(), 8, 0xFFFFFFFF), loadScriptList},
      {"script name length", "qlt_list.qbn", withU32(scriptListFile(), 16, 0xFFFFFFF0),
       loadScriptList},
      {"variable count", "qlv.qbn", withU16(stringVariable, 8, 0xFFFF), loadVariableCatalogue},
      {"dimension count", "qlv.qbn", withU8(stringVariable, 16, 0xFF), loadVariableCatalogue},
      {"string code length", "qlv.qbn", withU16(stringVariable, 17, 0xFFFF), loadVariableCatalogue},
      {"label count", "qll.qbn", withU32(singleLabel, 8, 0xFFFFFFFF), loadLabelTable},
      {"label name length", "qll.qbn", withU8(singleLabel, 1036, 0xFF), loadLabelTable},
      {"title length", "qlcfg.qbn", withU16(writeConfiguration(gameConfiguration()), 76, 0xFFFF),
       loadConfiguration},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    // Written to disk, so these go through the same file-reading path as a shipped game.
    game.write(c.file, c.bytes);
    expectUnreadable(game, c.file, c.loader);
  }
}

}  // namespace
}  // namespace quillo
