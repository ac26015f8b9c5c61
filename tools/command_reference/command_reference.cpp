// Prints the script command reference (Markdown) generated from the command
// table, or writes it to the file given as the only argument:
//   command_reference docs/commands.md
#include "scriptdata/command_reference.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [output file]\n", argv[0]);
    return 2;
  }
  const std::string markdown = quillo::commandReferenceMarkdown();
  if (argc == 1) {
    std::cout << markdown;
    return std::cout.good() ? 0 : 1;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << markdown;
  if (!file.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
