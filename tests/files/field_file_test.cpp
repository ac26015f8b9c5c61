// Field files: how a comma-separated text splits into fields and how many it
// counts, over every kind of line end, quote, blank and double-byte character.
#include "files/field_file.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {
namespace {

std::span<const uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct FieldCase {
  const char* what;
  std::string_view file;
  std::vector<std::string> fields;  // what a load stores
  int64_t count;                    // what a count stores
};

// "表" and "ソ" in Shift-JIS: both end in the byte of '\'.
#define OMOTE "\x95\x5C"
#define SO "\x83\x5C"

const FieldCase fieldCases[] = {
    {"an empty file: the added line end makes one blank line", "", {""}, 1},
    {"a quoted comma, then an empty line, then the added line end",
     "a,\"b,c\"\r\n\r\n",
     {"a", "\"b,c\"", "", ""},
     4},
    {"lines without commas store nothing", "abc\r\ndef", {}, 1},
    {"a file ending in a line end gains one empty line", "abc\r\ndef\r\n", {""}, 1},
    {"the last line counts without a line end", "a,b", {"a", "b"}, 2},
    {"a line end after a comma line", "a,b\r\n", {"a", "b", ""}, 3},
    {"single quotes hold commas too", "'x,y',z", {"'x,y'", "z"}, 2},
    {"each quote character toggles on its own", "\"it's\",b", {}, 1},
    {"blanks before a field are skipped, those after it kept",
     "  a ,\t b  \r\n",
     {"a ", "b  ", ""},
     3},
    {"a trailing comma ends the line with an empty field", "a,\r\n", {"a", "", ""}, 3},
    {"lone CRs end lines", "a,b\rc,d\re", {"a", "b", "c", "d"}, 5},
    {"lone LFs end lines", "a,b\nc,d\n", {"a", "b", "c", "d", ""}, 5},
    {"LF then CR are two line ends", "a,b\n\rc", {"a", "b", ""}, 4},
    {"a line of spaces and tabs stores one empty field", " \t\r\n,x", {"", "", "x"}, 3},
    {"a quote left open ends with its line", "a,\"b,c\r\nd,e", {"a", "\"b,c", "d", "e"}, 4},
    {"double-byte characters stay whole", OMOTE "," SO "\r\n", {OMOTE, SO, ""}, 3},
    {"a lead byte before a comma stands alone", "\x81,b", {"\x81", "b"}, 2},
    {"a file ending in a lead byte", "a,\x81", {"a", "\x81"}, 2},
};

TEST(FieldFile, SplitsAndCountsByTheLineRules) {
  for (const FieldCase& c : fieldCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(splitFields(bytes(c.file)), c.fields);
    EXPECT_EQ(countFields(bytes(c.file)), c.count);
    // What a load visits and counts before storing is what a split makes.
    std::vector<std::string> visited;
    visitFields(bytes(c.file), [&](std::string_view field) {
      visited.emplace_back(field);
      return true;
    });
    EXPECT_EQ(visited, c.fields);
    EXPECT_EQ(storedFieldCount(bytes(c.file)), static_cast<int64_t>(c.fields.size()));
  }
}

TEST(FieldFile, AVisitEndsWhenTheVisitorSaysSo) {
  for (const std::string_view file : {"a,b,c,d", "a,b\r\n\r\nc,d"}) {
    std::vector<std::string> visited;
    visitFields(bytes(file), [&](std::string_view field) {
      visited.emplace_back(field);
      return visited.size() < 2;
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"})) << file;
  }
}

}  // namespace
}  // namespace quillo
