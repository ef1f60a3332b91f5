#include "kit/cjxtreeviewex.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>

CJXTreeViewEx::CJXTreeViewEx(QWidget* parent) : QTreeView(parent) {
  // The view's own drag helpers would fight ours.
  setAutoScroll(false);
  setAutoExpandDelay(-1);
}

CJXTreeViewEx::~CJXTreeViewEx() = default;

void CJXTreeViewEx::StartExpandTimer() {
  m_expandTimer.start(kExpandPeriod, this);
  m_nExpandTimer = kExpandTimer;
}

void CJXTreeViewEx::StopExpandTimer() {
  m_expandTimer.stop();
  m_nExpandTimer = 0;
}

void CJXTreeViewEx::OnBeginDrag() {
  m_bDragging = true;
  StartExpandTimer();
}

void CJXTreeViewEx::OnDragMove(const QPoint& viewportPos) {
  m_ptPointer = viewportPos;
  if (m_nExpandTimer) StopExpandTimer();
  if (m_bDragging) StartExpandTimer();
}

void CJXTreeViewEx::OnDragLeave() { m_bDragging = false; }

void CJXTreeViewEx::OnDrop() { m_bDragging = false; }

void CJXTreeViewEx::OnTimer(int id) {
  if (id != kExpandTimer) return;
  StopExpandTimer();
  if (!m_bDragging) return;
  const QModelIndex index = indexAt(m_ptPointer);
  if (index.isValid()) {
    // Expand, never toggle: an open item stays open.
    expand(index);
    StartExpandTimer();
  }
}

void CJXTreeViewEx::mousePressEvent(QMouseEvent* event) {
  // A right click only asks for the context menu (the platform sends that request); the
  // selection stays where it is.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QTreeView::mousePressEvent(event);
}

void CJXTreeViewEx::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  // Qt's auto-scroll, off for the drag's sake, is also what scrolls to the current item; that
  // part is done here. During a drag the view scrolls only by the pointer.
  if (current.isValid() && !m_bDragging) scrollTo(current);
}

void CJXTreeViewEx::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_expandTimer.timerId()) {
    OnTimer(kExpandTimer);
    return;
  }
  // The view's own timers (label editing, tooltips, delayed layout) carry on as usual.
  QTreeView::timerEvent(event);
}

CJXTreeViewEx2::CJXTreeViewEx2(QWidget* parent) : CJXTreeViewEx(parent) {}

CJXTreeViewEx2::~CJXTreeViewEx2() = default;

void CJXTreeViewEx2::StartScrollTimer(int period) {
  m_scrollTimer.start(period, this);
  m_nScrollTimer = kScrollTimer;
  m_nScrollInterval = period;
}

void CJXTreeViewEx2::StopScrollTimer() {
  m_scrollTimer.stop();
  m_nScrollTimer = 0;
}

void CJXTreeViewEx2::OnBeginDrag() {
  StartScrollTimer(kScrollPoll);
  CJXTreeViewEx::OnBeginDrag();
}

void CJXTreeViewEx2::OnDragMove(const QPoint& viewportPos) {
  if (m_nScrollTimer) StopScrollTimer();
  if (m_bDragging) StartScrollTimer(kScrollPoll);
  CJXTreeViewEx::OnDragMove(viewportPos);
}

void CJXTreeViewEx2::OnTimer(int id) {
  if (id != kScrollTimer) {
    CJXTreeViewEx::OnTimer(id);
    return;
  }
  StopScrollTimer();
  if (!m_bDragging) return;
  const QPoint p = GetPointerPos();
  const QRect client = viewport()->rect();
  QScrollBar* vbar = verticalScrollBar();
  QScrollBar* hbar = horizontalScrollBar();
  // The first rule that holds decides, so in a corner vertical scrolling wins.
  bool scrolled = true;
  if (p.y() < client.top() + kMargin && vbar->value() != vbar->minimum())
    vbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (p.y() > client.bottom() - kMargin && vbar->value() != vbar->maximum())
    vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  else if (p.x() < client.left() + kMargin && hbar->value() != hbar->minimum())
    hbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (p.x() > client.right() - kMargin && hbar->value() != hbar->maximum())
    hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  else
    scrolled = false;
  if (scrolled) {
    StartScrollTimer(kScrollRepeat);
    StopExpandTimer();
  } else {
    StartScrollTimer(kScrollPoll);
    if (!IsExpandTimerActive()) StartExpandTimer();
  }
}

void CJXTreeViewEx2::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_scrollTimer.timerId()) {
    OnTimer(kScrollTimer);
    return;
  }
  CJXTreeViewEx::timerEvent(event);
}
