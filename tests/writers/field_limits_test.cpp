// The writers refuse a value their field cannot hold instead of cutting it:
// a cut length would make the engine read the bytes after it as something else.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "scriptdata/data_files.h"
#include "writers/data_writers.h"
#include "writers/script_body_writer.h"

namespace quillo {
namespace {

VariableSource stringVariable() {
  VariableSource variable;
  variable.type = static_cast<uint8_t>(VariableType::string);
  return variable;
}

TEST(WriterFieldLimits, AValueFillsItsFieldAndOneMoreIsRefused) {
  const struct {
    const char* field;
    size_t limit;
    std::function<void(size_t)> write;  // writes a value of the given size
  } cases[] = {
      {"label name", maxLabelName,
       [](size_t n) {
         const LabelSource label{std::string(n, 'L'), 0, 0, 0, 0, std::nullopt};
         writeLabelTable({&label, 1});
       }},
      {"title", maxTitleField,
       [](size_t n) {
         Configuration config;
         config.title = std::string(n, 't');
         writeConfiguration(config);
       }},
      {"variable declarations", maxVariableDeclarations,
       [](size_t n) { writeVariableCatalogue(std::vector<VariableSource>(n)); }},
      {"array dimensions", maxArrayDimensions,
       [](size_t n) {
         VariableSource array;
         array.sizes.assign(n, 1);
         writeVariableCatalogue({&array, 1});
       }},
      {"initial string code", maxInitialStringCode,
       [](size_t n) {
         VariableSource text = stringVariable();
         text.initialStringCode.assign(n, 'c');
         writeVariableCatalogue({&text, 1});
       }},
      {"arguments of a command", 255,
       [](size_t n) {
         const CommandSource command{1, 0, std::vector<ArgumentSource>(n), 1};
         writeScriptBody({&command, 1}, {1, 2, 3, 4});
       }},
  };
  for (const auto& c : cases) {
    EXPECT_NO_THROW(c.write(c.limit)) << c.field;
    EXPECT_THROW(c.write(c.limit + 1), std::length_error) << c.field;
  }
}

}  // namespace
}  // namespace quillo
