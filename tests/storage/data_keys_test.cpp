/*
 * Tests how the data keys and game limits are built: the byte permutation table from its pairs,
 * the four-byte script key from the CRC-32 of a word, and the parsing of the settings text, which
 * can replace the word, the pairs and the variable memory limit. The last two tests go through the
 * engine. buildDataKeys reads quillo.ini from the game folder into the variable store's budget,
 * and winMain refuses to start on a bad line, showing exactly one message box.
 */
#include "storage/data_keys.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/engine.h"
#include "support/test_game.h"

namespace quillo {
namespace {

// Each pair swaps its two bytes and leaves every other byte in place, so looking a byte up twice
// gives it back, and exactly two entries move per pair.
TEST(DataKeys, ThePermutationIsAnInvolutionOfThePairs) {
  const auto table = buildPermutationTable(defaultPermutationPairs);
  int moved = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(table[table[i]], i);
    moved += table[i] != i;
  }
  EXPECT_EQ(moved, 2 * permutationPairCount);
  EXPECT_EQ(table[0x01], 0x9E);
}

TEST(DataKeys, TheScriptKeyIsTheWordsCrcMostSignificantByteFirst) {
  // CRC-32 of "123456789" is 0xCBF43926.
  EXPECT_EQ(buildScriptKey("123456789"), (std::array<uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
}

TEST(DataKeys, GameSettingsOverrideTheBuildConstants) {
  const std::string pairs =
      "01:02, 03:04, 05:06, 07:08, 09:0a, 0b:0c, 0d:0e, 0f:10, 11:12, 13:14, 15:16, 17:18, 19:1A";
  struct Case {
    std::string text;
    bool accepted;
    const char* word;
  };
  // The pairs text holds thirteen pairs with hex digits in either case and is accepted. One pair
  // or fourteen are refused. substr(5) drops the leading "01:02" so that the case's own first pair
  // takes its place.
  const Case cases[] = {
      {"", true, "Sazanka"},
      {"# only a comment\n\n", true, "Sazanka"},
      {"scriptKeyWord = Hotaru1\n", false, nullptr},  // not letters only
      {"scriptKeyWord = Tsubaki\r\n", true, "Tsubaki"},
      {"scriptKeyWord=Short\n", false, nullptr},
      {"permutationPairs = " + pairs + "\n", true, "Sazanka"},
      {"permutationPairs = 01:02\n", false, nullptr},                         // too few pairs
      {"permutationPairs = " + pairs + ", 1b:1c\n", false, nullptr},          // too many
      {"permutationPairs = 01:01" + pairs.substr(5) + "\n", false, nullptr},  // a byte with itself
      {"permutationPairs = 01:03" + pairs.substr(5) + "\n", false, nullptr},  // a byte twice
      {"permutationPairs = 01:1FF" + pairs.substr(5) + "\n", false, nullptr},
      {"unknownName = 1\n", true, "Sazanka"},
      {"no equals sign\n", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DataKeys keys;
    std::string problem;
    // A refused text must leave a reason in problem. An accepted text keeps the default word
    // unless it sets scriptKeyWord itself.
    EXPECT_EQ(parseGameSettings(c.text, keys, problem), c.accepted) << problem;
    if (c.accepted) {
      EXPECT_EQ(keys.scriptKeyWord, c.word);
    } else {
      EXPECT_FALSE(problem.empty());
    }
  }
  DataKeys keys;
  std::string problem;
  // The pairs are kept in the order written, so the fifth pair is 09:0a, with its lower-case hex
  // read as 0x0A.
  ASSERT_TRUE(parseGameSettings("permutationPairs = " + pairs, keys, problem));
  EXPECT_EQ(keys.pairs[4].first, 0x09);
  EXPECT_EQ(keys.pairs[4].second, 0x0A);
}

TEST(DataKeys, TheVariableMemoryLimitIsAWholeNumberOfMebibytes) {
  struct Case {
    const char* text;
    bool accepted;
    uint64_t mebibytes;  // 0: not set
  };
  // 17592186044415 is 2^44 − 1, the largest count of mebibytes whose bytes (the count shifted left
  // by 20) still fit in 64 bits; one more overflows and is refused.
  const Case cases[] = {
      {"variableMemoryLimit = 512\n", true, 512},
      {"variableMemoryLimit=1", true, 1},
      {"variableMemoryLimit = 17592186044415", true, maxVariableMemoryLimitMiB},
      {"variableMemoryLimit = 17592186044416", false, 0},  // its bytes would not fit 64 bits
      {"variableMemoryLimit = 99999999999999999999999", false, 0},
      {"variableMemoryLimit = 0", false, 0},
      {"variableMemoryLimit = -5", false, 0},
      {"variableMemoryLimit = 12M", false, 0},
      {"variableMemoryLimit =", false, 0},
      {"scriptKeyWord = Tsubaki", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DataKeys keys;
    GameLimits limits;
    std::string problem;
    EXPECT_EQ(parseGameSettings(c.text, keys, limits, problem), c.accepted) << problem;
    // A refused value leaves the limit at 0, the same as a text that never sets it.
    EXPECT_EQ(limits.variableMemoryLimitMiB, c.mebibytes);
    if (!c.accepted) {
      EXPECT_NE(problem.find("variableMemoryLimit"), std::string::npos) << problem;
    }
  }
}

TEST(DataKeys, TheGamesVariableMemoryLimitBecomesTheBudget) {
  test::TempFolder game;
  // The 3 here becomes 3 << 20 = 3145728 bytes in engine.vm.variables.memoryLimit.
  std::ofstream(game.path() / "quillo.ini") << "# small\nvariableMemoryLimit = 3\n";
  test::RecordingPlatform platform;
  Engine engine(platform);
  engine.startup.hostGameFolder = game.path();
  ASSERT_EQ(buildDataKeys(engine), 0);
  EXPECT_EQ(engine.vm.variables.memoryLimit, uint64_t{3} << 20);
}

TEST(DataKeys, AGameWithABadSettingDoesNotStart) {
  test::GameFolder game;
  std::ofstream(game.path() / "quillo.ini") << "scriptKeyWord = x\n";
  test::RecordingPlatform platform;
  Engine engine(platform);
  engine.errors.dialogEnabled = 0;
  LaunchRequest launch;
  launch.gameFolder = game.path();
  // A rejected settings file makes winMain return 1, and the single message names the file, the
  // line and the rule the value broke.
  EXPECT_EQ(winMain(engine, launch), 1);
  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(platform.messageBoxes[0].text,
            "quillo.ini: line 1: scriptKeyWord needs 7 ASCII letters");
}

}  // namespace
}  // namespace quillo
