// The shape of the compiled game: format descriptor, script list, variable
// catalogue and label table, as read from qlbin.
//
// Every parser checks every count, length and offset against the file's size
// and returns false for a file that does not hold what it announces; loaders
// then report 104010 with the file's name. The parsers are pure
// (data_files_format.cpp, shared with the tools); the loaders are the engine's
// (data_files.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

struct Engine;

constexpr uint32_t dataFormatVersion = 480;

// qlbin\qlt.qbn
struct FormatDescriptor {
  uint32_t version = 0;
  uint32_t highestVariable = 0;  // the variable table gets highestVariable + 1 entries
  uint32_t systemCount = 0;      // read back by an integer system variable
  bool operator==(const FormatDescriptor&) const = default;
};

// qlbin\qlt_list.qbn
struct ScriptList {
  std::vector<std::string> scriptNames;  // indexed by script number; Shift-JIS
  std::vector<uint32_t> scriptValues;    // indexed by position in the file
  bool operator==(const ScriptList&) const = default;
};

enum class VariableScope : uint8_t { global = 1, scriptLocal = 2, secondGlobal = 3 };
enum class VariableType : uint8_t { none = 0, integer = 1, floating = 2, string = 3 };

// One declaration of qlbin\qlv.qbn; spans point into the kept file.
struct VariableDeclaration {
  uint8_t scope = 0;
  uint16_t script = 0;
  uint16_t variable = 0;
  uint8_t type = 0;             // a VariableType value; other values declare no value
  std::vector<uint32_t> sizes;  // one per dimension
  int64_t initialInteger = 0;
  double initialFloat = 0;
  std::span<const uint8_t> initialStringCode;  // expression code giving the initial string
};

// qlbin\qlv.qbn, kept for the whole run: script-local variables are created
// from it whenever a script body is loaded.
struct VariableCatalogue {
  std::vector<uint8_t> file;
  std::vector<VariableDeclaration> declarations;
};

struct LabelRecord {
  std::string name;  // Shift-JIS
  uint32_t hash = 0;
  uint32_t position = 0;  // command position in the script body
  uint16_t script = 0;
  uint8_t branchDepth = 0;
  uint8_t loopDepth = 0;
  bool operator==(const LabelRecord&) const = default;
};

// qlbin\qll.qbn: labels in ascending hash order with the index of the first
// label of each most significant hash byte.
struct LabelTable {
  std::array<uint32_t, 256> bucketStart{};
  std::vector<LabelRecord> labels;
};

[[nodiscard]] bool parseFormatDescriptor(std::span<const uint8_t> file, FormatDescriptor& out);
// Fails also for a script numbered at or beyond the script count (scriptNumberOutOfRange set).
[[nodiscard]] bool parseScriptList(std::span<const uint8_t> file, ScriptList& out,
                                   bool& scriptNumberOutOfRange);
// `file` must stay alive as long as `out` (the declarations point into it).
[[nodiscard]] bool parseVariableCatalogue(std::span<const uint8_t> file,
                                          std::vector<VariableDeclaration>& out);
[[nodiscard]] bool parseLabelTable(std::span<const uint8_t> file, LabelTable& out);

// The label's index, or -1.
int findLabel(const LabelTable& table, std::string_view name);

}  // namespace quillo

namespace quillo {

// Loaders: read the file through the file lookup, parse it into engine.data,
// report (104060 / 104010 / 901040 with the file's name, or the file's own
// error numbers) and return non-zero on failure.
[[nodiscard]] int loadFormatDescriptor(Engine& engine);
[[nodiscard]] int loadScriptList(Engine& engine);
[[nodiscard]] int loadVariableCatalogue(Engine& engine);
[[nodiscard]] int loadLabelTable(Engine& engine);

}  // namespace quillo
