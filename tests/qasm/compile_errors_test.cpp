// Every compile error names its file, line and column; the compiler reports
// all errors of a file and writes nothing when there is one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "support/process_run.h"
#include "support/script_run.h"

namespace quillo {
namespace {

// One table row: a script that must fail to compile, with the first error's expected line, 1-based
// column and a fragment that its message must contain.
struct ErrorCase {
  const char* script;  // main.qs; "*SYSTEM_START" is prepended on its own line 1
  uint32_t line;       // counted in the script as written here, plus one
  uint32_t column;
  const char* message;  // a part of the message
};

// GoogleTest finds this PrintTo by argument-dependent lookup and uses it to show a failing
// parameter, so a report quotes the script text instead of dumping the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << '"' << c.script << '"'; }

class CompileError : public testing::TestWithParam<ErrorCase> {};

// Every row is compiled against a project that declares the global `g`, so `g` is a known int and
// any other name is unknown; for example, "var int g" fails as already declared.
TEST_P(CompileError, IsReportedAtItsPosition) {
  const ErrorCase& c = GetParam();
  const qasm::CompileResult result =
      test::compileGame({{"main.qs", std::string("*SYSTEM_START\n") + c.script}}, "global int g\n");
  // A failed result must carry no output files, so a bad script never leaves partial compiled data
  // behind.
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.files.empty());
  // Only the first error is checked; rows whose script holds several faults expect the earliest
  // one.
  const qasm::Diagnostic& d = result.errors.front();
  EXPECT_EQ(d.file, "main.qs");
  EXPECT_EQ(d.line, c.line) << d.message;
  EXPECT_EQ(d.column, c.column) << d.message;
  EXPECT_NE(d.message.find(c.message), std::string::npos) << d.message;
}

INSTANTIATE_TEST_SUITE_P(
    Language, CompileError,
    testing::Values(
        // Lexing
        ErrorCase{"g = 1 ? 2", 2, 7, "unexpected character '?'"},
        ErrorCase{"var string s = \"open", 2, 16, "no closing"},
        ErrorCase{"var string s = \"a\\qb\"", 2, 18, "unknown escape"},
        ErrorCase{"g = 0x", 2, 5, "hexadecimal"},
        ErrorCase{"g = 99999999999999999999", 2, 5, "does not fit"},
        ErrorCase{"g = 12ab", 2, 5, "run into a name"},
        ErrorCase{"var string s = \"a😀\"", 2, 18, "no Shift-JIS form"},
        ErrorCase{"> ok 😀", 2, 6, "no Shift-JIS form"}, ErrorCase{"*", 2, 1, "needs a name"},
        // Names and types
        ErrorCase{"nothing = 1", 2, 1, "unknown variable 'nothing'"},
        ErrorCase{"frobnicate a=1", 2, 1, "unknown command or variable"},
        ErrorCase{"var int g", 2, 9, "already declared"},
        ErrorCase{"var int x\nvar float x", 3, 11, "already declared"},
        ErrorCase{"var real x", 2, 5, "expected a type"},
        ErrorCase{"var int a[0]", 2, 11, "array size"},
        ErrorCase{"var int x = 1.5", 2, 13, "whole number"},
        ErrorCase{"var string s = 3", 2, 16, "starts with a text"},
        ErrorCase{"var int x = g", 2, 13, "unknown variable"},
        ErrorCase{"g = \"text\"", 2, 5, "takes a number"},
        ErrorCase{"var string s\ns = 1", 3, 5, "takes a text"},
        ErrorCase{"var string s\ns -= \"a\"", 3, 3, "only '=' and '+='"},
        ErrorCase{"g = 1 + \"a\"", 2, 7, "cannot add a text and a number"},
        ErrorCase{"g = \"a\" == 1", 2, 9, "cannot compare"},
        ErrorCase{"g = 1.5 % 2", 2, 9, "needs integers"},
        ErrorCase{"var float f\ng = f + (3 & 1)", 3, 12, "compute in floats"},
        ErrorCase{"g = -\"a\"", 2, 5, "needs a number"},
        ErrorCase{"g = str(\"a\")", 2, 5, "already a text"},
        ErrorCase{"g = num(1)", 2, 5, "already a number"},
        ErrorCase{"g[1] = 1", 2, 2, "not an array"},
        ErrorCase{"var int a[2][2]\na[1] = 1", 3, 2, "2 dimensions, given 1"},
        ErrorCase{"g = $nothing", 2, 6, "no system variable"},
        ErrorCase{"$pi = 1", 2, 1, "cannot be assigned"},
        ErrorCase{"1 = g", 2, 1, "unexpected number"},
        ErrorCase{"g + 1", 2, 3, "expected an assignment operator"},
        ErrorCase{"g = (1 + 2", 2, 11, "expected ')'"},
        ErrorCase{"g = 1 2", 2, 7, "unexpected number"},
        ErrorCase{"global int h", 2, 1, "project file"},
        ErrorCase{"g =", 2, 4, "expected a value, found end of line"},
        ErrorCase{"g = $\"x\"", 2, 6, "after '$'"},
        ErrorCase{"g = $8", 2, 6, "no system variable $8"},
        ErrorCase{"g = #1", 2, 6, "expected a variable"},
        ErrorCase{"var int a[2]\ng = a[\"0\"]", 3, 7, "index must be a number"},
        ErrorCase{"g = \"a\" * 2", 2, 9, "'*' needs numbers"},
        ErrorCase{"$pi + 1 = 2", 2, 1, "expected a variable or an array element"},
        ErrorCase{"var int", 2, 8, "expected the variable's name"},
        ErrorCase{"var int a[1][1][1][1][1][1][1][1][1]", 2, 34, "at most 8 dimensions"},
        ErrorCase{"var int a[4000][4000]", 2, 9, "at most 4000000 elements"},
        ErrorCase{"var int x = 1 + 1", 2, 13, "constant number"},
        ErrorCase{"> a } b", 2, 5, "'}}'"}, ErrorCase{"> a { b", 2, 5, "no closing '}'"},
        ErrorCase{"> a {} b", 2, 6, "expression inside"},
        ErrorCase{"> {nothing}", 2, 4, "unknown variable 'nothing'"},
        // Commands and arguments
        ErrorCase{"wait frame=1", 2, 6, "has no argument 'frame'"},
        ErrorCase{"wait 1", 2, 6, "expected an argument name"},
        ErrorCase{"wait frames=1, frames=2", 2, 16, "given twice"},
        ErrorCase{"wait frames %= 1", 2, 13, "expected '='"},
        ErrorCase{"wait frames=\"x\"", 2, 13, "takes a number"},
        ErrorCase{"labelExists label=1, result=g, test=1", 2, 19, "takes a text"},
        ErrorCase{"text text=g", 2, 11, "string literal"}, ErrorCase{"endIf", 2, 1, "blocks"},
        // Blocks, labels, calls
        ErrorCase{"end", 2, 1, "without an open"},
        ErrorCase{"elif 1", 2, 1, "without an open 'if'"},
        ErrorCase{"if 1\nelse\nelif 1\nend", 4, 1, "cannot follow 'else'"},
        ErrorCase{"if 1\nelse\nelse\nend", 4, 1, "one 'else'"},
        ErrorCase{"if \"a\"\nend", 2, 4, "must be a number"},
        ErrorCase{"if\nend", 2, 3, "expected a condition"},
        ErrorCase{"loop 2", 2, 1, "has no 'end'"}, ErrorCase{"if 1", 2, 1, "has no 'end'"},
        ErrorCase{"break", 2, 1, "outside a loop"},
        ErrorCase{"loop \"3\"\nend", 2, 6, "loop count must be a number"},
        ErrorCase{"loop\nnext \"1\"\nend", 3, 6, "levels must be a number"},
        ErrorCase{"jump 3", 2, 6, "expected a label name"},
        ErrorCase{"dim int 3", 2, 9, "expected the array's name"},
        ErrorCase{"dim int nothing[2]", 2, 9, "unknown variable"},
        ErrorCase{"dim int $1[2]", 2, 9, "expected the array's name"},
        ErrorCase{"dim int g = 1", 2, 11, "expected '[' and a size"},
        ErrorCase{"dim int g[\"2\"]", 2, 11, "size must be a number"},
        ErrorCase{"dim int g[2] = \"a\"", 2, 16, "starts with a number"},
        ErrorCase{"jump nowhere", 2, 6, "no label 'nowhere'"},
        ErrorCase{"call (1)", 2, 6, "must be a text"},
        ErrorCase{"call SYSTEM_START, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", 2, 1,
                  "at most 16"},
        ErrorCase{"*SYSTEM_START", 2, 1, "already defined"},
        ErrorCase{"dim float g[2]", 2, 11, "declared int"},
        ErrorCase{"var int a[2][2]\ndim int a[4]", 3, 9, "2 dimensions"}));

TEST(CompileErrors, AllErrorsOfAFileAreReportedInOrder) {
  const qasm::CompileResult result =
      test::compileGame({{"main.qs", "*SYSTEM_START\nx = 1\nwait frames=\"a\"\nquit\ny = 2\n"}});
  ASSERT_EQ(result.errors.size(), 3u);
  EXPECT_EQ(result.errors[0].line, 2u);
  EXPECT_EQ(result.errors[1].line, 3u);
  EXPECT_EQ(result.errors[2].line, 5u);
  // Column 13 of "wait frames=\"a\"" is the opening quote of the value, one past the '=' at column
  // 12.
  EXPECT_EQ(qasm::formatDiagnostic(result.errors[1]),
            "main.qs:3:13: error: the argument 'frames' takes a number");
}

TEST(CompileErrors, ProjectFileErrorsNameTheProjectFile) {
  const struct {
    std::string project;
    uint32_t line, column;
    const char* message;
  } cases[] = {
      {"size = 640\n", 2, 11, "expected ','"},  // the line after "title"
      {"colour = 1\n", 2, 1, "unknown setting"},
      {"imageExtensions = png, tiff\n", 2, 24, "unknown extension"},
      {"debug = 2\n", 2, 9, "from 0 to 1"},
      {"script \"missing.qs\"\n", 2, 8, "no script 'missing.qs'"},
      {"global int main\nglobal float main\n", 3, 14, "already declared"},
      {"1 = 2\n", 2, 1, "expected a setting"},
      {"script main.qs\n", 2, 8, "path as a string"},
      {"title = Test\n", 2, 9, "title is a string"},
      {"title = \"" + std::string(129, 'x') + "\"\n", 2, 9, "at most 128 bytes"},
      {"soundExtensions = ogg, wav, ogg\n", 2, 29, "too many extensions"},
      {"script \"main.qs\"\nscript \"main.qs\"\n", 3, 8, "listed twice"},
      {"size = 640, 0\n", 2, 8, "the desktop"},
  };
  // main.qs is valid in every case, so each error comes from the project file and must be
  // attributed to game.qlp.
  for (const auto& c : cases) {
    const qasm::CompileResult result =
        test::compileGame({{"main.qs", "*SYSTEM_START\nquit\n"}}, c.project);
    ASSERT_FALSE(result.ok()) << c.project;
    const qasm::Diagnostic& d = result.errors.front();
    EXPECT_EQ(d.file, "game.qlp") << c.project;
    EXPECT_EQ(d.line, c.line) << c.project << d.message;
    EXPECT_EQ(d.column, c.column) << c.project << d.message;
    EXPECT_NE(d.message.find(c.message), std::string::npos) << d.message;
  }
}

// The first line has 1000 nested parentheses, and the second chains 5000 additions. Each must
// yield exactly one error whose message names depth or length.
TEST(CompileErrors, DeepOrLongExpressionsAreRefusedNotOverflowed) {
  const std::string deep = "g = " + std::string(1000, '(') + "1" + std::string(1000, ')');
  std::string chain = "g = 1";
  for (int i = 0; i < 5000; ++i) chain += " + 1";
  for (const auto& [line, message] :
       {std::pair{deep, "nested too deeply"}, std::pair{chain, "too long"}}) {
    const qasm::CompileResult result =
        test::compileGame({{"main.qs", "*SYSTEM_START\n" + line}}, "global int g\n");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors[0].message.find(message), std::string::npos);
  }
}

