#include "kit/crunomessagebox.h"

#include <QMessageBox>
#include <QString>

namespace {

QMessageBox::Icon BoxIcon(RUNOMessage::Icon icon) {
  switch (icon) {
    case RUNOMessage::iconInformation:
      return QMessageBox::Information;
    case RUNOMessage::iconExclamation:
      return QMessageBox::Warning;
    case RUNOMessage::iconStop:
      return QMessageBox::Critical;
    case RUNOMessage::iconQuestion:
      return QMessageBox::Question;
    case RUNOMessage::iconNone:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(RUNOMessage::Buttons buttons) {
  switch (buttons) {
    case RUNOMessage::buttonsOK:
      return QMessageBox::Ok;
    case RUNOMessage::buttonsOKCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case RUNOMessage::buttonsYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case RUNOMessage::buttonsYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

}  // namespace

int CRUNOMessageBox::ShowMessage(const RUNOMessage& message) {
  QMessageBox box(BoxIcon(message.icon), QString::fromUtf8(message.caption), QString::fromUtf8(message.text),
                  BoxButtons(message.buttons), m_pOwner);
  box.setObjectName(QStringLiteral("messageBox"));
  switch (box.exec()) {
    case QMessageBox::Ok:
      return answerOK;
    case QMessageBox::Yes:
      return answerYes;
    case QMessageBox::No:
      return answerNo;
    default:
      return answerCancel;  // Cancel, or the box closed by Escape
  }
}
