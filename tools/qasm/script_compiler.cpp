/*
 * Compiles one script's source text into a CompiledScript holding its commands with their
 * arguments, its labels, the label names it uses and the variables it declares. compileScript
 * builds a ScriptCompiler, which lexes the whole source into a TokenCursor; run then takes one
 * statement at a time and dispatches on its first token to a handler that parses expressions
 * against the shared symbol table and appends commands through emit. A failing statement is
 * abandoned through fail, and run skips the rest of it and goes on, so one bad statement does not
 * stop the others from being checked. If and loop blocks live on a stack of open blocks: their
 * commands are emitted with jump positions of 0, which later elif, else and end statements patch
 * by command index. Consecutive story lines form one message block, closed by an endMessage
 * command when any other statement follows or the script ends.
 */
#include "qasm/script_compiler.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "qasm/expressions.h"
#include "qasm/lexer.h"
#include "qasm/token_cursor.h"
#include "scriptdata/command_args.h"
#include "scriptdata/command_table.h"

namespace quillo::qasm {

namespace {

// Calls and returns take at most this many parameters; parameterIndex also reduces argument
// numbers modulo this count to get a parameter index counted from 1.
constexpr int maxParameters = 16;
// Labels record how deep in branches and in loops they lie in one byte each.
constexpr size_t maxBlockDepth = 255;

// The command of a script-level name; the table holds the names as scripts
// write them ("if" for the slot named if_ in code).
const CommandSpec* findCommand(const std::string& name) {
  // Built once, on the first call, from the command table; the keys view the names held by the
  // table's entries, entries with an empty name are left out, and when two entries share a name
  // emplace keeps the first. std::less<> lets find take a std::string without building a key.
  static const std::map<std::string_view, const CommandSpec*, std::less<>> byName = [] {
    std::map<std::string_view, const CommandSpec*, std::less<>> names;
    for (const CommandSpec& command : commandTable()) {
      if (!command.name.empty()) names.emplace(command.name, &command);
    }
    return names;
  }();
  // An unknown name yields nullptr, which statement() takes as "not a command" before trying
  // variables.
  const auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

// Linear search in the command's declared order; the first argument with that name wins, and
// nullptr means the command has no such argument.
const ArgumentSpec* findArgument(const CommandSpec& command, const std::string& name) {
  for (const ArgumentSpec& argument : command.arguments) {
    if (argument.name == name) return &argument;
  }
  return nullptr;
}

// An argument of the given value type.
ArgumentSource typedArgument(uint8_t number, ArgumentValueType type, std::vector<uint8_t> code,
                             uint8_t extra = 0) {
  // Aggregate order of ArgumentSource: number, value type as a byte, the extra (operator) byte,
  // then the expression code.
  return {number, static_cast<uint8_t>(type), extra, std::move(code)};
}

// The commands the block statements write; scripts cannot name them directly,
// since their jump targets must match the blocks.
bool isBlockCommand(uint8_t slot) {
  return slot == slot::if_ || slot == slot::elseIf || slot == slot::skipBranch ||
         slot == slot::endIf || slot == slot::loop || slot == slot::endLoop;
}

// The extra byte of an argument: how the command combines the value.
std::optional<uint8_t> argumentOperator(const Token& token) {
  // Only the plain and four arithmetic forms; their codes match the first five of
  // assignmentOperator. A nullopt result is also how namedArgumentsFollow tells a named argument
  // from anything else.
  static const std::pair<std::string_view, uint8_t> table[] = {
      {"=", 0}, {"+=", 1}, {"-=", 2}, {"*=", 3}, {"/=", 4}};
  for (const auto& [text, code] : table) {
    if (token.is(text)) return code;
  }
  return std::nullopt;
}

// The operator of the assignment command.
std::optional<uint8_t> assignmentOperator(const Token& token) {
  // Codes 0 to 4 are shared with argumentOperator; 5 to 8 exist only for assignments. assignment()
  // allows strings only codes 0 and 1, so "$s -= x" (code 2) is refused.
  static const std::pair<std::string_view, uint8_t> table[] = {{"=", 0},  {"+=", 1}, {"-=", 2},
                                                               {"*=", 3}, {"/=", 4}, {"%=", 5},
                                                               {"&=", 6}, {"|=", 7}, {"^=", 8}};
  for (const auto& [text, code] : table) {
    if (token.is(text)) return code;
  }
  return std::nullopt;
}

// One open if or loop on the compiler's stack; its indices point into out_.commands so that later
// statements can patch the positions the opening command left at 0.
struct Block {
  enum class Kind { branch, loop } kind;
  Position opened;
  // Patched by end: branchEnd of an if, loopEnd of a loop.
  size_t openCommand = 0;  // the if or loop command
  // Branches: the alternative whose "next alternative" field waits for the
  // next elif/else, and whether else was seen.
  size_t lastAlternative = 0;
  bool sawElse = false;
};

// Compiles a single script in one pass; run moves its result out, so each instance is run once.
class ScriptCompiler {
 public:
  // cursor_ is the first member declared, so the source is lexed before any other member is set;
  // it reports lexing errors through the same diagnostics.
  ScriptCompiler(const std::string& source, uint16_t script, SymbolTable& symbols,
                 VariableNumbering& numbering, Diagnostics& diagnostics)
      : cursor_(lex(source, diagnostics), diagnostics),
        script_(script),
        symbols_(symbols),
        numbering_(numbering),
        diagnostics_(diagnostics) {}

  CompiledScript run() {
    // Each turn handles one statement or one blank line.
    while (cursor_.peek().kind != TokenKind::end) {
      if (cursor_.peek().kind == TokenKind::newline) {
        cursor_.next();
        continue;
      }
      // A copy, since statement() moves the cursor on and the kind is still needed afterwards.
      const Token first = cursor_.peek();
      try {
        // Any other statement ends an open story block first, so its endMessage comes before that
        // statement's commands.
        if (first.kind != TokenKind::storyText) closeStoryBlock();
        statement();
        // A story line is a whole statement by itself; every other statement must end here, and
        // leftover tokens are reported.
        if (first.kind != TokenKind::storyText) cursor_.expectStatementEnd();
      } catch (const StatementAbandoned&) {
      }
      // Runs after success and after an abandoned statement alike, so the next turn starts at the
      // following statement.
      cursor_.skipStatement();
    }
    // A story block still open at the end of the script gets its endMessage here.
    closeStoryBlock();
    // Blocks still open are reported at the keyword that opened them; the script is returned all
    // the same.
    for (const Block& block : blocks_) {
      diagnostics_.error(block.opened, block.kind == Block::Kind::branch
                                           ? "this 'if' has no 'end'"
                                           : "this 'loop' has no 'end'");
    }
    return std::move(out_);
  }

 private:
  // ---- Statements ----

  void statement() {
    const Token& first = cursor_.peek();
    // Kept so that emit can report an oversized argument at the statement's start and record its
    // line with each command.
    statement_ = first.position;
    switch (first.kind) {
      case TokenKind::label:
        return label(cursor_.next());
      case TokenKind::storyText:
        return storyLine(cursor_.next());
      case TokenKind::symbol:
        // Statements starting with these symbols are assignments whose target parseExpression
        // reads from that symbol on; any other symbol fails, and fail does not return, so there is
        // no fall-through.
        if (first.is("$") || first.is("#") || first.is("`")) return assignment();
        fail(first.position, "a statement cannot start with '" + first.text + "'");
      case TokenKind::identifier:
        break;
      default:
        fail(first.position, "unexpected " + TokenCursor::describe(first));
    }
    const std::string& word = first.text;
    const Token& second = cursor_.peek(1);
    // Checked before the keywords, so a second token that is an assignment operator or '[' always
    // makes an assignment, whatever the first word is.
    if (assignmentOperator(second) || second.is("[")) return assignment();
    if (word == "if") return ifStatement();
    if (word == "elif") return elifStatement();
    if (word == "else") return elseStatement();
    if (word == "end") return endStatement();
    if (word == "loop") return loopStatement();
    if (word == "break") return levelsStatement(slot::exitLoop, "break");
    if (word == "next") return levelsStatement(slot::nextLoop, "next");
    // The declaration goes into this script's variable list with script scope; parseDeclaration
    // reads it from the cursor.
    if (word == "var") {
      cursor_.next();
      out_.variables.push_back(
          parseDeclaration(cursor_, symbols_, Scope::script, script_, numbering_));
      return;
    }
    // Global declarations belong to the project file, so they are refused in scripts.
    if (word == "global" || word == "global2")
      fail(first.position, "globals are declared in the project file");
    if (word == "dim") return dimStatement();
    // "jump label = x" and the like fall through to the general command form below; "jump
    // somewhere" uses the short form.
    if (word == "jump" && !namedArgumentsFollow()) return jumpStatement();
    if (word == "call" && !namedArgumentsFollow()) return callStatement();
    if (word == "return" && !namedArgumentsFollow()) return returnStatement();
    if (const CommandSpec* command = findCommand(word)) return commandStatement(*command);
    // The word names a variable, so the statement is a malformed assignment rather than an unknown
    // command.
    if (symbols_.find(word)) fail(second.position, "expected an assignment operator");
    fail(first.position, "unknown command or variable '" + excerpt(word) + "'");
  }

  // After a command name: "name =" starts the general argument form.
  bool namedArgumentsFollow() const {
    // peek(1) and peek(2) because peek(0) is still the command name; e.g. "call L, 1" sees L then
    // ',' and takes the short form.
    return cursor_.peek(1).kind == TokenKind::identifier && argumentOperator(cursor_.peek(2));
  }

  void label(const Token& token) {
    LabelDefinition definition;
    // The name's text starts one column after the token's position, and conversion errors are
    // reported there.
    definition.label.name =
        toShiftJis(cursor_, token.text, {token.position.line, token.position.column + 1});
    // A script with more commands than its body's 32-bit fields count is
    // refused when the body is written.
    definition.label.position = static_cast<uint32_t>(out_.commands.size());
    // With the script number and both depths, the label records exactly where the block nesting
    // stands at that point.
    definition.label.script = script_;
    definition.label.branchDepth = depthOf(Block::Kind::branch);
    definition.label.loopDepth = depthOf(Block::Kind::loop);
    definition.position = token.position;
    // The limit is counted in Shift JIS bytes, after conversion.
    if (definition.label.name.size() > maxLabelName)
      fail(token.position, "a label name is at most " + std::to_string(maxLabelName) + " bytes");
    out_.labels.push_back(std::move(definition));
  }

  uint8_t depthOf(Block::Kind kind) const {
    // checkRoomToNest keeps each count within maxBlockDepth.
    return static_cast<uint8_t>(std::count_if(blocks_.begin(), blocks_.end(),
                                              [kind](const Block& b) { return b.kind == kind; }));
  }

  // Story text: "> text {expression} text". Lines that directly follow each
  // other form one block; each starts on a new line of the message window.
  void storyLine(const Token& token) {
    // A line that does not directly follow the last one (a blank line between
    // them) starts a block of its own.
    if (storyBlockOpen_ && token.position.line != lastStoryLine_ + 1) closeStoryBlock();
    // The first line of a block gets no newline command; each following line does, so it starts a
    // new line of the message window.
    if (storyBlockOpen_) {
      emit(slot::messageSettings, {numberArgument(arg::messageSettings::newline, 1)});
    }
    storyBlockOpen_ = true;
    // Kept so the next story line can tell whether it directly follows this one.
    lastStoryLine_ = token.position.line;

    const std::string& text = token.text;
    // literal gathers text between expressions; column counts characters, not bytes, for
    // reporting; literalColumn marks where the current literal started.
    std::string literal;
    uint32_t literalColumn = token.position.column;
    uint32_t column = token.position.column;
    // Emits the gathered text as one text command and empties it; an empty literal emits nothing.
    auto flushLiteral = [&] {
      if (literal.empty()) return;
      // The text argument holds the Shift JIS bytes themselves, not compiled expression code.
      ArgumentSource raw = typedArgument(arg::text::text, ArgumentValueType::text, {});
      const std::string sjis = toShiftJis(cursor_, literal, {token.position.line, literalColumn});
      raw.code.assign(sjis.begin(), sjis.end());
      emit(slot::text, {std::move(raw)});
      literal.clear();
    };
    for (size_t i = 0; i < text.size();) {
      const char c = text[i];
      // A doubled brace stands for one literal brace: "{{" adds a single '{' and moves i and
      // column on by 2.
      if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
        if (literal.empty()) literalColumn = column;
        literal += c;
        i += 2;
        column += 2;
        continue;
      }
      // A single '}' outside an expression is an error, and fail does not return.
      if (c == '}') fail({token.position.line, column}, "a '}' in story text is written '}}'");
      if (c == '{') {
        // The expression ends at the first '}', so an expression inside braces cannot contain one.
        const size_t close = text.find('}', i + 1);
        if (close == std::string::npos)
          fail({token.position.line, column}, "this '{' has no closing '}'");
        // The text before the expression is emitted first, keeping the order of text and values;
        // e.g. "a{n}b" gives text "a", value n, then text "b".
        flushLiteral();
        valueText(text.substr(i + 1, close - i - 1), {token.position.line, column + 1});
        // Counts every character from '{' to '}', so "{x}" moves the column on by 3.
        for (size_t k = i; k <= close; ++k) {
          // Bytes of the form 10xxxxxx are UTF-8 continuation bytes, so each multi-byte character
          // adds one column.
          if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++column;
        }
        i = close + 1;
        literalColumn = column;
        continue;
      }
      if (literal.empty()) literalColumn = column;
      literal += c;
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
      ++i;
    }
    // Emits any text after the last expression.
    flushLiteral();
  }

  // The expression inside "{...}" of a story line, shown by its value.
  void valueText(const std::string& source, Position at) {
    // The inner text is lexed on its own but starts at the given line and column, so diagnostics
    // point into the story line.
    TokenCursor inner(lex(source, diagnostics_, at.line, at.column), diagnostics_);
    // Empty braces "{}" have nothing to show and are refused.
    if (inner.atStatementEnd()) fail(at, "expected an expression inside '{}'");
    const Expression value = parseExpression(inner, symbols_);
    // Only one expression fits between the braces; anything after it is reported.
    inner.expectStatementEnd();
    emit(slot::valueText,
         {typedArgument(arg::valueText::value, valueTypeOf(value), emitCode(inner, value))});
  }

  void closeStoryBlock() {
    // A no-op when no block is open, so run and storyLine may call it freely.
    if (!storyBlockOpen_) return;
    storyBlockOpen_ = false;
    emit(slot::endMessage, {});
  }

  void assignment() {
    // The target is parsed first and checked with isTarget; the token after it is then taken as
    // the operator whatever it is.
    const Expression target = parseTarget();
    const Token op = cursor_.next();
    const std::optional<uint8_t> code = assignmentOperator(op);
    if (!code)
      fail(op.position, "expected an assignment operator, found " + TokenCursor::describe(op));
    const Position at = cursor_.peek().position;
    const Expression value = parseExpression(cursor_, symbols_);
    // A string target takes only code 0 ('=') or 1 ('+='), with a string value; a number target
    // refuses a string value.
    if (target.type == ValueType::string) {
      if (*code > 1) fail(op.position, "a string takes only '=' and '+='");
      if (value.type != ValueType::string)
        fail(at, "a string variable takes a text; convert with str()");
    } else if (value.type == ValueType::string) {
      fail(at, "a number variable takes a number; convert with num()");
    }
    // System variables can be assigned only when marked writable.
    if (target.variable->system && !target.variable->writable)
      fail(target.position,
           "the system variable '$" + target.variable->name + "' cannot be assigned");
    // The operator code travels in the target argument's extra byte; the value's argument type
    // follows the expression's type.
    emit(slot::assign,
         {typedArgument(arg::assign::target, ArgumentValueType::integer, emitCode(cursor_, target),
                        *code),
          typedArgument(arg::assign::value, valueTypeOf(value), emitCode(cursor_, value))});
  }

  Expression parseTarget() {
    const Position at = cursor_.peek().position;
    Expression target = parseExpression(cursor_, symbols_);
    if (!target.isTarget()) fail(at, "expected a variable or an array element");
    return target;
  }

  // ---- Blocks ----

  void ifStatement() {
    const Token keyword = cursor_.next();
    // Checked before the condition is parsed, so an over-deep 'if' fails at its keyword.
    checkRoomToNest(Block::Kind::branch, keyword);
    const Expression condition = parseCondition();
    Block block{Block::Kind::branch, keyword.position};
    // Both positions start at 0: linkAlternative patches nextAlternative when an elif or else
    // follows, and end patches branchEnd.
    block.openCommand =
        emit(slot::if_, {conditionArgument(arg::if_::condition, condition),
                         position(arg::if_::nextAlternative, 0), position(arg::if_::branchEnd, 0)});
    block.lastAlternative = block.openCommand;
    blocks_.push_back(block);
  }

  void elifStatement() {
    const Token keyword = cursor_.next();
    // elif must belong to the innermost open block, which has to be a branch.
    Block& block = innermostBranch(keyword, "elif");
    if (block.sawElse) fail(keyword.position, "'elif' cannot follow 'else'");
    const Expression condition = parseCondition();
    // A skipBranch closes the body of the previous alternative before the new elseIf begins.
    emit(slot::skipBranch, {});
    const size_t alternative =
        emit(slot::elseIf, {conditionArgument(arg::elseIf::condition, condition),
                            position(arg::elseIf::nextAlternative, 0)});
    // E.g. with the if at command 10 and this elseIf at 15, command 10's nextAlternative becomes
    // 15 and 15 becomes the alternative waiting for the next link.
    linkAlternative(block, alternative);
  }

  void elseStatement() {
    const Token keyword = cursor_.next();
    Block& block = innermostBranch(keyword, "else");
    // sawElse also keeps linkAlternative from ever patching the argument-less elseIf of an else,
    // which has no nextAlternative record.
    if (block.sawElse) fail(keyword.position, "a branch has one 'else'");
    emit(slot::skipBranch, {});
    // An alternative without arguments runs unconditionally.
    linkAlternative(block, emit(slot::elseIf, {}));
    block.sawElse = true;
  }

  void endStatement() {
    const Token keyword = cursor_.next();
    if (blocks_.empty()) fail(keyword.position, "'end' without an open 'if' or 'loop'");
    // A copy, since the reference would dangle after pop_back.
    const Block block = blocks_.back();
    blocks_.pop_back();
    if (block.kind == Block::Kind::branch) {
      const size_t end = emit(slot::endIf, {});
      // Only the if command learns where the branch ends; the elseIf commands in between are not
      // patched.
      setPosition(block.openCommand, arg::if_::branchEnd, end);
    } else {
      const size_t end = emit(slot::endLoop, {});
      setPosition(block.openCommand, arg::loop::loopEnd, end);
    }
  }

  // loop [count]: without a count the loop repeats until a break.
  void loopStatement() {
    const Token keyword = cursor_.next();
    checkRoomToNest(Block::Kind::loop, keyword);
    ArgumentSource count = typedArgument(arg::loop::count, ArgumentValueType::integer, {});
    if (cursor_.atStatementEnd()) {
      // With no count, -1 is written as the count.
      count.code = numberCode(-1);
    } else {
      const Position at = cursor_.peek().position;
      const Expression value = parseExpression(cursor_, symbols_);
      if (value.type == ValueType::string) fail(at, "a loop count must be a number");
      // The argument type follows the count expression, e.g. a float count stays a float.
      count.valueType = static_cast<uint8_t>(valueTypeOf(value));
      count.code = emitCode(cursor_, value);
    }
    Block block{Block::Kind::loop, keyword.position};
    block.openCommand = emit(slot::loop, {std::move(count), position(arg::loop::loopEnd, 0)});
    blocks_.push_back(block);
  }

  // break [levels] / next [levels]
  void levelsStatement(uint8_t slot, const char* word) {
    const Token keyword = cursor_.next();
    // Only loop depth counts, so a break inside an if inside a loop is allowed.
    if (depthOf(Block::Kind::loop) == 0)
      fail(keyword.position, std::string("'") + word + "' outside a loop");
    std::vector<ArgumentSource> arguments;
    if (!cursor_.atStatementEnd()) {
      const Position at = cursor_.peek().position;
      const Expression levels = parseExpression(cursor_, symbols_);
      if (levels.type == ValueType::string) fail(at, "the number of levels must be a number");
      // Both commands number their levels argument alike, so one code path builds either; without
      // levels no argument is written.
      static_assert(arg::exitLoop::levels == arg::nextLoop::levels);
      arguments.push_back(
          typedArgument(arg::exitLoop::levels, valueTypeOf(levels), emitCode(cursor_, levels)));
    }
    emit(slot, std::move(arguments));
  }

  void checkRoomToNest(Block::Kind kind, const Token& keyword) {
    // Each kind is counted separately, so up to 255 branches and 255 loops may be open at once,
    // which keeps depthOf within one byte.
    if (depthOf(kind) == maxBlockDepth) {
      fail(keyword.position,
           "'" + keyword.text + "' blocks nest at most " + std::to_string(maxBlockDepth) + " deep");
    }
  }

  Block& innermostBranch(const Token& keyword, const char* word) {
    // The innermost open block must be a branch: an elif written inside a loop that is itself
    // inside an if fails.
    if (blocks_.empty() || blocks_.back().kind != Block::Kind::branch)
      fail(keyword.position, std::string("'") + word + "' without an open 'if'");
    return blocks_.back();
  }

  // The previous alternative goes on at this one when its condition fails.
  void linkAlternative(Block& block, size_t alternative) {
    // The same argument number holds in if and elseIf, so lastAlternative may be either.
    static_assert(arg::if_::nextAlternative == arg::elseIf::nextAlternative);
    setPosition(block.lastAlternative, arg::if_::nextAlternative, alternative);
    block.lastAlternative = alternative;
  }

  Expression parseCondition() {
    const Position at = cursor_.peek().position;
    // Checked before parsing so a bare "if" reports a missing condition.
    if (cursor_.atStatementEnd()) fail(at, "expected a condition");
    Expression condition = parseExpression(cursor_, symbols_);
    if (condition.type == ValueType::string) fail(at, "a condition must be a number");
    return condition;
  }

  ArgumentSource conditionArgument(uint8_t number, const Expression& condition) {
    return typedArgument(number, valueTypeOf(condition), emitCode(cursor_, condition));
  }

  static ArgumentSource position(uint8_t number, uint32_t at) {
    // An integer argument with no code; its position field is what setPosition later patches.
    ArgumentSource argument = typedArgument(number, ArgumentValueType::integer, {});
    argument.position = at;
    return argument;
  }

  // Block commands write their arguments in number order, so the number is
  // also the index of the argument's record.
  void setPosition(size_t command, uint8_t number, size_t at) {
    // Indexing assumes the command really has that argument; an else's elseIf, emitted with no
    // arguments, must never be patched here.
    out_.commands[command].arguments[number].position = static_cast<uint32_t>(at);
  }

  // ---- Arrays, jumps, calls ----

  // dim TYPE name[size]...[= value]: (re)creates an array at run time.
  void dimStatement() {
    // Skips the word 'dim'.
    cursor_.next();
    const ValueType type = parseTypeName(cursor_);
    const Token name = cursor_.next();
    if (name.kind != TokenKind::identifier)
      fail(name.position, "expected the array's name, found " + TokenCursor::describe(name));
    // The array must already be declared, with the same type as written here.
    const Variable* variable = symbols_.find(name.text);
    if (!variable) fail(name.position, "unknown variable '" + excerpt(name.text) + "'");
    if (variable->system) fail(name.position, "a system variable cannot be redimensioned");
    if (variable->type != type) {
      fail(name.position, "'" + excerpt(name.text) + "' is declared " + typeName(variable->type) +
                              ", not " + typeName(type));
    }
    // An element expression built by hand, whose operands are the sizes rather than indices.
    Expression array;
    array.kind = Expression::Kind::element;
    array.variable = variable;
    array.position = name.position;
    while (cursor_.accept("[")) {
      const Position at = cursor_.peek().position;
      Expression size = parseExpression(cursor_, symbols_);
      if (size.type == ValueType::string) fail(at, "an array size must be a number");
      array.operands.push_back(std::move(size));
      cursor_.expect("]");
    }
    if (array.operands.empty()) fail(cursor_.peek().position, "expected '[' and a size");
    // A variable declared without sizes takes exactly one size; otherwise the count must match,
    // e.g. one declared with two dimensions needs "[a][b]".
    if (array.operands.size() != std::max<size_t>(variable->sizes.size(), 1)) {
      fail(name.position, "'" + excerpt(name.text) + "' is declared with " +
                              std::to_string(variable->sizes.size()) + " dimensions");
    }
    // The three array commands number their arguments alike.
    static_assert(arg::integerArray::array == arg::floatArray::array &&
                  arg::integerArray::array == arg::stringArray::array);
    static_assert(arg::integerArray::initialValue == arg::floatArray::initialValue &&
                  arg::integerArray::initialValue == arg::stringArray::initialValue);
    // A string array's initial value is typed as text, any number array's as integer, until a
    // given value replaces it.
    ArgumentSource initial = typedArgument(
        arg::integerArray::initialValue,
        type == ValueType::string ? ArgumentValueType::text : ArgumentValueType::integer, {});
    if (cursor_.accept("=")) {
      const Position at = cursor_.peek().position;
      const Expression value = parseExpression(cursor_, symbols_);
      // The initial value must be a string exactly when the array is a string array.
      if ((value.type == ValueType::string) != (type == ValueType::string))
        fail(at, type == ValueType::string ? "a string array starts with a text"
                                           : "a number array starts with a number");
      initial = typedArgument(arg::integerArray::initialValue, valueTypeOf(value),
                              emitCode(cursor_, value));
    } else {
      // Without "=", a string array starts from an empty text and a number array from 0.
      initial.code = type == ValueType::string ? emitString("", name.position) : numberCode(0);
    }
    // The command follows the declared element type.
    const uint8_t slot = type == ValueType::integer    ? slot::integerArray
                         : type == ValueType::floating ? slot::floatArray
                                                       : slot::stringArray;
    // The static_asserts above let the integerArray argument numbers serve all three commands.
    emit(slot, {typedArgument(arg::integerArray::array, ArgumentValueType::integer,
                              emitCode(cursor_, array)),
                std::move(initial)});
  }

  // The label of a jump or call: a name, a string, or a string expression in brackets.
  ArgumentSource labelArgument(uint8_t number) {
    const Token& token = cursor_.peek();
    // A bare name or a string literal is a fixed label: converted, checked for length and recorded
    // in labelUses with its original text and position.
    if (token.kind == TokenKind::identifier || token.kind == TokenKind::string) {
      cursor_.next();
      const std::string sjis = toShiftJis(cursor_, token.text, token.position);
      if (sjis.size() > maxLabelName)
        fail(token.position, "a label name is at most " + std::to_string(maxLabelName) + " bytes");
      out_.labelUses.push_back({sjis, token.text, token.position});
      return typedArgument(number, ArgumentValueType::text, emitString(sjis, token.position));
    }
    // A parenthesised text expression gives the label at run time, so it is not recorded in
    // labelUses.
    if (token.is("(")) {
      const Position at = token.position;
      const Expression name = parseExpression(cursor_, symbols_);
      if (name.type != ValueType::string) fail(at, "a label name must be a text");
      return typedArgument(number, ArgumentValueType::text, emitCode(cursor_, name));
    }
    fail(token.position, "expected a label name");
  }

  void jumpStatement() {
    cursor_.next();
    emit(slot::jump, {labelArgument(arg::jump::label)});
  }

  // call LABEL, p1, p2, ...: integers, floats and texts by their type; an empty
  // place leaves that parameter not given.
  void callStatement() {
    // The returned parameter count becomes the command's parameter slots.
    const Token keyword = cursor_.next();
    std::vector<ArgumentSource> arguments{labelArgument(arg::call::label)};
    const uint8_t count =
        parameters(keyword, arguments, arg::call::integer1, arg::call::float1, arg::call::string1);
    emit(slot::call, std::move(arguments), count);
  }

  void returnStatement() {
    const Token keyword = cursor_.next();
    std::vector<ArgumentSource> arguments;
    // "return" alone writes no arguments and zero slots; otherwise the values follow directly,
    // with no leading comma.
    const bool first = !cursor_.atStatementEnd();
    uint8_t count = 0;
    if (first) {
      count = parameters(keyword, arguments, arg::return_::integer1, arg::return_::float1,
                         arg::return_::string1, /*leadingComma=*/false);
    }
    emit(slot::return_, std::move(arguments), count);
  }

  // Parameter i (from 1) of type integer goes to argument integerBase + i - 1,
  // float to floatBase + i - 1, text to textBase + i - 1.
  uint8_t parameters(const Token& keyword, std::vector<ArgumentSource>& arguments,
                     uint8_t integerBase, uint8_t floatBase, uint8_t textBase,
                     bool leadingComma = true) {
    int count = 0;
    // For call the parameters start after a comma following the label; without one, no parameters.
    if (leadingComma && !cursor_.accept(",")) return 0;
    do {
      ++count;
      // Checked before parsing, so the seventeenth place fails even when it is empty.
      if (count > maxParameters) fail(keyword.position, "at most 16 parameters");
      // An empty place still counts but writes no argument; `continue` in a do-while goes to the
      // condition. E.g. "call L, 1, , "a"" writes integer parameter 1 and text parameter 3 and
      // returns 3.
      if (cursor_.peek().is(",") || cursor_.atStatementEnd()) continue;  // not given
      const Expression value = parseExpression(cursor_, symbols_);
      const auto i = static_cast<uint8_t>(count - 1);
      if (value.type == ValueType::string) {
        arguments.push_back(typedArgument(static_cast<uint8_t>(textBase + i),
                                          ArgumentValueType::text, emitCode(cursor_, value)));
      } else if (value.type == ValueType::floating) {
        arguments.push_back(typedArgument(static_cast<uint8_t>(floatBase + i),
                                          ArgumentValueType::floating, emitCode(cursor_, value)));
      } else {
        // Non-string, non-float values go to the integer range, typed by valueTypeOf.
        arguments.push_back(typedArgument(static_cast<uint8_t>(integerBase + i), valueTypeOf(value),
                                          emitCode(cursor_, value)));
      }
    } while (cursor_.accept(","));
    // At most 16, so it fits in a byte.
    return static_cast<uint8_t>(count);
  }

  // ---- Commands by name ----

  // name [argument = value, ...]
  void commandStatement(const CommandSpec& command) {
    const Token name = cursor_.next();
    // Block commands need matching jump targets, so only the block statements may write them.
    if (isBlockCommand(command.slot)) {
      fail(name.position, "'" + excerpt(name.text) +
                              "' is written through the if/elif/else/end or loop/end blocks");
    }
    std::vector<ArgumentSource> arguments;
    std::vector<Position> given(100);
    int highestParameter = 0;
    while (!cursor_.atStatementEnd()) {
      const Token argumentName = cursor_.next();
      if (argumentName.kind != TokenKind::identifier)
        fail(argumentName.position,
             "expected an argument name, found " + TokenCursor::describe(argumentName));
      // Argument names are looked up only among this command's own arguments.
      const ArgumentSpec* argument = findArgument(command, argumentName.text);
      if (!argument) {
        fail(argumentName.position, "the command '" + excerpt(name.text) + "' has no argument '" +
                                        excerpt(argumentName.text) + "'");
      }
      // Duplicates are found by argument number, among the arguments already read.
      if (std::find_if(arguments.begin(), arguments.end(), [&](const ArgumentSource& a) {
            return a.number == argument->number;
          }) != arguments.end()) {
        fail(argumentName.position,
             "the argument '" + excerpt(argumentName.text) + "' is given twice");
      }
      const Token op = cursor_.next();
      const std::optional<uint8_t> extra = argumentOperator(op);
      // Only '=' and the four arithmetic forms are allowed; the operator code goes in the
      // argument's extra byte.
      if (!extra) fail(op.position, "expected '=' (or +=, -=, *=, /=) after the argument name");
      arguments.push_back(argumentValue(command, *argument, *extra));
      // Only call and return arguments raise this; for other commands it stays 0.
      highestParameter = std::max(highestParameter, parameterIndex(command.slot, argument->number));
      // Arguments are separated by commas; without one the loop ends and run checks that the
      // statement ends here.
      if (!cursor_.accept(",")) break;
    }
    // Some commands read their arguments by position: keep them in number order.
    std::stable_sort(
        arguments.begin(), arguments.end(),
        [](const ArgumentSource& a, const ArgumentSource& b) { return a.number < b.number; });
    emit(command.slot, std::move(arguments), static_cast<uint8_t>(highestParameter));
  }

  // Calls and returns count their parameter slots up to the highest given.
  static int parameterIndex(uint8_t slot, uint8_t number) {
    if (slot == slot::call && number >= arg::call::integer1)
      return (number - arg::call::integer1) % maxParameters + 1;
    // Every return argument counts, measured from integer1.
    if (slot == slot::return_) return (number - arg::return_::integer1) % maxParameters + 1;
    return 0;
  }

  ArgumentSource argumentValue(const CommandSpec& command, const ArgumentSpec& argument,
                               uint8_t extra) {
    const Position at = cursor_.peek().position;
    // The text command takes only a string literal, written as raw Shift JIS bytes rather than
    // compiled code.
    if (command.slot == slot::text) {
      const Token& literal = cursor_.next();
      if (literal.kind != TokenKind::string) fail(at, "the text command takes a string literal");
      ArgumentSource raw = typedArgument(argument.number, ArgumentValueType::text, {}, extra);
      const std::string sjis = toShiftJis(cursor_, literal.text, at);
      raw.code.assign(sjis.begin(), sjis.end());
      return raw;
    }
    // Every other command argument takes a full expression, checked against the argument's fetch
    // kind.
    const Expression value = parseExpression(cursor_, symbols_);
    const std::string name(argument.name);
    switch (argument.fetch) {
      case FetchKind::number:
        // A text variable, or a reference to one, may stand where the command
        // only takes the variable it names.
        if (value.type == ValueType::string && !value.isTarget() &&
            value.kind != Expression::Kind::reference)
          fail(at, "the argument '" + name + "' takes a number");
        break;
      case FetchKind::text:
        if (value.type != ValueType::string)
          fail(at, "the argument '" + name + "' takes a text; convert with str()");
        break;
      // A raw argument takes a value of any type.
      case FetchKind::raw:
        break;
    }
    // The argument type follows the expression, and the operator code from the caller goes in the
    // extra byte.
    return typedArgument(argument.number, valueTypeOf(value), emitCode(cursor_, value), extra);
  }

  // ---- Output ----

  size_t emit(uint8_t slot, std::vector<ArgumentSource> arguments, uint8_t parameterSlots = 0) {
    // Each argument's code is checked separately against maxArgumentCode and reported at the
    // statement's start.
    for (const ArgumentSource& argument : arguments) {
      if (argument.code.size() > maxArgumentCode) {
        fail(statement_, "the statement compiles to " + std::to_string(argument.code.size()) +
                             " bytes of code for one argument, at most " +
                             std::to_string(maxArgumentCode));
      }
    }
    out_.commands.push_back({slot, parameterSlots, std::move(arguments), statement_.line});
    // The index of the new command, used by the block statements to patch it later.
    return out_.commands.size() - 1;
  }

  ArgumentSource numberArgument(uint8_t number, int64_t value) {
    return typedArgument(number, ArgumentValueType::integer, numberCode(value));
  }
  std::vector<uint8_t> numberCode(int64_t value) {
    // An expression with only its integer set, compiled to code.
    Expression literal;
    literal.integer = value;
    return emitCode(cursor_, literal);
  }
  // A text literal, written at `at` (where a too long one is reported).
  std::vector<uint8_t> emitString(const std::string& sjis, Position at) {
    Expression literal;
    // The position is set so that a too long text is reported where it was written.
    literal.position = at;
    literal.kind = Expression::Kind::string;
    literal.type = ValueType::string;
    literal.text = sjis;
    return emitCode(cursor_, literal);
  }

  // Does not return: it hands the position and message to the cursor's fail.
  [[noreturn]] void fail(Position at, std::string message) { cursor_.fail(at, std::move(message)); }

  // Declared first, so it is built before the members that follow.
  TokenCursor cursor_;
  uint16_t script_;
  SymbolTable& symbols_;
  VariableNumbering& numbering_;
  Diagnostics& diagnostics_;
  CompiledScript out_;
  // Open blocks, innermost at the back.
  std::vector<Block> blocks_;
  Position statement_{};  // where the statement being compiled starts
  // Whether a story block awaits its endMessage, and the source line of its last story line.
  bool storyBlockOpen_ = false;
  uint32_t lastStoryLine_ = 0;
};

}  // namespace

// Each call compiles one script with a fresh compiler; the symbol table, numbering and diagnostics
// are shared by reference with the caller.
CompiledScript compileScript(const std::string& source, uint16_t scriptNumber, SymbolTable& symbols,
                             VariableNumbering& numbering, Diagnostics& diagnostics) {
  return ScriptCompiler(source, scriptNumber, symbols, numbering, diagnostics).run();
}

}  // namespace quillo::qasm
