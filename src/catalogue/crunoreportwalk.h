#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoreports.h"

// What the reports share: the walk over an artist's discs and tracks, and the paths.
//
// Discs, tracks and the texts of either lie apart in memory, so a walk that just follows them
// spends its time waiting. These walks ask for each record a few places ahead of its use.

// Calls `fn(disc, number)` for each of the artist's discs in order, numbered from 1. `scratch`
// holds the discs' addresses meanwhile (kept by the caller, so it is allocated once).
template <class Fn>
void RUNOForEachDisc(const CRUNOArtist& artist, std::vector<const CRUNODisc*>& scratch, Fn&& fn) {
  constexpr std::size_t kAhead = 4;
  scratch.assign(artist.Discs().begin(), artist.Discs().end());
  const std::size_t count = scratch.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i) __builtin_prefetch(scratch[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(scratch[i + kAhead]);
    if (i + kAhead / 2 < count) {
      // Its address is in the cache by now: its texts and first tracks next.
      const CRUNODisc* ahead = scratch[i + kAhead / 2];
      __builtin_prefetch(ahead->TextView(CRUNODisc::kMediaId).data());
      if (ahead->GetTrackCount()) __builtin_prefetch(ahead->GetTrackAt(0));
    }
    fn(*scratch[i], i + 1);
  }
}

// Calls `fn(track)` for each of the disc's tracks in order.
template <class Fn>
void RUNOForEachTrack(const CRUNODisc& disc, Fn&& fn) {
  constexpr std::size_t kAhead = 8;
  const std::size_t tracks = disc.GetTrackCount();
  for (std::size_t k = 0; k < tracks && k < kAhead; ++k) __builtin_prefetch(disc.GetTrackAt(k));
  for (std::size_t k = 0; k < tracks && k < kAhead / 2; ++k) __builtin_prefetch(disc.GetTrackAt(k)->TimeView().data());
  for (std::size_t k = 0; k < tracks; ++k) {
    if (k + kAhead < tracks) __builtin_prefetch(disc.GetTrackAt(k + kAhead));
    if (k + kAhead / 2 < tracks) __builtin_prefetch(disc.GetTrackAt(k + kAhead / 2)->TimeView().data());
    fn(*disc.GetTrackAt(k));
  }
}

// The sum of the disc's track times.
inline std::uint64_t RUNODiscSeconds(const CRUNODisc& disc) {
  std::uint64_t seconds = 0;
  RUNOForEachTrack(disc, [&](const CRUNOTrack& track) { seconds += RUNOTrackSeconds(track.TimeView()); });
  return seconds;
}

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
