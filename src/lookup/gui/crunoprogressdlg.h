#pragma once

#include <QDialog>
#include <exception>
#include <functional>

class CJXProgressBar;
class QLabel;
class QPushButton;
class QTimer;

// Modal "busy" dialog shown while the program talks to the CDDB server. It also starts the
// work: 50 ms after it opens it calls the work function given by SetTarget, on the GUI thread,
// inside its own modal loop. The work ends the dialog with Finish. A work that runs on a
// worker thread is only started there (SetStartTarget), so the dialog's loop is the only one
// and the busy bar keeps moving meanwhile.
//
// Esc and the window's close request cancel the work when SetTarget was given a cancel
// function: before the work has started the dialog closes at once and the work never runs;
// while it runs the cancel function is called once and the dialog closes when the work
// returns. Without a cancel function the dialog can be closed only by the end of the work.
//
// The dialog object is made once and run for every fetch; the bar keeps its animation state
// between runs. It has a fixed size, no minimise or maximise button, and stands centred over
// the target window (else its parent) each time it opens.
class CRUNOProgressDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOProgressDlg)

 public:
  explicit CRUNOProgressDlg(QWidget* parent = nullptr);
  ~CRUNOProgressDlg() override;

  // The window that asked for the work (borrowed), the work to run once the dialog is up and
  // what stops it early (called on the GUI thread while the work runs; may be empty).
  void SetTarget(QWidget* pTargetWnd, std::function<void()> work, std::function<void()> cancel = {});
  // The same for a work that runs elsewhere (a worker thread): `start` only starts it and
  // returns, and the work counts as running until Finish, which its end calls on the GUI
  // thread. Esc and closing cancel it as above.
  void SetStartTarget(QWidget* pTargetWnd, std::function<void()> start, std::function<void()> cancel);

  // Shows the dialog modally and runs the work in it; returns the dialog's result (Accepted
  // once Finish has closed it). If the work threw, the exception is rethrown here, after the
  // dialog has closed.
  int RunModal();

  // Ends the display: with 1 the bar gets the focus and the dialog is repainted at once; in
  // every case the dialog stays 50 ms so the last picture can be seen, then closes as
  // accepted. Returns at once: a timer closes the dialog, the GUI thread does not wait.
  void Finish(int n);
  // The argument of Finish that gives the bar the focus and repaints at once.
  static constexpr int kFinishWithFocus = 1;

  // Cancels the work as Esc does (see above); false when there is nothing to cancel or no
  // cancel function.
  bool CancelWork();
  // True once the work of this run was cancelled.
  bool IsCancelled() const { return m_bCancelled; }
  // Cancels the work of every progress dialog that has some, as the program does when it
  // is told to quit.
  static void CancelAllWork();

  // The texts above the bar (the message and the status line below it), and the Cancel
  // button that cancels as Esc does: shown whenever the work can be cancelled (SetTarget was
  // given a cancel function), unless SetCancelButton(false) hides it.
  void SetMessageText(const QString& text);
  void SetStatusText(const QString& text);
  void SetCancelButton(bool shown);

  CJXProgressBar* GetBar() const { return m_pBar; }
  // True from the moment the work has been started until it has returned.
  bool IsWorking() const { return m_bWorking; }

 public slots:
  // Cancels the work (CancelWork) instead of closing while there is work to do.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A window manager that offers minimise on every dialog whatever it asks for (openbox
  // does): a minimised progress dialog comes straight back, as it is the only sign of the
  // work going on.
  void changeEvent(QEvent* event) override;

 private:
  void OnInitDialog();
  void RunWork();

  CJXProgressBar* m_pBar = nullptr;
  QLabel* m_pText = nullptr;
  QLabel* m_pStatus = nullptr;
  QPushButton* m_pCancel = nullptr;
  QTimer* m_pStartTimer = nullptr;
  QTimer* m_pFinishTimer = nullptr;
  QWidget* m_pTargetWnd = nullptr;
  std::function<void()> m_work;
  std::function<void()> m_cancel;
  std::exception_ptr m_error;
  bool m_bWorking = false;
  bool m_bStartOnly = false;  // the work only starts in m_work and runs until Finish
  bool m_bCancelled = false;
  bool m_bCancelButton = true;
};