// Each row exceeds a fixed-width field of the compiled form by a little. The error must point at
// the start of the offending token: column 16 is the opening quote after "var string s = ", and
// column 5 is the quote after "s = ".
TEST(CompileErrors, ValuesTooLargeForTheirFieldsAreRefusedAtTheirPosition) {
  const struct {
    std::string script;  // after "*SYSTEM_START" on line 1
    uint32_t line, column;
    std::string message;  // a part of the message
  } cases[] = {
      // A text literal's code holds its quoted bytes' count in 16 bits.
      {"var string s = \"" + std::string(70000, 'x') + "\"", 2, 16,
       "a text literal holds at most 65533 bytes of Shift-JIS ('\\' and '\"' count twice); "
       "this one needs 70000"},
      {"var string s\ns = \"" + std::string(65534, 'x') + "\"", 3, 5, "needs 65534"},
      // 32767 backslashes, each escaped in the code.
      {"var string s\ns = \"" + std::string(2 * 32767, '\\') + "\"", 3, 5, "needs 65534"},
      {"> a {\"" + std::string(70000, 'x') + "\"}", 2, 6, "needs 70000"},
      // The label table holds a name's length in a byte.
      {"jump " + std::string(300, 'n'), 2, 6, "a label name is at most 255 bytes"},
      // The catalogue holds a string's initial code length in 16 bits.
      {"var string s = \"" + std::string(40000, 'x') + "\" + \"" + std::string(40000, 'x') + "\"",
       2, 16, "the initial text compiles to 80013 bytes of code, at most 65535"},
      // A label records its block depths in a byte each.
      {[] {
         std::string nested;
         for (int i = 0; i < 256; ++i) nested = "if 1\n" + nested + "end\n";
         return nested;
       }(),
       257, 1, "'if' blocks nest at most 255 deep"},
      {[] {
         // The same construction for `loop` checks its separate depth count, which also stops at
         // 255.
         std::string nested;
         for (int i = 0; i < 256; ++i) nested = "loop\n" + nested + "end\n";
         return nested;
       }(),
       257, 1, "'loop' blocks nest at most 255 deep"},
  };
  // Besides position and message, each case must leave no compiled files.
  for (const auto& c : cases) {
    const qasm::CompileResult result =
        test::compileGame({{"main.qs", "*SYSTEM_START\n" + c.script}});
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_TRUE(result.files.empty());
    const qasm::Diagnostic& d = result.errors.front();
    EXPECT_EQ(d.line, c.line) << d.message;
    EXPECT_EQ(d.column, c.column) << d.message;
    EXPECT_NE(d.message.find(c.message), std::string::npos) << d.message;
  }
}

