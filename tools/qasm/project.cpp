/*
 * Parses the project file into a Project: setting lines, the list of scripts and declarations of
 * global variables. The constructor lexes the text and fills in a new game's defaults, so a
 * setting that is never written keeps its default. run handles one statement at a time. A parse
 * error abandons only its own statement, after which the cursor moves on, so every error in the
 * file gets reported. Global declarations go into the symbol table and numbering that the caller
 * passes in.
 */
#include "qasm/project.h"

#include <functional>
#include <map>

#include "qasm/expressions.h"
#include "qasm/lexer.h"
#include "qasm/token_cursor.h"

namespace quillo::qasm {

namespace {

class ProjectParser {
 public:
  ProjectParser(const std::string& text, SymbolTable& globals, VariableNumbering& numbering,
                Diagnostics& diagnostics)
      : cursor_(lex(text, diagnostics), diagnostics), globals_(globals), numbering_(numbering) {
    // The defaults of a new game.
    Configuration& c = project_.config;
    c.gameWidth = 640;
    c.gameHeight = 480;
    // Extension codes count from 1 in the order of imageNames and soundNames, so these defaults
    // list every format in that order.
    c.imageExtensionOrder = {1, 2, 3, 4, 5};
    c.soundExtensionOrder = {1, 2};
    c.title = "Quillo";
  }

  Project run() {
    while (cursor_.peek().kind != TokenKind::end) {
      // Blank statements produce no entry.
      if (cursor_.peek().kind == TokenKind::newline) {
        cursor_.next();
        continue;
      }
      try {
        entry();
        // Trailing tokens are rejected, for example the "2" in "debug = 1 2".
        cursor_.expectStatementEnd();
      } catch (const StatementAbandoned&) {
      }
      // This runs whether or not the entry parsed, so the remaining tokens of a failed line are
      // never read as the next entry.
      cursor_.skipStatement();
    }
    return std::move(project_);
  }

 private:
  void entry() {
    const Token key = cursor_.next();
    if (key.kind != TokenKind::identifier)
      cursor_.fail(key.position, "expected a setting, 'script' or 'global'");
    if (key.text == "global" || key.text == "global2") {
      const Scope scope = key.text == "global" ? Scope::global : Scope::secondGlobal;
      project_.globals.push_back(parseDeclaration(cursor_, globals_, scope, 0, numbering_));
      return;
    }
    // 'script' has no '=', so it is handled before the '=' that every setting needs.
    if (key.text == "script") return script();
    cursor_.expect("=");
    Configuration& c = project_.config;
    // Each handler reads the value after the '='; the map is built again for every setting line.
    const std::map<std::string, std::function<void()>> settings{
        {"title", [&] { title(); }},
        {"size",
         [&] {
           const Position at = cursor_.peek().position;
           c.gameWidth = static_cast<int32_t>(integer(0, maxGameSize));
           cursor_.expect(",");
           c.gameHeight = static_cast<int32_t>(integer(0, maxGameSize));
           // Only 0, 0 means the desktop: "size = 0, 480" and "size = 100, 20" are both rejected
           // by the check below.
           const bool desktop = c.gameWidth == 0 && c.gameHeight == 0;
           if (!desktop && (c.gameWidth < minGameWidth || c.gameHeight < minGameHeight)) {
             // The error points at the width, where the value starts.
             cursor_.fail(at, "the game size is 0, 0 (the desktop) or at least 128 x 16");
           }
         }},
        {"showAfterFirstFrame", [&] { c.showAfterFirstFrame = flag(); }},
        {"imageExtensions", [&] { extensions(imageNames, c.imageExtensionOrder); }},
        {"soundExtensions", [&] { extensions(soundNames, c.soundExtensionOrder); }},
        {"threaded", [&] { c.threadedGameLoop = flag(); }},
        {"debug", [&] { c.debugMode = flag(); }},
        {"sound", [&] { c.soundEnabled = flag(); }},
        {"sizingBorder", [&] { c.sizingBorder = flag(); }},
        {"windowFrame", [&] { c.windowFrame = flag(); }},
        {"options",
         [&] {
           c.storedOption1 = static_cast<uint8_t>(integer(0, 255));
           cursor_.expect(",");
           c.storedOption2 = static_cast<uint8_t>(integer(0, 255));
           cursor_.expect(",");
           c.storedOption3 = static_cast<uint8_t>(integer(0, 255));
         }},
        {"systemCount",
         [&] { project_.systemCount = static_cast<uint32_t>(integer(0, UINT32_MAX)); }},
    };
    const auto setting = settings.find(key.text);
    // fail abandons the statement, so the lookup result is not used when the key is unknown.
    if (setting == settings.end())
      cursor_.fail(key.position, "unknown setting '" + excerpt(key.text) + "'");
    setting->second();
  }

