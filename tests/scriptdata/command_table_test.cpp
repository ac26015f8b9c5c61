/*
 * Checks the static command table against the rules the compiler and handlers rely on: every slot
 * in order, named except for a fixed set of undefined slots, lower-camel unique names, fixed
 * argument layouts for call and return, and raw fetches for arguments a command evaluates itself.
 * It also checks the range check descriptions and compares the checked-in command reference with
 * the markdown the table generates.
 */
#include "scriptdata/command_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scriptdata/command_args.h"
#include "scriptdata/command_reference.h"

namespace quillo {
namespace {

// Indexing by slot is valid because the first test checks that entry i has slot i.
const CommandSpec& command(int slot) { return commandTable()[slot]; }

// Accepts a lowercase first letter followed only by letters and digits, so underscores and empty
// names fail; keyword slots such as if_ therefore need script names without the underscore.
bool isLowerCamel(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

TEST(CommandTable, HoldsEverySlotInOrderWithCommandsExceptTheUndefinedOnes) {
  // These slots must carry an empty name and no arguments; every other slot needs both a name and
  // a summary for the reference.
  const std::set<int> undefined = {17, 18,  19,  20,  30,  31,  32,  33, 51,
                                   74, 102, 103, 104, 106, 107, 108, 109};
  for (int slot = 0; slot < commandSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(command(slot).slot, slot);
    if (undefined.contains(slot)) {
      EXPECT_EQ(command(slot).name, "");
      EXPECT_TRUE(command(slot).arguments.empty());
    } else {
      EXPECT_NE(command(slot).name, "");
      EXPECT_NE(commandSummary(slot), "");
    }
  }
}

TEST(CommandTable, NamesAreLowerCamelAndUnique) {
  std::set<std::string_view> commandNames;
  for (const CommandSpec& entry : commandTable()) {
    if (entry.name.empty()) continue;
    EXPECT_TRUE(isLowerCamel(entry.name)) << entry.name;
    EXPECT_TRUE(commandNames.insert(entry.name).second) << "two commands named " << entry.name;
    // Argument names need only be unique within one command.
    std::set<std::string_view> argumentNames;
    for (const ArgumentSpec& argument : entry.arguments) {
      EXPECT_TRUE(isLowerCamel(argument.name)) << entry.name << "." << argument.name;
      EXPECT_TRUE(argumentNames.insert(argument.name).second)
          << entry.name << " has two arguments named " << argument.name;
    }
  }
}

// Handlers index their parameters by arithmetic on these numbers, and the float
// parameters must reach them unevaluated.
TEST(CommandTable, CallAndReturnCarrySixteenIntegerFloatAndStringParameters) {
  const auto& call = command(slot::call).arguments;
  const auto& giveBack = command(slot::return_).arguments;
  // call has 49 arguments: the label at 0, then 16 integers at 1 to 16, 16 raw floats at 17 to 32
  // and 16 strings at 33 to 48. return lacks the label, so each of its indices is one lower; for
  // example, the first float is call[17] but return[16].
  ASSERT_EQ(call.size(), 49u);
  ASSERT_EQ(giveBack.size(), 48u);
  EXPECT_EQ(call[0].fetch, FetchKind::text);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(call[1 + i].fetch, FetchKind::number);
    EXPECT_EQ(call[17 + i].fetch, FetchKind::raw);
    EXPECT_EQ(call[33 + i].fetch, FetchKind::text);
    EXPECT_EQ(giveBack[i].fetch, FetchKind::number);
    EXPECT_EQ(giveBack[16 + i].fetch, FetchKind::raw);
    EXPECT_EQ(giveBack[32 + i].fetch, FetchKind::text);
  }
}

// These arguments are evaluated by their command in a way of its own (reference
// only, by the target's type, or not at all); a fetch that evaluated them first
// would read the wrong thing or report a false error.
TEST(CommandTable, ArgumentsTheCommandEvaluatesItselfAreRaw) {
  const struct {
    int slot;
    int argument;
  } cases[] = {
      {slot::assign, arg::assign::target},
      {slot::assign, arg::assign::value},
      {slot::integerArray, arg::integerArray::array},
      {slot::floatArray, arg::floatArray::array},
      {slot::stringArray, arg::stringArray::array},
      {slot::floatArray, arg::floatArray::initialValue},
      {slot::jump, arg::jump::label},
      {slot::if_, arg::if_::condition},
      {slot::if_, arg::if_::branchEnd},
      {slot::elseIf, arg::elseIf::condition},
      {slot::loop, arg::loop::count},
      {slot::loop, arg::loop::loopEnd},
      {slot::mathFunction, arg::mathFunction::x},
      {slot::mathFunction, arg::mathFunction::y},
      {slot::text, arg::text::text},
      {slot::valueText, arg::valueText::value},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command(c.slot).arguments[c.argument].fetch, FetchKind::raw)
        << command(c.slot).name << "." << command(c.slot).arguments[c.argument].name;
  }
}

TEST(CommandTable, KeywordNamesDropTheirUnderscoreInScripts) {
  // The same rule covers argument names: delete_ appears in scripts as delete.
  EXPECT_EQ(command(slot::if_).name, "if");
  EXPECT_EQ(command(slot::return_).name, "return");
  EXPECT_EQ(command(slot::file).arguments[arg::file::delete_].name, "delete");
}

// The argument fetcher applies these bounds, so they are checked against the
// documented meaning of every code.
TEST(RangeChecks, DescribeWhatEachCodeAccepts) {
  const std::vector<std::string> accepted = {
      "-",                                // 0
      ">= 0",                             // 1
      ">= 1",                             // 2
      "0..1",                             // 3
      "0..2",                             // 4
      "0..3",                             // 5
      "1..3",                             // 6
      "0..4",                             // 7
      "0..8",                             // 8
      "1..8",                             // 9
      "0..15",                            // 10
      "0..18",                            // 11
      "0..256",                           // 12
      "1..256",                           // 13
      "0..512",                           // 14
      "0..1024",                          // 15
      "1..1024",                          // 16
      "128..1024",                        // 17
      "0..2048",                          // 18
      "1..2048",                          // 19
      "0..8192",                          // 20
      "1..8192",                          // 21
      "16..8192",                         // 22
      "128..8192",                        // 23
      "colour 0x000000..0xFFFFFF or -1",  // 24
      "colour 0x000000..0xFFFFFF",        // 25
      "0..game width - 1",                // 26
      "0..game height - 1",               // 27
      "0..3",                             // 28
  };
  // Adding a check code without a description here fails this count first.
  ASSERT_EQ(accepted.size(), static_cast<size_t>(rangeCheckCount));
  for (int code = 0; code < rangeCheckCount; ++code) {
    EXPECT_EQ(rangeCheckText(code), accepted[code]) << "check " << code;
  }
  EXPECT_EQ(rangeChecks[28].rule, RangeRule::signedRange);  // unlike check 5, not the low word
}

TEST(CommandReference, CheckedInDocumentMatchesTheTable) {
  // Binary mode keeps line endings as they are, so the comparison is byte for byte.
  std::ifstream file(QUILLO_SOURCE_DIR "/docs/commands.md", std::ios::binary);
  ASSERT_TRUE(file) << "docs/commands.md is missing";
  std::ostringstream document;
  document << file.rdbuf();
  // A plain boolean check keeps the failure message to the rebuild command instead of printing
  // both whole documents.
  EXPECT_TRUE(document.str() == commandReferenceMarkdown())
      << "docs/commands.md is stale: cmake --build build --target command_reference_doc";
}

}  // namespace
}  // namespace quillo
