#pragma once

#include <QDialog>
#include <exception>
#include <functional>

class CJXProgressBar;
class QLabel;
class QTimer;

// Modal "busy" dialog shown while the program talks to the CDDB server. It also starts the
// work: 50 ms after it opens it calls the work function given by SetTarget, on the GUI thread,
// inside its own modal loop. The work ends the dialog with Finish; blocking calls inside the
// work go through RunOffThread so that the busy bar keeps moving meanwhile.
//
// The dialog object is made once and run for every fetch; the bar keeps its animation state
// between runs.
class CRUNOProgressDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOProgressDlg)

 public:
  explicit CRUNOProgressDlg(QWidget* parent = nullptr);
  ~CRUNOProgressDlg() override;

  // The window that asked for the work (borrowed) and the work to run once the dialog is up.
  void SetTarget(QWidget* pTargetWnd, std::function<void()> work);

  // Shows the dialog modally and runs the work in it; returns the dialog's result (Accepted
  // once Finish has closed it). If the work threw, the exception is rethrown here, after the
  // dialog has closed.
  int RunModal();

  // Ends the display: with 1 the bar gets the focus and the dialog is repainted at once; in
  // every case the dialog waits 50 ms so the last picture can be seen, then closes as accepted.
  void Finish(int n);

  CJXProgressBar* GetBar() const { return m_pBar; }
  // True from the moment the work has been started until it has returned.
  bool IsWorking() const { return m_bWorking; }

 public slots:
  // Refused while the work runs: the dialog can be closed only by Finish.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnInitDialog();
  void RunWork();

  CJXProgressBar* m_pBar = nullptr;
  QLabel* m_pText = nullptr;
  QLabel* m_pStatus = nullptr;
  QTimer* m_pStartTimer = nullptr;
  QWidget* m_pTargetWnd = nullptr;
  std::function<void()> m_work;
  std::exception_ptr m_error;
  bool m_bWorking = false;
};
