/*
 * Parses expressions into Expression trees, checking and assigning types as each node is built,
 * and encodes a tree as postfix records. ExpressionParser climbs nine precedence levels, with
 * unary() and primary() below the tightest, and it bounds both nesting depth and operator count.
 * CodeEmitter walks the finished tree and writes each operand before its operator. emitCode first
 * asks usesFloatArithmetic whether the whole expression computes in floats; in that case
 * integer-only operators are refused, except inside index lists. constantValue accepts only
 * literal nodes, which is what declarations use for initial numbers.
 */
#include "qasm/expressions.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/byte_reader.h"
#include "common/sjis.h"

namespace quillo::qasm {

namespace {

using Kind = Expression::Kind;

// Binary operators from the loosest to the tightest binding.
constexpr std::array<std::array<std::string_view, 4>, 9> precedenceLevels{{
    {"||"},
    {"&&"},
    {"|"},
    {"^"},
    {"&"},
    {"==", "!="},
    {"<", ">", "<=", ">="},
    {"+", "-"},
    {"*", "/", "%"},
}};

// Integers and floats are numbers; only strings are not.
bool isNumber(const Expression& e) { return e.type != ValueType::string; }

class ExpressionParser {
 public:
  ExpressionParser(TokenCursor& cursor, const SymbolTable& symbols)
      : cursor_(cursor), symbols_(symbols) {}

  // Each level parses its operands one level tighter and loops, so operators group to the left: a
  // - b - c is (a - b) - c, and in 1 + 2 * 3 the right operand of '+' becomes 2 * 3.
  Expression parse(size_t level = 0) {
    if (level == precedenceLevels.size()) return unary();
    Expression left = parse(level + 1);
    for (;;) {
      const Token& token = cursor_.peek();
      if (token.kind != TokenKind::symbol) return left;
      bool matches = false;
      // The levels are padded to four entries with empty views, which never match.
      for (std::string_view op : precedenceLevels[level])
        matches |= !op.empty() && token.text == op;
      if (!matches) return left;
      const Token op = cursor_.next();
      // Writing the code recurses along chains of operators too.
      if (++operators_ > maxOperators) fail(op, "the expression is too long");
      Expression right = parse(level + 1);
      left = binary(op, std::move(left), std::move(right));
    }
  }

 private:
  // '+' on two texts concatenates; '==' and '!=' need two texts or two numbers and give an
  // integer. Any other operator needs numbers; arithmetic gives a float when either side is a
  // float (1 + 2.5 is a float), while comparisons and logic give an integer (1 < 2.5).
  Expression binary(const Token& op, Expression left, Expression right) {
    Expression e;
    e.kind = Kind::binary;
    e.text = op.text;
    e.position = op.position;
    const std::string& o = op.text;
    const bool strings = !isNumber(left) && !isNumber(right);
    const bool numbers = isNumber(left) && isNumber(right);
    if (o == "+" && strings) {
      e.type = ValueType::string;
    } else if (o == "==" || o == "!=") {
      if (!strings && !numbers) fail(op, "cannot compare a text with a number");
      e.type = ValueType::integer;
    } else {
      if (!numbers) {
        fail(op, o == "+" ? "cannot add a text and a number; convert with str() or num()"
                          : "'" + o + "' needs numbers");
      }
      // %, &, | and ^ refuse a float operand.
      const bool integerOnly = o == "%" || o == "&" || o == "|" || o == "^";
      if (integerOnly && (left.type == ValueType::floating || right.type == ValueType::floating))
        fail(op, "'" + o + "' needs integers");
      const bool arithmetic = o == "+" || o == "-" || o == "*" || o == "/" || integerOnly;
      e.type = arithmetic && (left.type == ValueType::floating || right.type == ValueType::floating)
                   ? ValueType::floating
                   : ValueType::integer;
    }
    e.operands.push_back(std::move(left));
    e.operands.push_back(std::move(right));
    return e;
  }

