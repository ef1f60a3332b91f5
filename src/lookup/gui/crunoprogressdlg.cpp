#include "lookup/gui/crunoprogressdlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "kit/cjxcenterwindow.h"
#include "kit/cjxfixedframe.h"
#include "kit/cjxprogressbar.h"

namespace {
constexpr int kStartDelayMs = 50;  // the work starts this long after the dialog has opened
constexpr int kTickMs = 20;        // busy bar animation period
constexpr int kFinishWaitMs = 50;  // the last picture stays this long before the dialog closes
}  // namespace

CRUNOProgressDlg::CRUNOProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QString::fromUtf8("処理実行中"));
  setObjectName(QStringLiteral("progressDlg"));

  m_pText = new QLabel(QString::fromUtf8("サーバとデータ通信処理を実行しています。\nしばらくお待ちください。"), this);
  m_pText->setObjectName(QStringLiteral("messageLabel"));
  m_pStatus = new QLabel(this);
  m_pStatus->setObjectName(QStringLiteral("statusLabel"));
  m_pStatus->setAlignment(Qt::AlignCenter);
  m_pBar = new CJXProgressBar(this);
  m_pBar->setObjectName(QStringLiteral("progressBar"));
  m_pBar->setFixedHeight(fontMetrics().height());
  m_pBar->setMinimumWidth(fontMetrics().averageCharWidth() * 36);

  m_pCancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
  m_pCancel->setObjectName(QStringLiteral("cancelButton"));
  m_pCancel->setAutoDefault(false);
  m_pCancel->hide();
  connect(m_pCancel, &QPushButton::clicked, this, [this] { CancelWork(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pText);
  layout->addWidget(m_pStatus);
  layout->addWidget(m_pBar);
  layout->addWidget(m_pCancel, 0, Qt::AlignRight);
  // A fixed size: the window manager offers neither resizing nor maximising.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Precise too: a coarse timer may fire up to 5 % early, and the work must not start before the
  // dialog has stood its full delay.
  m_pStartTimer = new QTimer(this);
  m_pStartTimer->setSingleShot(true);
  m_pStartTimer->setTimerType(Qt::PreciseTimer);
  m_pStartTimer->setInterval(kStartDelayMs);
  connect(m_pStartTimer, &QTimer::timeout, this, &CRUNOProgressDlg::RunWork);

  // Precise, so the last picture stays at least its full time.
  m_pFinishTimer = new QTimer(this);
  m_pFinishTimer->setSingleShot(true);
  m_pFinishTimer->setTimerType(Qt::PreciseTimer);
  m_pFinishTimer->setInterval(kFinishWaitMs);
  connect(m_pFinishTimer, &QTimer::timeout, this, &CRUNOProgressDlg::accept);
}

CRUNOProgressDlg::~CRUNOProgressDlg() = default;

void CRUNOProgressDlg::SetTarget(QWidget* pTargetWnd, std::function<void()> work, std::function<void()> cancel) {
  m_pTargetWnd = pTargetWnd;
  m_work = std::move(work);
  m_cancel = std::move(cancel);
  m_bStartOnly = false;
}

void CRUNOProgressDlg::SetStartTarget(QWidget* pTargetWnd, std::function<void()> start, std::function<void()> cancel) {
  SetTarget(pTargetWnd, std::move(start), std::move(cancel));
  m_bStartOnly = true;
}

int CRUNOProgressDlg::RunModal() {
  m_error = nullptr;
  m_bCancelled = false;
  // A mouse user has the button that Esc is for the keyboard.
  m_pCancel->setVisible(m_bCancelButton && m_cancel);
  m_pCancel->setEnabled(true);
  const int nResult = exec();
  // A work started elsewhere is over for this dialog once its loop has ended (its end, or
  // the program quitting: the caller then waits for it).
  if (m_bStartOnly) m_bWorking = false;
  // When the program is told to quit every event loop ends, so the finishing timer may
  // never fire: the dialog goes now.
  if (isVisible()) {
    m_pFinishTimer->stop();
    hide();
  }
  if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
  return nResult;
}

void CRUNOProgressDlg::SetMessageText(const QString& text) { m_pText->setText(text); }

void CRUNOProgressDlg::SetStatusText(const QString& text) { m_pStatus->setText(text); }

void CRUNOProgressDlg::SetCancelButton(bool shown) { m_bCancelButton = shown; }

void CRUNOProgressDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    // Over the window that asked for the work, placed anew at every run, in a frame without
    // minimise, maximise or close button.
    CJXCenterWindow(this, m_pTargetWnd ? m_pTargetWnd : parentWidget());
    CJXFixedFrame(this);
    OnInitDialog();
  }
}

void CRUNOProgressDlg::OnInitDialog() {
  // The target window needs no disabling of its own: the dialog is modal, so the target gets no
  // input until Finish, and its caller starts no second work while one runs.
  if (m_pTargetWnd != nullptr && m_work) {
    m_pStartTimer->start();
    m_pBar->StartTimer(kTickMs);
  }
}

void CRUNOProgressDlg::RunWork() {
  if (!m_work || m_bWorking) return;
  m_bWorking = true;
  try {
    m_work();
    // Started elsewhere: it runs until its end calls Finish.
    if (m_bStartOnly) return;
  } catch (...) {
    // An exception must not cross the event loop; it is rethrown by RunModal.
    m_error = std::current_exception();
  }
  m_bWorking = false;
  // A work that failed or forgot to finish must not leave the modal dialog up for good.
  if (isVisible()) Finish(0);
}

void CRUNOProgressDlg::Finish(int n) {
  if (m_bStartOnly) m_bWorking = false;
  if (!isVisible()) {
    // Nothing left to show: no timer may outlive this run and end the next one.
    accept();
    return;
  }
  if (n == 1) {
    m_pBar->setFocus();
    repaint();
  }
  if (!m_pFinishTimer->isActive()) m_pFinishTimer->start();
}

bool CRUNOProgressDlg::CancelWork() {
  if (!m_cancel || m_bCancelled) return false;
  if (m_pStartTimer->isActive()) {
    // Not started yet: it never will be.
    m_bCancelled = true;
    m_pCancel->setEnabled(false);
    m_pStartTimer->stop();
    QDialog::reject();
    return true;
  }
  if (!m_bWorking) return false;
  m_bCancelled = true;
  // Asked once: the work ends when it has seen it.
  m_pCancel->setEnabled(false);
  m_cancel();
  return true;
}

void CRUNOProgressDlg::CancelAllWork() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dlg = qobject_cast<CRUNOProgressDlg*>(window)) dlg->CancelWork();
}

void CRUNOProgressDlg::reject() {
  if (m_bWorking || m_pStartTimer->isActive()) {
    CancelWork();
    return;
  }
  QDialog::reject();
}

void CRUNOProgressDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) != 0)
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    });
}

void CRUNOProgressDlg::closeEvent(QCloseEvent* event) {
  if (m_bWorking || m_pStartTimer->isActive()) {
    // Closed by the work's end, once it has seen the cancel.
    event->ignore();
    CancelWork();
    return;
  }
  QDialog::closeEvent(event);
}

void CRUNOProgressDlg::hideEvent(QHideEvent* event) {
  // The bar's timer ends with the dialog's window, as does a work that has not started yet.
  if (!event->spontaneous()) {
    m_pBar->StopTimer();
    m_pStartTimer->stop();
    m_pFinishTimer->stop();
  }
  QDialog::hideEvent(event);
}
