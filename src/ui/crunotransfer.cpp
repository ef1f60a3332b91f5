/*
 * Holds what a later paste will act on and answers whether given records are part of it. The
 * setters clear first, so an artist and discs are never held together, and the queries look at the
 * kind before the pointers. UnlinkDiscs stands apart from that state: it takes discs out of their
 * artists' lists and hands over ownership.
 */
#include "ui/crunotransfer.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/crunoartist.h"

void CRUNOTransfer::Clear() {
  kind = KIND_NONE;
  operation = OP_NONE;
  object = nullptr;
  discs.clear();
}

void CRUNOTransfer::SetArtist(std::int32_t op, CRUNOArtist* artist) {
  Clear();
  object = artist;
  kind = KIND_ARTIST;
  operation = op;
}

// Taking the list by value keeps it intact through Clear, even when the caller passes this
// record's own discs.
void CRUNOTransfer::SetDiscs(std::int32_t op, std::vector<CRUNODisc*> held) {
  Clear();
  discs = std::move(held);
  kind = KIND_DISCS;
  operation = op;
}

// Follows the held pointers, so it must be asked while those records still exist.
bool CRUNOTransfer::NamesWithin(const CRUNOArtist* artist) const {
  if (!artist) return false;
  if (kind == KIND_ARTIST) return object && object->IsWithin(artist);
  if (kind == KIND_DISCS)
    return std::any_of(discs.begin(), discs.end(), [artist](const CRUNODisc* disc) {
      return disc->GetParent() && disc->GetParent()->IsWithin(artist);
    });
  return false;
}

bool CRUNOTransfer::NamesDisc(const CRUNODisc* disc) const {
  return kind == KIND_DISCS && std::find(discs.begin(), discs.end(), disc) != discs.end();
}

bool CRUNOTransfer::NamesAnyDisc(const std::vector<CRUNODisc*>& others) const {
  if (kind != KIND_DISCS || discs.empty() || others.empty()) return false;
  const std::unordered_set<const CRUNODisc*> held(discs.begin(), discs.end());
  return std::any_of(others.begin(), others.end(), [&held](const CRUNODisc* disc) { return held.count(disc) != 0; });
}

// The result is grouped by artist in no fixed order, not in the order of the argument. A disc
// given twice is unlinked once, because the sets drop duplicates.
std::vector<std::unique_ptr<CRUNODisc>> UnlinkDiscs(const std::vector<CRUNODisc*>& discs) {
  std::unordered_map<CRUNOArtist*, std::unordered_set<const CRUNODisc*>> byOwner;
  for (CRUNODisc* disc : discs)
    if (CRUNOArtist* owner = disc->GetParent()) byOwner[owner].insert(disc);
  std::vector<std::unique_ptr<CRUNODisc>> unlinked;
  unlinked.reserve(discs.size());
  // The walk stops once the set is empty: with B and C going from A, B, C, D, it never visits D.
  for (auto& [owner, going] : byOwner) {
    // A cursor stays valid while the element behind it is unlinked.
    for (auto pos = owner->GetFirstDiscPosition(); pos && !going.empty();) {
      // GetNext moves the cursor on, so the disc's own position is saved first for the removal.
      const auto at = pos;
      CRUNODisc* disc = owner->GetNext(pos);
      if (going.erase(disc)) unlinked.push_back(owner->RemoveDiscAt(at));
    }
  }
  return unlinked;
}