  Expression unary() {
    const Token& token = cursor_.peek();
    // Brackets and prefixes nest through here; bound the recursion.
    if (++depth_ > maxNesting) fail(token, "the expression is nested too deeply");
    // The destructor lowers the depth on every exit, including the throw from fail.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    if (token.is("-") || token.is("!")) {
      const Token op = cursor_.next();
      Expression operand = unary();
      if (!isNumber(operand)) fail(op, "'" + op.text + "' needs a number");
      // A minus before a literal folds into the literal: -5 becomes the integer -5, and --5
      // becomes 5. Negating as unsigned avoids signed overflow.
      if (op.text == "-" && operand.kind == Kind::integer) {
        operand.integer = static_cast<int64_t>(0 - static_cast<uint64_t>(operand.integer));
        operand.position = op.position;
        return operand;
      }
      if (op.text == "-" && operand.kind == Kind::floating) {
        operand.floating = -operand.floating;
        operand.position = op.position;
        return operand;
      }
      Expression e;
      e.kind = Kind::unary;
      e.text = op.text;
      e.position = op.position;
      // '!' always yields an integer; a '-' that is not folded keeps its operand's type.
      e.type = op.text == "!" ? ValueType::integer : operand.type;
      e.operands.push_back(std::move(operand));
      return e;
    }
    // '&name' makes a reference to a whole variable; indices are not parsed after it.
    if (token.is("&")) {
      const Token op = cursor_.next();
      Expression e = variableAccess(/*allowIndices=*/false);
      e.kind = Kind::reference;
      e.position = op.position;
      return e;
    }
    return primary();
  }

  Expression primary() {
    const Token& token = cursor_.peek();
    Expression e;
    e.position = token.position;
    switch (token.kind) {
      case TokenKind::integer:
        e.kind = Kind::integer;
        e.integer = cursor_.next().integer;
        if (e.integer == std::numeric_limits<int64_t>::min())
          fail(token, "the number 9223372036854775808 does not fit in 64 bits");
        return e;
      case TokenKind::floating:
        e.kind = Kind::floating;
        e.type = ValueType::floating;
        e.floating = cursor_.next().floating;
        return e;
      case TokenKind::string: {
        const Token literal = cursor_.next();
        e.kind = Kind::string;
        e.type = ValueType::string;
        // column + 1 skips the opening quote, so an unconvertible character is reported at its own
        // column.
        e.text =
            toShiftJis(cursor_, literal.text, {literal.position.line, literal.position.column + 1});
        return e;
      }
      case TokenKind::identifier:
        // str and num are conversions only when '(' follows; otherwise they are read as variable
        // names.
        if ((token.text == "str" || token.text == "num") && cursor_.peek(1).is("(")) {
          return conversion();
        }
        return variableAccess(true);
      case TokenKind::symbol:
        if (token.is("(")) {
          cursor_.next();
          Expression inner = parse();
          cursor_.expect(")");
          return inner;
        }
        if (token.is("$") || token.is("#") || token.is("`")) return variableAccess(true);
        break;
      default:
        break;
    }
    fail(token, "expected a value, found " + TokenCursor::describe(token));
  }

  // str(number) gives a text, and num(text) gives an integer.
  Expression conversion() {
    const Token name = cursor_.next();
    cursor_.expect("(");
    Expression operand = parse();
    cursor_.expect(")");
    Expression e;
    e.position = name.position;
    if (name.text == "str") {
      if (!isNumber(operand)) fail(name, "str() converts a number; this is already a text");
      e.kind = Kind::toText;
      e.type = ValueType::string;
    } else {
      if (isNumber(operand)) fail(name, "num() converts a text; this is already a number");
      e.kind = Kind::toNumber;
      e.type = ValueType::integer;
    }
    e.operands.push_back(std::move(operand));
    return e;
  }

