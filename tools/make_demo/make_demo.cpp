// Writes the demo game's compiled data into a folder: make_demo FOLDER
#include <cstdio>

#include "writers/minimal_game.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo FOLDER\n");
    return 2;
  }
  if (!quillo::writeGameFiles(argv[1], quillo::minimalGameFiles("Quillo デモ"))) {
    std::fprintf(stderr, "make_demo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
