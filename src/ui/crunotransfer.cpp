#include "ui/crunotransfer.h"

#include "catalogue/crunoartist.h"

void CRUNOTransfer::Clear() {
  if (kind == KIND_DISCS && object) {
    // The holder only names the discs; they belong to their artists.
    for (auto& disc : object->RemoveAllDiscs()) disc.release();
    delete object;
  }
  kind = KIND_NONE;
  operation = OP_NONE;
  object = nullptr;
}
