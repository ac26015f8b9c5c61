/*
 * Tests ByteReader on bytes written by ByteWriter and on a fixed 5-byte buffer. Values must come
 * back in the order they were written. Once any read runs past the end, ok() turns false. After
 * that, every later read yields 0 or an empty result and remaining() reports 0.
 */
#include "common/byte_reader.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd) {
  ByteWriter writer;
  writer.u16(0x1234);
  writer.u32(0xDEADBEEF);
  writer.s64(-2);
  writer.f64(2.5);
  writer.cString("ab");
  const std::vector<uint8_t> bytes = writer.take();
  ByteReader reader(bytes);
  EXPECT_EQ(reader.u16(), 0x1234);
  EXPECT_EQ(reader.u32(), 0xDEADBEEFu);
  EXPECT_EQ(reader.s64(), -2);
  EXPECT_EQ(reader.f64(), 2.5);
  EXPECT_EQ(reader.cString(), "ab");
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.remaining(), 0u);
  // Reading one byte beyond the exhausted buffer gives 0 and is what clears ok().
  EXPECT_EQ(reader.u8(), 0);
  EXPECT_FALSE(reader.ok());
}

TEST(ByteReader, AFailedReadFailsEveryLaterRead) {
  const uint8_t bytes[] = {1, 2, 3, 'x', 'y'};
  struct Case {
    const char* name;
    void (*read)(ByteReader&);
  };
  // Every case drives the reader past the 5 bytes. No byte is zero, so cString never finds its
  // end, and SIZE_MAX must be refused like any other count past the end.
  const Case cases[] = {
      {"u32 past the end",
       [](ByteReader& r) {
         // Skipping 2 of the 5 bytes leaves 3, one short of a u32.
         r.skip(2);
         r.u32();
       }},
      {"bytes past the end", [](ByteReader& r) { r.bytes(6); }},
      {"huge count", [](ByteReader& r) { r.bytes(SIZE_MAX); }},
      {"string without its end", [](ByteReader& r) { r.cString(); }},
      {"seek past the end", [](ByteReader& r) { r.seek(6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh reader, so one case's failure cannot carry into the next.
    ByteReader reader(bytes, sizeof bytes);
    c.read(reader);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.u8(), 0);
    EXPECT_TRUE(reader.bytes(0).empty());
    EXPECT_EQ(reader.remaining(), 0u);
  }
}

}  // namespace
}  // namespace quillo
