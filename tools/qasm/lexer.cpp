/*
 * Turns UTF-8 source into tokens, keeping a line and column for each token, where the column
 * counts characters rather than bytes. run looks at one character at a time and hands it to a
 * scanner for its kind. Story text and labels are recognised only at the start of a statement. An
 * open bracket or a trailing comma carries a statement over the end of a line, so endLine emits a
 * newline token only when neither holds and the last token is not already a newline. Errors go to
 * the diagnostics and scanning goes on, sometimes still pushing the token with a default value,
 * and every stream ends with a newline token followed by an end token.
 */
#include "qasm/lexer.h"

#include <array>
#include <cerrno>
#include <cstdlib>

namespace quillo::qasm {

// Every byte of a multi-byte UTF-8 character, lead or continuation, is at least 0x80, so a whole
// non-ASCII character stays inside one name.
bool isNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool isNamePart(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Longest first, so that "+=" wins over "+".
constexpr std::array<std::string_view, 14> twoCharacterSymbols{
    "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
// Any character outside this set, and outside the two-character list, is reported by symbol() as
// unexpected.
constexpr std::string_view oneCharacterSymbols = "+-*/%<>=!&|^()[],$#`:";

class Lexer {
 public:
  Lexer(std::string_view source, Diagnostics& diagnostics, uint32_t line, uint32_t column)
      : source_(source), diagnostics_(diagnostics), line_(line), column_(column) {}

  std::vector<Token> run() {
    // True until the first token of a line; only then can '>' or '*' begin story text or a label.
    bool lineStart = true;
    while (at_ < source_.size()) {
      const char c = source_[at_];
      // endLine consumes the '\n' itself, which is why there is no advance here, and it decides
      // whether the line end closes the statement.
      if (c == '\n') {
        endLine();
        lineStart = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') {
        advance();
        continue;
      }
      // The comment stops just before the '\n', so the next pass still reaches endLine and the
      // statement still ends.
      if (c == '/' && peek(1) == '/') {
        skipToLineEnd();
        continue;
      }
      // On a continued line, a leading '>' or '*' is an operator, not story text or a label: in "x
      // = (1", newline, "* 2)", depth_ is 1, so the '*' lexes as a symbol.
      if (lineStart && continuing()) lineStart = false;
      if (lineStart && c == '>') {
        storyText();
      } else if (lineStart && c == '*') {
        label();
      } else if (isNameStart(static_cast<unsigned char>(c))) {
        name();
      } else if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
        number();
      } else if (c == '"') {
        string();
      } else {
        symbol();
      }
      // Any token already on this line means the rest of the line is no longer at a statement's
      // start.
      lineStart = false;
    }
    // These are pushed without checking what came before, so the stream ends with newline and end
    // even when the source has no final line break.
    push(TokenKind::newline, here());
    push(TokenKind::end, here());
    return std::move(tokens_);
  }

 private:
  // Past the end this gives '\0', which no digit, name or symbol test accepts, so lookahead stops
  // at the end of the input.
  char peek(size_t ahead) const {
    return at_ + ahead < source_.size() ? source_[at_ + ahead] : '\0';
  }
  Position here() const { return {line_, column_}; }
  // One byte; the column counts characters, so UTF-8 continuation bytes add nothing.
  void advance() {
    // For example "é" is the bytes C3 A9: C3 adds one column and A9 adds nothing.
    if ((static_cast<unsigned char>(source_[at_]) & 0xC0) != 0x80) ++column_;
    ++at_;
  }
  void skipToLineEnd() {
    while (at_ < source_.size() && source_[at_] != '\n') advance();
  }
  Token& push(TokenKind kind, Position position) {
    Token token;
    token.kind = kind;
    token.position = position;
    tokens_.push_back(std::move(token));
    return tokens_.back();
  }
  // A statement goes on over the line end inside brackets or after a comma.
  bool continuing() const {
    // A positive depth_ means a '(' or '[' has not been closed yet.
    if (depth_ > 0) return true;
    return !tokens_.empty() && tokens_.back().is(",");
  }
  void endLine() {
    // The empty check drops line ends before the first token, and the kind check folds blank lines
    // into one newline token.
    if (!continuing() && !tokens_.empty() && tokens_.back().kind != TokenKind::newline) {
      push(TokenKind::newline, here());
    }
    // The column is reset just below, so at_ is moved directly instead of through advance.
    ++at_;
    ++line_;
    column_ = 1;
  }

  void storyText() {
    Token& token = push(TokenKind::storyText, here());
    advance();  // '>'
    // Only one space is dropped; any further spaces belong to the text.
    if (peek(0) == ' ') advance();
    // Moving the position makes columns reported inside the text count from its first character,
    // not from the '>'.
    token.position = here();  // the text's first character
    const size_t start = at_;
    skipToLineEnd();
    size_t end = at_;
    // Drops the '\r' of a CRLF ending; the '\n' is left for run to reach through endLine.
    if (end > start && source_[end - 1] == '\r') --end;
    token.text = std::string(source_.substr(start, end - start));
  }

  void label() {
    Token& token = push(TokenKind::label, here());
    advance();  // '*'
    const size_t start = at_;
    while (at_ < source_.size() && isNamePart(static_cast<unsigned char>(source_[at_]))) advance();
    token.text = std::string(source_.substr(start, at_ - start));
    // The label token stays in the stream with empty text after this error.
    if (token.text.empty()) diagnostics_.error(token.position, "a label needs a name after '*'");
  }

  void name() {
    Token& token = push(TokenKind::identifier, here());
    const size_t start = at_;
    while (at_ < source_.size() && isNamePart(static_cast<unsigned char>(source_[at_]))) advance();
    token.text = std::string(source_.substr(start, at_ - start));
  }

  void number() {
    const Position position = here();
    const size_t start = at_;
    if (peek(0) == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
      advance();
      advance();
      const size_t digits = at_;
      while (isHexDigit(peek(0))) advance();
      Token& token = push(TokenKind::integer, position);
      const std::string text(source_.substr(digits, at_ - digits));
      // Sixteen hex digits are 64 bits, so more would overflow; on this error the token keeps
      // integer 0.
      if (text.empty() || text.size() > 16) {
        diagnostics_.error(position, "a hexadecimal number needs 1 to 16 digits");
      } else {
        // The unsigned value is reinterpreted as bits, so 0xFFFFFFFFFFFFFFFF becomes -1.
        token.integer = static_cast<int64_t>(std::strtoull(text.c_str(), nullptr, 16));
      }
      rejectNameAfterNumber(position);
      return;
    }
    bool isFloat = false;
    while (isDigit(peek(0))) advance();
    // A '.' counts only when a digit follows it, so in "1." the '.' is left behind and reported as
    // an unexpected character.
    if (peek(0) == '.' && isDigit(peek(1))) {
      isFloat = true;
      advance();
      while (isDigit(peek(0))) advance();
    }
    // An exponent needs a digit, optionally after a sign; in "1e" the 'e' stays and
    // rejectNameAfterNumber reports it.
    if ((peek(0) == 'e' || peek(0) == 'E') &&
        (isDigit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && isDigit(peek(2))))) {
      isFloat = true;
      advance();
      // The second advance takes either the sign or the exponent's first digit.
      advance();
      while (isDigit(peek(0))) advance();
    }
    const std::string text(source_.substr(start, at_ - start));
    if (isFloat) {
      push(TokenKind::floating, position).floating = std::strtod(text.c_str(), nullptr);
    } else {
      errno = 0;
      const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
      // 9223372036854775808 is allowed for the sake of -9223372036854775808.
      if (errno == ERANGE || value > 0x8000000000000000ull) {
        diagnostics_.error(position, "the number " + excerpt(text) + " does not fit in 64 bits");
      }
      push(TokenKind::integer, position).integer = static_cast<int64_t>(value);
    }
    rejectNameAfterNumber(position);
  }
  void rejectNameAfterNumber(Position position) {
    // In "12abc" this gives one error, and the whole "abc" is consumed, so no identifier token
    // follows the number.
    if (at_ < source_.size() && isNamePart(static_cast<unsigned char>(source_[at_]))) {
      diagnostics_.error(position, "a number must not run into a name");
      while (at_ < source_.size() && isNamePart(static_cast<unsigned char>(source_[at_])))
        advance();
    }
  }

  void string() {
    // The token is pushed before its text is scanned, so its position is that of the opening
    // quote.
    push(TokenKind::string, here());
    const size_t index = tokens_.size() - 1;
    advance();  // opening quote
    std::string value;
    while (true) {
      // The '\n' is not consumed, so the unterminated string still ends the statement at this line
      // end.
      if (at_ >= source_.size() || source_[at_] == '\n') {
        diagnostics_.error(tokens_[index].position, "a string has no closing '\"'");
        break;
      }
      const char c = source_[at_];
      if (c == '"') {
        advance();
        break;
      }
      if (c == '\\') {
        const Position escape = here();
        advance();
        const char e = peek(0);
        switch (e) {
          case 'n':
            value += '\n';
            break;
          case 't':
            value += '\t';
            break;
          case '\\':
            value += '\\';
            break;
          case '"':
            value += '"';
            break;
          default:
            diagnostics_.error(escape, "unknown escape; use \\n, \\t, \\\\ or \\\"");
            // Before a line end or the end of input, this skips the advance so that the loop top
            // reports the missing quote and leaves the '\n' in place; any other unknown character
            // is consumed and dropped.
            if (e == '\n' || at_ >= source_.size()) continue;
            break;
        }
        advance();
        continue;
      }
      // Bytes are copied unchanged, so the value stays UTF-8; conversion to Shift-JIS happens
      // later.
      value += c;
      advance();
    }
    tokens_[index].text = std::move(value);
  }

  void symbol() {
    const Position position = here();
    // When fewer than two bytes remain, substr is simply shorter and matches nothing.
    for (const std::string_view two : twoCharacterSymbols) {
      if (source_.substr(at_, 2) == two) {
        advance();
        advance();
        push(TokenKind::symbol, position).text = std::string(two);
        return;
      }
    }
    const char c = source_[at_];
    if (oneCharacterSymbols.find(c) == std::string_view::npos) {
      std::string shown(1, c);
      // Show a whole UTF-8 character.
      size_t length = 1;
      // Extends the excerpt over the continuation bytes, so a multi-byte character is shown whole.
      while (at_ + length < source_.size() &&
             (static_cast<unsigned char>(source_[at_ + length]) & 0xC0) == 0x80)
        ++length;
      shown = std::string(source_.substr(at_, length));
      diagnostics_.error(position, "unexpected character '" + excerpt(shown) + "'");
      // Skipping the whole character keeps its continuation bytes from being reported one by one.
      for (size_t i = 0; i < length; ++i) advance();
      return;
    }
    if (c == '(' || c == '[') ++depth_;
    // An unmatched closer never drives depth_ below zero, so one stray ')' cannot stop later lines
    // from ending statements.
    if ((c == ')' || c == ']') && depth_ > 0) --depth_;
    advance();
    push(TokenKind::symbol, position).text = std::string(1, c);
  }

  std::string_view source_;
  Diagnostics& diagnostics_;
  uint32_t line_;
  uint32_t column_;
  size_t at_ = 0;
  int depth_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> lex(std::string_view source, Diagnostics& diagnostics, uint32_t firstLine,
                       uint32_t firstColumn) {
  return Lexer(source, diagnostics, firstLine, firstColumn).run();
}

}  // namespace quillo::qasm
