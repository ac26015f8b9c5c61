/*
 * Builds and starts the command that opens a script at a line in the user's editor. openInEditor
 * gathers editor.conf (through readConfigTemplate) and the VISUAL and EDITOR variables into an
 * EditorChoice. editorWords turns that choice into words with splitCommandWords and
 * fillPlaceholders, or into an empty list that sends openInEditor to the desktop's program or
 * xdg-open. resolveProgram then turns the first word into an absolute path, refusing one that
 * insideFolder places in the untrusted folder, and spawnProcess gets that path with the remaining
 * words. Each failing step leaves its reason in problem.
 */
#include "platform/host/editor_launch.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "platform/host/desktop_files.h"
#include "platform/host/file_read.h"
#include "platform/host_services.h"

namespace quillo::host {

namespace {

namespace fs = std::filesystem;

// editor.conf is read only up to its first 64 KiB.
constexpr size_t maxConfigBytes = 64 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// `word` with each {file} and {line} replaced, in one pass, so that a file name
// holding "{line}" stays as it is.
std::string fillPlaceholders(std::string_view word, std::string_view file, std::string_view line,
                             bool& usedFile) {
  // Placeholders are looked for only in the template's own text; text put in from file or line is
  // never scanned again. With the file "/g/{line}.lua" and line "12", "{file}:{line}" becomes
  // "/g/{line}.lua:12".
  static constexpr std::string_view fileMark = "{file}";
  static constexpr std::string_view lineMark = "{line}";
  std::string out;
  while (!word.empty()) {
    if (word.starts_with(fileMark)) {
      out += file;
      // This is only ever set, never cleared, so it stays true once any word of the command has
      // held {file}.
      usedFile = true;
      word.remove_prefix(fileMark.size());
    } else if (word.starts_with(lineMark)) {
      out += line;
      word.remove_prefix(lineMark.size());
    } else {
      out += word.front();
      word.remove_prefix(1);
    }
  }
  return out;
}

// Whether `path` is `folder` or lies below it, compared component by component.
bool liesInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  // Both paths are walked together; if the path runs out before the folder does, the path is
  // shorter and lies outside.
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last component of a folder ending in '/'
    // Components are compared whole, so "/home/u/gamex" is not inside "/home/u/game", as it would
    // be under a string prefix test.
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Inside the folder as written or once links are followed, on either side.
bool insideFolder(const fs::path& program, const fs::path& folder) {
  std::error_code ignored;
  // Errors are ignored: a failing call gives an empty path, which the loop below passes over. A
  // relative folder is made absolute against the current folder.
  const fs::path folderAsWritten = fs::absolute(folder, ignored).lexically_normal();
  const fs::path folderResolved = fs::weakly_canonical(folder, ignored);
  const fs::path programAsWritten = program.lexically_normal();
  const fs::path programResolved = fs::weakly_canonical(program, ignored);
  // Trying all four pairs catches a program that reaches the folder through a link, and a folder
  // that is itself named through a link.
  for (const fs::path& p : {programAsWritten, programResolved}) {
    for (const fs::path& f : {folderAsWritten, folderResolved}) {
      if (!f.empty() && liesInside(p, f)) return true;
    }
  }
  return false;
}

std::optional<std::string> readConfigTemplate(const fs::path& file) {
  std::vector<uint8_t> bytes;
  try {
    if (readHostFile(file, bytes, maxConfigBytes, BeyondLimit::ignore).status !=
        HostReadStatus::ok) {
      return std::nullopt;
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return editorTemplate(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The words of a command that names a program; nothing otherwise.
std::optional<std::vector<std::string>> commandOf(std::string_view text) {
  auto words = splitCommandWords(text);
  // An empty text, a text of blanks, or a first word of '' or "" names no program to start.
  if (!words || words->empty() || words->front().empty()) return std::nullopt;
  return words;
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::optional<std::vector<std::string>> splitCommandWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (isBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    // inWord is set before the quote cases so that '' or "" on its own still produces an empty
    // word.
    inWord = true;
    if (c == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      // Single quotes take no escapes: everything up to the next ' is copied as it stands.
      word.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '"') break;
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        word.push_back(text[i]);
      }
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return std::nullopt;
      word.push_back(text[i + 1]);
      i += 2;
    } else {
      word.push_back(c);
      ++i;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> editorTemplate(std::string_view configText) {
  std::optional<std::string> found;
  while (!configText.empty()) {
    const size_t end = configText.find('\n');
    const std::string_view line =
        trimmed(configText.substr(0, end == std::string_view::npos ? configText.size() : end));
    configText.remove_prefix(end == std::string_view::npos ? configText.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    // After trimming, the key must be exactly "editor", with case mattering.
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "editor") continue;
    const std::string_view value = trimmed(line.substr(equals + 1));
    // An empty value resets found, so a later "editor =" cancels an earlier template.
    found = value.empty() ? std::nullopt : std::optional<std::string>(value);
  }
  return found;
}

std::optional<std::vector<std::string>> editorWords(const EditorChoice& choice,
                                                    const fs::path& file, int32_t line,
                                                    std::string& problem) {
  const std::string lineText = std::to_string(line < 1 ? 1 : line);
  // A configured template wins outright; when it cannot be split, there is no fallback to VISUAL
  // or EDITOR.
  if (choice.configured) {
    auto words = commandOf(*choice.configured);
    if (!words) {
      problem = "the editor line of editor.conf has an open quote or no program";
      return std::nullopt;
    }
    bool usedFile = false;
    for (std::string& word : *words)
      word = fillPlaceholders(word, file.string(), lineText, usedFile);
    if (!usedFile) words->push_back(file.string());
    return words;
  }
  for (const auto& [name, value] :
       {std::pair{"VISUAL", &choice.visual}, {"EDITOR", &choice.editor}}) {
    // A value of blanks alone counts as unset, so VISUAL="  " moves on to EDITOR.
    if (trimmed(*value).empty()) continue;
    auto words = commandOf(*value);
    if (!words) {
      problem = std::string("$") + name + " has an open quote or no program";
      return std::nullopt;
    }
    words->push_back("+" + lineText);
    words->push_back(file.string());
    return words;
  }
  // The empty list tells openInEditor to use the desktop's program.
  return std::vector<std::string>{};
}

fs::path resolveProgram(std::string_view word, const std::vector<fs::path>& searchPath,
                        const fs::path& untrustedFolder, std::string& problem) {
  fs::path program;
  if (word.empty()) {
    problem = "the editor's program is empty";
    return {};
  }
  if (word.front() == '/') {
    program = fs::path(word);
  } else if (word.find('/') != std::string_view::npos) {
    // Relative to the current folder, which is the game folder.
    problem = "the editor's program " + std::string(word) + " is a relative path";
    return {};
  } else {
    for (const fs::path& folder : searchPath) {
      // Relative and empty folders are skipped here even if the caller's list holds them, since
      // they would be resolved against the current folder.
      if (folder.empty() || !folder.is_absolute()) continue;
      const fs::path candidate = folder / word;
      std::error_code error;
      if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
        program = candidate;
        break;
      }
    }
    if (program.empty()) {
      problem = "there is no program " + std::string(word) + " in $PATH";
      return {};
    }
  }
  // This check applies to an absolute word too, so neither a configured path nor $PATH can start a
  // program from the untrusted folder.
  if (!untrustedFolder.empty() && insideFolder(program, untrustedFolder)) {
    problem = "the editor's program " + program.string() +
              " lies in the game folder, whose programs are never started";
    return {};
  }
  return program;
}

}  // namespace quillo::host

namespace quillo {

bool HostServices::openInEditor(const std::filesystem::path& file, int32_t line,
                                const std::filesystem::path& untrustedFolder,
                                std::string& problem) {
  const std::filesystem::path configHome = configHomeFolder();
  host::EditorChoice choice;
  choice.configured = host::readConfigTemplate(configHome / "quillo" / "editor.conf");
  choice.visual = host::environmentValue("VISUAL");
  choice.editor = host::environmentValue("EDITOR");
  std::optional<std::vector<std::string>> words = host::editorWords(choice, file, line, problem);
  if (!words) return false;
  if (words->empty()) {
    const std::filesystem::path handler = associatedProgram(file);
    *words = {handler.empty() ? std::string("xdg-open") : handler.string(), file.string()};
  }
  const std::vector<std::filesystem::path> searchPath =
      host::desktopFoldersFromEnvironment(configHome, dataHomeFolder()).searchPath;
  const std::filesystem::path program =
      host::resolveProgram(words->front(), searchPath, untrustedFolder, problem);
  if (program.empty()) return false;
  // The program is passed as the resolved path, so its word is taken off and only the arguments
  // remain.
  words->erase(words->begin());
  if (!spawnProcess(program, *words)) {
    problem = program.string() + " could not be started";
    return false;
  }
  return true;
}

}  // namespace quillo
