/*
 * Round-trips the command catalogue through writeCommandCatalogue and parseCommandCatalogue,
 * checks that every truncation and an oversized field are refused, and checks that
 * fillCommandSlots gives an undefined slot a handler that stops the run. The parsed catalogue is
 * indexed by slot, and its names refer into the file buffer, which must outlive it.
 */
#include <gtest/gtest.h>

#include "core/engine.h"
#include "scriptdata/command_table.h"
#include "support/test_game.h"
#include "commands/command_handlers.h"
#include "writers/catalogue_writer.h"

namespace quillo {
namespace {

TEST(CommandCatalogue, ReadsBackWhatTheWriterWrote) {
  const std::vector<uint8_t> file = writeCommandCatalogue(commandTable());
  CommandCatalogue catalogue;
  ASSERT_TRUE(parseCommandCatalogue(file, catalogue));
  ASSERT_EQ(catalogue.commands.size(), static_cast<size_t>(commandSlotCount));
  for (const CommandSpec& expected : commandTable()) {
    SCOPED_TRACE(expected.slot);
    const CatalogueCommand& command = catalogue.commands[expected.slot];
    EXPECT_EQ(command.name, expected.name);
    ASSERT_EQ(command.argumentNames.size(), expected.arguments.size());
    for (const ArgumentSpec& argument : expected.arguments) {
      EXPECT_EQ(command.argumentNames[argument.number], argument.name);
      EXPECT_EQ(command.argumentFetchKind[argument.number], static_cast<uint8_t>(argument.fetch));
      EXPECT_EQ(command.argumentCheck[argument.number], argument.check);
    }
  }
  // Error texts and the key map come with the written catalogue even though the writer is given
  // only the command table.
  EXPECT_EQ(catalogue.errorCodeText[2], "No such file or directory");
  EXPECT_EQ(catalogue.keyMap, defaultKeyMap());
}

TEST(CommandCatalogue, ADamagedFileIsRefusedWhereverItIsCut) {
  const std::vector<uint8_t> file = writeCommandCatalogue(commandTable());
  // Every proper prefix, from zero bytes up, must fail, so the parser has to check the length
  // before each read.
  for (size_t size = 0; size < file.size(); ++size) {
    CommandCatalogue catalogue;
    ASSERT_FALSE(parseCommandCatalogue(std::span(file.data(), size), catalogue)) << size;
  }
  std::vector<uint8_t> hugeCount = file;
  // Bytes 8 to 11 set to all ones give that 32-bit field its largest value, and the parse must
  // still fail.
  hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
  CommandCatalogue catalogue;
  EXPECT_FALSE(parseCommandCatalogue(hugeCount, catalogue));
}

TEST(CommandCatalogue, CommandsWithoutArgumentsAndFewerThanAllSlots) {
  const ArgumentSpec arguments[] = {{0, "frames", FetchKind::number, 1}};
  const CommandSpec commands[] = {{0, "first", {}}, {1, "second", arguments}};
  const std::vector<uint8_t> file = writeCommandCatalogue(commands);  // the names point into it
  CommandCatalogue catalogue;
  ASSERT_TRUE(parseCommandCatalogue(file, catalogue));
  ASSERT_EQ(catalogue.commands.size(), 2u);
  EXPECT_TRUE(catalogue.commands[0].argumentNames.empty());
  EXPECT_EQ(catalogue.commands[1].argumentNames[0], "frames");
}

TEST(CommandSlots, ACommandWithoutAHandlerReports900050AndStopsTheRun) {
  test::RecordingPlatform platform;
  Engine engine(platform);
  CommandSlots slots;
  fillCommandSlots(slots);
  // Slot 17 is one of the undefined slots listed in the command table test; its handler returns
  // -1.
  EXPECT_EQ(slots[17](engine), -1);
  EXPECT_EQ(engine.errors.lastNumber, 900050);
  EXPECT_EQ(engine.loop.quitFlag, 1);
}

}  // namespace
}  // namespace quillo
