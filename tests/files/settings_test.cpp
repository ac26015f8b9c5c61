// The engine settings file and the save-folder file: their words, what each word
// sets in the engine, the save folder, the settings tool and a game reading them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "files/settings_files.h"
#include "files/settings_tool.h"
#include "support/file_io.h"
#include "support/process_run.h"
#include "support/script_run.h"
#include "support/test_game.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Opens the file as binary and truncates it, so the file ends up holding exactly these bytes and
// nothing left from an earlier write.
void writeBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void writeWords(const fs::path& path, const SettingsWords& words) {
  writeBytes(path, settingsFileBytes(words));
}

// Every word starts at `others`, then each listed pair overwrites its index. For example,
// wordsOf({{21, 3}}, 1) gives word 21 = 3 and every other word = 1.
SettingsWords wordsOf(std::initializer_list<std::pair<int, uint32_t>> set, uint32_t others = 0) {
  SettingsWords words;
  words.fill(others);
  for (auto [index, value] : set) words[index] = value;
  return words;
}

// The settings as the engine holds them, gathered from the subsystems' records.
SettingValues engineValues(const Engine& engine) {
  SettingValues values;
  values.movieMode = engine.settings.movieMode;
  values.sseAllowed = engine.graphics.sseAllowed;
  values.sse2Allowed = engine.graphics.sse2Allowed;
  values.multiCore = engine.threads.multiCore;
  values.windowOption = engine.settings.windowOption;
  values.fullScreenScaling = engine.display.fullScreenScaling;
  values.gpuLevel = engine.settings.gpuLevel;
  values.presentFilter = engine.display.presentFilter;
  // Neither gpuDevice nor gpuCompose has a word of its own in the cases below; drawing methods 0
  // and 1 set gpuDevice, and methods 2 and 3 clear gpuCompose.
  values.gpuDevice = engine.settings.gpuDevice;
  values.gpuCompose = engine.settings.gpuCompose;
  values.captionDoubleClickFullScreen = engine.display.captionDoubleClickFullScreen;
  values.scriptFlag = engine.settings.scriptFlag;
  values.skipPreferredDevice = engine.settings.skipPreferredDevice;
  values.texture16 = engine.settings.texture16;
  values.textureDither = engine.settings.textureDither;
  values.desktopCompositionOff = engine.settings.desktopCompositionOff;
  return values;
}

// Every setting away from its default, and the words that say so.
SettingValues allChanged() {
  SettingValues values;
  values.movieMode = 1;
  values.sseAllowed = 0;
  values.sse2Allowed = 0;
  values.multiCore = 0;
  values.windowOption = 0;
  values.fullScreenScaling = 0;  // unscaled
  values.gpuLevel = 0;           // the CPU, nearest neighbour
  values.presentFilter = 0;
  values.captionDoubleClickFullScreen = 1;
  values.scriptFlag = 1;
  values.skipPreferredDevice = 1;
  values.texture16 = 1;
  values.textureDither = 1;
  values.desktopCompositionOff = 1;
  return values;
}
// wordsOf leaves words 2 to 4 at 0, and 0 there turns SSE, SSE2 and multi-core off. Word 6 = 1
// turns windowOption off, word 7 = 3 gives scaling 0, and word 8 = 3 gives gpuLevel 0 and
// presentFilter 0.
const SettingsWords allChangedWords =
    wordsOf({{0, 1}, {6, 1}, {7, 3}, {8, 3}, {9, 1}, {10, 1}, {12, 1}, {13, 1}, {14, 1}, {22, 1}});

