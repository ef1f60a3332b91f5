#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreports.h"
#include "io/crunocodec.h"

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

// Paths as shown (UTF-8): the names exact where they are kept so (see crunoexact.h). A walk
// keeps one beside the stored path only once a name on it is kept exactly; until then it is
// empty, and the stored path read as text is the shown one.

// Appends to `shown` (the shown path of `parent`, or empty while that is its stored path
// `parentPath` read as text) the separator and name of `child`, as RUNOAppendChildPath does.
inline void RUNOAppendShownChildPath(std::string& shown, std::string_view parentPath, const CRUNOArtist& catalogueRoot,
                                     const CRUNOArtist& parent, const CRUNOArtist& child) {
  const std::string& exact = child.ExactNameView();
  const bool exactName = !exact.empty() && RUNOExact::Applies(child.NameView(), exact);
  if (shown.empty()) {
    if (!exactName) return;
    shown = RUNOCodec::Cp932ToUtf8(parentPath);
  }
  if (&parent != &catalogueRoot) shown += '/';
  shown += exactName ? exact : RUNOCodec::Cp932ToUtf8(child.NameView());
}

// The shown path of `artist`, an artist inside the catalogue (or its root), in full.
inline std::string RUNOShownArtistPath(const CRUNOArtist& catalogueRoot, const CRUNOArtist& artist) {
  std::vector<const CRUNOArtist*> chain;
  const auto find = [&](const auto& self, const CRUNOArtist& from) -> bool {
    if (&from == &artist) return true;
    for (const CRUNOArtist* sub : from.SubArtists()) {
      chain.push_back(sub);
      if (self(self, *sub)) return true;
      chain.pop_back();
    }
    return false;
  };
  find(find, catalogueRoot);
  std::string shown;
  for (const CRUNOArtist* a : chain) {
    if (a != chain.front()) shown += '/';
    shown += RUNOExact::Name(*a);
  }
  return shown;
}
