// qpack: makes, lists, verifies and extracts pack archives, appends one to
// the engine binary, and makes image containers. See docs/tools.md.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/sjis.h"
#include "qpack/image_container_writer.h"
#include "qpack/qpack.h"

namespace {

namespace fs = std::filesystem;
using namespace quillo;

// Exit code 2 is for a bad command line, and 1 is for a command that ran and failed.
constexpr int exitUsage = 2;
constexpr int exitFailure = 1;

constexpr const char* usage =
    "usage: qpack create OUT.qpf DIR... [--store] [--compress-from BYTES] [--recovery]\n"
    "                    [--qcg] [--settings QUILLO.INI]\n"
    "       qpack list ARCHIVE [--settings QUILLO.INI]\n"
    "       qpack verify ARCHIVE [--settings QUILLO.INI]\n"
    "       qpack extract ARCHIVE DIR [--settings QUILLO.INI]\n"
    "       qpack append EXE ARCHIVE [--output OUT]\n"
    "       qpack container OUT.qic PICTURE... [--alpha]\n"
    "\n"
    "ARCHIVE may also be an engine binary with an archive appended.\n"
    "Name an archive update1.qpf .. update9.qpf to make an update archive.\n"
    "--qcg stores PNG files as own-format (.qcg) pictures under their own names,\n"
    "which the engine loads faster.\n"
    "container writes the pictures (PNG, BMP, JPEG or GIF) in order as an image\n"
    "container; --alpha adds each picture's alpha channel.\n";

// Prints the message and then the full usage text to stderr.
int usageError(const std::string& message) {
  std::fprintf(stderr, "qpack: %s\n%s", message.c_str(), usage);
  return exitUsage;
}

int failure(const std::string& problem) {
  std::fprintf(stderr, "qpack: %s\n", problem.c_str());
  return exitFailure;
}

struct Arguments {
  std::vector<std::string> words;  // the command's operands
  bool store = false;
  bool recovery = false;
  bool qcg = false;
  bool alpha = false;
  // Starts from CreateOptions' own default, so leaving out --compress-from changes nothing.
  uint32_t compressFrom = qpack::CreateOptions().compressFrom;
  std::string settings;
  std::string output;
};

// Returns -1 when the command may run, otherwise the exit code.
int parseArguments(int argc, char** argv, Arguments& arguments) {
  // Starts at 2 because argv[1] is the command; options may stand anywhere among the operands, and
  // each word not starting with "--" is kept as an operand, in order.
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the following argument as the option's value and skips past it; returns false when the
    // option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--store") {
      arguments.store = true;
    } else if (arg == "--recovery") {
      arguments.recovery = true;
    } else if (arg == "--qcg") {
      arguments.qcg = true;
    } else if (arg == "--alpha") {
      arguments.alpha = true;
    } else if (arg == "--compress-from") {
      std::string text;
      if (!value(text)) return usageError("--compress-from needs a size in bytes");
      // from_chars must consume the whole text, so "12k", "-1" or an empty value is refused, and a
      // value past the uint32_t range fails with result_out_of_range.
      const auto [end, error] =
          std::from_chars(text.data(), text.data() + text.size(), arguments.compressFrom);
      if (error != std::errc() || end != text.data() + text.size()) {
        return usageError("--compress-from needs a size in bytes");
      }
    } else if (arg == "--settings") {
      if (!value(arguments.settings)) return usageError("--settings needs a file");
    } else if (arg == "--output") {
      if (!value(arguments.output)) return usageError("--output needs a file");
    } else if (arg.starts_with("--")) {
      return usageError("unknown option " + std::string(arg));
    } else {
      arguments.words.emplace_back(arg);
    }
  }
  return -1;
}

// The kind byte comes from the archive, so a value that is not a PackStorage falls through to
// "unknown".
const char* storageName(uint8_t kind) {
  switch (static_cast<PackStorage>(kind)) {
    case PackStorage::stored:
      return "stored";
    case PackStorage::zlib:
      return "zlib";
  }
  return "unknown";
}

int create(const Arguments& arguments, const PermutationTable& table) {
  if (arguments.words.size() < 2) return usageError("create needs an archive and a folder");
  qpack::CreateOptions options;
  options.compress = !arguments.store;
  options.compressFrom = arguments.compressFrom;
  options.recovery = arguments.recovery;
  options.qcg = arguments.qcg;
  options.table = table;
  // The first word is the archive; every word after it is a folder.
  const std::vector<fs::path> folders(arguments.words.begin() + 1, arguments.words.end());
  std::string problem;
  if (!qpack::createArchive(arguments.words[0], folders, options, problem)) return failure(problem);
  return 0;
}

