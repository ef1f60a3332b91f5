#pragma once

#include "catalogue/irunoreporter.h"

class QWidget;

// The program's one message box: shows a message's caption, text, icon and buttons as a
// QMessageBox over its owner window and gives back the pressed button as RUNOAnswer. The
// application, the options dialog and the disc dialog all report through it.
class CRUNOMessageBox final : public IRUNOReporter {
 public:
  explicit CRUNOMessageBox(QWidget* pOwner = nullptr) : m_pOwner(pOwner) {}
  // The window the boxes are shown over (the main window, once it exists).
  void SetOwner(QWidget* pOwner) { m_pOwner = pOwner; }
  int ShowMessage(const RUNOMessage& message) override;

 private:
  QWidget* m_pOwner;
};
