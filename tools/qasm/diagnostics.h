// Compile errors with their place in the source.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qasm/compiler.h"

namespace quillo::qasm {

struct Position {
  uint32_t line = 1;
  uint32_t column = 1;  // in characters
};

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
