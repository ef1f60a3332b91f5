#pragma once

#include <QMainWindow>

class QAction;
class QToolBar;
class QWidget;

// A main window with a full-screen mode: the full-screen command drops the title bar, the border
// and the menu bar and fills the screen; the same command, or restoring the window through the
// window manager, brings them back in the window state from before. A one-button toolbar with
// the toggle stays available in both modes.
class CJXFrameWndEx : public QMainWindow {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CJXFrameWndEx)

 public:
  // The window manager's commands on the window that the frame takes part in.
  enum class SysCommand { Restore };

  explicit CJXFrameWndEx(QWidget* parent = nullptr);
  ~CJXFrameWndEx() override;

  bool IsFullScreen() const { return m_bFullScreen; }
  QToolBar* GetFullScreenBar() const { return m_wndFullScreenBar; }

  // Toggles the mode (the full-screen command).
  void OnFullScreen();
  // A window manager's command: restore leaves full-screen mode instead; true when it was
  // handled so.
  bool OnSysCommand(SysCommand command);

 protected:
  // Builds the full-screen toolbar with `toggle` as its one button; the derived frame calls
  // it once its main toolbar exists and docks the bar itself.
  void CreateFullScreenBar(QAction* toggle);
  void changeEvent(QEvent* event) override;

 private:
  bool m_bFullScreen = false;
  QToolBar* m_wndFullScreenBar = nullptr;
  QWidget* m_pSavedMenu = nullptr;  // the menu bar, hidden while in full-screen mode
  Qt::WindowStates m_nSavedShowCmd;
  bool m_bHasSavedShowCmd = false;
  bool m_bSwitching = false;
  bool m_bMinimizedInFullScreen = false;
};