TEST(CompileErrors, ATextLiteralMayFillItsWholeField) {
  // The engine reads the records after a literal that fills its payload field
  // (the value itself it keeps to its string limit).
  test::ScriptRun run;
  // 65533 plain bytes fill the literal field exactly. 2 * 32766 backslashes are 32766 escaped
  // pairs, so the value holds 32766 backslashes and the code needs 65532 bytes, one under the
  // limit. Each comparison with "x" is 0, so the expected 7 and 8 only appear if the records after
  // each literal are read correctly.
  ASSERT_RUNS(run, "var int plain\nvar int escaped\n*SYSTEM_START\nplain = (\"" +
                       std::string(65533, 'x') + "\" == \"x\") + 7\nescaped = (\"" +
                       std::string(2 * 32766, '\\') + "\" == \"x\") + 8\nquit\n");
  // An empty list means the run raised no runtime errors.
  EXPECT_EQ(run.errors(), std::vector<int>{});
  EXPECT_EQ(run.integer("plain"), 7);
  EXPECT_EQ(run.integer("escaped"), 8);
}

// Each token is about a megabyte. A message may quote only its first 64 characters, followed by
// "…".
TEST(CompileErrors, MessagesQuoteOnlyTheStartOfAnOversizedToken) {
  const std::string name(1 << 20, 'n');
  std::string japanese;
  // 100,000 copies of a multi-byte character. The expected quote keeps 64 whole characters, so
  // truncation counts characters and never splits one.
  for (int i = 0; i < 100'000; ++i) japanese += "名";
  std::string shownJapanese;
  for (int i = 0; i < 64; ++i) shownJapanese += "名";
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {name, "unknown command or variable '" + std::string(64, 'n') + "…'"},
      {"g = " + name, "unknown variable '" + std::string(64, 'n') + "…'"},
      {"g = " + japanese, "unknown variable '" + shownJapanese + "…'"},
      {"g = " + std::string(1 << 20, '9'),
       "the number " + std::string(64, '9') + "… does not fit in 64 bits"},
  };
  for (const auto& c : cases) {
    const qasm::CompileResult result =
        test::compileGame({{"main.qs", "*SYSTEM_START\n" + c.line}}, "global int g\n");
    ASSERT_EQ(result.errors.size(), 1u);
    // A failure shows only the start of a message, which may hold the whole token.
    const std::string& message = result.errors[0].message;
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a mismatch prints only the first 200 bytes,
    // not both megabyte strings.
    EXPECT_TRUE(message == c.message) << message.substr(0, 200);
  }
}

