// runo-seedpage: writes the release seeding page of one catalogue disc, for the browser test
// of the page (tests/scripts/test_release_seed.py).
//
// usage: runo-seedpage CATALOGUE ARTIST N SERVER OUT.html [BARCODE]
// ARTIST is the name (UTF-8) of an artist right below the root, N the disc's number from 1.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "io/crunocodec.h"
#include "io/crunosafefile.h"
#include "lookup/crunoreleaseseed.h"

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fputs("usage: runo-seedpage CATALOGUE ARTIST N SERVER OUT.html [BARCODE]\n", stderr);
    return 2;
  }
  try {
    const auto root = RUNOCatalogueFile::Read(argv[1]);
    const std::string name = RUNOCodec::Utf8ToCp932(argv[2]);
    const CRUNOArtist* artist = nullptr;
    for (auto pos = root->GetFirstSubArtistPosition(); pos && !artist;) {
      const CRUNOArtist* sub = static_cast<const CRUNOArtist&>(*root).GetNext(pos);
      if (sub->NameView() == name) artist = sub;
    }
    const long wanted = std::strtol(argv[3], nullptr, 10);
    const CRUNODisc* disc = nullptr;
    long n = 0;
    if (artist)
      for (auto pos = artist->GetFirstDiscPosition(); pos && n < wanted; ++n) disc = artist->GetNext(pos);
    if (!disc || n != wanted) {
      std::fputs("runo-seedpage: no such disc\n", stderr);
      return 1;
    }
    const RUNOReleaseSeed seed = RUNOReleaseSeeding::FromDisc(*disc, argc == 7 ? argv[6] : "");
    if (!RUNOWriteFileSafely(argv[5], RUNOReleaseSeeding::Page(argv[4], seed))) {
      std::fputs("runo-seedpage: cannot write the page\n", stderr);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "runo-seedpage: %s\n", e.what());
    return 1;
  }
  return 0;
}
