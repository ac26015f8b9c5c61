// The per-key state machine: frame counters, press counts, and which codes a
// frame's snapshot feeds.
#include "display/key_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillo {
namespace {

TEST(KeyTables, AKeyHeldThreeFramesCountsUpThenDown) {
  KeyTables keys;
  std::vector<int64_t> counters;
  for (const bool down : {true, true, true, false, false}) {
    keys.keyState[13] = down ? 0x80 : 0;
    runKeyboardKeys(keys);
    counters.push_back(keys.keyCounter[13]);
  }
  EXPECT_EQ(counters, (std::vector<int64_t>{1, 2, 3, -1, -2}));
  EXPECT_EQ(keys.pressCount[13], 1u);
  // Code 0 follows any sampled keyboard key.
  EXPECT_EQ(keys.keyCounter[0], -2);
  EXPECT_EQ(keys.pressCount[0], 1u);
}

TEST(KeyTables, OnlySampledKeyboardCodesAreStepped) {
  KeyTables keys;
  keys.keyState[1] = 0x80;   // a mouse button: stepped by the mouse sampling
  keys.keyState[10] = 0x80;  // not a sampled keyboard code
  keys.keyState[17] = 0x80;  // Ctrl
  runKeyboardKeys(keys);
  EXPECT_TRUE(keyJustPressed(keys, 17));
  EXPECT_EQ(keys.keyCounter[1], 0);
  EXPECT_EQ(keys.keyCounter[10], 0);
  runKeyboardKeys(keys);
  EXPECT_FALSE(keyJustPressed(keys, 17));
  EXPECT_TRUE(keyHeld(keys, 17));
  EXPECT_FALSE(keyHeld(keys, 1023));
  EXPECT_FALSE(keyHeld(keys, -1));
}

}  // namespace
}  // namespace quillo
