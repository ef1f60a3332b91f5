#pragma once

#include <string>

#include "catalogue/crunoartist.h"

// Paths of the reports: an artist's CP932 names from below the catalogue's root, joined by
// "/" (the root itself is ""). Records read from a file know no parent, so a path is found by
// walking down from the root.

// Appends to `path` the separator and name of `child` of `parent`, as a walk down goes.
inline void RUNOAppendChildPath(std::string& path, const CRUNOArtist& catalogueRoot, const CRUNOArtist& parent,
                                const CRUNOArtist& child) {
  if (&parent != &catalogueRoot) path += '/';
  path += child.NameView();
}

// Sets `path` to the path of `target` below `from` (where `path` already holds `from`'s);
// false, with `path` as it was, when `target` is not in `from`'s subtree.
inline bool RUNOFindArtistPath(const CRUNOArtist& catalogueRoot, const CRUNOArtist& from, const CRUNOArtist& target,
                               std::string& path) {
  if (&from == &target) return true;
  for (const CRUNOArtist* sub : from.SubArtists()) {
    const std::size_t mark = path.size();
    RUNOAppendChildPath(path, catalogueRoot, from, *sub);
    if (RUNOFindArtistPath(catalogueRoot, *sub, target, path)) return true;
    path.resize(mark);
  }
  return false;
}

// The path of `artist`, an artist inside the catalogue (or its root).
inline std::string RUNOArtistPath(const CRUNOArtist& catalogueRoot, const CRUNOArtist& artist) {
  std::string path;
  RUNOFindArtistPath(catalogueRoot, catalogueRoot, artist, path);
  return path;
}
