#pragma once

#include <memory>

#include "catalogue/crunoartist.h"

// A catalogue for measuring: `artists` artists below the root (a few of them nested), with
// `discs` discs and `tracks` tracks spread evenly over them. Texts have realistic lengths;
// about a third of them are Japanese (CP932). The same seed gives the same catalogue.
std::unique_ptr<CRUNOArtist> GenerateCatalogue(int artists, int discs, int tracks, unsigned seed);
