#pragma once

#include <cstdint>

class CRUNOArtist;

// The pending cut or copy: what is held (kind), what to do with it on paste (operation) and
// the held node. For discs the node is a holder artist outside the catalogue whose disc list
// names the discs; the holder belongs to this record.
struct CRUNOTransfer {
  static constexpr std::int32_t KIND_NONE = 0;
  static constexpr std::int32_t KIND_ARTIST = 1;
  static constexpr std::int32_t KIND_DISCS = 2;
  static constexpr std::int32_t OP_NONE = 0;
  static constexpr std::int32_t OP_COPY = 1;
  static constexpr std::int32_t OP_CUT = 2;

  std::int32_t kind = KIND_NONE;
  std::int32_t operation = OP_NONE;
  CRUNOArtist* object = nullptr;

  // Empties the record; a disc holder is released (its discs stay with their artists).
  void Clear();
};
