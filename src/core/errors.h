// Numbered error reports, their texts, and plain message boxes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_numbers.h"
#include "platform/dialogs.h"

namespace quillo {

struct Engine;

// One argument of a report, taken by the text's printf conversions.
struct ErrorArg {
  enum class Kind : uint8_t { integer, floating, text } kind;
  int64_t integer = 0;
  double floating = 0;
  std::string_view text;

  ErrorArg(int value) : kind(Kind::integer), integer(value) {}
  ErrorArg(int64_t value) : kind(Kind::integer), integer(value) {}
  ErrorArg(uint32_t value) : kind(Kind::integer), integer(value) {}
  ErrorArg(double value) : kind(Kind::floating), floating(value) {}
  ErrorArg(const char* value) : kind(Kind::text), text(value ? value : "") {}
  ErrorArg(std::string_view value) : kind(Kind::text), text(value) {}
  ErrorArg(const std::string& value) : kind(Kind::text), text(value) {}
};

using ErrorArgs = std::initializer_list<ErrorArg>;

// Composition and formatting never produce more than this many bytes, terminator included.
constexpr size_t errorTextLimit = 1024;

constexpr size_t maxErrorTexts = 256;

// The game's error texts, read from qlbin\qle.qbn; the texts point into `file`,
// which is kept for the whole run.
struct ErrorTextTable {
  std::vector<uint8_t> file;
  std::array<ErrorNumber, maxErrorTexts> numbers{};
  std::array<std::string_view, maxErrorTexts> texts{};
  size_t count = 0;
};

// The error dialog a report opens: what the player sees, and the script line
// that Edit opens.
struct ErrorDialog {
  ErrorDialogRequest request;
  std::filesystem::path editFile;  // the script below the game folder; empty: none
  int32_t editLine = 1;
};

struct ErrorState {
  ErrorTextTable table;
  std::string caption = "QUILLO Debug Info.";  // Shift-JIS
  bool hasErrorFile = false;  // errorFile names the script of the last located report
  std::string errorFile;
  int32_t errorLine = 1;
  uint8_t errorDialogShown = 0;
  uint8_t dialogEnabled = 1;  // 0 in headless runs: the stderr report is all the user sees
  uint8_t quitByError = 0;    // the current quit request came from a report
  std::string lastReport;     // Shift-JIS, the formatted text of the latest report
  ErrorNumber lastNumber = 0;
  // While the frame thread holds the engine lock the error dialog waits here.
  uint8_t dialogsHeld = 0;
  std::optional<ErrorDialog> heldDialog;
};

// The text of a number (Shift-JIS): a built-in text, the game's text, or the
// internal-error text.
std::string_view errorText(const Engine& engine, ErrorNumber number);

// Reports a numbered error, headed by the script file and line of the command
// being run when there is one. quit 1 ends the run at the next frame boundary;
// quit 0 carries on and leaves a request already made (by an earlier report,
// the player or the system) in place. Only the first report of a run opens the
// error dialog.
void reportError(Engine& engine, ErrorNumber number, uint8_t quit, ErrorArgs args = {});

// The same without the script location header, for reports made where no script
// command runs (start-up, file loading, packs, sound).
void reportErrorPlain(Engine& engine, ErrorNumber number, uint8_t quit, ErrorArgs args = {});

// Shows the error dialog a report held back while the frame thread held the
// engine lock (see FrameThreadLock).
void showHeldDialog(Engine& engine);

// Reads the game's error texts; 0 on success, otherwise reported.
int loadErrorTexts(Engine& engine);
// Fills the table from the bytes of an error-text file; false when the file does
// not hold what its header announces.
bool parseErrorTexts(const uint8_t* data, size_t size, ErrorTextTable& table);

// The run's diagnostic line for an error number ("error 001120"), for errors
// reported through a message of their own rather than the catalogue.
void noteErrorNumber(Engine& engine, int number);

// A system-modal message box with an OK button; texts are Shift-JIS.
void showMessage(Engine& engine, std::string_view caption, std::string_view format,
                 ErrorArgs args = {});

// printf-style formatting of a text that comes from game data: each conversion
// takes the next argument if there is one (converted to the kind the conversion
// asks for) and is kept as it stands otherwise; %n writes nothing. The result is
// cut to errorTextLimit - 1 bytes.
std::string formatText(std::string_view format, ErrorArgs args);

}  // namespace quillo
