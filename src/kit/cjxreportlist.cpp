#include "kit/cjxreportlist.h"

#include <QKeyEvent>

QModelIndex CJXReportList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // In a report list Home and End go to the first and last row, as Ctrl+Home and Ctrl+End
  // do, instead of the first and last column.
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  return QTableView::moveCursor(action, modifiers);
}

void CJXReportList::keyPressEvent(QKeyEvent* event) {
  // Ctrl+Home and Ctrl+End select the first and last row as Home and End do; the table would
  // only move its cursor there, leaving the selection behind.
  if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) && event->modifiers() == Qt::ControlModifier) {
    QKeyEvent plain(event->type(), event->key(), Qt::NoModifier, event->text(), event->isAutoRepeat(),
                    static_cast<ushort>(event->count()));
    QTableView::keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
    return;
  }
  QTableView::keyPressEvent(event);
}