TEST(SettingsFileBytes, WordsAreLittleEndianAndOnlyTheFirst128BytesCount) {
  // No bytes at all decodes to all-zero words, the same as a file of zeros.
  EXPECT_EQ(settingsWordsFromBytes({}), SettingsWords{});
  // A short file: the word it cuts keeps its bytes, the rest are 0.
  const uint8_t shortFile[] = {1, 0, 0, 0, 0x34, 0x12};
  // The six bytes fill word 0 with 1 and leave word 1 two bytes, 0x34 then 0x12. Read lowest
  // first, that is 0x1234.
  EXPECT_EQ(settingsWordsFromBytes(shortFile), wordsOf({{0, 1}, {1, 0x1234}}));

  SettingsWords words;
  // Word i becomes 0x01020304 * (i + 1). Word 1 is 0x02040608, so byte 4 must be 0x08 and byte 7
  // must be 0x02.
  for (int i = 0; i < settingsWordCount; ++i) words[i] = 0x01020304u * (i + 1);
  // The first 128 bytes are replaced with the encoded words. The 72 trailing 0xAB bytes must not
  // change any word.
  std::vector<uint8_t> longFile(200, 0xAB);
  const auto bytes = settingsFileBytes(words);
  EXPECT_EQ(bytes[4], 0x08);  // word 1, lowest byte first
  EXPECT_EQ(bytes[7], 0x02);
  std::copy(bytes.begin(), bytes.end(), longFile.begin());
  EXPECT_EQ(settingsWordsFromBytes(longFile), words);
}

TEST(SettingsWords, EachWordSetsItsSettingForItsListedValuesOnly) {
  using Change = std::function<void(SettingValues&)>;
  // A case with `none` expects every setting to stay at its default.
  const Change none = [](SettingValues&) {};
  struct Case {
    int word;
    uint32_t value;
    Change change;
  };
  const Case cases[] = {
      {0, 1, [](SettingValues& v) { v.movieMode = 1; }},
      {0, 2, none},
      {2, 0, [](SettingValues& v) { v.sseAllowed = 0; }},
      {3, 0, [](SettingValues& v) { v.sse2Allowed = 0; }},
      {4, 0, [](SettingValues& v) { v.multiCore = 0; }},
      {4, 1, none},
      {6, 0, none},  // stored inverted: 0 is on, the default
      {6, 1, [](SettingValues& v) { v.windowOption = 0; }},
      {6, 2, none},
      {7, 0, none},  // fit inside, the default
      {7, 1, [](SettingValues& v) { v.fullScreenScaling = 2; }},
      {7, 2, [](SettingValues& v) { v.fullScreenScaling = 3; }},
      {7, 3, [](SettingValues& v) { v.fullScreenScaling = 0; }},
      {7, 4, none},
      {8, 0,
       [](SettingValues& v) {
         v.gpuLevel = 3;
         v.gpuDevice = 1;
       }},
      {8, 1,
       [](SettingValues& v) {
         v.gpuLevel = 2;
         v.gpuDevice = 1;
       }},
      {8, 2, none},  // level 1 on the CPU, the default
      {8, 3,
       [](SettingValues& v) {
         v.gpuLevel = 0;
         v.presentFilter = 0;
       }},
      {8, 4, none},
      {9, 1, [](SettingValues& v) { v.captionDoubleClickFullScreen = 1; }},
      {10, 1, [](SettingValues& v) { v.scriptFlag = 1; }},
      {10, 2, none},
      {12, 1, [](SettingValues& v) { v.skipPreferredDevice = 1; }},
      {13, 1, [](SettingValues& v) { v.texture16 = 1; }},
      {14, 1, [](SettingValues& v) { v.textureDither = 1; }},
      {22, 1, [](SettingValues& v) { v.desktopCompositionOff = 1; }},
      {22, 0x100, none},
      // Words that hold no setting.
      {1, 0, none},
      {5, 0, none},
      {11, 0, none},
      {15, 1, none},
      {21, 1, none},
      {31, 1, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "word " << c.word << " = " << c.value);
    // Every other word holds a value no word defines.
    SettingValues values;
    // Filling the other words with 0xFFFFFFFF checks that the listed word acts alone. It also
    // checks that an undefined value in any other word leaves that word's setting untouched.
    applySettingsWords(wordsOf({{c.word, c.value}}, 0xFFFFFFFF), values);
    SettingValues expected;
    c.change(expected);
    EXPECT_EQ(values, expected);
    // The words the tool writes for these settings give them again.
    SettingValues reread;
    // settingsWordsFor must give words that decode back to the same values, including values
    // reached from defaults and undefined words.
    applySettingsWords(settingsWordsFor(values), reread);
    EXPECT_EQ(reread, values);
  }
}

