#pragma once

#include <cstddef>

class CRUNOArtist;
class CRUNODisc;

// Told by the document around every change of its records, so that item models over the
// records keep their rows in step without copies. Each Begin call is followed by its End call
// once the records have changed; between the two the observer reads nothing. Rows are the
// records' places in their owner's list, stored order, `first` to `last` inclusive.
class IRUNORecordObserver {
 public:
  virtual ~IRUNORecordObserver() = default;
  // Everything may change: a new or opened catalogue, an undo or a redo.
  virtual void OnBeginReset() = 0;
  virtual void OnEndReset() = 0;
  // Child artists of `parent` go, or come.
  virtual void OnBeginRemoveArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) = 0;
  virtual void OnEndRemoveArtists(CRUNOArtist* parent) = 0;
  virtual void OnBeginInsertArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) = 0;
  virtual void OnEndInsertArtists(CRUNOArtist* parent) = 0;
  // Discs of `owner` go, or come.
  virtual void OnBeginRemoveDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) = 0;
  virtual void OnEndRemoveDiscs(CRUNOArtist* owner) = 0;
  virtual void OnBeginInsertDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) = 0;
  virtual void OnEndInsertDiscs(CRUNOArtist* owner) = 0;
  // The artist's name, or the disc's fields, tracks or facts, changed.
  virtual void OnArtistChanged(CRUNOArtist* artist) = 0;
  virtual void OnDiscChanged(CRUNODisc* disc) = 0;
};
