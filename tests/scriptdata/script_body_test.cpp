/*
 * Loads compiled script bodies and checks what the parser makes of them. The fixture points an
 * engine at a game folder, sets the script key built from the default key word, makes room for
 * three bodies, creates the variable table up to number 1999 and parses a two-label table into the
 * engine. writeBody encodes commands with the same key and writes them as one script's body file.
 * The tests cover command and argument arrays, handler choice, keeping a loaded body, retrying a
 * missing one, folding constant label arguments, and cut files.
 */
#include "scriptdata/script_body.h"

#include <gtest/gtest.h>

#include "core/engine.h"
#include "scriptdata/command_args.h"
#include "storage/data_keys.h"
#include "support/test_game.h"
#include "vm/script_loading.h"
#include "writers/data_writers.h"
#include "writers/minimal_game.h"
#include "writers/script_body_writer.h"

namespace quillo {
namespace {

// Expression code: a string literal, and a read of a variable.
std::vector<uint8_t> literal(std::string_view text) {
  // Fills with '"' and then sets the head: 'M', a length byte of text size plus 2, a zero, the
  // opening quote at 3 and the text from 4. For "x" that gives M, 3, 0, ", x, ".
  std::vector<uint8_t> code(text.size() + 5, '"');
  code[0] = 'M';
  code[1] = static_cast<uint8_t>(text.size() + 2);
  code[2] = 0;
  for (size_t i = 0; i < text.size(); ++i) code[4 + i] = static_cast<uint8_t>(text[i]);
  return code;
}
std::vector<uint8_t> variableRead(uint16_t number) {
  // 'H', 3, 0, 0, then the number little-endian, six bytes in all: 1000 gives 0xE8, 0x03.
  return {'H', 3, 0, 0, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
}

// Built once and used both to encode the written files and as the engine's key, so the two match.
const std::array<uint8_t, 4> key = buildScriptKey(defaultScriptKeyWord);

struct Bodies : testing::Test {
  test::GameFolder game;
  test::RecordingPlatform platform;
  Engine engine{platform};
  std::vector<uint8_t> labelFile;

  void SetUp() override {
    engine.startup.hostGameFolder = game.path();
    engine.files.keys.scriptKey = key;
    // Slots 0 to 2, so script 3 lies beyond the script list.
    engine.data.scriptBodies.resize(3);
    // A table up to 1999 covers variable 1000, which the folding cases read.
    engine.data.format.highestVariable = 1999;
    ASSERT_EQ(createVariableTable(engine), 0);
    const LabelSource labels[] = {{"start", 0, 0, 0, 0, {}}, {"there", 5, 1, 0, 0, {}}};
    labelFile = writeLabelTable(labels);
    ASSERT_TRUE(parseLabelTable(labelFile, engine.data.labels));
  }
  void writeBody(uint32_t script, const std::vector<CommandSource>& commands) {
    ASSERT_TRUE(
        writeGameFiles(game.path(), {{scriptBodyName(script), writeScriptBody(commands, key)}}));
  }
};

TEST_F(Bodies, ReadBackWithEverySectionDescrambledFromKeyByteZero) {
  // Sections of 5 bytes and more show a key that does not restart per section.
  writeBody(1, {{slot::wait, 0, {{0, 1, 3, {'B', 1, 0, 7, ','}}}, 12},
                {slot::quit, 0, {}, 13},
                {200, 2, {{1, 2, 0, {'B', 1, 0, 9}}, {2, 1, 4, literal("x")}}, 14}});
  // 1 means the body is loaded and kept in scriptBodies.
  ASSERT_EQ(loadScriptBody(engine, 1), 1);
  const ScriptBody& body = *engine.data.scriptBodies[1];
  ASSERT_EQ(body.commandCount, 3u);
  EXPECT_EQ(body.commandNumbers, (std::vector<uint8_t>{slot::wait, slot::quit, 200}));
  EXPECT_EQ(body.argumentCounts, (std::vector<uint8_t>{1, 0, 2}));
  EXPECT_EQ(body.commandBytes, (std::vector<uint8_t>{0, 0, 2}));
  EXPECT_EQ(body.line(2), 14u);
  const ArgumentRecord record = body.argument(2, 1);
  EXPECT_EQ(record.number, 2);
  EXPECT_EQ(record.extra, 4);
  // The first argument's code, 'B', 1, 0, 7, ',', evaluates to 7.
  EXPECT_EQ(evaluateInteger(engine, body.expression(body.argument(0, 0))), 7);
  // A command number beyond the slots runs the undefined-command handler.
  EXPECT_EQ(body.handlers[1][2], undefinedCommand);
  // A command number within the slots takes the engine's handler for that slot.
  EXPECT_EQ(body.handlers[1][0], engine.vm.commandSlots[slot::wait]);
}

TEST_F(Bodies, LoadedOnceAndKept) {
  writeBody(2, {{slot::quit, 0, {}, 1}});
  ASSERT_EQ(loadScriptBody(engine, 2), 1);
  // With the files gone, a second success can only come from the kept body.
  std::filesystem::remove_all(game.path() / "qlbin");
  EXPECT_EQ(loadScriptBody(engine, 2), 1);
  EXPECT_EQ(engine.data.scriptBodies[2]->commandCount, 1u);
}

TEST_F(Bodies, AMissingBodyIsNotLoadedAndIsTriedAgain) {
  // A missing file returns 0 and leaves nothing in the diagnostics.
  EXPECT_EQ(loadScriptBody(engine, 2), 0);
  EXPECT_TRUE(platform.diagnostics.empty());  // the caller reports
  EXPECT_EQ(loadScriptBody(engine, 2), 0);
  EXPECT_EQ(loadScriptBody(engine, 3), 0);  // beyond the script list
}

TEST_F(Bodies, ConstantLabelsAreFoldedAtLoad) {
  struct Case {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> code;
    uint32_t expectedLength;  // jump
    uint16_t expectedIndex;   // call
  };
  // Label 0 cannot show a call's folding (its index reads as "look it up"), so
  // the target is the label that sorted second.
  const std::vector<uint8_t> there = literal(engine.data.labels.labels[1].name);
  const std::vector<uint8_t> nowhere = literal("nowhere");
  const uint16_t index = 1;
  // A constant jump becomes resolvedLabelMarker plus the label index. A variable read or an
  // unknown label keeps its code length (6, or the literal's size). A constant call keeps its
  // length and stores the index instead.
  const Case cases[] = {
      {"constant jump", slot::jump, there, resolvedLabelMarker + index, 0},
      {"jump to a variable's text", slot::jump, variableRead(1000), 6, 0},
      {"jump to an unknown label", slot::jump, nowhere, static_cast<uint32_t>(nowhere.size()), 0},
      {"constant call", slot::call, there, static_cast<uint32_t>(there.size()), index},
      {"call of a variable's text", slot::call, variableRead(1000), 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the kept body so the next load reads the newly written file.
    engine.data.scriptBodies[1].reset();
    writeBody(1, {{c.command, 0, {{0, 3, 0x55, c.code}}, 1}});
    ASSERT_EQ(loadScriptBody(engine, 1), 1);
    const ArgumentRecord record = engine.data.scriptBodies[1]->argument(0, 0);
    EXPECT_EQ(record.length, c.expectedLength);
    if (c.command == slot::call) {
      // The call's index is split across two fields, valueType as the low byte and extra as the
      // high one.
      EXPECT_EQ(record.valueType | record.extra << 8, c.expectedIndex);
    }
  }
  // Folding evaluates labels in constant mode and must leave it switched off afterwards.
  EXPECT_FALSE(engine.vm.expressions.constantMode);
}

TEST_F(Bodies, ABodyWithoutArgumentsLoads) {
  writeBody(1, {{slot::quit, 0, {}, 1}, {slot::quit, 0, {}, 2}});
  EXPECT_EQ(loadScriptBody(engine, 1), 1);
}

TEST_F(Bodies, ADamagedBodyReports104010WhereverItIsCut) {
  const std::vector<uint8_t> file = writeScriptBody(
      std::vector<CommandSource>{{slot::jump, 0, {{0, 3, 0, literal("there")}}, 1}}, key);
  // Every prefix shorter than the whole file must fail to parse.
  for (size_t size = 0; size < file.size(); ++size) {
    ScriptBody body;
    ASSERT_FALSE(parseScriptBody({file.begin(), file.begin() + static_cast<long>(size)}, key, body))
        << size;
  }
  // A record whose length and offset reach past the expression section loads
  // (block commands keep positions there) but hands over no code.
  std::vector<uint8_t> farOffset = file;
  const size_t offsetField = scriptBodyHeaderSize + 4 + 8;
  farOffset[offsetField] ^= 0x40;
  ScriptBody body;
  ASSERT_TRUE(parseScriptBody(farOffset, key, body));
  EXPECT_TRUE(body.expression(body.argument(0, 0)).empty());

  writeBody(1, {});
  std::vector<uint8_t> truncated(file.begin(), file.end() - 1);
  ASSERT_TRUE(writeGameFiles(game.path(), {{scriptBodyName(1), truncated}}));
  // A cut file on disk fails to load and, unlike a missing one, reports 104010 itself, naming the
  // file.
  EXPECT_EQ(loadScriptBody(engine, 1), 0);
  ASSERT_EQ(platform.diagnostics.size(), 1u);
  EXPECT_EQ(platform.diagnostics[0],
            "error 104010\n[qlbin\\qlt00001.qbn]ファイルを\n読み込めませんでした。");
}

}  // namespace
}  // namespace quillo
