#pragma once

#include <atomic>
#include <functional>

#include "catalogue/irunoreporter.h"
#include "disc/ccdaudio.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/irunocddbcontrol.h"

class QObject;

// One fetch of the disc dialog as one call on one worker thread: the drive commands and the
// network calls run there back to back while the GUI thread waits in a nested event loop
// (RunOffThread), so windows repaint and the progress bar moves.
//
// The fetch sees the session in place of its GUI parts: the messages, the choice among
// several discs, the disc editor and the progress run on the GUI thread, and the worker
// waits for them; the CD commands go to the drive on the worker. Calls made on the GUI
// thread itself (outside a fetch) go straight through.
//
// Cancel ends the fetch early: the network call in progress ends at once, every later one
// and every CD command not yet sent fails, and nothing more is shown but the progress.
class CRUNOFetchSession final : public IRUNOReporter,
                                public IRUNOCddbUI,
                                public IRUNOCddbRunner,
                                public IRUNOCdAudio,
                                public IRUNOFetchProgress {
 public:
  // All borrowed: the GUI thread's object the GUI parts run through, the message boxes,
  // the control's dialogs and the drive.
  CRUNOFetchSession(QObject* pGuiContext, IRUNOReporter& reporter, IRUNOCddbUI& ui, IRUNOCdAudio& cd)
      : m_pContext(pGuiContext), m_reporter(reporter), m_ui(ui), m_cd(cd) {}
  CRUNOFetchSession(const CRUNOFetchSession&) = delete;
  CRUNOFetchSession& operator=(const CRUNOFetchSession&) = delete;

  // The control whose network call Cancel ends, and what the fetch's end is told to.
  void SetControl(IRUNOCddbControl* pControl) { m_pControl = pControl; }
  void SetProgress(IRUNOFetchProgress* pProgress) { m_pProgress = pProgress; }

  // Runs `fetch` on a worker thread and returns when it has; from the GUI thread. A new
  // session: an earlier cancel no longer counts.
  void RunFetch(const std::function<void()>& fetch);
  // From the GUI thread, while RunFetch runs.
  void Cancel();
  bool IsCancelled() const { return m_bCancelled.load(); }

  // IRUNOReporter: a message once cancelled is not shown (answered Cancel).
  int ShowMessage(const RUNOMessage& message) override;
  // IRUNOCddbUI: once cancelled, no disc is chosen and the editor does not open.
  int ChooseDisc(const CRUNOCddbDiscs& discs) override;
  int EditDisc(CRUNOCddbDisc& disc, int flags) override;
  void ShowProgress(const std::string& text) override;
  // IRUNOCddbRunner: on the worker the network call runs there (cancelled at once when the
  // session is); on the GUI thread it goes to a worker of its own.
  void Run(const std::function<void()>& work) override;
  // IRUNOCdAudio: once cancelled, the commands but Close fail as a drive not ready would.
  std::uint32_t Open(const std::string& drive) override;
  std::uint32_t GetDeviceId() const override { return m_cd.GetDeviceId(); }
  std::uint32_t GetMediaIdentity(char* buffer, std::size_t size) override;
  std::uint32_t GetNumberOfTracks(int& count) override;
  std::uint32_t SetTimeFormatMsf() override;
  std::uint32_t GetTrackLength(int track, std::uint32_t& msf) override;
  std::uint32_t Close() override { return m_cd.Close(); }
  std::string ReadTableOfContents() override;
  RUNOCdText ReadCdText() override;
  bool IsLastTrackData() override { return !Dropped() && m_cd.IsLastTrackData(); }
  // IRUNOFetchProgress: always told, on the GUI thread; a line of the fetch's own (the cover
  // being asked for) goes where the control's progress lines go.
  void Finish() override;
  void ShowText(const std::string& text) override { ShowProgress(text); }

 private:
  // True on the worker of a session that has been cancelled.
  bool Dropped() const;

  QObject* m_pContext;
  IRUNOReporter& m_reporter;
  IRUNOCddbUI& m_ui;
  IRUNOCdAudio& m_cd;
  IRUNOCddbControl* m_pControl = nullptr;
  IRUNOFetchProgress* m_pProgress = nullptr;
  std::atomic<bool> m_bCancelled{false};
};
