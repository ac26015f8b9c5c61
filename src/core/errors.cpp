/*
 * Turns an error number and its arguments into a Shift-JIS report text, writes it to the
 * diagnostic stream and opens at most one error dialog per run. Texts come from a built-in table
 * first, then from the game's error-text file that parseErrorTexts reads, and fall back to the
 * internal-error text. formatText fills their printf conversions from ErrorArg values, cutting
 * every result to errorTextLimit - 1 bytes. report records the script location and the quit
 * request in ErrorState. It hands the dialog to the platform at once or, while dialogsHeld is set,
 * parks it for showHeldDialog.
 */
#include "core/errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

#include "common/sjis.h"
#include "core/engine.h"
#include "core/error_numbers.h"
#include "core/license_notices.h"
#include "display/input_state.h"
#include "platform/platform.h"

namespace quillo {

namespace {

// Pairs an error number with its UTF-8 source text; the Shift-JIS form lives at the same index in
// BuiltinTable::texts.
struct BuiltinText {
  ErrorNumber number;
  const char* utf8;
};

// Texts for failures that can happen before or while the game's error texts are
// read; they win over the game's texts for the same numbers.
constexpr BuiltinText builtinTexts[] = {
    {100010, "メモリ不足です。"},
    {104010, "[%s]ファイルを\n読み込めませんでした。"},
    {104030, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {104060, "[%s]ファイルが\n存在しません。"},
    {104100, "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {104110, "フォルダの数が多すぎます。"},
    {104111, "フォルダの階層が深すぎます。"},
    {104120, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {104130, "パックファイルを同時に扱えるのは %d 個までです。"},
    {104140, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {104150, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {106010, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {900040, "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {901040, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};

// Returned by errorText for any number that neither the built-in nor the game's table knows.
constexpr const char* internalErrorText =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";

// The built-in texts in Shift-JIS, converted once.
struct BuiltinTable {
  // Same order as builtinTexts, so one index finds both the number and its converted text.
  std::string texts[std::size(builtinTexts)];
  std::string internalError;
  std::string notices;
  std::string locationHeader;
  BuiltinTable() {
    for (size_t i = 0; i < std::size(builtinTexts); ++i)
      texts[i] = sjisFromUtf8(builtinTexts[i].utf8);
    internalError = sjisFromUtf8(internalErrorText);
    // Number 100000 answers with this text (see builtinText).
    notices = sjisFromUtf8(licenseNotices());
    // Filled by report through formatText with the script name (%s) and the line (%d).
    locationHeader = sjisFromUtf8("[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n");
  }
};

const BuiltinTable& builtinTable() {
  // A function-local static: converted on first use, once, with the language making that first
  // initialisation thread-safe; the returned strings live until the program ends.
  static const BuiltinTable table;
  return table;
}

// Linear search over the built-in numbers; the pointer stays valid for the whole run because it
// points into the static table.
const std::string* builtinText(ErrorNumber number) {
  const BuiltinTable& table = builtinTable();
  if (number == 100000) return &table.notices;
  for (size_t i = 0; i < std::size(builtinTexts); ++i) {
    if (builtinTexts[i].number == number) return &table.texts[i];
  }
  return nullptr;
}

void appendCut(std::string& out, std::string_view text) {
  // Requires out to hold at most errorTextLimit - 1 bytes, which every caller keeps. For example,
  // with 1020 bytes already in out, room is 3 and a 10-byte text adds only its first 3.
  const size_t room = errorTextLimit - 1 - out.size();
  out.append(text.substr(0, std::min(room, text.size())));
}

// Formats one conversion with one argument, converting the argument to the kind
// the conversion asks for.
void appendConversion(std::string& out, std::string_view conversionText, char conversion,
                      const ErrorArg& arg) {
  // snprintf never writes past this buffer; a longer result is cut below by taking at most sizeof
  // buffer - 1 of the bytes it reports.
  char buffer[errorTextLimit];
  std::string format(conversionText);
  int written = 0;
  switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c': {
      // Each kind is converted to what the letter needs: a floating argument is truncated toward
      // zero and a text argument gives 0.
      long long value = arg.kind == ErrorArg::Kind::integer ? arg.integer
                        : arg.kind == ErrorArg::Kind::floating
                            ? static_cast<long long>(arg.floating)
                            : 0;
      if (conversion == 'c') {
        // %c goes to snprintf as an int, as the C varargs rules expect for a character.
        written = std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<int>(value));
      } else {
        // The caller drops any length modifier, so "ll" inserted before the letter makes "%5d"
        // into "%5lld", matching the long long passed.
        format.insert(format.size() - 1, "ll");
        written = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
      }
      break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
      double value = arg.kind == ErrorArg::Kind::floating  ? arg.floating
                     : arg.kind == ErrorArg::Kind::integer ? static_cast<double>(arg.integer)
                                                           : 0.0;
      written = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
      break;
    }
    case 's': {
      std::string text;
      if (arg.kind == ErrorArg::Kind::text) {
        text.assign(arg.text);
      } else if (arg.kind == ErrorArg::Kind::integer) {
        text = std::to_string(arg.integer);
      } else {
        // A floating argument for %s prints through std::to_string with six decimals, so 1.5 shows
        // as "1.500000".
        text = std::to_string(arg.floating);
      }
      // text is a std::string copy so that c_str() is terminated, which a string_view need not be.
      written = std::snprintf(buffer, sizeof buffer, format.c_str(), text.c_str());
      break;
    }
    default:
      return;
  }
  if (written > 0)
    appendCut(out, std::string_view(buffer, std::min<size_t>(written, sizeof buffer - 1)));
}

}  // namespace

// The loop stops once out holds errorTextLimit - 1 bytes; any format left over is dropped.
std::string formatText(std::string_view format, ErrorArgs args) {
  std::string out;
  out.reserve(errorTextLimit);
  auto next = args.begin();
  size_t i = 0;
  while (i < format.size() && out.size() < errorTextLimit - 1) {
    const char c = format[i];
    // A lead byte and its trail are copied together, so a trail byte equal to '%' is never read as
    // a conversion; a lead byte in the last position falls through to be copied alone.
    if (isLeadByte(static_cast<unsigned char>(c)) && i + 1 < format.size()) {
      appendCut(out, format.substr(i, 2));
      i += 2;
      continue;
    }
    // With no arguments at all every '%' is copied as it stands, so "%%" stays "%%" and "%d" stays
    // "%d".
    if (c != '%' || args.size() == 0) {
      out.push_back(c);
      ++i;
      continue;
    }
    // A conversion: flags, width, precision, length, then the conversion letter.
    size_t end = i + 1;
    while (end < format.size() &&
           std::string_view("-+ #0").find(format[end]) != std::string_view::npos)
      ++end;
    // Width and precision take at most three digits each. "%1234d" therefore stops at '4', which
    // is no conversion letter, and the text "%1234" is copied verbatim with no argument taken.
    size_t digits = 0;
    while (end < format.size() && format[end] >= '0' && format[end] <= '9' && digits < 3)
      ++end, ++digits;
    if (end < format.size() && format[end] == '.') {
      ++end;
      digits = 0;
      while (end < format.size() && format[end] >= '0' && format[end] <= '9' && digits < 3)
        ++end, ++digits;
    }
    // Length modifiers are skipped and not copied, because appendConversion passes each value in a
    // type of its own choosing.
    std::string conversionText(format.substr(i, end - i));  // without length modifiers
    while (end < format.size() &&
           std::string_view("hlLqjzt").find(format[end]) != std::string_view::npos)
      ++end;
    // A conversion cut off by the end of the format is copied as text.
    if (end >= format.size()) {
      appendCut(out, format.substr(i));
      break;
    }
    const char conversion = format[end];
    if (conversion == '%') {
      out.push_back('%');
    } else if (conversion == 'n') {
      // Writes nothing and takes no argument.
    } else if (std::string_view("diuxXoceEfFgGaAsp").find(conversion) == std::string_view::npos) {
      // An unknown letter is kept as text and takes no argument, so the remaining arguments still
      // go to later conversions.
      appendCut(out, format.substr(i, end + 1 - i));
    } else if (next == args.end()) {
      // Conversions left over after the arguments run out stay in the text as written.
      appendCut(out, format.substr(i, end + 1 - i));
    } else {
      // %p prints its argument in hexadecimal like %x, and no pointer is ever passed to snprintf.
      const char effective = conversion == 'p' ? 'x' : conversion;
      appendConversion(out, conversionText + effective, effective, *next++);
    }
    i = end + 1;
  }
  // Guarantees the documented limit on the result.
  if (out.size() > errorTextLimit - 1) out.resize(errorTextLimit - 1);
  return out;
}

// The returned view points either into the static built-in table or into the bytes of table.file,
// both kept for the whole run.
std::string_view errorText(const Engine& engine, ErrorNumber number) {
  if (const std::string* text = builtinText(number)) return *text;
  const ErrorTextTable& table = engine.errors.table;
  for (size_t i = 0; i < table.count; ++i) {
    if (table.numbers[i] == number) return table.texts[i];
  }
  return builtinTable().internalError;
}

namespace {

// '%' doubled, so that a script name survives the formatting of the whole text.
std::string escapePercent(std::string_view text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  return out;
}

// Six digits with zero padding: 1120 gives "error 001120".
std::string errorHeader(int number) {
  char header[32];
  std::snprintf(header, sizeof header, "error %06d", number);
  return header;
}

// The script a report names, as a host path below the game folder; empty when
// the name would lead elsewhere (it comes from compiled data, which may come
// from anywhere).
std::filesystem::path scriptBelowGameFolder(const Engine& engine, std::string_view script) {
  // Backslashes become '/' so that std::filesystem splits the name into parts on every host.
  std::string name = sjisToUtf8(script);
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::filesystem::path relative(name);
  const std::filesystem::path& gameFolder = engine.startup.hostGameFolder;
  // A rooted name such as "/x" or "C:/x" would replace gameFolder in the / below, so it is
  // refused.
  if (gameFolder.empty() || name.empty() || relative.has_root_path()) return {};
  for (const std::filesystem::path& part : relative) {
    // A ".." part anywhere, as in "a\\..\\..\\x", could climb above the game folder.
    if (part == "..") return {};
  }
  return gameFolder / relative;
}

// Edit exists in development runs alone, and can be used when the report named
// a script.
ErrorDialog errorDialogFor(const Engine& engine, const std::string& formatted) {
  const ErrorState& errors = engine.errors;
  ErrorDialog dialog;
  dialog.request.caption = sjisToUtf8(errors.caption);
  dialog.request.text = sjisToUtf8(formatted);
  // packagedData == 0 is what the shown code takes as a development run.
  dialog.request.hasEdit = engine.startup.packagedData == 0;
  if (dialog.request.hasEdit && errors.hasErrorFile) {
    dialog.editFile = scriptBelowGameFolder(engine, errors.errorFile);
    dialog.editLine = errors.errorLine;
  }
  // Edit appears disabled when no script below the game folder was found.
  dialog.request.editEnabled = !dialog.editFile.empty();
  return dialog;
}

void openErrorDialog(Engine& engine, const ErrorDialog& dialog) {
  requestCursorVisible(engine);
  // Makes the cursor visible at once as well as through requestCursorVisible, so the player can
  // press a button.
  engine.platform.setCursorVisible(true);
  // Edit may run on whichever thread shows the dialog, so it holds copies and
  // the platform alone, never the engine.
  Platform& platform = engine.platform;
  const std::function<void()> edit = [&platform, file = dialog.editFile, line = dialog.editLine,
                                      gameFolder = engine.startup.hostGameFolder] {
    // editFile is empty when no usable script was named, and pressing Edit then does nothing.
    if (file.empty()) return;
    std::string problem;
    // A failure to open the editor goes only to the diagnostic stream; the dialog is not affected.
    if (!platform.openInEditor(file, line, gameFolder, problem))
      platform.diagnostic("quillo: cannot open " + file.string() + " in an editor: " + problem);
  };
  platform.showErrorDialog(dialog.request, edit);
}

void report(Engine& engine, ErrorNumber number, uint8_t quit, ErrorArgs args, bool located) {
  ErrorState& errors = engine.errors;
  // The location is cleared first, so a report without one never shows the script of an earlier
  // report.
  errors.hasErrorFile = false;
  errors.errorFile.clear();
  errors.errorLine = 1;
  const std::string_view text = errorText(engine, number);

  std::string composed;
  std::string_view script;
  int32_t line = 0;
  // The header's own two conversions take the name and line, so the report's arguments are left
  // for the game text that follows.
  if (located && runningCommandLocation(engine, script, line)) {
    // Without arguments the text stands as it is; with them a '%' in the script
    // name must not be taken for a conversion.
    const std::string name = args.size() == 0 ? std::string(script) : escapePercent(script);
    composed = formatText(builtinTable().locationHeader, {name, line});
    errors.hasErrorFile = true;
    errors.errorFile.assign(script);
    errors.errorLine = line;
  }
  appendCut(composed, text);

  // A warning never withdraws a quit already asked for: the run would go on
  // past a failed command, or past the player's or the system's request.
  if (quit != 0) {
    engine.loop.quitFlag = quit;
    errors.quitByError = quit;
  }
  // Without arguments no second formatting is done, so a '%' in the game text or the name stays as
  // it is.
  std::string formatted = args.size() == 0 ? composed : formatText(composed, args);
  errors.lastReport = formatted;
  errors.lastNumber = number;

  // Every report reaches the diagnostic stream, whether or not a dialog opens.
  engine.platform.diagnostic(errorHeader(static_cast<int>(number)) + "\n" + sjisToUtf8(formatted));

  if (errors.errorDialogShown) return;
  // Set even when dialogs are disabled, so a later report never opens one either.
  errors.errorDialogShown = 1;
  if (!errors.dialogEnabled) return;
  ErrorDialog dialog = errorDialogFor(engine, formatted);
  if (errors.dialogsHeld != 0) {
    errors.heldDialog = std::move(dialog);
    return;
  }
  openErrorDialog(engine, dialog);
}

// Little-endian: the bytes 01 02 00 00 give 0x0201.
uint32_t readU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

void reportError(Engine& engine, ErrorNumber number, uint8_t quit, ErrorArgs args) {
  report(engine, number, quit, args, true);
}

void reportErrorPlain(Engine& engine, ErrorNumber number, uint8_t quit, ErrorArgs args) {
  report(engine, number, quit, args, false);
}

// Layout: a 16-byte header whose bytes 8 to 11 hold the entry count, then per entry a 4-byte
// number and a NUL-terminated text. Texts are views into data, which must outlive the table.
// Entries past maxErrorTexts are ignored. On failure, count still holds the entries read before
// the damaged one.
bool parseErrorTexts(const uint8_t* data, size_t size, ErrorTextTable& table) {
  constexpr size_t headerSize = 16;
  table.count = 0;
  if (size < headerSize) return false;
  const uint32_t entries = readU32(data + 8);
  size_t at = headerSize;
  for (uint32_t i = 0; i < entries && i < maxErrorTexts; ++i) {
    // at never passes size, since each text ends at a NUL found inside the buffer, so this
    // subtraction cannot wrap.
    if (size - at < 4) return false;
    const ErrorNumber number = static_cast<ErrorNumber>(readU32(data + at));
    at += 4;
    const void* end = std::memchr(data + at, 0, size - at);
    if (!end) return false;
    const size_t length = static_cast<const uint8_t*>(end) - (data + at);
    table.numbers[i] = number;
    table.texts[i] = std::string_view(reinterpret_cast<const char*>(data + at), length);
    table.count = i + 1;
    at += length + 1;
  }
  return true;
}

int loadErrorTexts(Engine& engine) {
  static constexpr std::string_view fileName = "qlbin\\qle.qbn";
  ErrorTextTable& table = engine.errors.table;
  // Reads into table.file, which parseErrorTexts then points into and which must not change
  // afterwards.
  if (!loadRequiredFile(engine, fileName, table.file)) return 1;
  if (!parseErrorTexts(table.file.data(), table.file.size(), table)) {
    // A damaged file gives no texts rather than texts read past its end.
    table.count = 0;
    reportErrorPlain(engine, error::fileUnreadable, 1, {fileName});
    return 1;
  }
  return 0;
}

void showHeldDialog(Engine& engine) {
  ErrorState& errors = engine.errors;
  // Nothing happens while the lock is still held or when no dialog waits.
  if (errors.dialogsHeld != 0 || !errors.heldDialog) return;
  const ErrorDialog dialog = std::move(*errors.heldDialog);
  // The slot is emptied before the dialog opens, so a second call cannot open the same dialog
  // again.
  errors.heldDialog.reset();
  openErrorDialog(engine, dialog);
}

void noteErrorNumber(Engine& engine, int number) {
  engine.platform.diagnostic(errorHeader(number));
}

void showMessage(Engine& engine, std::string_view caption, std::string_view format,
                 ErrorArgs args) {
  // Without arguments the format is shown as written, '%' included, cut to errorTextLimit - 1
  // bytes.
  std::string text = args.size() == 0 ? std::string(format.substr(0, errorTextLimit - 1))
                                      : formatText(format, args);
  engine.platform.messageBox(sjisToUtf8(caption), sjisToUtf8(text), MessageButtons::ok);
}

}  // namespace quillo