int list(const Arguments& arguments, const PermutationTable& table) {
  if (arguments.words.size() != 1) return usageError("list needs one archive");
  PackFile archive;
  std::vector<qpack::ListedEntry> entries;
  std::string problem;
  if (!qpack::openArchiveFile(arguments.words[0], archive, problem) ||
      !qpack::listArchive(archive, table, entries, problem)) {
    return failure(problem);
  }
  // The column widths match the printf below, so the header lines up with the rows.
  std::printf("%10s %10s %-6s %4s %-8s %s\n", "size", "stored", "kind", "type", "recovery", "name");
  for (const qpack::ListedEntry& entry : entries) {
    std::printf("%10u %10u %-6s %4u %-8s %s\n", entry.fullSize, entry.storedSize,
                storageName(entry.kind), entry.type, entry.recovery ? "yes" : "no",
                sjisToUtf8(entry.name).c_str());
  }
  return 0;
}

int verify(const Arguments& arguments, const PermutationTable& table) {
  if (arguments.words.size() != 1) return usageError("verify needs one archive");
  PackFile archive;
  std::vector<qpack::VerifiedEntry> entries;
  std::string problem;
  if (!qpack::openArchiveFile(arguments.words[0], archive, problem) ||
      !qpack::verifyArchive(archive, table, entries, problem)) {
    return failure(problem);
  }
  size_t intact = 0, repairable = 0, damaged = 0;
  for (const qpack::VerifiedEntry& entry : entries) {
    if (entry.health == qpack::EntryHealth::intact) {
      ++intact;
      continue;
    }
    const bool mendable = entry.health == qpack::EntryHealth::repairable;
    // Counts the entry as repairable or damaged; only these entries are printed, while intact ones
    // appear only in the totals.
    ++(mendable ? repairable : damaged);
    std::printf("%s: %s: %s\n", mendable ? "repairable" : "damaged", sjisToUtf8(entry.name).c_str(),
                entry.detail.c_str());
  }
  std::printf("%zu intact, %zu repairable, %zu damaged\n", intact, repairable, damaged);
  // Repairable entries alone still give exit 0; only a damaged entry makes verify fail.
  return damaged == 0 ? 0 : exitFailure;
}

int extract(const Arguments& arguments, const PermutationTable& table) {
  if (arguments.words.size() != 2) return usageError("extract needs an archive and a folder");
  PackFile archive;
  std::vector<std::string> refused;
  std::string problem;
  const bool done = qpack::openArchiveFile(arguments.words[0], archive, problem) &&
                    qpack::extractArchive(archive, table, arguments.words[1], refused, problem);
  for (const std::string& name : refused) {
    std::fprintf(stderr, "qpack: refused %s: it would leave the folder\n",
                 sjisToUtf8(name).c_str());
  }
  if (!done) return failure(problem);
  // Exit 1 when any entry was refused, even though the others were extracted.
  return refused.empty() ? 0 : exitFailure;
}

int append(const Arguments& arguments) {
  if (arguments.words.size() != 2) return usageError("append needs a binary and an archive");
  // Without --output, the binary is written over in place.
  const std::string& output = arguments.output.empty() ? arguments.words[0] : arguments.output;
  std::string problem;
  if (!qpack::appendArchive(arguments.words[0], arguments.words[1], output, problem)) {
    return failure(problem);
  }
  return 0;
}

int container(const Arguments& arguments) {
  if (arguments.words.size() < 2) return usageError("container needs a file and a picture");
  const std::vector<fs::path> pictures(arguments.words.begin() + 1, arguments.words.end());
  std::string problem;
  if (!qpack::makeImageContainer(arguments.words[0], pictures, arguments.alpha, problem)) {
    return failure(problem);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usageError("no command");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "help") {
    std::fputs(usage, stdout);
    return 0;
  }
  Arguments arguments;
  // A code of 0 or more means parsing already printed an error; -1 goes on. Options are parsed
  // before the command is matched, so a bad option is reported even for an unknown command.
  if (int code = parseArguments(argc, argv, arguments); code >= 0) return code;

  // The default table is used unless --settings names a file; a settings file that fails to load
  // stops every command, including append and container, which never use the table.
  PermutationTable table = qpack::defaultPermutationTable();
  if (!arguments.settings.empty()) {
    std::string problem;
    if (!qpack::loadPermutationTable(arguments.settings, table, problem)) return failure(problem);
  }
  if (command == "create") return create(arguments, table);
  if (command == "list") return list(arguments, table);
  if (command == "verify") return verify(arguments, table);
  if (command == "extract") return extract(arguments, table);
  if (command == "append") return append(arguments);
  if (command == "container") return container(arguments);
  return usageError("unknown command " + std::string(command));
}
