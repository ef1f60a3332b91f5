#include "catalogue/crunoreadingkeeper.h"

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadingcache.h"
#include "catalogue/crunoreadings.h"
#include "io/crunoerrors.h"

// What a posted function finds of the keeper: nothing once it is gone.
struct CRUNOReadingKeeper::Alive {
  CRUNOReadingKeeper* pKeeper;
};

CRUNOReadingKeeper::CRUNOReadingKeeper(CRUNODoc& doc, Post post)
    : m_doc(doc), m_post(std::move(post)), m_pAlive(std::make_shared<Alive>(Alive{this})) {
  m_doc.AddRecordObserver(this);
}

CRUNOReadingKeeper::~CRUNOReadingKeeper() {
  m_doc.RemoveRecordObserver(this);
  m_pAlive->pKeeper = nullptr;
  Stop();
}

CRUNOReadingDeriver* CRUNOReadingKeeper::Deriver() {
  if (!m_pDeriver && !m_bNoDeriver) {
    try {
      m_pDeriver = std::make_unique<CRUNOReadingDeriver>();
    } catch (const CRUNOFileError&) {
      // Without the dictionary names simply get no derived readings.
      m_bNoDeriver = true;
    }
  }
  return m_pDeriver.get();
}

void CRUNOReadingKeeper::DeriveAllLater() {
  if (m_bPending) return;
  m_bPending = true;
  m_post([alive = std::weak_ptr<Alive>(m_pAlive)] {
    if (const auto a = alive.lock(); a && a->pKeeper) a->pKeeper->Start();
  });
}

void CRUNOReadingKeeper::Stop() {
  if (m_pCancel) m_pCancel->store(true);
  if (m_worker.joinable()) m_worker.join();
  m_pCancel.reset();
  m_pJob.reset();
  m_phase = Phase::idle;
  m_bBusy = false;
}

void CRUNOReadingKeeper::PostStep(void (CRUNOReadingKeeper::*step)(std::uint64_t)) {
  m_post([alive = std::weak_ptr<Alive>(m_pAlive), serial = m_nSerial, step] {
    if (const auto a = alive.lock(); a && a->pKeeper) (a->pKeeper->*step)(serial);
  });
}

void CRUNOReadingKeeper::Start() {
  m_bPending = false;
  if (m_bInReset || !m_doc.GetRoot()) return;
  Stop();
  ++m_nSerial;
  m_pJob = std::make_shared<CRUNOReadingJob>();
  m_pJob->BeginCollect(*m_doc.GetRoot());
  // The first job over a catalogue that came collects every name without a set reading: the
  // cache it writes holds those alone, so names no longer in use leave it. A later job (of
  // records added) adds to the cache.
  m_bJobWhole = std::exchange(m_bWhole, false);
  m_phase = Phase::collecting;
  m_bBusy = true;
  Collect(m_nSerial);
}

void CRUNOReadingKeeper::Collect(std::uint64_t serial) {
  if (serial != m_nSerial || m_phase != Phase::collecting || m_bInReset) return;
  if (!m_pJob->CollectSome(kSliceRecords)) {
    PostStep(&CRUNOReadingKeeper::Collect);
    return;
  }
  if (m_pJob->Empty()) {
    m_nLastDerived = m_nLastCached = 0;
    m_pJob.reset();
    m_phase = Phase::idle;
    m_bBusy = false;
    Done(0);
    return;
  }
  Derive();
}

void CRUNOReadingKeeper::Derive() {
  const std::uint64_t serial = m_nSerial;
  std::shared_ptr<CRUNOReadingJob> job = std::move(m_pJob);
  m_phase = Phase::deriving;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  m_pCancel = cancel;
  const auto finish = [alive = std::weak_ptr<Alive>(m_pAlive), serial](std::shared_ptr<void> done) {
    return [alive, serial, done = std::move(done)] {
      if (const auto a = alive.lock(); a && a->pKeeper) a->pKeeper->Finish(serial, done);
    };
  };
  // The worker keeps the job and the post alive on its own; the keeper joins it before it
  // goes, so it never outlives what it posts through.
  m_worker = std::thread([job, cancel, finish, post = m_post, path = m_doc.GetPathName(), whole = m_bJobWhole] {
    bool derived = false;
    try {
      CRUNOReadingDeriver deriver;
      const std::string version = deriver.Version();
      CRUNOReadingCache cache;
      if (!path.empty() && cache.Read(path, version)) job->Take(cache);
      job->Derive(deriver, cancel.get());
      derived = true;
      if (!path.empty() && job->Derived() > 0 && !cancel->load(std::memory_order_relaxed)) {
        if (whole) {
          CRUNOReadingCache fresh;
          job->Give(fresh, true);
          cache = std::move(fresh);
        } else {
          job->Give(cache);
        }
        cache.Write(path, version, cache.Count() >= CRUNOReadingCache::kFolderWorth);
      }
    } catch (const std::exception&) {
      // No dictionary: the job gives nothing.
    }
    if (cancel->load(std::memory_order_relaxed)) return;
    post(finish(derived ? std::shared_ptr<void>(job) : nullptr));
  });
}