TEST(SettingsWords, OnlyTheCpuDrawingMethodsTurnGpuCompositionOff) {
  // Methods 0 and 1 must keep gpuCompose at 1, and methods 2 and 3 must clear it. For example,
  // method 2 is expected to give 0.
  for (uint32_t method : {0u, 1u, 2u, 3u}) {
    SettingValues values;
    values.gpuCompose = 1;
    applySettingsWords(wordsOf({{8, method}}), values);
    EXPECT_EQ(values.gpuCompose, method <= 1 ? 1 : 0) << "method " << method;
  }
}

TEST(SaveFolders, EachChoiceNamesItsFolderWithOneSeparatorBetweenParts) {
  const SavePatternWords pattern{"Acme", "Tale"};
  const std::string table = "\x95\x5C";  // 表: its second byte is the separator's
  struct Case {
    SaveFolderChoice choice;
    std::string appData;
    std::string documents;
    std::string folder;
  };
  // The base folder, company + "_SaveData", the title and "save" are joined with single
  // separators, and "My Games" is inserted only for saveInMyGames. A base that already ends in a
  // separator does not get a second one. A base ending in the two-byte character still gets one.
  // saveInGameFolder ignores both base folders.
  const Case cases[] = {
      {saveInGameFolder, "\\data", "\\docs", "save\\"},
      {saveInAppData, "\\data", "\\docs", "\\data\\Acme_SaveData\\Tale\\save\\"},
      {saveInDocuments, "\\data", "\\docs", "\\docs\\Acme_SaveData\\Tale\\save\\"},
      {saveInMyGames, "\\data", "\\docs", "\\docs\\My Games\\Acme_SaveData\\Tale\\save\\"},
      {saveInAppData, "\\data\\", "", "\\data\\Acme_SaveData\\Tale\\save\\"},
      {saveInMyGames, "", "\\docs\\", "\\docs\\My Games\\Acme_SaveData\\Tale\\save\\"},
      {saveInDocuments, "", "\\" + table, "\\" + table + "\\Acme_SaveData\\Tale\\save\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saveFolderFor(c.choice, pattern, c.appData, c.documents), c.folder);
  }
}

// The engine reading the files of its game folder as start-up does.
struct EngineSettingsRead : testing::Test {
  test::TempFolder game;
  test::RecordingPlatform platform;
  // The engine is built from `platform`, so platform must be declared above it to be constructed
  // first.
  Engine engine{platform};

  void SetUp() override { placeInGame(engine); }
  // The paths start-up gives an engine running the game.
  void placeInGame(Engine& other) const {
    // hostGameFolder is the folder where readEngineSettings looks for qlcfg.dat and qlsfs.dat.
    other.startup.hostGameFolder = game.path();
    other.startup.appDataFolder = "\\home\\pat\\.local\\share";
    other.startup.documentsFolder = "\\home\\pat\\Documents";
  }
  fs::path settingsFile() const { return game.path() / "qlcfg.dat"; }
  fs::path saveFolderFile() const { return game.path() / "qlsfs.dat"; }
};

TEST_F(EngineSettingsRead, WithoutFilesTheEngineKeepsItsDefaultsWhichAreTheTools) {
  // With neither file present, the read still returns 0. The words stay all zero, the choice is 0
  // and the save folder is the relative "save\\".
  EXPECT_EQ(readEngineSettings(engine), 0);
  EXPECT_EQ(engineValues(engine), SettingValues{});
  EXPECT_EQ(engine.settings.words, SettingsWords{});
  EXPECT_EQ(engine.settings.saveFolderChoice, 0);
  EXPECT_EQ(engine.settings.saveFolder, "save\\");
}

TEST_F(EngineSettingsRead, TheFileSetsEachSettingWhereTheEngineKeepsItAndItsWordsStay) {
  SettingsWords words = allChangedWords;
  // Word 30 sets nothing, but it must still be kept in engine.settings.words exactly as read.
  words[30] = 77;
  writeWords(settingsFile(), words);
  EXPECT_EQ(readEngineSettings(engine), 0);
  EXPECT_EQ(engineValues(engine), allChanged());
  EXPECT_EQ(engine.settings.words, words);
}

TEST_F(EngineSettingsRead, AShortFileAppliesZeroToTheWordsItLacks) {
  const uint8_t movieModeOnly[] = {1, 0, 0, 0};
  // Only word 0 is present; every later word reads as 0. Zero in words 2 to 4 and 8 changes
  // settings away from their defaults. Zero in words 6 and 7 is already the default.
  writeBytes(settingsFile(), movieModeOnly);
  readEngineSettings(engine);
  SettingValues expected;
  expected.movieMode = 1;
  expected.sseAllowed = expected.sse2Allowed = 0;
  expected.multiCore = 0;
  expected.gpuLevel = 3;  // drawing method 0: the GPU does everything
  expected.gpuDevice = 1;
  EXPECT_EQ(engineValues(engine), expected);
}

TEST_F(EngineSettingsRead, WordTwentyOneOfTheSaveFolderFileChoosesTheSaveFolder) {
  const SavePatternWords built = builtSavePatternWords();
  const std::string& documents = engine.startup.documentsFolder;
  // The expected folders are built from the pattern words compiled into the engine, joined the
  // same way saveFolderFor joins them.
  const std::string saves = built.company + "_SaveData\\" + built.title + "\\save\\";
  struct Case {
    std::optional<uint32_t> word;  // none: no file
    int64_t choice;
    std::string folder;
  };
  const Case cases[] = {
      {std::nullopt, 0, "save\\"},
      {0, 0, "save\\"},
      {1, 1, engine.startup.appDataFolder + "\\" + saves},
      {2, 2, documents + "\\" + saves},
      {3, 3, documents + "\\My Games\\" + saves},
      {4, 0, "save\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // A fresh engine per case keeps an earlier case's choice from carrying over.
    Engine fresh{platform};
    placeInGame(fresh);
    // The previous case's file is removed so that the nullopt case really has no file. fs::remove
    // on an absent path returns false rather than throwing.
    fs::remove(saveFolderFile());
    // Only word 21 counts: the others would be settings in the other file.
    if (c.word) writeWords(saveFolderFile(), wordsOf({{21, *c.word}}, 1));
    readEngineSettings(fresh);
    EXPECT_EQ(fresh.settings.saveFolderChoice, c.choice);
    EXPECT_EQ(fresh.settings.saveFolder, c.folder);
    EXPECT_EQ(engineValues(fresh), SettingValues{});
  }
}

struct ToolRun {
  // The code stays -1 unless runSettingsTool returns.
  int code = -1;
  std::string out;
  std::string err;
};

std::string contentsOf(std::FILE* file) {
  std::string text;
  // The tool leaves the stream positioned at its end, so it is rewound before reading. The stream
  // is closed afterwards, so each FILE is read only once.
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

ToolRun runTool(const fs::path& folder, std::vector<std::string> assignments = {}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ToolRun run;
  // Output and errors go to separate temporary files, so each stream can be compared on its own.
  run.code = runSettingsTool(folder, assignments, out, err);
  run.out = contentsOf(out);
  run.err = contentsOf(err);
  return run;
}

std::string lines(const std::vector<std::string>& items) {
  std::string text;
  // Each item is followed by a newline, which matches the one-setting-per-line listing the tool
  // prints.
  for (const std::string& item : items) text += item + "\n";
  return text;
}

// Every setting at a value other than its default, in the order the tool prints.
const std::vector<std::string> nonDefaultAssignments = {
    "movieMode=system",
    "sse=off",
    "sse2=off",
    "multiCore=off",
    "windowOption=off",
    "fullScreenFit=unscaled",
    "drawing=cpu-sharp",
    "captionDoubleClick=fullscreen",
    "scriptFlag=1",
    "skipPreferredDevice=on",
    "texture16=on",
    "textureDither=on",
    "desktopCompositionOff=on",
    "saveFolder=mygames",
};

// The same order as nonDefaultAssignments, one default per setting.
const std::string defaultListing =
    "movieMode=simple\n"
    "sse=on\n"
    "sse2=on\n"
    "multiCore=on\n"
    "windowOption=on\n"
    "fullScreenFit=fit\n"
    "drawing=cpu-smooth\n"
    "captionDoubleClick=maximise\n"
    "scriptFlag=0\n"
    "skipPreferredDevice=off\n"
    "texture16=off\n"
    "textureDither=off\n"
    "desktopCompositionOff=off\n"
    "saveFolder=game\n";

struct SettingsTool : EngineSettingsRead {
  // What the engine makes of the folder's files.
  SettingValues read() {
    // A fresh engine shows only what the files on disk now say, not anything the fixture's engine
    // read earlier.
    Engine fresh{platform};
    placeInGame(fresh);
    readEngineSettings(fresh);
    return engineValues(fresh);
  }
};

TEST_F(SettingsTool, PrintsTheDefaultsForAFolderWithoutFiles) {
  const ToolRun run = runTool(game.path());
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, defaultListing);
  EXPECT_EQ(run.err, "");
}

TEST_F(SettingsTool, PrintsWhatTheFilesSayAndTheDefaultWhereAWordHasNoMeaning) {
  // The zeros of the file count; 9 and 7 mean nothing for their words.
  writeWords(settingsFile(), wordsOf({{2, 9}, {4, 7}, {6, 1}, {7, 3}, {8, 3}, {9, 1}}));
  // Word 21 = 3 in the save-folder file lists as mygames. In the settings file, word 3 at 0 shows
  // sse2=off, while the undefined 9 and 7 in words 2 and 4 show as their defaults.
  writeWords(saveFolderFile(), wordsOf({{21, 3}}));
  const ToolRun run = runTool(game.path());
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out,
            "movieMode=simple\n"
            "sse=on\n"
            "sse2=off\n"
            "multiCore=on\n"
            "windowOption=off\n"
            "fullScreenFit=unscaled\n"
            "drawing=cpu-sharp\n"
            "captionDoubleClick=fullscreen\n"
            "scriptFlag=0\n"
            "skipPreferredDevice=off\n"
            "texture16=off\n"
            "textureDither=off\n"
            "desktopCompositionOff=off\n"
            "saveFolder=mygames\n");
}

TEST_F(SettingsTool, AssignedSettingsReachTheEngineAndPrintBack) {
  const ToolRun run = runTool(game.path(), nonDefaultAssignments);
  EXPECT_EQ(run.code, 0) << run.err;
  // Assigning settings prints nothing on either stream.
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(read(), allChanged());
  // After the assignments, a plain listing prints exactly the assigned values in the tool's order.
  EXPECT_EQ(runTool(game.path()).out, lines(nonDefaultAssignments));

  // Every value of every setting, each written over the last.
  for (const auto& [name, values] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"fullScreenFit", {"fit", "fill", "stretch", "unscaled"}},
           {"drawing", {"gpu-full", "gpu", "cpu-smooth", "cpu-sharp"}},
           {"saveFolder", {"game", "appdata", "documents", "mygames"}}}) {
    for (const std::string& value : values) {
      ASSERT_EQ(runTool(game.path(), {name + "=" + value}).code, 0);
      // The match is anchored by newlines on both sides, so "drawing=gpu" cannot match the
      // "drawing=gpu-full" line.
      EXPECT_NE(runTool(game.path()).out.find("\n" + name + "=" + value + "\n"), std::string::npos);
    }
  }
}

