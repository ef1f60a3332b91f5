#pragma once

#include "catalogue/irunoreporter.h"

class QWidget;

// Shows the CD and CDDB messages as message boxes owned by a window (the disc dialog):
// the message's caption, text, icon and buttons, and the pressed button as RUNOAnswer.
class CRUNOMessageBox final : public IRUNOReporter {
 public:
  explicit CRUNOMessageBox(QWidget* pOwner) : m_pOwner(pOwner) {}
  int ShowMessage(const RUNOMessage& message) override;

 private:
  QWidget* m_pOwner;
};
