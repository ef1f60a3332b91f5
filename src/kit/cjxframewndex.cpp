#include "kit/cjxframewndex.h"

#include <QAction>
#include <QEvent>
#include <QToolBar>

CJXFrameWndEx::CJXFrameWndEx(QWidget* parent) : QMainWindow(parent) {}

CJXFrameWndEx::~CJXFrameWndEx() = default;

void CJXFrameWndEx::CreateFullScreenBar(QAction* toggle) {
  m_wndFullScreenBar = new QToolBar(tr("フルスクリーン"), this);
  m_wndFullScreenBar->setObjectName(QStringLiteral("fullScreenBar"));
  m_wndFullScreenBar->setIconSize(QSize(16, 15));
  m_wndFullScreenBar->setAllowedAreas(Qt::AllToolBarAreas);
  m_wndFullScreenBar->addAction(toggle);
  m_wndFullScreenBar->show();
}

void CJXFrameWndEx::OnFullScreen() {
  m_bSwitching = true;
  if (!m_bFullScreen) {
    m_nSavedShowCmd = windowState() & ~Qt::WindowFullScreen;
    m_bHasSavedShowCmd = true;
    // The menu bar is only hidden, so the same menus with their pictures come back.
    m_pSavedMenu = menuWidget();
    if (m_pSavedMenu) m_pSavedMenu->hide();
    m_bFullScreen = true;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
  } else {
    if (m_pSavedMenu) m_pSavedMenu->show();
    m_pSavedMenu = nullptr;
    m_bFullScreen = false;
    setWindowState(m_bHasSavedShowCmd ? m_nSavedShowCmd : Qt::WindowNoState);
    m_bHasSavedShowCmd = false;
  }
  m_bSwitching = false;
}

bool CJXFrameWndEx::OnSysCommand(SysCommand command) {
  if (command == SysCommand::Restore && m_bFullScreen) {
    OnFullScreen();
    return true;
  }
  return false;
}

void CJXFrameWndEx::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || m_bSwitching || !m_bFullScreen) return;
  // The window manager took the window out of full screen (its restore command, or a
  // restore after minimising): that leaves the mode, as the restore entry would.
  // Some window systems bring a window that was minimised in full screen back in full
  // screen; restoring it from the task bar still leaves the mode.
  const Qt::WindowStates state = windowState();
  if (state & Qt::WindowMinimized) {
    m_bMinimizedInFullScreen = true;
    return;
  }
  const bool restoredFromMinimized = m_bMinimizedInFullScreen;
  m_bMinimizedInFullScreen = false;
  if (restoredFromMinimized || !(state & Qt::WindowFullScreen)) OnSysCommand(SysCommand::Restore);
}