  // [marker] name, $name or $number, with an index list when allowed.
  Expression variableAccess(bool allowIndices) {
    Expression e;
    e.position = cursor_.peek().position;
    // The optional marker ` or # is kept in the record; '$' then selects a system variable by
    // number (0 to 999) or by name.
    if (cursor_.accept("`")) {
      e.marker = '`';
    } else if (cursor_.accept("#")) {
      e.marker = '#';
    }
    const Variable* variable = nullptr;
    if (cursor_.accept("$")) {
      const Token& name = cursor_.next();
      if (name.kind == TokenKind::integer) {
        if (name.integer >= 0 && name.integer <= 999)
          variable = SymbolTable::findSystem(static_cast<uint32_t>(name.integer));
        if (!variable) fail(name, "no system variable $" + std::to_string(name.integer));
      } else if (name.kind == TokenKind::identifier) {
        variable = SymbolTable::findSystem(name.text);
        if (!variable) fail(name, "no system variable $" + excerpt(name.text));
      } else {
        fail(name, "expected a system variable's name or number after '$'");
      }
    } else {
      const Token& name = cursor_.next();
      if (name.kind != TokenKind::identifier)
        fail(name, "expected a variable, found " + TokenCursor::describe(name));
      variable = symbols_.find(name.text);
      if (!variable) fail(name, "unknown variable '" + excerpt(name.text) + "'");
    }
    e.kind = Kind::variable;
    e.variable = variable;
    e.type = variable->type;
    if (!allowIndices || !cursor_.peek().is("[")) return e;

    const Position open = cursor_.peek().position;
    e.kind = Kind::element;
    // Bracket groups and commas add to one list, so a[1][2] and a[1,2] give the same two indices.
    while (cursor_.accept("[")) {
      do {
        Expression index = parse();
        if (!isNumber(index)) fail(index.position, "an array index must be a number");
        e.operands.push_back(std::move(index));
      } while (cursor_.accept(","));
      cursor_.expect("]");
    }
    // The shape is checked only after all brackets are read, and it is reported at the first '['.
    if (variable->sizes.empty()) fail(open, "'" + excerpt(variable->name) + "' is not an array");
    if (e.operands.size() != variable->sizes.size()) {
      fail(open, "'" + excerpt(variable->name) + "' has " + std::to_string(variable->sizes.size()) +
                     " dimensions, given " + std::to_string(e.operands.size()) + " indices");
    }
    return e;
  }

  [[noreturn]] void fail(const Token& at, std::string message) {
    cursor_.fail(at.position, std::move(message));
  }
  [[noreturn]] void fail(Position at, std::string message) { cursor_.fail(at, std::move(message)); }

  static constexpr int maxNesting = 200;
  static constexpr int maxOperators = 4096;

