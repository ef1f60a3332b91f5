/*
 * Runs Qt's file dialog modally and reduces its outcome to a single path, or an empty string.
 */
#include "kit/crunofiledialog.h"

#include <QFileDialog>

QString RUNOAskOpenFile(QWidget* parent, const QString& caption, const QString& filters, const QString& objectName) {
  QFileDialog dialog(parent, caption, QString(), filters);
  dialog.setObjectName(objectName);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // ExistingFile limits the choice to one file that exists, so the first selected entry is the
  // whole answer.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("開く(&O)"));
  dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("キャンセル"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}