TEST_F(SettingsTool, AnAssignmentKeepsTheOtherWordsOfTheFile) {
  // Word 2 holds a value without meaning: it is written as the value in effect.
  const SettingsWords before = wordsOf({{1, 77}, {2, 9}, {8, 3}, {21, 3}, {31, 5}});
  writeWords(settingsFile(), before);
  ASSERT_EQ(runTool(game.path(), {"texture16=on"}).code, 0);
  SettingsWords after = before;
  // The undefined 9 in word 2 is written back as 1, the word for the sse setting in effect. Word
  // 13 becomes 1 for texture16=on.
  after[2] = 1;
  after[13] = 1;
  EXPECT_EQ(settingsWordsFromBytes(test::readBytes(settingsFile())), after);
  // A settings-file assignment alone creates no save-folder file.
  EXPECT_FALSE(fs::exists(saveFolderFile()));  // no save-folder setting was named

  const SettingsWords saveWords = wordsOf({{0, 4}, {21, 1}});
  writeWords(saveFolderFile(), saveWords);
  ASSERT_EQ(runTool(game.path(), {"saveFolder=documents"}).code, 0);
  // Only word 21 of the save-folder file changes, from 1 to 2 for documents. Word 0 = 4 stays. The
  // settings file from the first step is left alone.
  EXPECT_EQ(settingsWordsFromBytes(test::readBytes(saveFolderFile())), wordsOf({{0, 4}, {21, 2}}));
  EXPECT_EQ(settingsWordsFromBytes(test::readBytes(settingsFile())), after);
}

