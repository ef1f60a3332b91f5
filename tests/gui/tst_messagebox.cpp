// The program's one message box: the message's caption, text, icon and buttons as a
// QMessageBox over its owner, and the pressed button (or Escape) as the answer.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "kit/crunomessagebox.h"
#include "runoguitest.h"

// Drives CRUNOMessageBox::ShowMessage with real modal boxes and checks both how each box looked
// and which answer came back. ShowMessage does not return until the box is dismissed, so
// ShowAndPress starts a timer beforehand; its handler runs inside the box's own event loop, copies
// the box's properties into a CSeen and then presses a button. The table test pairs icons and
// button sets with a press and the expected answer, while followsItsOwner shows one
// CRUNOMessageBox repeatedly as its owner changes. The two metatype declarations let the message's
// types serve as table columns.
Q_DECLARE_METATYPE(RUNOMessage::Icon)
Q_DECLARE_METATYPE(RUNOMessage::Buttons)

namespace {

// What the user saw of a box, and what was done to it.
struct CSeen {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // Compared by address with the expected owner; nullptr stands for a box without a parent.
  QWidget* parent = nullptr;
  QString objectName;
};

// Shows `message` through `boxes` and, once the box is up, presses `press` (NoButton: Escape).
int ShowAndPress(CRUNOMessageBox& boxes, const RUNOMessage& message, QMessageBox::StandardButton press, CSeen& seen) {
  // Repeats rather than firing once, because the first tick may come before the box is up.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Stopped before the press, so that no later tick can press a second time.
    poll.stop();
    // Copied before the press, since the box is not to be relied on once it has been dismissed.
    seen = {box->windowTitle(),     box->text(),         box->icon(),
            box->standardButtons(), box->parentWidget(), box->objectName()};
    // A row that names a button must name one the box offers: QMessageBox::button() gives null for
    // the others.
    if (press == QMessageBox::NoButton)
      QTest::keyClick(box, Qt::Key_Escape);
    else
      box->button(press)->click();
  });
  poll.start();
  return boxes.ShowMessage(message);
}

}  // namespace

class TstMessageBox final : public QObject {
  Q_OBJECT

 private slots:
  void showsTheMessageAndAnswers_data();
  void showsTheMessageAndAnswers();
  void followsItsOwner();
};

void TstMessageBox::showsTheMessageAndAnswers_data() {
  QTest::addColumn<RUNOMessage::Icon>("icon");
  QTest::addColumn<RUNOMessage::Buttons>("buttons");
  QTest::addColumn<int>("press");
  QTest::addColumn<int>("boxIcon");
  QTest::addColumn<int>("boxButtons");
  QTest::addColumn<int>("answer");
  // Held as plain ints to match the int columns; `ok | cancel` then stays an int, where the enum's
  // own operator would give a flags type.
  const int ok = QMessageBox::Ok, cancel = QMessageBox::Cancel, yes = QMessageBox::Yes, no = QMessageBox::No;
  const int escape = QMessageBox::NoButton;
  QTest::newRow("none, OK") << RUNOMessage::iconNone << RUNOMessage::buttonsOK << ok << int(QMessageBox::NoIcon) << ok
                            << int(answerOK);
  QTest::newRow("information, OK") << RUNOMessage::iconInformation << RUNOMessage::buttonsOK << ok
                                   << int(QMessageBox::Information) << ok << int(answerOK);
  // With OK as the single button, Escape counts as pressing it and the answer is answerOK.
  QTest::newRow("stop, OK, Escape") << RUNOMessage::iconStop << RUNOMessage::buttonsOK << escape
                                    << int(QMessageBox::Critical) << ok << int(answerOK);
  QTest::newRow("exclamation, OK/Cancel, Cancel")
      << RUNOMessage::iconExclamation << RUNOMessage::buttonsOKCancel << cancel << int(QMessageBox::Warning)
      << (ok | cancel) << int(answerCancel);
  QTest::newRow("exclamation, OK/Cancel, Escape")
      << RUNOMessage::iconExclamation << RUNOMessage::buttonsOKCancel << escape << int(QMessageBox::Warning)
      << (ok | cancel) << int(answerCancel);
  QTest::newRow("question, Yes/No, Yes") << RUNOMessage::iconQuestion << RUNOMessage::buttonsYesNo << yes
                                         << int(QMessageBox::Question) << (yes | no) << int(answerYes);
  QTest::newRow("question, Yes/No, No") << RUNOMessage::iconQuestion << RUNOMessage::buttonsYesNo << no
                                        << int(QMessageBox::Question) << (yes | no) << int(answerNo);
  QTest::newRow("question, Yes/No/Cancel, No") << RUNOMessage::iconQuestion << RUNOMessage::buttonsYesNoCancel << no
                                               << int(QMessageBox::Question) << (yes | no | cancel) << int(answerNo);
  // With three buttons Escape means Cancel, not No.
  QTest::newRow("question, Yes/No/Cancel, Escape")
      << RUNOMessage::iconQuestion << RUNOMessage::buttonsYesNoCancel << escape << int(QMessageBox::Question)
      << (yes | no | cancel) << int(answerCancel);
}

void TstMessageBox::showsTheMessageAndAnswers() {
  QFETCH(RUNOMessage::Icon, icon);
  QFETCH(RUNOMessage::Buttons, buttons);
  QFETCH(int, press);
  QWidget owner;
  CRUNOMessageBox boxes(&owner);
  RUNOMessage message;
  message.caption = "CD 管理ツール";
  message.text = "新規.runo への変更を保存しますか?";
  message.icon = icon;
  message.buttons = buttons;
  CSeen seen;
  const int answer = ShowAndPress(boxes, message, static_cast<QMessageBox::StandardButton>(press), seen);
  // The message was filled from narrow literals, so comparing with UTF-16 text also checks that
  // Japanese survives the conversion.
  QCOMPARE(seen.caption, QStringLiteral("CD 管理ツール"));
  QCOMPARE(seen.text, QStringLiteral("新規.runo への変更を保存しますか?"));
  // QTEST compares with the named column of the current row, which is why boxIcon, boxButtons and
  // answer are not fetched above.
  QTEST(int(seen.icon), "boxIcon");
  QTEST(int(seen.buttons), "boxButtons");
  QCOMPARE(seen.parent, &owner);
  QCOMPARE(seen.objectName, QStringLiteral("messageBox"));
  QTEST(answer, "answer");
}

void TstMessageBox::followsItsOwner() {
  QWidget first;
  QWidget second;
  // Built without an owner, so the first box must have no parent. The widgets are declared earlier
  // and therefore outlive this object.
  CRUNOMessageBox boxes;
  RUNOMessage message;
  message.caption = "RUNO";
  message.text = "text";
  CSeen seen;
  // Icon and buttons keep their defaults here; the default set has to contain OK for this press to
  // work.
  QCOMPARE(ShowAndPress(boxes, message, QMessageBox::Ok, seen), int(answerOK));
  QCOMPARE(seen.parent, static_cast<QWidget*>(nullptr));
  boxes.SetOwner(&first);
  ShowAndPress(boxes, message, QMessageBox::Ok, seen);
  QCOMPARE(seen.parent, &first);
  // Replaces the first owner; the next box must hang on the second, which shows that the parent is
  // chosen at each ShowMessage.
  boxes.SetOwner(&second);
  ShowAndPress(boxes, message, QMessageBox::Ok, seen);
  QCOMPARE(seen.parent, &second);
}

RUNO_GUI_TEST_MAIN(TstMessageBox)

#include "tst_messagebox.moc"