TEST(CompileErrors, SourcesThatCannotBeReadOrNamed) {
  // With no sources at all, the compiler reports the missing project file instead of failing
  // elsewhere.
  EXPECT_EQ(qasm::compileSources({}).errors.at(0).message, "the game has no project file");
  // An empty project file passes this check; the single error comes from the script's name, which
  // cannot be written in Shift-JIS.
  const qasm::SourceFile sources[] = {{"game.qlp", ""}, {"😀.qs", "*SYSTEM_START\n"}};
  const qasm::CompileResult result = qasm::compileSources(sources);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].file, "😀.qs");
  EXPECT_NE(result.errors[0].message.find("Shift-JIS"), std::string::npos);
  // For an empty folder, the project file cannot be opened, and the message ends with the system's
  // text for a missing file.
  test::TempFolder empty;
  EXPECT_EQ(qasm::compileGameFolder(empty.path()).errors.at(0).message,
            "cannot read the project file: No such file or directory");
}

// A project file that is a FIFO, a device or a huge sparse file is refused at
// once: neither a hang, nor reading without end.
TEST(CompileErrors, AProjectFileThatIsNoOrdinaryFileIsRefused) {
  const struct {
    const char* kind;
    const char* why;
  } cases[] = {{"fifo", "not a regular file"},
               {"device", "not a regular file"},
               {"sparse", "larger than 64 MiB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    test::TempFolder game;
    const std::filesystem::path project = game.path() / "game.qlp";
    const std::string kind = c.kind;
    // A FIFO with no writer would block a plain read, so the file's kind must be checked before
    // reading.
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(project.c_str(), 0600), 0);
    } else if (kind == "device") {
      // The symlink resolves to /dev/zero, a character device that yields bytes without end.
      std::filesystem::create_symlink("/dev/zero", project);
    } else {
      // The empty file is then resized to 8 GiB (8 << 30). It takes almost no disk space but is
      // far above the 64 MiB limit.
      std::ofstream{project};
      std::filesystem::resize_file(project, uint64_t{8} << 30);
    }
    const qasm::CompileResult result = qasm::compileGameFolder(game.path());
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors[0].message, std::string("cannot read the project file: ") + c.why);
  }
}

