// Compile errors with their place in the source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qasm/compiler.h"

namespace quillo::qasm {

struct Position {
  uint32_t line = 1;
  uint32_t column = 1;  // in characters
};

// A name, number or path as a message quotes it: whole when short, else its
// first `shownCharacters` characters and "…", so that an oversized token (a
// megabyte-long name, a line without an end) never floods the report.
inline std::string excerpt(std::string_view text) {
  constexpr size_t shownCharacters = 64;
  // Also bounds a run of stray UTF-8 continuation bytes, which starts no character.
  constexpr size_t shownBytes = 4 * shownCharacters;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool characterStart = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (i == shownBytes || (characterStart && characters++ == shownCharacters))
      return std::string(text.substr(0, i)) + "…";
  }
  return std::string(text);
}

// Collects the errors of one source file.
class Diagnostics {
 public:
  Diagnostics(std::string file, std::vector<Diagnostic>& sink)
      : file_(std::move(file)), sink_(sink) {}

  void error(Position at, std::string message) {
    sink_.push_back({file_, at.line, at.column, std::move(message)});
  }
  const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::vector<Diagnostic>& sink_;
};

// Thrown by the parsers to abandon the statement at hand after reporting it;
// compilation goes on with the next statement.
struct StatementAbandoned {};

}  // namespace quillo::qasm