  TokenCursor& cursor_;
  const SymbolTable& symbols_;
  int depth_ = 0;
  int operators_ = 0;
};

// A record is its opcode, its payload's length in 16 bits and the payload.
constexpr size_t maxRecordPayload = 0xFFFF;

// A record with no payload, such as ')', is three bytes: the opcode and a zero length.
void record(ByteWriter& out, char opcode, std::span<const uint8_t> payload = {}) {
  // Only a text literal's payload varies, and the emitter refuses one that is too long.
  if (payload.size() > maxRecordPayload)
    throw std::length_error("an expression record's payload exceeds 65535 bytes");
  out.u8(static_cast<uint8_t>(opcode));
  out.u16(static_cast<uint16_t>(payload.size()));
  out.raw(payload);
}

void integerRecord(ByteWriter& out, int64_t value) {
  ByteWriter payload;
  char opcode;
  // The smallest width that holds the value is chosen: 100 gives 'B', 300 gives 'W', 70000 gives
  // 'I', and 2^40 gives 'L'.
  if (value >= INT8_MIN && value <= INT8_MAX) {
    opcode = 'B';
    payload.u8(static_cast<uint8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    opcode = 'W';
    payload.u16(static_cast<uint16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    opcode = 'I';
    payload.u32(static_cast<uint32_t>(value));
  } else {
    opcode = 'L';
    payload.u64(static_cast<uint64_t>(value));
  }
  record(out, opcode, payload.bytes());
}

// The literal between '"' delimiters; a backslash and the delimiter are
// escaped, double-byte characters copied whole (their second byte may look
// like either).
std::vector<uint8_t> quotedText(const std::string& sjis) {
  // For example a"b becomes "a\"b". A lead byte in the last position has no second byte and is
  // handled as a single byte.
  std::vector<uint8_t> payload{'"'};
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto byte = static_cast<uint8_t>(sjis[i]);
    if (isLeadByte(byte) && i + 1 < sjis.size()) {
      payload.push_back(byte);
      payload.push_back(static_cast<uint8_t>(sjis[++i]));
      continue;
    }
    if (byte == '\\' || byte == '"') payload.push_back('\\');
    payload.push_back(byte);
  }
  payload.push_back('"');
  return payload;
}

void variableRecord(ByteWriter& out, char opcode, const Expression& e) {
  // The payload is the marker byte, then the variable number low byte first.
  const uint8_t payload[3] = {e.marker, static_cast<uint8_t>(e.variable->number),
                              static_cast<uint8_t>(e.variable->number >> 8)};
  record(out, opcode, payload);
}

char opcodeOf(const std::string& op) {
  static const std::pair<std::string_view, char> table[] = {
      {"+", '+'},  {"-", '-'}, {"*", '*'}, {"/", '/'},  {"%", '%'},  {"==", '='},
      {"!=", '!'}, {"<", '<'}, {">", '>'}, {"<=", 'S'}, {">=", 'Z'}, {"&&", '&'},
      {"||", '|'}, {"&", 'A'}, {"|", 'O'}, {"^", '^'},
  };
  for (const auto& [text, opcode] : table) {
    if (text == op) return opcode;
  }
  // Any text not found in the table maps to ','.
  return ',';
}

class CodeEmitter {
 public:
  CodeEmitter(TokenCursor& cursor, bool floatArithmetic)
      : cursor_(cursor), floatArithmetic_(floatArithmetic) {}

  // Postfix order: a + 2 emits H(a), B(2), '+'.
  void emit(const Expression& e, bool inIndexList = false) {
    switch (e.kind) {
      case Kind::integer:
        integerRecord(out_, e.integer);
        break;
      case Kind::floating: {
        ByteWriter payload;
        uint64_t bits;
        std::memcpy(&bits, &e.floating, sizeof bits);
        payload.u64(bits);
        record(out_, 'F', payload.bytes());
        break;
      }
      case Kind::string: {
        const std::vector<uint8_t> payload = quotedText(e.text);
        // The payload counts both quotes and escapes, so the literal's own bytes may total at most
        // 65533.
        if (payload.size() > maxRecordPayload) {
          cursor_.fail(e.position, "a text literal holds at most " +
                                       std::to_string(maxRecordPayload - 2) +
                                       " bytes of Shift-JIS ('\\' and '\"' count twice); "
                                       "this one needs " +
                                       std::to_string(payload.size() - 2));
        }
        record(out_, 'M', payload);
        break;
      }
      case Kind::variable:
        variableRecord(out_, 'H', e);
        break;
      case Kind::reference:
        variableRecord(out_, 'v', e);
        break;
      // 'V' opens the element, each index follows, and ')' closes the index list.
      case Kind::element:
        variableRecord(out_, 'V', e);
        for (const Expression& index : e.operands) emit(index, true);
        record(out_, ')');
        break;
      case Kind::unary:
        emit(e.operands[0], inIndexList);
        if (e.text == "-") {
          record(out_, 'R');
        } else {
          // '!' is encoded as a comparison with zero: !x emits H(x), B(0), '='.
          integerRecord(out_, 0);
          record(out_, '=');
        }
        break;
      case Kind::binary: {
        const char opcode = opcodeOf(e.text);
        const bool integerOnly = opcode == '%' || opcode == 'A' || opcode == 'O' || opcode == '^';
        // Index lists are exempt because they compute in integers even when the expression around
        // them uses floats.
        if (integerOnly && floatArithmetic_ && !inIndexList) {
          cursor_.fail(e.position, "'" + e.text +
                                       "' needs integer arithmetic, but a float value makes "
                                       "this expression compute in floats");
        }
        emit(e.operands[0], inIndexList);
        emit(e.operands[1], inIndexList);
        record(out_, opcode);
        break;
      }
      case Kind::toText:
        emit(e.operands[0], inIndexList);
        record(out_, 's');
        break;
      case Kind::toNumber:
        emit(e.operands[0], inIndexList);
        record(out_, 'i');
        break;
    }
  }

  std::vector<uint8_t> take() { return out_.take(); }

 private:
  TokenCursor& cursor_;
  bool floatArithmetic_;
  ByteWriter out_;
};

}  // namespace

Expression parseExpression(TokenCursor& cursor, const SymbolTable& symbols) {
  return ExpressionParser(cursor, symbols).parse();
}

// Converts the whole text at once; only when that fails does it convert each character (a byte and
// its continuation bytes) alone, tracking line and column across newlines, to point at the first
// one that fails.
std::string toShiftJis(TokenCursor& cursor, const std::string& utf8, Position at) {
  std::string sjis;
  if (utf8ToSjis(utf8, sjis)) return sjis;
  // Find the first character without a Shift-JIS form to point at it.
  size_t i = 0;
  uint32_t column = at.column;
  while (i < utf8.size()) {
    size_t length = 1;
    while (i + length < utf8.size() && (static_cast<uint8_t>(utf8[i + length]) & 0xC0) == 0x80)
      ++length;
    std::string one;
    if (!utf8ToSjis(utf8.substr(i, length), one)) {
      cursor.fail({at.line, column},
                  "the character '" + excerpt(utf8.substr(i, length)) + "' has no Shift-JIS form");
    }
    if (utf8[i] == '\n') {
      ++at.line;
      column = 1;
    } else {
      ++column;
    }
    i += length;
  }
  // Reached when every character converts alone but the whole text does not.
  cursor.fail(at, "the text cannot be converted to Shift-JIS");
}

// A float anywhere in the tree makes the whole expression float, except inside an element's index
// list: b + 0.5 is float, a[i] + 1 is not.
bool usesFloatArithmetic(const Expression& e) {
  if (e.type == ValueType::floating) return true;
  if (e.kind == Kind::element) return false;  // index lists compute in integers
  for (const Expression& operand : e.operands) {
    if (usesFloatArithmetic(operand)) return true;
  }
  return false;
}

ArgumentValueType valueTypeOf(const Expression& e) {
  const bool floats = usesFloatArithmetic(e);
  // A text built with float arithmetic, such as str(x * 0.5), is floatingText.
  if (e.type == ValueType::string)
    return floats ? ArgumentValueType::floatingText : ArgumentValueType::text;
  return floats ? ArgumentValueType::floating : ArgumentValueType::integer;
}

std::vector<uint8_t> emitCode(TokenCursor& cursor, const Expression& e) {
  // The float decision is made once for the whole tree, before any record is written.
  CodeEmitter emitter(cursor, usesFloatArithmetic(e));
  emitter.emit(e);
  return emitter.take();
}

std::optional<Expression> constantValue(const Expression& e) {
  // Only literal nodes count, so int x = -5 is accepted because the minus folds into the literal,
  // while int x = 1 + 2 is not a constant.
  if (e.kind == Kind::integer || e.kind == Kind::floating || e.kind == Kind::string) return e;
  return std::nullopt;
}

}  // namespace quillo::qasm
