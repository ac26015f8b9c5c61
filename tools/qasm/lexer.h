// Splits a source file into tokens. The language is line oriented: a statement
// ends at the end of its line, unless a bracket is open or the line ends with a
// comma. Story text lines (starting with '>') and label lines (starting with
// '*') are taken whole, since their text follows other rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qasm/diagnostics.h"

namespace quillo::qasm {

enum class TokenKind : uint8_t {
  identifier,  // text = the name
  integer,     // integer = the value
  floating,    // floating = the value
  string,      // text = the value, escapes resolved (UTF-8)
  symbol,      // text = the operator or punctuation, e.g. "+=" or "("
  storyText,   // text = the line after '>' and one optional space
  label,       // text = the name after '*'
  newline,     // the end of a statement
  end,         // the end of the file
};

struct Token {
  TokenKind kind = TokenKind::end;
  std::string text{};
  int64_t integer = 0;
  double floating = 0;
  Position position{};

  bool is(std::string_view symbol) const { return kind == TokenKind::symbol && text == symbol; }
  bool isWord(std::string_view word) const { return kind == TokenKind::identifier && text == word; }
};

// Lexes `source` (UTF-8); errors go to `diagnostics`. The last token is `end`,
// preceded by a newline. `firstLine`/`firstColumn` place a fragment (the
// expression inside a story text line) within its file.
std::vector<Token> lex(std::string_view source, Diagnostics& diagnostics, uint32_t firstLine = 1,
                       uint32_t firstColumn = 1);

// True for the bytes that may start and continue a name (any non-ASCII
// character counts as a letter, so that names may be Japanese).
bool isNameStart(unsigned char c);
bool isNamePart(unsigned char c);

}  // namespace quillo::qasm
