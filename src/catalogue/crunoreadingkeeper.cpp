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
  m_bBusy = false;
}

void CRUNOReadingKeeper::Start() {
  m_bPending = false;
  if (m_bInReset || !m_doc.GetRoot()) return;
  Stop();
  const std::uint64_t serial = ++m_nSerial;
  auto job = std::make_shared<CRUNOReadingJob>(*m_doc.GetRoot());
  // The first job over a catalogue that came collects every name without a set reading: the
  // cache it writes holds those alone, so names no longer in use leave it. A later job (of
  // records added) adds to the cache.
  const bool whole = std::exchange(m_bWhole, false);
  if (job->Empty()) {
    Finish(serial, nullptr);
    return;
  }
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  m_pCancel = cancel;
  m_bBusy = true;
  const auto finish = [alive = std::weak_ptr<Alive>(m_pAlive), serial](std::shared_ptr<void> done) {
    return [alive, serial, done = std::move(done)] {
      if (const auto a = alive.lock(); a && a->pKeeper) a->pKeeper->Finish(serial, done);
    };
  };
  // The worker keeps the job and the post alive on its own; the keeper joins it before it
  // goes, so it never outlives what it posts through.
  m_worker = std::thread([job, cancel, finish, post = m_post, path = m_doc.GetPathName(), whole] {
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
  if (serial != m_nSerial || m_bInReset) return;
  if (m_worker.joinable()) m_worker.join();
  m_pCancel.reset();
  m_bBusy = false;
  std::size_t given = 0;
  m_nLastDerived = m_nLastCached = 0;
  if (const auto* done = static_cast<const CRUNOReadingJob*>(job.get()); done && m_doc.GetRoot()) {
    given = done->Apply(*m_doc.GetRoot());
    m_nLastDerived = done->Derived();
    m_nLastCached = done->Taken();
  }
  m_nLastGiven = given;
  ++m_nFinished;
  if (given > 0) Tell();
  if (m_finishedSink) m_finishedSink(given);
}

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
