// makecatalogue: writes the benchmarks' generated catalogue to a file, so that whole
// programs (runo-tool copy, export, import) can be run and compared on it.
//   makecatalogue OUT [ARTISTS DISCS TRACKS SEED]   (default 2000 100000 1200000 7)

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "catalogue/crunocataloguefile.h"
#include "support/generatecatalogue.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fputs("usage: makecatalogue OUT [ARTISTS DISCS TRACKS SEED]\n", stderr);
    return 2;
  }
  int artists = 2000, discs = 100000, tracks = 1200000;
  unsigned seed = 7;
  if (argc == 6) {
    artists = std::atoi(argv[2]);
    discs = std::atoi(argv[3]);
    tracks = std::atoi(argv[4]);
    seed = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10));
  }
  try {
    RUNOCatalogueFile::Write(*GenerateCatalogue(artists, discs, tracks, seed), argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makecatalogue: %s\n", e.what());
    return 1;
  }
  return 0;
}
