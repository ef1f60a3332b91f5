#pragma once

#include <QTableView>

class QKeyEvent;

// A table view used as a report list (the disc and track lists): Home and End, with or without
// Ctrl, select the first and last row instead of moving to the first and last column.
class CJXReportList : public QTableView {
 public:
  explicit CJXReportList(QWidget* parent = nullptr) : QTableView(parent) {}

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* event) override;
};