TEST(CompileErrors, AGameNeedsItsStartLabel) {
  const qasm::CompileResult result = test::compileGame({{"main.qs", "quit\n"}});
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].file, "game.qlp");
  EXPECT_NE(result.errors[0].message.find("SYSTEM_START"), std::string::npos);
}

// Runs the standalone compiler binary and checks all three signs of failure: a non-zero exit, no
// qlbin output, and a first stderr line in "file:line:column: error: message" form.
TEST(CompileErrors, TheCompilerExitsNonZeroAndWritesNothing) {
  test::TempFolder game;
  std::ofstream(game.path() / "game.qlp") << "title = \"x\"\n";
  std::ofstream(game.path() / "main.qs") << "*SYSTEM_START\nbad = 1\n";
  EXPECT_NE(
      test::runProcess(QUILLO_QASM, {game.path().string()}, {.errors = game.path() / "errors.txt"}),
      0);
  EXPECT_FALSE(std::filesystem::exists(game.path() / "qlbin"));
  std::ifstream errors(game.path() / "errors.txt");
  std::string line;
  std::getline(errors, line);
  EXPECT_EQ(line, "main.qs:2:1: error: unknown variable 'bad'");
}

TEST(CompileErrors, TheCompilerRefusesAnOversizedLiteralAndQuotesLongLinesShort) {
  test::TempFolder game;
  std::ofstream(game.path() / "game.qlp") << "title = \"x\"\n";
  // The last line, a megabyte long, has no line end.
  std::ofstream(game.path() / "main.qs")
      << "*SYSTEM_START\nvar string s = \"" << std::string(70000, 'x') << "\"\n"
      << std::string(1 << 20, 'n');
  const std::filesystem::path errorFile = game.path() / "errors.txt";
  EXPECT_NE(test::runProcess(QUILLO_QASM, {game.path().string()}, {.errors = errorFile}), 0);
  EXPECT_FALSE(std::filesystem::exists(game.path() / "qlbin"));
  // A cap of 1000 bytes on the whole error file shows that neither the literal nor the huge name
  // is echoed in full.
  EXPECT_LT(std::filesystem::file_size(errorFile), 1000u);
  std::ifstream errors(errorFile);
  std::string line;
  std::getline(errors, line);
  // rfind with position 0 tests only that the line starts with this prefix, since the rest holds
  // the measured size.
  EXPECT_EQ(line.rfind("main.qs:2:16: error: a text literal holds at most 65533 bytes", 0), 0u)
      << line;
  std::getline(errors, line);
  EXPECT_TRUE(line ==
              "main.qs:3:1: error: unknown command or variable '" + std::string(64, 'n') + "…'")
      << line.substr(0, 200);
}

}  // namespace
}  // namespace quillo
