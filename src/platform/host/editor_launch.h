// Opening a script at a line in the user's own text editor: the error dialog's
// Edit in a development run. The program and how it is called come from the
// user alone (their configuration file and environment), never from the game
// folder, and it is started with an argument vector, never through a shell.
//
// The editor is the first of:
//  1. the `editor` line of the user's $XDG_CONFIG_HOME/quillo/editor.conf
//     (~/.config/quillo/editor.conf without the variable):
//         # how quillo opens a script at a line
//         editor = code -g {file}:{line}
//     The value is split into words (splitCommandWords); then `{file}` and
//     `{line}` are replaced inside each word, so a path with blanks stays one
//     word. A template without `{file}` gets the file as its last word. Lines
//     that are blank or start with `#` are skipped, other keys are ignored, and
//     the last `editor` line counts; an empty value counts as none.
//  2. $VISUAL, else $EDITOR (empty counts as unset), split the same way and
//     started as `EDITOR... +LINE FILE`, as vi, Emacs, nano and most terminal
//     editors take it.
//  3. the desktop's program for the file (HostServices::associatedProgram),
//     else `xdg-open`, with the file alone.
// A chosen setting that cannot be split (an open quote) starts nothing rather
// than an editor the user did not choose.
//
// The program word is an absolute path, or a bare name looked up in the
// absolute folders of $PATH. A relative path holding a `/` is refused: it would
// be taken from the current folder, which is the game folder. So is a program
// that lies inside the untrusted folder (the game folder), as found or once its
// links are followed, even when the user's $PATH leads there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::host {

// Splits a command into words like a shell splits a plain command, with none
// of a shell's expansions:
//  - blanks (space, tab) separate words; several count as one;
//  - '…' keeps everything up to the next ' as it stands;
//  - "…" keeps everything up to the next unescaped ", where \" and \\ stand for
//    " and \ and any other backslash stays;
//  - outside quotes a backslash keeps the next character as it stands;
//  - quoted and plain parts next to each other make one word (a"b c"d is
//    `ab cd`), and "" or '' alone is an empty word;
//  - nothing else is special: $, ~, *, ;, | and the like are plain characters.
// Nothing when a quote is left open or the text ends in a lone backslash.
std::optional<std::vector<std::string>> splitCommandWords(std::string_view text);

// The template of an editor.conf text (its last non-empty `editor = …` value,
// blanks trimmed); nothing when there is none.
std::optional<std::string> editorTemplate(std::string_view configText);

// What the user chose: the template of their editor.conf, $VISUAL and $EDITOR.
struct EditorChoice {
  std::optional<std::string> configured;
  std::string visual;
  std::string editor;
};

// The words (program first) that open `file` at `line` with the editor the
// user chose; an empty list when they chose none, and the desktop's program
// is to open the file. Nothing, with `problem` saying why, when the chosen
// setting cannot be split.
std::optional<std::vector<std::string>> editorWords(const EditorChoice& choice,
                                                    const std::filesystem::path& file, int32_t line,
                                                    std::string& problem);

// The program a command's first word names, as an absolute path: the word
// itself when absolute, else the first executable file of that name in
// `searchPath` (absolute folders only). Empty, with `problem` saying why, when
// there is none, when the word is a relative path, or when the program lies
// inside `untrustedFolder` (unless that is empty).
std::filesystem::path resolveProgram(std::string_view word,
                                     const std::vector<std::filesystem::path>& searchPath,
                                     const std::filesystem::path& untrustedFolder,
                                     std::string& problem);

}  // namespace quillo::host