TEST_F(SettingsTool, NewFilesGiveTheSameSettingsAsNoFiles) {
  const std::string before = runTool(game.path()).out;
  ASSERT_EQ(runTool(game.path(), {"scriptFlag=0", "saveFolder=game"}).code, 0);
  ASSERT_TRUE(fs::exists(settingsFile()));
  ASSERT_TRUE(fs::exists(saveFolderFile()));
  // A new settings file is the full 128 bytes. Its words must give the defaults, and all zeros
  // would not: zeros turn SSE, SSE2 and multi-core off and choose drawing method 0.
  EXPECT_EQ(test::readBytes(settingsFile()).size(), 128u);
  EXPECT_EQ(read(), SettingValues{});
  EXPECT_EQ(runTool(game.path()).out, before);
}

TEST_F(SettingsTool, RefusesAnUnknownNameOrValueAndWritesNothing) {
  const std::string names =
      "the settings are: movieMode, sse, sse2, multiCore, windowOption, fullScreenFit, drawing, "
      "captionDoubleClick, scriptFlag, skipPreferredDevice, texture16, textureDither, "
      "desktopCompositionOff, saveFolder\n";
  struct Case {
    std::vector<std::string> assignments;
    std::string message;
  };
  const Case cases[] = {
      {{"drawing=gpu", "vsync=on"}, "quillo: no setting named \"vsync\"; " + names},
      {{"Drawing=gpu"}, "quillo: no setting named \"Drawing\"; " + names},
      {{"drawing"}, "quillo: \"drawing\" is not NAME=VALUE; " + names},
      {{"saveFolder=documents", "drawing=opengl"},
       "quillo: drawing cannot be \"opengl\"; its values are: gpu-full, gpu, cpu-smooth, "
       "cpu-sharp\n"},
      {{"sse=1"}, "quillo: sse cannot be \"1\"; its values are: off, on\n"},
      {{"scriptFlag="}, "quillo: scriptFlag cannot be \"\"; its values are: 0, 1\n"},
      // What is echoed is cut at 64 bytes, however long the argument.
      {{"sse=" + std::string(100'000, 'x')},
       "quillo: sse cannot be \"" + std::string(64, 'x') + "...\"; its values are: off, on\n"},
      {{std::string(100'000, 'y') + "=1"},
       "quillo: no setting named \"" + std::string(64, 'y') + "...\"; " + names},
  };
  const SettingsWords before = wordsOf({{1, 77}, {8, 3}});
  writeWords(settingsFile(), before);
  for (const Case& c : cases) {
    const ToolRun run = runTool(game.path(), c.assignments);
    // Exit code 2 marks a bad argument. The message goes to the error stream only, both files stay
    // as they were, and the save-folder file is never created.
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(settingsWordsFromBytes(test::readBytes(settingsFile())), before);
    EXPECT_FALSE(fs::exists(saveFolderFile()));
  }
}

TEST_F(SettingsTool, AFileThatCannotBeWrittenOrAMissingFolderEndsWithExitCode1) {
  // A folder in the file's place: read as no file, and not replaced.
  fs::create_directories(settingsFile() / "inside");
  const ToolRun run = runTool(game.path(), {"drawing=gpu"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quillo: cannot write " + settingsFile().string() + ": " +
                         std::strerror(EISDIR) + "\n");
  EXPECT_TRUE(fs::is_directory(settingsFile()));

  // A game folder that does not exist gives exit code 1 even when no assignment is given.
  const ToolRun missing = runTool(game.path() / "nowhere");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "quillo: no game folder " + (game.path() / "nowhere").string() + "\n");
}

// quillo --settings, as a player runs it; what it prints on both streams goes to `out`.
ToolRun runQuillo(const std::vector<std::string>& arguments) {
  const test::TempFolder folder;
  const fs::path printed = folder.path() / "printed.txt";
  ToolRun run;
  // Both streams are sent to the same file, so the run's output and error messages end up together
  // in `out`.
  run.code = test::runProcess(QUILLO_BINARY, arguments, {.output = printed, .errors = printed});
  run.out = test::readText(printed);
  return run;
}

TEST(SettingsCommand, QuilloShowsAndChangesTheSettingsOfAFolder) {
  test::TempFolder game;
  const std::string folder = game.path().string();
  // Run through the program itself, --settings prints the same default listing as the tool does.
  EXPECT_EQ(runQuillo({"--settings", folder}).out, defaultListing);
  const ToolRun changed = runQuillo({"--settings", folder, "drawing=gpu", "saveFolder=appdata"});
  EXPECT_EQ(changed.code, 0) << changed.out;
  const std::string listing = runQuillo({"--settings", folder}).out;
  EXPECT_NE(listing.find("\ndrawing=gpu\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\nsaveFolder=appdata\n"), std::string::npos) << listing;

  // An unknown value and a missing folder argument both end with exit code 2.
  EXPECT_EQ(runQuillo({"--settings", folder, "drawing=fast"}).code, 2);
  EXPECT_EQ(runQuillo({"--settings"}).code, 2);
}

TEST(SettingsGame, AGameRunsWithTheSettingsOfItsFolder) {
  test::ScriptRun run;
  // Word 7 = 2 gives scaling 3 and word 10 = 1 sets the script flag. Word 8 = 2 is the default
  // drawing method.
  writeWords(run.game.path() / "qlcfg.dat", wordsOf({{7, 2}, {8, 2}, {10, 1}}));
  writeWords(run.game.path() / "qlsfs.dat", wordsOf({{21, 2}}));
  // The start-up script copies $111 and $102 into globals. The checks below expect word 10's 1 and
  // the save-folder choice 2 there.
  ASSERT_RUNS(run, R"(
*SYSTEM_START
flag = $111
choice = $102
quit
)",
              "global int flag\nglobal int choice\n");
  EXPECT_EQ(run.integer("flag"), 1);
  EXPECT_EQ(run.integer("choice"), 2);
  EXPECT_EQ(run.engine.display.fullScreenScaling, 3);  // stretch
}

}  // namespace
}  // namespace quillo
