#include "kit/crunomessagebox.h"

#include <QMessageBox>
#include <QShowEvent>
#include <QString>

#include "kit/cjxcenterwindow.h"

namespace {

// A message box that stands centred over its owner's window. Its size is settled only in its
// own show event, so the place is set right after, before the window is mapped.
class CCenteredBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (!event->spontaneous()) CJXCenterWindow(this, parentWidget());
  }
};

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
  CCenteredBox box(BoxIcon(message.icon), QString::fromUtf8(message.caption), QString::fromUtf8(message.text),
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
