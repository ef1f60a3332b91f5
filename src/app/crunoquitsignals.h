#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the program in order when it is told to from outside: SIGTERM (the session ending, a
// kill), SIGINT and SIGHUP. A fetch in progress is cancelled first, so the end never waits
// for a server, then every event loop is told to end and start-up's counterpart (the
// recent-file list written back) runs as after a normal quit. The signal handler itself
// only writes a byte to a pipe; the rest runs on the GUI thread.
//
// The first object listens (a second one, while it lives, does nothing); it puts the signals
// back to their default when it goes.
class CRUNOQuitSignals final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOQuitSignals)

 public:
  explicit CRUNOQuitSignals(QObject* parent = nullptr);
  ~CRUNOQuitSignals() override;

  // What a quit signal does, callable from the GUI thread: cancels every fetch in progress
  // and makes every event loop end.
  static void Quit();
  // Whether a quit was asked since the listening object was made. Start-up asks after each
  // of its message boxes: a quit that ends a box before the main event loop runs would
  // otherwise be lost, since that loop starts afresh.
  static bool QuitAsked();

 private:
  void OnSignal();

  QSocketNotifier* m_pNotifier = nullptr;
};