  // script "path" [, value]
  void script() {
    const Token& path = cursor_.next();
    if (path.kind != TokenKind::string)
      cursor_.fail(path.position, "expected the script's path as a string");
    // Without a ", value" the value stays 0.
    ListedScript listed{path.text, 0, path.position};
    if (cursor_.accept(",")) listed.value = static_cast<uint32_t>(integer(0, UINT32_MAX));
    project_.scripts.push_back(std::move(listed));
  }

  void title() {
    const Token& text = cursor_.next();
    if (text.kind != TokenKind::string) cursor_.fail(text.position, "the title is a string");
    std::string sjis = toShiftJis(cursor_, text.text, text.position);
    // The limit counts Shift-JIS bytes, not the UTF-8 bytes of the source.
    if (sjis.size() > maxTitleLength) cursor_.fail(text.position, "the title is at most 128 bytes");
    project_.config.title = std::move(sjis);
  }

  int64_t integer(int64_t low, int64_t high) {
    const Token& value = cursor_.next();
    // A minus sign is lexed as its own symbol token, so a negative value cannot be written here
    // and is rejected.
    if (value.kind != TokenKind::integer || value.integer < low || value.integer > high) {
      cursor_.fail(value.position, "expected a whole number from " + std::to_string(low) + " to " +
                                       std::to_string(high));
    }
    return value.integer;
  }
  uint8_t flag() { return static_cast<uint8_t>(integer(0, 1)); }

  static constexpr std::string_view imageNames[] = {"png", "bmp", "jpg", "gif", "psb"};
  static constexpr std::string_view soundNames[] = {"ogg", "wav"};

  // A list of extension names; the codes count from 1 in the order above.
  template <size_t N, size_t M>
  void extensions(const std::string_view (&names)[N], std::array<uint8_t, M>& order) {
    // Unlisted slots stay 0: "soundExtensions = wav" gives the order {2, 0}.
    order.fill(0);
    size_t count = 0;
    do {
      const Token& name = cursor_.next();
      uint8_t code = 0;
      for (size_t i = 0; i < N; ++i) {
        if (name.isWord(names[i])) code = static_cast<uint8_t>(i + 1);
      }
      if (code == 0) cursor_.fail(name.position, "unknown extension '" + excerpt(name.text) + "'");
      // This is checked before the write, so a sixth image name is reported instead of being
      // written past the array.
      if (count == M) cursor_.fail(name.position, "too many extensions");
      order[count++] = code;
    } while (cursor_.accept(","));
  }

  // The cursor holds the tokens that lex returned for the whole file.
  TokenCursor cursor_;
  // These refer to the caller's objects, which the declarations parsed here fill in.
  SymbolTable& globals_;
  VariableNumbering& numbering_;
  Project project_;
};

}  // namespace

Project parseProject(const std::string& text, SymbolTable& globals, VariableNumbering& numbering,
                     Diagnostics& diagnostics) {
  return ProjectParser(text, globals, numbering, diagnostics).run();
}

}  // namespace quillo::qasm
