/*
 * Checks the dump that variablesJson produces after a table is built and variables are declared
 * and written. Only numbers from 1000 up appear, in ascending order, each with a type name, its
 * sizes as "dims" and every element in storage order. Shift-JIS texts come out as escaped UTF-8,
 * and unwritten elements print as 0 or "".
 */
#include "vm/variable_dump.h"

#include <gtest/gtest.h>

#include "common/sjis.h"
#include "core/engine.h"
#include "support/test_game.h"

namespace quillo {
namespace {

TEST(VariableDump, WritesEveryTypedUserVariableInStorageOrder) {
  test::RecordingPlatform platform;
  Engine engine(platform);
  engine.data.format.highestVariable = 1005;
  ASSERT_EQ(createVariableTable(engine), 0);
  auto declare = [&](uint32_t number, uint8_t type, std::vector<uint32_t> sizes) {
    ASSERT_EQ(declareVariable(engine, number, type, sizes, {}), 0);
  };
  declare(999, integerValue, {});  // system variables are not dumped
  declare(1000, integerValue, {});
  declare(1002, floatValue, {2, 2});
  declare(1005, stringValue, {3});
  writeNumber(engine, 999, 0, 1);
  writeNumber(engine, 1000, 0, -5);
  writeFloat(engine, 1002, 1, 0.1);
  // Floats are printed with 17 significant digits, so 0.1 reads 0.10000000000000001 and 1e300
  // reads 1.0000000000000001e+300.
  writeFloat(engine, 1002, 3, 1e300);
  writeString(engine, 1005, 0, sjisFromUtf8("日本\"語\"\n"));
  writeString(engine, 1005, 1, "\x81");  // a lead byte with nothing after it
  EXPECT_EQ(variablesJson(engine),
            "{\"variables\":["
            "{\"number\":1000,\"type\":\"int\",\"dims\":[],\"values\":[-5]},"
            "{\"number\":1002,\"type\":\"float\",\"dims\":[2,2],"
            "\"values\":[0,0.10000000000000001,0,1.0000000000000001e+300]},"
            "{\"number\":1005,\"type\":\"str\",\"dims\":[3],"
            "\"values\":[\"日本\\\"語\\\"\\n\",\"\xEF\xBF\xBD\",\"\"]}"
            "]}\n");
}

}  // namespace
}  // namespace quillo
