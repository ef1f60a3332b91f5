#include "catalogue/crunoreadingkeeper.h"

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreading.h"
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
  m_worker = std::thread([job, cancel, finish, post = m_post] {
    bool derived = false;
    try {
      CRUNOReadingDeriver deriver;
      job->Derive(deriver, cancel.get());
      derived = true;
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
  if (job && m_doc.GetRoot()) given = static_cast<const CRUNOReadingJob*>(job.get())->Apply(*m_doc.GetRoot());
  m_nLastGiven = given;
  ++m_nFinished;
  if (given > 0) {
    Tell();
    m_doc.KeepReadingsBeside();
  }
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
