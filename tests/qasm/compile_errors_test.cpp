// Every compile error names its file, line and column; the compiler reports
// all errors of a file and writes nothing when there is one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/script_run.h"

namespace quillo {
namespace {

struct ErrorCase {
  const char* script;  // main.qs; "*SYSTEM_START" is prepended on its own line 1
  uint32_t line;       // counted in the script as written here, plus one
  uint32_t column;
  const char* message;  // a part of the message
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << '"' << c.script << '"'; }

class CompileError : public testing::TestWithParam<ErrorCase> {};

TEST_P(CompileError, IsReportedAtItsPosition) {
  const ErrorCase& c = GetParam();
  const qasm::CompileResult result =
      test::compileGame({{"main.qs", std::string("*SYSTEM_START\n") + c.script}}, "global int g\n");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.files.empty());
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

TEST(CompileErrors, SourcesThatCannotBeReadOrNamed) {
  EXPECT_EQ(qasm::compileSources({}).errors.at(0).message, "the game has no project file");
  const qasm::SourceFile sources[] = {{"game.qlp", ""}, {"😀.qs", "*SYSTEM_START\n"}};
  const qasm::CompileResult result = qasm::compileSources(sources);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].file, "😀.qs");
  EXPECT_NE(result.errors[0].message.find("Shift-JIS"), std::string::npos);
  test::TempFolder empty;
  EXPECT_EQ(qasm::compileGameFolder(empty.path()).errors.at(0).message,
            "cannot read the project file");
}

TEST(CompileErrors, AGameNeedsItsStartLabel) {
  const qasm::CompileResult result = test::compileGame({{"main.qs", "quit\n"}});
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].file, "game.qlp");
  EXPECT_NE(result.errors[0].message.find("SYSTEM_START"), std::string::npos);
}

TEST(CompileErrors, TheCompilerExitsNonZeroAndWritesNothing) {
  test::TempFolder game;
  std::ofstream(game.path() / "game.qlp") << "title = \"x\"\n";
  std::ofstream(game.path() / "main.qs") << "*SYSTEM_START\nbad = 1\n";
  const std::string command = std::string(QUILLO_QASM) + " " + game.path().string() + " 2>" +
                              (game.path() / "errors.txt").string();
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(game.path() / "qlbin"));
  std::ifstream errors(game.path() / "errors.txt");
  std::string line;
  std::getline(errors, line);
  EXPECT_EQ(line, "main.qs:2:1: error: unknown variable 'bad'");
}

}  // namespace
}  // namespace quillo
