// The example games compile and do what their sources say.
#include <gtest/gtest.h>

#include "common/sjis.h"
#include "support/script_run.h"

namespace quillo {
namespace {

TEST(Examples, HelloGreetsCountsAndCalls) {
  test::ScriptRun run;
  ASSERT_TRUE(run.runGame(std::filesystem::path(QUILLO_SOURCE_DIR) / "examples/hello"));
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("visits"), 1);
  EXPECT_EQ(run.text("greeting"), sjisFromUtf8("こんにちは、世界！！！"));
  const int64_t fibonacci[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(run.integer("fibonacci", i), fibonacci[i]) << i;
  // Its story lines were shown: the pen stands after "1回目の訪問です。" on the second line.
  EXPECT_EQ(run.engine.message.penY, 20);
  EXPECT_EQ(run.engine.message.penX, 10 + 8 * 20);
}

TEST(Examples, TheDemoCompiles) {
  const qasm::CompileResult demo =
      qasm::compileGameFolder(std::filesystem::path(QUILLO_SOURCE_DIR) / "examples/demo");
  for (const qasm::Diagnostic& d : demo.errors) ADD_FAILURE() << qasm::formatDiagnostic(d);
}

}  // namespace
}  // namespace quillo
