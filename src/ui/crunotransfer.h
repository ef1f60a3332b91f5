#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CRUNOArtist;
class CRUNODisc;

// The pending cut or copy: what is held (kind), what to do with it on paste (operation) and
// the held records. An artist is named by `object`; discs are named, in row order, by
// `discs`. Both are borrowed: the records stay with their parents in the catalogue until a
// paste of a cut removes them, so no record is ever owned twice. Whoever destroys catalogue
// records asks first whether the record still names them (Names...) and clears it then, so a
// paste never reaches a destroyed record.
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
  std::vector<CRUNODisc*> discs;

  void Clear();
  // Clears first, then holds the artist or the discs.
  void SetArtist(std::int32_t op, CRUNOArtist* artist);
  void SetDiscs(std::int32_t op, std::vector<CRUNODisc*> held);

  CRUNODisc* GetFirstDisc() const { return kind == KIND_DISCS && !discs.empty() ? discs.front() : nullptr; }
  // True when a held record lies in the subtree of `artist` (the artist included).
  bool NamesWithin(const CRUNOArtist* artist) const;
  bool NamesDisc(const CRUNODisc* disc) const;
  // True when a held disc is one of `discs`; one pass over each list.
  bool NamesAnyDisc(const std::vector<CRUNODisc*>& discs) const;
};

// Unlinks the discs from the artists that hold them, walking each artist's list once however
// many of its discs go (looking each disc up in its list would cost the square of the count).
// Discs linked nowhere are skipped. The caller owns what comes back.
std::vector<std::unique_ptr<CRUNODisc>> UnlinkDiscs(const std::vector<CRUNODisc*>& discs);
