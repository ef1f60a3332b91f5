#pragma once

#include "catalogue/irunoreporter.h"

class QWidget;

// Shows the document's messages as message boxes over the main window.
class CRUNOMessageReporter final : public IRUNOReporter {
 public:
  explicit CRUNOMessageReporter(QWidget* parent = nullptr) : m_pParent(parent) {}
  void SetParent(QWidget* parent) { m_pParent = parent; }
  int ShowMessage(const RUNOMessage& message) override;

 private:
  QWidget* m_pParent;
};
