#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "catalogue/irunorecordobserver.h"

class CRUNODoc;
class CRUNOReadingDeriver;

// Keeps the readings of a document's names derived (see crunoreadings.h). When a catalogue
// comes (open, File New, an undo that resets the views) or records are added, the readings
// missing are collected on the GUI thread, derived on a worker thread of the keeper's own
// with a deriver of that thread, and given to the records back on the GUI thread through
// `post`; then the document tells its observers (OnReadingsChanged). A catalogue with a file
// keeps its derived readings in a cache beside it (see crunoreadingcache.h): the worker reads
// it first, derives only the names it lacks, and writes it again when it gained any, so a
// reopen derives nothing. A name that changes (a rename, a disc edited) is derived at once,
// on the GUI thread.
//
// `post` runs a function on the GUI thread later, from the event loop (never inside the
// call); it may be called from any thread. The keeper must outlive nothing it posted: a
// function posted after the keeper is gone does nothing.
class CRUNOReadingKeeper final : public IRUNORecordObserver {
 public:
  using Post = std::function<void(std::function<void()>)>;

  CRUNOReadingKeeper(CRUNODoc& doc, Post post);
  ~CRUNOReadingKeeper() override;
  CRUNOReadingKeeper(const CRUNOReadingKeeper&) = delete;
  CRUNOReadingKeeper& operator=(const CRUNOReadingKeeper&) = delete;

  // Whether readings of the whole catalogue are being derived.
  bool Busy() const { return m_bBusy; }
  // How many readings the last whole derivation gave; counts the runs that finished.
  std::size_t LastGiven() const { return m_nLastGiven; }
  std::uint64_t Finished() const { return m_nFinished; }
  // The distinct names the last whole derivation derived, and those it found in the cache.
  std::size_t LastDerived() const { return m_nLastDerived; }
  std::size_t LastCached() const { return m_nLastCached; }
  // Called on the GUI thread after each whole derivation has given its readings.
  void SetFinishedSink(std::function<void(std::size_t given)> sink) { m_finishedSink = std::move(sink); }

  // Starts deriving the readings the whole catalogue lacks (from the event loop).
  void DeriveAllLater();

  void OnBeginReset() override;
  void OnEndReset() override;
  void OnEndInsertArtists(CRUNOArtist* parent) override;
  void OnEndInsertDiscs(CRUNOArtist* owner) override;
  void OnArtistChanged(CRUNOArtist* artist) override;
  void OnDiscChanged(CRUNODisc* disc) override;
  // Readings changed by someone else (one cleared back to derived): the missing ones are
  // derived again.
  void OnReadingsChanged() override;

 private:
  struct Alive;
  void Start();
  void Stop();
  void Tell();
  void Finish(std::uint64_t serial, std::shared_ptr<void> job);
  CRUNOReadingDeriver* Deriver();

  CRUNODoc& m_doc;
  Post m_post;
  std::shared_ptr<Alive> m_pAlive;
  std::unique_ptr<CRUNOReadingDeriver> m_pDeriver;  // the GUI thread's
  bool m_bNoDeriver = false;                        // the dictionary could not be opened
  std::thread m_worker;
  std::shared_ptr<std::atomic<bool>> m_pCancel;
  std::uint64_t m_nSerial = 0;
  bool m_bPending = false;  // a DeriveAllLater posted and not yet started
  bool m_bBusy = false;
  bool m_bInReset = false;
  bool m_bWhole = true;     // the next job is the first over a catalogue that came
  bool m_bTelling = false;  // the keeper itself tells of readings it gave
  std::size_t m_nLastGiven = 0;
  std::uint64_t m_nFinished = 0;
  std::size_t m_nLastDerived = 0;
  std::size_t m_nLastCached = 0;
  std::function<void(std::size_t)> m_finishedSink;
};
