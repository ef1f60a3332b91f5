#pragma once

#include <QTableWidget>

class QKeyEvent;

// A table used as a report list (the disc and track lists): Home and End, with or without
// Ctrl, select the first and last row instead of moving to the first and last column.
class CJXReportList : public QTableWidget {
 public:
  explicit CJXReportList(QWidget* parent = nullptr) : QTableWidget(parent) {}

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* event) override;
};
