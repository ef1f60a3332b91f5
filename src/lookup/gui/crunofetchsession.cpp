#include "lookup/gui/crunofetchsession.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>

bool CRUNOFetchSession::OnGuiThread() const { return QThread::currentThread() == m_pContext->thread(); }

bool CRUNOFetchSession::Start(std::function<void()> step, std::function<void()> done) {
  if (m_bRunning.load()) return false;
  Wait();
  m_bCancelled.store(false);
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    m_notes.clear();
  }
  m_bRunning.store(true);
  const unsigned nStep = ++m_nStep;
  m_worker = std::thread([this, nStep, step = std::move(step), done = std::move(done)] {
    try {
      step();
    } catch (const std::exception&) {
      // The fetch's steps report their own failures; nothing may leave the worker.
    }
    m_bRunning.store(false);
    // Queued: the GUI thread learns of the end from its own event loop.
    // A step whose end was not taken in its own loop (the program quitting) never ends a later one.
    QMetaObject::invokeMethod(
        m_pContext,
        [this, nStep, done] {
          if (done && nStep == m_nStep) done();
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CRUNOFetchSession::Wait() {
  if (m_worker.joinable()) m_worker.join();
}

void CRUNOFetchSession::Cancel() {
  m_bCancelled.store(true);
  // Ends the network call in progress; one that starts later is cancelled by Run.
  if (m_pControl) m_pControl->Cancel();
}

std::string CRUNOFetchSession::ShowMessages() {
  std::vector<RUNOMessage> messages;
  std::vector<std::string> notes;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    messages.swap(m_messages);
    notes.swap(m_notes);
  }
  if (m_bCancelled.load()) return {};
  // What the progress lines said on the way is not lost under the box that ends the step.
  const std::string said = messages.empty() ? std::string() : messages.back().text;
  std::string summary;
  for (const std::string& note : notes)
    if (said.find(note) == std::string::npos && summary.find(note) == std::string::npos) summary += "\n" + note;
  if (!summary.empty()) summary.erase(0, 1);
  if (!messages.empty() && !summary.empty()) {
    messages.back().text += "\n\n" + summary;
    summary.clear();
  }
  for (const RUNOMessage& message : messages) m_reporter.ShowMessage(message);
  return summary;
}

int CRUNOFetchSession::ShowMessage(const RUNOMessage& message) {
  if (OnGuiThread()) return m_reporter.ShowMessage(message);
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_messages.push_back(message);
  return answerOK;
}

void CRUNOFetchSession::ShowProgress(const std::string& text) {
  if (!m_pProgress || m_bCancelled.load()) return;
  if (OnGuiThread()) {
    m_pProgress->ShowText(text);
    return;
  }
  QMetaObject::invokeMethod(
      m_pContext,
      [this, text] {
        if (m_pProgress && !m_bCancelled.load()) m_pProgress->ShowText(text);
      },
      Qt::QueuedConnection);
}

void CRUNOFetchSession::ShowNote(const std::string& text) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_notes.push_back(text);
  }
  ShowProgress(text);
}

void CRUNOFetchSession::Run(const std::function<void()>& work) {
  // The control clears its cancel when a call begins, so a cancel that came before is
  // passed on again here, where the transfer is about to start.
  if (m_bCancelled.load() && m_pControl) m_pControl->Cancel();
  work();
}
