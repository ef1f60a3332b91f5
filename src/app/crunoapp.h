#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "kit/crunomessagebox.h"
#include "settings/crunorecentfilelist.h"

class CRUNODoc;
class CRUNOFrame;
class CRUNOInstanceChannel;
class CRUNOQuitSignals;
class IRUNOReporter;
class QLockFile;

// The application object: brings the program up (one copy per user, the settings root, the
// recent-file list, the main window with its first catalogue) and down again.
class CRUNOApp final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOApp)

 public:
  static constexpr const char* kLockName = "RUNO";
  static constexpr int kRecentFiles = 4;
  static constexpr int kRecentDisplayLength = 30;

  explicit CRUNOApp(QObject* parent = nullptr);
  ~CRUNOApp() override;

  // Messages of the document go here instead of message boxes (tests).
  void SetReporter(IRUNOReporter* reporter) { m_pReporter = reporter; }

  // The start-up steps; `arguments` are the program's arguments without its name. False
  // when the program is to end at once: another copy runs (it was handed the request: its
  // window comes up and opens the named file), or a quit signal came while a start-up message
  // box stood. A named file that can't be read is reported over the window, which stays open
  // with the empty catalogue.
  bool InitInstance(const QStringList& arguments);
  // Shut-down: writes the recent-file list back; returns the exit code.
  int ExitInstance(int code = 0);
  // The exit code after InitInstance returned false: 1 when another copy runs but could not
  // be handed the request (said in a box), else 0.
  int GetStartExitCode() const { return m_nStartExitCode; }
  // How long a second start tries to reach the running copy (it may be starting too).
  void SetHandOverWait(int ms) { m_nHandOverWaitMs = ms; }

  // A request of another start: the window comes up (restored when minimised) and, with a
  // path, opens that file after the usual question about unsaved changes. While a dialog, a
  // menu or a mouse drag is under way, or start-up is not done, the file waits until it is over.
  void OnHandOver(const QString& path);
  // True while a handed-over file waits.
  bool IsOpenPending() const { return !m_strPendingOpen.isEmpty(); }

  CRUNODoc* GetDocument() const { return m_pDoc.get(); }
  CRUNOFrame* GetMainFrame() const { return m_pFrame.get(); }
  CRUNORecentFileList& GetRecentFileList() { return m_recentFiles; }
  // Loads Qt's own Japanese texts (its buttons, the file dialog) once for the whole run;
  // false when the translation is not installed.
  static bool InstallQtTranslations();
  // Where the single-instance lock lives: the user's runtime folder.
  static QString LockFilePath();

 private:
  std::unique_ptr<QLockFile> m_pLock;
  std::unique_ptr<CRUNODoc> m_pDoc;
  std::unique_ptr<CRUNOFrame> m_pFrame;
  std::unique_ptr<CRUNOQuitSignals> m_pQuitSignals;  // while the program runs
  std::unique_ptr<CRUNOInstanceChannel> m_pChannel;  // while the program runs
  QString m_strPendingOpen;                          // a handed-over file waiting for a dialog to close
  CRUNOMessageBox m_reporter;
  IRUNOReporter* m_pReporter = nullptr;
  CRUNORecentFileList m_recentFiles{kRecentFiles, kRecentDisplayLength};
  bool m_bStarted = false;
  int m_nStartExitCode = 0;
  int m_nHandOverWaitMs = 3000;
};
