// Walks the tokens of a file statement by statement.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qasm/diagnostics.h"
#include "qasm/lexer.h"

namespace quillo::qasm {

class TokenCursor {
 public:
  TokenCursor(std::vector<Token> tokens, Diagnostics& diagnostics)
      : tokens_(std::move(tokens)), diagnostics_(diagnostics) {}

  // Past the end it returns the last token, so lookahead beyond the input keeps seeing the final
  // token rather than reading out of range.
  const Token& peek(size_t ahead = 0) const {
    const size_t at = index_ + ahead;
    return at < tokens_.size() ? tokens_[at] : tokens_.back();
  }
  const Token& next() {
    const Token& token = peek();
    // The index never moves past the last token, so repeated next() calls at the end keep
    // returning that token and the loop in skipStatement stops at it.
    if (index_ < tokens_.size() - 1) ++index_;
    return token;
  }
  bool accept(std::string_view symbol) {
    if (!peek().is(symbol)) return false;
    next();
    return true;
  }
  void expect(std::string_view symbol) {
    if (!accept(symbol)) fail(peek().position, "expected '" + std::string(symbol) + "'");
  }
  bool atStatementEnd() const {
    return peek().kind == TokenKind::newline || peek().kind == TokenKind::end;
  }
  void expectStatementEnd() {
    if (!atStatementEnd()) fail(peek().position, "unexpected " + describe(peek()));
  }
  // Moves past the end of the current statement.
  void skipStatement() {
    while (!atStatementEnd()) next();
    // Consumes the newline so that the cursor stands at the start of the next statement; at the
    // end token it stays put.
    if (peek().kind == TokenKind::newline) next();
  }

  Diagnostics& diagnostics() { return diagnostics_; }

  // Reports and abandons the statement.
  [[noreturn]] void fail(Position at, std::string message) {
    diagnostics_.error(at, std::move(message));
    // The exception unwinds out of the statement being parsed to whichever caller catches
    // StatementAbandoned; the error is already recorded.
    throw StatementAbandoned{};
  }

  static std::string describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::identifier:
        return "name '" + excerpt(token.text) + "'";
      case TokenKind::integer:
      case TokenKind::floating:
        return "number";
      case TokenKind::string:
        return "string";
      case TokenKind::symbol:
        return "'" + token.text + "'";
      case TokenKind::storyText:
        return "story text";
      case TokenKind::label:
        return "label";
      case TokenKind::newline:
        return "end of line";
      case TokenKind::end:
        return "end of file";
    }
    return "token";
  }

 private:
  std::vector<Token> tokens_;
  size_t index_ = 0;
  // A reference, so the Diagnostics object must outlive the cursor.
  Diagnostics& diagnostics_;
};

}  // namespace quillo::qasm
