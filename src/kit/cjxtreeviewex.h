#pragma once

#include <QBasicTimer>
#include <QPoint>
#include <QTreeView>

class QMouseEvent;
class QTimerEvent;

// A tree view that helps while something is dragged over it. During a drag that started in
// this view, the item under the pointer is expanded after the pointer has rested on it for a
// second. A right click does not move the selection; it only asks for the context menu. The
// current item is kept in view however it moves (keys, commands).
//
// The derived view starts its drag with OnBeginDrag(), reports every drag movement over the
// view with OnDragMove() and ends the drag state with OnDragLeave() or OnDrop().
class CJXTreeViewEx : public QTreeView {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CJXTreeViewEx)

 public:
  static constexpr int kExpandTimer = 2;
  static constexpr int kExpandPeriod = 1000;

  explicit CJXTreeViewEx(QWidget* parent = nullptr);
  ~CJXTreeViewEx() override;

  bool IsDragging() const { return m_bDragging; }
  bool IsExpandTimerActive() const { return m_nExpandTimer != 0; }
  // Where the pointer was last seen during the drag, in viewport coordinates.
  QPoint GetPointerPos() const { return m_ptPointer; }

  // What a firing kit timer does; timer events land here, and tests call it directly.
  virtual void OnTimer(int id);

 protected:
  void OnBeginDrag();
  // A movement of the pointer during the drag: every movement restarts the wait.
  virtual void OnDragMove(const QPoint& viewportPos);
  void OnDragLeave();
  void OnDrop();

  void StartExpandTimer();
  void StopExpandTimer();

  void mousePressEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  bool m_bDragging = false;

 private:
  unsigned int m_nExpandTimer = 0;
  QBasicTimer m_expandTimer;
  QPoint m_ptPointer;
};

// Adds scrolling by itself while the pointer is within 10 pixels of an edge during a drag:
// one line or column every 100 ms, checked once a second while the pointer is elsewhere.
// No item is expanded while the view scrolls.
class CJXTreeViewEx2 : public CJXTreeViewEx {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CJXTreeViewEx2)

 public:
  static constexpr int kScrollTimer = 3;
  static constexpr int kScrollPoll = 1000;
  static constexpr int kScrollRepeat = 100;
  static constexpr int kMargin = 10;

  explicit CJXTreeViewEx2(QWidget* parent = nullptr);
  ~CJXTreeViewEx2() override;

  bool IsScrollTimerActive() const { return m_nScrollTimer != 0; }
  int GetScrollInterval() const { return m_nScrollInterval; }
  void OnTimer(int id) override;

 protected:
  void OnBeginDrag();
  void OnDragMove(const QPoint& viewportPos) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void StartScrollTimer(int period);
  void StopScrollTimer();

  unsigned int m_nScrollTimer = 0;
  int m_nScrollInterval = 0;
  QBasicTimer m_scrollTimer;
};
