#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/irunoreporter.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/irunocddbcontrol.h"

class QObject;

// One step of a fetch of the disc dialog (the look-up, or the completion of the chosen disc)
// on a worker thread, while the GUI thread goes on in the progress dialog's own modal loop.
// The worker never waits for the GUI thread: what the step reports is kept and shown on the
// GUI thread once it has returned (ShowMessages), its progress lines are posted to the GUI
// thread, and so is its end (the `done` of Start). The user's decisions between the steps
// (the choice, the editor) are the dialog's own, on the GUI thread.
//
// Cancel ends the step early: the network call in progress ends at once, every later one is
// cancelled as it starts, and nothing the step reports is shown.
class CRUNOFetchSession final : public IRUNOReporter,
                                public IRUNOCddbUI,
                                public IRUNOCddbRunner,
                                public IRUNOFetchProgress {
 public:
  // Borrowed: the GUI thread's object the posted calls run on, and the message boxes.
  CRUNOFetchSession(QObject* pGuiContext, IRUNOReporter& reporter) : m_pContext(pGuiContext), m_reporter(reporter) {}
  CRUNOFetchSession(const CRUNOFetchSession&) = delete;
  CRUNOFetchSession& operator=(const CRUNOFetchSession&) = delete;
  ~CRUNOFetchSession() override { Wait(); }

  // The control whose network call Cancel ends, and where the progress lines go (GUI thread).
  void SetControl(IRUNOCddbControl* pControl) { m_pControl = pControl; }
  void SetProgress(IRUNOFetchProgress* pProgress) { m_pProgress = pProgress; }

  // From the GUI thread: starts `step` on a worker; `done` runs on the GUI thread once it has
  // returned. A new step: an earlier cancel no longer counts and earlier messages are gone.
  // False (nothing started) while a step runs.
  bool Start(std::function<void()> step, std::function<void()> done);
  // From the GUI thread: waits until the worker of the last step has ended (the progress
  // dialog's loop ends early when the program quits).
  void Wait();
  // True from Start until the step has returned.
  bool IsRunning() const { return m_bRunning.load(); }
  // From the GUI thread, while a step runs.
  void Cancel();
  bool IsCancelled() const { return m_bCancelled.load(); }
  // From the GUI thread after Wait: shows what the step reported, in order, through the
  // reporter, the last box ending with a summary of the step's notes that it does not say
  // already; nothing once cancelled. A step that reported nothing shows no box for its notes:
  // they are returned instead (one a line; empty when a box took them, or none came).
  std::string ShowMessages();

  // IRUNOReporter: on the worker a message is kept and answered OK; on the GUI thread it is
  // shown at once.
  int ShowMessage(const RUNOMessage& message) override;
  // IRUNOCddbUI and IRUNOFetchProgress: a progress line, posted to the GUI thread; none once
  // cancelled. The end of a step is told through `done`.
  void ShowProgress(const std::string& text) override;
  // A note is a progress line that is also kept: ShowMessages adds the step's notes to the
  // last box it shows.
  void ShowNote(const std::string& text) override;
  void ShowText(const std::string& text) override { ShowProgress(text); }
  void Finish() override {}
  // IRUNOCddbRunner: the network call runs on the calling thread; a cancel that came before
  // it is passed on to the control as the call starts.
  void Run(const std::function<void()>& work) override;

 private:
  bool OnGuiThread() const;

  QObject* m_pContext;
  IRUNOReporter& m_reporter;
  IRUNOCddbControl* m_pControl = nullptr;
  IRUNOFetchProgress* m_pProgress = nullptr;
  std::thread m_worker;
  unsigned m_nStep = 0;  // the step last started; GUI thread only
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bCancelled{false};
  std::mutex m_mutex;  // guards m_messages between the worker and the GUI thread
  std::vector<RUNOMessage> m_messages;
  std::vector<std::string> m_notes;  // guarded by m_mutex as well
};
