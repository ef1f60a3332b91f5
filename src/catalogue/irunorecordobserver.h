#pragma once

#include <cstddef>
#include <string>

class CRUNOArtist;
class CRUNODisc;

// Told by the document around every change of its records, so that item models over the
// records keep their rows in step without copies. Each Begin call is followed by its End call
// once the records have changed; between the two the observer reads nothing. Rows are the
// records' places in their owner's list, stored order, `first` to `last` inclusive. Each call
// does nothing unless overridden: an observer takes the changes that concern it.
class IRUNORecordObserver {
 public:
  virtual ~IRUNORecordObserver() = default;
  // Everything may change: a new or opened catalogue, an undo or a redo.
  virtual void OnBeginReset() {}
  virtual void OnEndReset() {}
  // Child artists of `parent` go, or come.
  virtual void OnBeginRemoveArtists(CRUNOArtist* /*parent*/, std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void OnEndRemoveArtists(CRUNOArtist* /*parent*/) {}
  virtual void OnBeginInsertArtists(CRUNOArtist* /*parent*/, std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void OnEndInsertArtists(CRUNOArtist* /*parent*/) {}
  // Discs of `owner` go, or come.
  virtual void OnBeginRemoveDiscs(CRUNOArtist* /*owner*/, std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void OnEndRemoveDiscs(CRUNOArtist* /*owner*/) {}
  virtual void OnBeginInsertDiscs(CRUNOArtist* /*owner*/, std::size_t /*first*/, std::size_t /*last*/) {}
  virtual void OnEndInsertDiscs(CRUNOArtist* /*owner*/) {}
  // The artist's name, or the disc's fields, tracks or facts, changed.
  virtual void OnArtistChanged(CRUNOArtist* /*artist*/) {}
  virtual void OnDiscChanged(CRUNODisc* /*disc*/) {}
  // The sidecar's facts kept for the discs of this media id and table of contents changed
  // (and nothing else): what shows a fact shows it again.
  virtual void OnFactsChanged(const std::string& /*mediaId*/, const std::string& /*toc*/) {}
  // Readings of names were derived or set (see crunoreadings.h), of any number of records:
  // what is ordered or found by reading is out of date. The names themselves are unchanged.
  virtual void OnReadingsChanged() {}
};
