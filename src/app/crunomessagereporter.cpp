/*
 * Puts a message up as a modal QMessageBox over the parent widget, translating its icon and button
 * set to Qt's and the button that closed the box back to an answer code.
 */
#include "app/crunomessagereporter.h"

#include <QMessageBox>

int CRUNOMessageReporter::ShowMessage(const RUNOMessage& message) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (message.icon) {
    case RUNOMessage::iconInformation:
      icon = QMessageBox::Information;
      break;
    case RUNOMessage::iconExclamation:
      icon = QMessageBox::Warning;
      break;
    case RUNOMessage::iconStop:
      icon = QMessageBox::Critical;
      break;
    case RUNOMessage::iconQuestion:
      icon = QMessageBox::Question;
      break;
    case RUNOMessage::iconNone:
      break;
  }
  // This start value stays in force for a button set the switch doesn't name, so the box still has
  // a button to close it.
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (message.buttons) {
    case RUNOMessage::buttonsOK:
      buttons = QMessageBox::Ok;
      break;
    case RUNOMessage::buttonsOKCancel:
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case RUNOMessage::buttonsYesNo:
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    case RUNOMessage::buttonsYesNoCancel:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  QMessageBox box(icon, QString::fromStdString(message.caption), QString::fromStdString(message.text), buttons,
                  m_pParent);
  // exec runs its own event loop until the box closes. Escape counts as Cancel where there is one
  // and as No in a Yes/No box.
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return answerCancel;
    case QMessageBox::Yes:
      return answerYes;
    case QMessageBox::No:
      return answerNo;
    default:
      return answerOK;
  }
}