void CRUNOReadingKeeper::Finish(std::uint64_t serial, std::shared_ptr<void> job) {
  if (serial != m_nSerial || m_bInReset || m_phase != Phase::deriving) return;
  if (m_worker.joinable()) m_worker.join();
  m_pCancel.reset();
  m_nLastDerived = m_nLastCached = 0;
  auto done = std::static_pointer_cast<CRUNOReadingJob>(job);
  if (!done || !m_doc.GetRoot()) {
    m_phase = Phase::idle;
    m_bBusy = false;
    Done(0);
    return;
  }
  m_nLastDerived = done->Derived();
  m_nLastCached = done->Taken();
  m_pJob = std::move(done);
  m_pJob->BeginApply(*m_doc.GetRoot());
  m_phase = Phase::giving;
  m_nGiving = 0;
  Give(m_nSerial);
}

void CRUNOReadingKeeper::Give(std::uint64_t serial) {
  if (serial != m_nSerial || m_phase != Phase::giving || m_bInReset) return;
  if (!m_pJob->ApplySome(kSliceRecords, m_nGiving)) {
    PostStep(&CRUNOReadingKeeper::Give);
    return;
  }
  // Freeing the job's names and index takes as long as a slice or more: a thread of its own
  // does it (joined like the worker).
  if (m_worker.joinable()) m_worker.join();
  m_worker = std::thread([job = std::move(m_pJob)]() mutable { job.reset(); });
  m_phase = Phase::idle;
  m_bBusy = false;
  Done(m_nGiving);
}

void CRUNOReadingKeeper::Done(std::size_t given) {
  m_nLastGiven = given;
  ++m_nFinished;
  if (given > 0) Tell();
  if (m_finishedSink) m_finishedSink(given);
}

void CRUNOReadingKeeper::Abandon() {
  // A walk between slices may hold records about to go; the job (its readings are in the
  // cache when the catalogue has a file) is dropped and one over what is left starts later.
  if (m_phase != Phase::collecting && m_phase != Phase::giving) return;
  if (m_phase == Phase::collecting && m_bJobWhole) m_bWhole = true;
  Stop();
  ++m_nSerial;
  DeriveAllLater();
}

void CRUNOReadingKeeper::OnBeginRemoveArtists(CRUNOArtist*, std::size_t, std::size_t) { Abandon(); }
void CRUNOReadingKeeper::OnBeginRemoveDiscs(CRUNOArtist*, std::size_t, std::size_t) { Abandon(); }

void CRUNOReadingKeeper::OnBeginReset() {
  m_bInReset = true;
  // The records the job collected are about to go.
  Stop();
  ++m_nSerial;
}

void CRUNOReadingKeeper::OnEndReset() {
  m_bInReset = false;
  m_bWhole = true;
  DeriveAllLater();
}

void CRUNOReadingKeeper::OnEndInsertArtists(CRUNOArtist*) { DeriveAllLater(); }
void CRUNOReadingKeeper::OnEndInsertDiscs(CRUNOArtist*) { DeriveAllLater(); }

void CRUNOReadingKeeper::OnArtistChanged(CRUNOArtist* artist) {
  CRUNOReadingDeriver* deriver = artist ? Deriver() : nullptr;
  if (deriver && RUNOReadings::DeriveMissing(*artist, *deriver) > 0) Tell();
}

void CRUNOReadingKeeper::OnDiscChanged(CRUNODisc* disc) {
  CRUNOReadingDeriver* deriver = disc ? Deriver() : nullptr;
  if (deriver && RUNOReadings::DeriveMissing(*disc, *deriver) > 0) Tell();
}

void CRUNOReadingKeeper::Tell() {
  m_bTelling = true;
  m_doc.ReadingsChanged();
  m_bTelling = false;
}

void CRUNOReadingKeeper::OnReadingsChanged() {
  if (!m_bTelling && !m_bInReset) DeriveAllLater();
}
