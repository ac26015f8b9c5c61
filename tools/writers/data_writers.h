// Writers of the compiled data files, the inverse of the engine's readers: the
// script compiler emits a game with them and tests build fixtures in memory.
//
// Every file starts with the tag "QUILLO\0\1" where the engine reads no header
// bytes. Inputs must fit their fields (the limits below; every other length or
// count has 32 bits): a writer throws std::length_error for one that does not,
// and never cuts it to fit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error_numbers.h"
#include "scriptdata/configuration.h"
#include "scriptdata/data_files.h"

namespace quillo {

// The narrow fields of these files.
inline constexpr size_t maxVariableDeclarations = 0xFFFF;  // qlv.qbn's count
inline constexpr size_t maxArrayDimensions = 255;
inline constexpr size_t maxInitialStringCode = 0xFFFF;  // bytes of a string's initial code
inline constexpr size_t maxLabelName = 255;             // bytes
inline constexpr size_t maxTitleField = 0xFFFF;         // bytes; the compiler allows far fewer

struct ScriptListEntry {
  uint32_t script = 0;
  std::string name{};  // Shift-JIS
  uint32_t value = 0;
};

struct VariableSource {
  uint8_t scope = 1;
  uint16_t script = 0;
  uint16_t variable = 0;
  uint8_t type = 1;  // a VariableType value
  std::vector<uint32_t> sizes{};
  int64_t initialInteger = 0;
  double initialFloat = 0;
  std::vector<uint8_t> initialStringCode{};  // expression code giving the initial string
};

struct LabelSource {
  std::string name{};  // Shift-JIS
  uint32_t position = 0;
  uint16_t script = 0;
  uint8_t branchDepth = 0;
  uint8_t loopDepth = 0;
  std::optional<uint32_t> hash{};  // MurmurHash2 of the name unless given
};

struct ErrorTextEntry {
  ErrorNumber number = 0;
  std::string text{};  // Shift-JIS, without NUL
};

// qlbin\qlt.qbn
std::vector<uint8_t> writeFormatDescriptor(const FormatDescriptor& format);
// qlbin\qlt_list.qbn; the script count is the number of entries.
std::vector<uint8_t> writeScriptList(std::span<const ScriptListEntry> entries);
// qlbin\qlv.qbn
std::vector<uint8_t> writeVariableCatalogue(std::span<const VariableSource> declarations);
// qlbin\qll.qbn: labels sorted by hash (equal hashes keep their given order)
// with the bucket start of every most significant hash byte.
std::vector<uint8_t> writeLabelTable(std::span<const LabelSource> labels);
// qlbin\qlcfg.qbn with the record's values as they stand: a game size of 0 x 0
// asks for the desktop size. The frame texture size is derived, not stored.
std::vector<uint8_t> writeConfiguration(const Configuration& config);
// qlbin\qle.qbn
std::vector<uint8_t> writeErrorTexts(std::span<const ErrorTextEntry> entries);

}  // namespace quillo
