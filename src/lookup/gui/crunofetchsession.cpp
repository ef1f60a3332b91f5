#include "lookup/gui/crunofetchsession.h"

#include <QObject>
#include <QThread>

#include "kit/runoffthread.h"

void CRUNOFetchSession::RunFetch(const std::function<void()>& fetch) {
  m_bCancelled.store(false);
  RunOffThread([&fetch] { fetch(); });
}

void CRUNOFetchSession::Cancel() {
  m_bCancelled.store(true);
  // Ends the network call in progress; one that starts later is cancelled by Run.
  if (m_pControl) m_pControl->Cancel();
}

bool CRUNOFetchSession::Dropped() const {
  return m_bCancelled.load() && QThread::currentThread() != m_pContext->thread();
}

int CRUNOFetchSession::ShowMessage(const RUNOMessage& message) {
  if (Dropped()) return answerCancel;
  return RunOnGuiThread(m_pContext, [&] { return m_reporter.ShowMessage(message); });
}

int CRUNOFetchSession::ChooseDisc(const CRUNOCddbDiscs& discs) {
  if (Dropped()) return 0;
  return RunOnGuiThread(m_pContext, [&] { return m_ui.ChooseDisc(discs); });
}

int CRUNOFetchSession::EditDisc(CRUNOCddbDisc& disc, int flags) {
  if (Dropped()) return 0;
  return RunOnGuiThread(m_pContext, [&] { return m_ui.EditDisc(disc, flags); });
}

void CRUNOFetchSession::Run(const std::function<void()>& work) {
  if (QThread::currentThread() == m_pContext->thread()) {
    // `work` never throws; a second blocking call while one runs is refused by RunOffThread.
    RunOffThread([&work] { work(); });
    return;
  }
  // The control clears its cancel when a call begins, so a cancel that came before is
  // passed on again here, where the transfer is about to start.
  if (m_bCancelled.load() && m_pControl) m_pControl->Cancel();
  work();
}

std::uint32_t CRUNOFetchSession::Open(const std::string& drive) {
  return Dropped() ? MCIERR_DEVICE_NOT_READY : m_cd.Open(drive);
}

std::uint32_t CRUNOFetchSession::GetMediaIdentity(char* buffer, std::size_t size) {
  return Dropped() ? MCIERR_DEVICE_NOT_READY : m_cd.GetMediaIdentity(buffer, size);
}

std::uint32_t CRUNOFetchSession::GetNumberOfTracks(int& count) {
  return Dropped() ? MCIERR_DEVICE_NOT_READY : m_cd.GetNumberOfTracks(count);
}

std::uint32_t CRUNOFetchSession::SetTimeFormatMsf() {
  return Dropped() ? MCIERR_DEVICE_NOT_READY : m_cd.SetTimeFormatMsf();
}

std::uint32_t CRUNOFetchSession::GetTrackLength(int track, std::uint32_t& msf) {
  return Dropped() ? MCIERR_DEVICE_NOT_READY : m_cd.GetTrackLength(track, msf);
}

std::string CRUNOFetchSession::ReadTableOfContents() { return Dropped() ? std::string() : m_cd.ReadTableOfContents(); }

RUNOCdText CRUNOFetchSession::ReadCdText() { return Dropped() ? RUNOCdText() : m_cd.ReadCdText(); }

void CRUNOFetchSession::ShowProgress(const std::string& text) {
  if (m_pProgress && !Dropped()) RunOnGuiThread(m_pContext, [&] { m_pProgress->ShowText(text); });
}

void CRUNOFetchSession::Finish() {
  if (m_pProgress) RunOnGuiThread(m_pContext, [this] { m_pProgress->Finish(); });
}
