// The per-key state machine: frame counters, press counts, and which codes a
// frame's snapshot feeds.
#include "display/key_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillo {
namespace {

TEST(KeyTables, AKeyHeldThreeFramesCountsUpThenDown) {
  KeyTables keys;
  std::array<uint8_t, 256> snapshot{};
  std::vector<int64_t> counters;
  for (const bool down : {true, true, true, false, false}) {
    snapshot[13] = down ? 0x80 : 0;
    sampleKeys(keys, snapshot);
    counters.push_back(keys.keyCounter[13]);
  }
  EXPECT_EQ(counters, (std::vector<int64_t>{1, 2, 3, -1, -2}));
  EXPECT_EQ(keys.pressCount[13], 1u);
  // Code 0 follows any sampled keyboard key.
  EXPECT_EQ(keys.keyCounter[0], -2);
  EXPECT_EQ(keys.pressCount[0], 1u);
}

TEST(KeyTables, MouseButtonsAndOnlySampledCodesAreStepped) {
  KeyTables keys;
  std::array<uint8_t, 256> snapshot{};
  snapshot[1] = 0x80;   // left button
  snapshot[10] = 0x80;  // not a sampled keyboard code
  snapshot[17] = 0x80;  // Ctrl
  sampleKeys(keys, snapshot);
  EXPECT_TRUE(keyJustPressed(keys, 1));
  EXPECT_TRUE(keyHeld(keys, 17));
  EXPECT_EQ(keys.keyCounter[10], 0);
  sampleKeys(keys, snapshot);
  EXPECT_FALSE(keyJustPressed(keys, 1));
  EXPECT_TRUE(keyHeld(keys, 1));
  EXPECT_FALSE(keyHeld(keys, 1023));
  EXPECT_FALSE(keyHeld(keys, -1));
}

}  // namespace
}  // namespace quillo
