/*
 * Turns timeline text into three frame-ordered lists: input events, dialog answers and joystick
 * readings. Each line holds a frame number, a kind looked up in kindTable, that kind's values and,
 * for events, an optional trailing @window; '#' comments and blank lines are skipped.
 * TimelineParser reads the text line by line and splits each line into tokens, and readValues
 * fills an event, an answer or a joystick reading according to the kind's Values. The first bad
 * line stops the parse with its 1-based number and a message built from the table's usage text.
 * The caller's timeline is replaced only when every line has parsed.
 */
#include "platform/headless/timeline.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace quillo {
namespace {

// What follows the kind on a line.
enum class Values : uint8_t {
  none,
  keyCode,
  point,
  button,
  delta,
  size,
  // Read from the raw text after the kind rather than from the tokens, so blanks inside a path
  // survive.
  paths,
  identifier,
  answer,
  joystick
};

struct KindSyntax {
  std::string_view name;
  EventKind kind;
  Values values;
  std::string_view usage;  // shown when the values are wrong
};

// Lookup walks this table in order, and a failed line quotes its row's usage. The event kind of
// the answer and joystick rows is never queued, because parseLine files those lines in their own
// lists.
constexpr std::array kindTable{
    KindSyntax{"keydown", EventKind::keyDown, Values::keyCode, "a virtual-key code 0..255"},
    KindSyntax{"keyup", EventKind::keyUp, Values::keyCode, "a virtual-key code 0..255"},
    KindSyntax{"mousemove", EventKind::mouseMove, Values::point, "X Y"},
    KindSyntax{"mousedown", EventKind::mouseDown, Values::button,
               "left, right, middle, x1, x2 or 0..4"},
    KindSyntax{"mouseup", EventKind::mouseUp, Values::button,
               "left, right, middle, x1, x2 or 0..4"},
    KindSyntax{"wheel", EventKind::wheel, Values::delta, "DELTA"},
    KindSyntax{"close", EventKind::close, Values::none, "no values"},
    KindSyntax{"activate", EventKind::activate, Values::none, "no values"},
    KindSyntax{"deactivate", EventKind::deactivate, Values::none, "no values"},
    KindSyntax{"minimise", EventKind::minimise, Values::none, "no values"},
    KindSyntax{"maximise", EventKind::maximise, Values::none, "no values"},
    KindSyntax{"restore", EventKind::restore, Values::none, "no values"},
    KindSyntax{"resize", EventKind::resize, Values::size, "W H, both positive"},
    KindSyntax{"move", EventKind::move, Values::point, "X Y"},
    KindSyntax{"expose", EventKind::expose, Values::none, "no values"},
    KindSyntax{"captiondoubleclick", EventKind::captionDoubleClick, Values::none, "no values"},
    KindSyntax{"systemmenu", EventKind::systemMenu, Values::identifier,
               "an item identifier 0..65535"},
    KindSyntax{"device-reset", EventKind::deviceReset, Values::none, "no values"},
    KindSyntax{"drop", EventKind::drop, Values::paths, "a path, or paths each in double quotes"},
    KindSyntax{"answer", EventKind::close, Values::answer,
               "ok, cancel, yes, no, edit, exit or text TEXT"},
    KindSyntax{"joystick", EventKind::close, Values::joystick,
               "J X Y BUTTONS or J unplugged (J 0..15, X and Y 0..65535)"},
};

// The match is exact and case-sensitive: "KeyDown" is unknown.
const KindSyntax* findKind(std::string_view name) {
  for (const KindSyntax& syntax : kindTable) {
    if (syntax.name == name) return &syntax;
  }
  return nullptr;
}

struct Token {
  std::string_view text;
  size_t offset = 0;  // in the line, so that `drop` can take the raw rest of it
};

// Only space and tab separate tokens; a trailing '\r' is removed before a line gets here.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A '#' starts a comment only at the start of a token, so that paths such as
// "take#2.png" survive.
std::string_view stripComment(std::string_view line) {
  // For example, "5 drop take#2.png # shot" keeps "5 drop take#2.png ".
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

std::vector<Token> splitTokens(std::string_view line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    // The check skips the empty run that trailing blanks leave.
    if (i > start) tokens.push_back({line.substr(start, i - start), start});
  }
  return tokens;
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text, int base = 10) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [stop, status] = std::from_chars(text.data(), end, value, base);
  // The whole text must be the number: from_chars takes no '+' sign and no blanks and reports an
  // out-of-range value, so "12x", " 3" and a value too big for Number all give none; a '-' fails
  // for unsigned types.
  if (text.empty() || status != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<int> parseKeyCode(std::string_view text) {
  std::optional<unsigned> code;
  // "0x41" reads as hexadecimal 65; a bare "0x" is too short for this branch and fails as a
  // decimal.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    code = parseNumber<unsigned>(text.substr(2), 16);
  } else {
    code = parseNumber<unsigned>(text);
  }
  if (!code || *code > 255) return std::nullopt;
  return static_cast<int>(*code);
}

std::optional<int> parseButton(std::string_view text) {
  static constexpr std::array<std::string_view, 5> names{"left", "right", "middle", "x1", "x2"};
  for (size_t i = 0; i < names.size(); ++i) {
    // A name or its single digit gives the index: "middle" and "2" both give 2.
    if (text == names[i] || (text.size() == 1 && text[0] == static_cast<char>('0' + i))) {
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

// A button of a message box or of the error dialog; `answer text` is read apart.
std::optional<TimedAnswer> parseAnswer(std::string_view text) {
  // Edit and exit are told apart by AnswerKind, not by MessageAnswer; parseLine replaces frame 0
  // with the line's frame.
  static const std::array<std::pair<std::string_view, TimedAnswer>, 6> answers{{
      {"ok", {0, MessageAnswer::ok}},
      {"cancel", {0, MessageAnswer::cancel}},
      {"yes", {0, MessageAnswer::yes}},
      {"no", {0, MessageAnswer::no}},
      {"edit", {0, MessageAnswer::ok, AnswerKind::edit}},
      {"exit", {0, MessageAnswer::ok, AnswerKind::exit}},
  }};
  for (const auto& [name, answer] : answers) {
    if (text == name) return answer;
  }
  return std::nullopt;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A path that ends in "/" names a folder; the drop carries it without the "/",
// as a desktop names what it drops.
DroppedPath droppedPath(std::string_view text) {
  const bool folder = text.ends_with('/');
  // Only one slash is removed: "assets/" gives "assets", "a//" gives "a/", and "/" alone stays
  // "/"; all three are folders.
  if (folder && text.size() > 1) text.remove_suffix(1);
  return {std::string(text), folder};
}

// The paths of one drop: the whole text as one path, or, when it starts with a
// double quote, every path in double quotes, separated by blanks.
bool readDroppedPaths(std::string_view text, std::vector<DroppedPath>& paths) {
  text = trimBlanks(text);
  if (text.empty()) return false;
  // Unquoted text is one path, inner blanks included.
  if (!text.starts_with('"')) {
    paths.push_back(droppedPath(text));
    return true;
  }
  while (!text.empty()) {
    const size_t close = text.find('"', 1);
    // Every quoted path must open with a quote, close, and hold at least one character. There is
    // no escape, so a path cannot contain a quote. For example, "a b.png" "c/" gives "a b.png" and
    // the folder "c".
    if (!text.starts_with('"') || close == std::string_view::npos || close == 1) return false;
    paths.push_back(droppedPath(text.substr(1, close - 1)));
    text = trimBlanks(text.substr(close + 1));
  }
  return true;
}

// "J X Y BUTTONS" (the mask decimal or 0x hexadecimal) or "J unplugged".
bool readJoystick(const std::vector<Token>& values, TimedJoystick& joystick) {
  if (values.empty()) return false;
  std::optional<int> index = parseNumber<int>(values[0].text);
  if (!index || *index < 0 || *index > 15) return false;
  joystick.index = *index;
  // Exactly two values mean unplugged; anything else must be the four-value form.
  if (values.size() == 2 && values[1].text == "unplugged") {
    joystick.connected = false;
    return true;
  }
  if (values.size() != 4) return false;
  std::optional<uint32_t> x = parseNumber<uint32_t>(values[1].text);
  std::optional<uint32_t> y = parseNumber<uint32_t>(values[2].text);
  std::string_view mask = values[3].text;
  // The mask has no range check beyond fitting in 32 bits.
  std::optional<uint32_t> buttons = mask.starts_with("0x") || mask.starts_with("0X")
                                        ? parseNumber<uint32_t>(mask.substr(2), 16)
                                        : parseNumber<uint32_t>(mask);
  if (!x || !y || !buttons || *x > 65535 || *y > 65535) return false;
  joystick.reading = {*x, *y, *buttons};
  return true;
}

// Fills event values from `values` (the tokens between the kind and the optional
// window); `rest` is the raw text they span. Returns false when they do not fit.
bool readValues(const KindSyntax& syntax, const std::vector<Token>& values, std::string_view rest,
                Event& event, TimedAnswer& answer, TimedJoystick& joystick) {
  auto count = [&](size_t expected) { return values.size() == expected; };
  switch (syntax.values) {
    case Values::none:
      return count(0);
    case Values::keyCode: {
      // The key code lands in event.key, the same field the identifier case below uses.
      std::optional<int> key = count(1) ? parseKeyCode(values[0].text) : std::nullopt;
      if (key) event.key = *key;
      return key.has_value();
    }
    case Values::point: {
      if (!count(2)) return false;
      std::optional<int> x = parseNumber<int>(values[0].text);
      std::optional<int> y = parseNumber<int>(values[1].text);
      if (!x || !y) return false;
      event.x = *x;
      event.y = *y;
      return true;
    }
    case Values::button: {
      std::optional<int> button = count(1) ? parseButton(values[0].text) : std::nullopt;
      if (button) event.button = *button;
      return button.has_value();
    }
    case Values::delta: {
      std::optional<int> delta = count(1) ? parseNumber<int>(values[0].text) : std::nullopt;
      if (delta) event.delta = *delta;
      return delta.has_value();
    }
    case Values::size: {
      if (!count(2)) return false;
      std::optional<int> width = parseNumber<int>(values[0].text);
      std::optional<int> height = parseNumber<int>(values[1].text);
      if (!width || !height || *width <= 0 || *height <= 0) return false;
      event.x = *width;
      event.y = *height;
      return true;
    }
    case Values::paths:
      // The raw text ends before a trailing @window token, so that token is never taken as a path.
      return readDroppedPaths(rest, event.dropped);
    case Values::identifier: {
      std::optional<unsigned> id = count(1) ? parseNumber<unsigned>(values[0].text) : std::nullopt;
      if (!id || *id > 0xFFFF) return false;
      // A system-menu item is carried in the key field.
      event.key = static_cast<int>(*id);
      return true;
    }
    case Values::answer: {
      std::optional<TimedAnswer> parsed = count(1) ? parseAnswer(values[0].text) : std::nullopt;
      if (parsed) answer = *parsed;
      return parsed.has_value();
    }
    case Values::joystick:
      return readJoystick(values, joystick);
  }
  // Reached only for a Values outside the enum.
  return false;
}

class TimelineParser {
 public:
  bool parse(std::string_view text, Timeline& result, TimelineError& error) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // A UTF-8 byte order mark is skipped once, at the very start.
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    int lineNumber = 0;
    while (!text.empty()) {
      const size_t newline = text.find('\n');
      std::string_view line = text.substr(0, newline);
      // A last line without a newline is still read.
      text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
      ++lineNumber;
      // CRLF files read the same as LF ones.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!parseLine(stripComment(line))) {
        // Line numbers count blank and comment lines too, so they match an editor's.
        error = {lineNumber, std::move(message_)};
        return false;
      }
    }
    // The caller's timeline is assigned only here, after every line has passed.
    result = std::move(timeline_);
    return true;
  }

 private:
  bool fail(std::string message) {
    message_ = std::move(message);
    return false;
  }

  bool parseLine(std::string_view line) {
    std::vector<Token> tokens = splitTokens(line);
    if (tokens.empty()) return true;

    std::optional<uint64_t> frame = parseNumber<uint64_t>(tokens[0].text);
    if (!frame) return fail("bad frame number '" + std::string(tokens[0].text) + "'");
    // Equal frames are allowed and keep their file order; only a step back fails, as with 5 after
    // 7.
    if (*frame < lastFrame_) {
      return fail("frame " + std::to_string(*frame) + " comes after frame " +
                  std::to_string(lastFrame_));
    }
    if (tokens.size() < 2) return fail("missing event kind after the frame number");
    const KindSyntax* syntax = findKind(tokens[1].text);
    if (syntax == nullptr) return fail("unknown event kind '" + std::string(tokens[1].text) + "'");
    lastFrame_ = *frame;

    // A typed text is the rest of the line, whatever it holds (an '@' too),
    // without the blanks around it.
    if (syntax->values == Values::answer && tokens.size() > 2 && tokens[2].text == "text") {
      const size_t textStart = tokens[2].offset + tokens[2].text.size();
      timeline_.answers.push_back({*frame, MessageAnswer::ok, AnswerKind::text,
                                   std::string(trimBlanks(line.substr(textStart)))});
      return true;
    }

    Event event;
    event.kind = syntax->kind;
    size_t valuesEnd = tokens.size();
    // A last token starting with '@' is a window only when some token follows the kind: "3 close
    // @1" targets window 1.
    if (valuesEnd > 2 && tokens.back().text.starts_with('@')) {
      if (syntax->values == Values::answer || syntax->values == Values::joystick) {
        return fail(std::string(syntax->name) + " takes no window");
      }
      // "@" alone leaves empty text and fails as a bad window.
      std::optional<int> window = parseNumber<int>(tokens.back().text.substr(1));
      if (!window || *window < 0) {
        return fail("bad window '" + std::string(tokens.back().text) + "'");
      }
      event.window = *window;
      --valuesEnd;
    }

    std::vector<Token> values(tokens.begin() + 2, tokens.begin() + valuesEnd);
    const size_t restStart = tokens[1].offset + tokens[1].text.size();
    // The rest runs from just after the kind up to the window token or the end of the line; drop
    // reads its paths from it.
    const size_t restEnd = valuesEnd < tokens.size() ? tokens[valuesEnd].offset : line.size();
    TimedAnswer answer;
    TimedJoystick joystick;
    if (!readValues(*syntax, values, line.substr(restStart, restEnd - restStart), event, answer,
                    joystick)) {
      return fail(std::string(syntax->name) + " expects " + std::string(syntax->usage));
    }

    // Answers and joystick readings get the line's frame here, since their parsers leave it unset.
    if (syntax->values == Values::answer) {
      answer.frame = *frame;
      timeline_.answers.push_back(std::move(answer));
    } else if (syntax->values == Values::joystick) {
      joystick.frame = *frame;
      timeline_.joysticks.push_back(joystick);
    } else {
      timeline_.events.push_back({*frame, std::move(event)});
    }
    return true;
  }

  Timeline timeline_;
  // Starts at 0, so the first line may use any frame.
  uint64_t lastFrame_ = 0;
  std::string message_;
};

}  // namespace

// Each call uses a fresh parser, so nothing carries over between parses.
bool parseTimeline(std::string_view text, Timeline& timeline, TimelineError& error) {
  return TimelineParser().parse(text, timeline, error);
}

}  // namespace quillo
