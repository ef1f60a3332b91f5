#include "ui/crunotransfer.h"

#include <algorithm>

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

void CRUNOTransfer::SetDiscs(std::int32_t op, std::vector<CRUNODisc*> held) {
  Clear();
  discs = std::move(held);
  kind = KIND_DISCS;
  operation = op;
}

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
