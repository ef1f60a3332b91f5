// The options dialog, driven through its real widgets: the drive list and its selection,
// the port checks and their messages, OK and Cancel, the masked password.
#include <cdio/cdio.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <vector>

#include "catalogue/irunoreporter.h"
#include "runoguitest.h"
#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"
#include "ui/crunooptionsdlg.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNumberMessage = QStringLiteral("正の整数を入力してください。");
const QString kRangeMessage = QStringLiteral("0 から 65535 までの整数を入力してください。");

QStringList Entries(const QComboBox* combo) {
  QStringList entries;
  for (int i = 0; i < combo->count(); ++i) entries.append(combo->itemText(i));
  return entries;
}

}  // namespace

class TstOptionsDlg final : public QObject {
  Q_OBJECT

 private slots:
  void init();

  void driveSelection_data();
  void driveSelection();
  void listsTheDrivesLibcdioFinds();
  void port_data();
  void port();
  void typedLettersNeverReachThePort();
  void portMessageIsAMessageBoxWithoutReporter();
  void cancelChangesNothing();
  void okWithUnchangedFieldsSavesTheSameValues();
  void passwordIsMasked();
  void execReturnsOkAndCancel();

 private:
  // A dialog on the given drives, shown (not run modally) so a test can press its buttons.
  std::unique_ptr<CRUNOOptionsDlg> Open(const QStringList& drives);
  QWidget* Child(const char* name) { return m_pDialog->findChild<QWidget*>(QString::fromLatin1(name)); }
  void PressOK() { QTest::mouseClick(static_cast<QPushButton*>(Child("buttonOK")), Qt::LeftButton); }

  CRUNOSettings m_settings;
  CRecordingReporter m_reporter;
  CRUNOOptionsDlg* m_pDialog = nullptr;
};

std::unique_ptr<CRUNOOptionsDlg> TstOptionsDlg::Open(const QStringList& drives) {
  auto dialog = std::make_unique<CRUNOOptionsDlg>(nullptr);
  dialog->SetSettings(&m_settings);
  dialog->SetReporter(&m_reporter);
  dialog->SetDriveSource([drives] { return drives; });
  dialog->show();
  m_pDialog = dialog.get();
  return dialog;
}

void TstOptionsDlg::init() {
  QFile::remove(StorePath());
  CJXRegKey key;
  QCOMPARE(key.Create(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Close(), 0);
  m_settings = CRUNOSettings();
  m_reporter.Clear();
}

void TstOptionsDlg::driveSelection_data() {
  QTest::addColumn<QStringList>("drives");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QString>("selected");

  const QStringList two{u"/dev/sr1"_s, u"/dev/sr0"_s};
  const QStringList sorted{u"/dev/sr0"_s, u"/dev/sr1"_s};
  QTest::newRow("stored drive selected") << two << "/dev/sr1" << sorted << "/dev/sr1";
  QTest::newRow("case ignored") << two << "/DEV/SR1" << sorted << "/dev/sr1";
  QTest::newRow("drive gone: first") << two << "/dev/sr7" << sorted << "/dev/sr0";
  QTest::newRow("empty stored drive: first") << two << "" << sorted << "/dev/sr0";
  QTest::newRow("no drives") << QStringList{} << "" << QStringList{} << "";
  QTest::newRow("no drives, stored drive gone") << QStringList{} << "/dev/sr0" << QStringList{} << "";
  QTest::newRow("duplicates listed once")
      << QStringList{u"/dev/sr0"_s, u"/dev/sr0"_s} << u""_s << QStringList{u"/dev/sr0"_s} << u"/dev/sr0"_s;
  QTest::newRow("disc image kept") << two << "/home/taro/album.cue"
                                   << QStringList{u"/dev/sr0"_s, u"/dev/sr1"_s, u"/home/taro/album.cue"_s}
                                   << "/home/taro/album.cue";
  QTest::newRow("disc image kept without drives")
      << QStringList{} << u"/tmp/a.toc"_s << QStringList{u"/tmp/a.toc"_s} << u"/tmp/a.toc"_s;
}

void TstOptionsDlg::driveSelection() {
  QFETCH(QStringList, drives);
  QFETCH(QString, stored);
  QFETCH(QString, selected);
  m_settings.SetDrive(stored);
  auto dialog = Open(drives);
  auto* combo = qobject_cast<QComboBox*>(Child("comboDrive"));
  QVERIFY(combo != nullptr);
  QVERIFY(!combo->isEditable());
  QTEST(Entries(combo), "entries");
  QCOMPARE(combo->currentIndex() >= 0 ? combo->currentText() : QString(), selected);

  PressOK();
  QVERIFY(!dialog->isVisible());
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QCOMPARE(m_settings.GetDrive(), selected);
  QCOMPARE(CRUNOSettings().GetDrive(), selected);  // and saved
}

void TstOptionsDlg::listsTheDrivesLibcdioFinds() {
  QStringList expected;
  if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** device = devices; *device != nullptr; ++device) expected.append(QString::fromLocal8Bit(*device));
    cdio_free_device_list(devices);
  }
  expected.removeDuplicates();
  std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });
  QCOMPARE(CRUNOOptionsDlg::ListCdDrives().size(), expected.size());

  CRUNOOptionsDlg dialog(nullptr);
  dialog.SetSettings(&m_settings);
  dialog.show();
  QCOMPARE(Entries(dialog.findChild<QComboBox*>(u"comboDrive"_s)), expected);
}

void TstOptionsDlg::port_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<quint32>("port");
  QTest::addColumn<QString>("message");

  QTest::newRow("8080") << "8080" << true << 8080u << "";
  QTest::newRow("0") << "0" << true << 0u << "";
  QTest::newRow("65535") << "65535" << true << 65535u << "";
  QTest::newRow("blanks around digits") << " 80 " << true << 80u << "";
  QTest::newRow("65536") << "65536" << false << 0u << kRangeMessage;
  QTest::newRow("beyond 32 bits") << "4294967376" << false << 0u << kRangeMessage;
  QTest::newRow("beyond 64 bits") << "99999999999999999999999" << false << 0u << kRangeMessage;
  QTest::newRow("empty") << "" << false << 0u << kNumberMessage;
  QTest::newRow("blanks only") << "   " << false << 0u << kNumberMessage;
  QTest::newRow("sign") << "-1" << false << 0u << kNumberMessage;
}

void TstOptionsDlg::port() {
  QFETCH(QString, text);
  QFETCH(bool, accepted);
  QFETCH(QString, message);
  const QByteArray before = StoreText();
  m_settings.SetHostName(u"proxy.example"_s);
  auto dialog = Open({});
  auto* edit = qobject_cast<QLineEdit*>(Child("editPort"));
  QCOMPARE(edit->text(), u"0"_s);
  qobject_cast<QLineEdit*>(Child("editHostName"))->setText(u"other.example"_s);
  edit->setText(text);  // as pasted: the validator only filters typing
  PressOK();

  QCOMPARE(dialog->isVisible(), !accepted);
  if (accepted) {
    QVERIFY(m_reporter.Messages().empty());
    QTEST(m_settings.GetPort(), "port");
    QTEST(CRUNOSettings().GetPort(), "port");
    QCOMPARE(m_settings.GetHostName(), u"other.example"_s);
  } else {
    QCOMPARE(m_reporter.Messages().size(), size_t{1});
    QCOMPARE(QString::fromStdString(m_reporter.Messages()[0].text), message);
    QCOMPARE(m_reporter.Messages()[0].icon, RUNOMessage::iconExclamation);
    QCOMPARE(dialog->focusWidget(), edit);
    QCOMPARE(edit->selectedText(), edit->text());
    // Nothing reached the record or the store.
    QCOMPARE(m_settings.GetHostName(), u"proxy.example"_s);
    QCOMPARE(m_settings.GetPort(), 0u);
    QCOMPARE(StoreText(), before);
  }
}

void TstOptionsDlg::typedLettersNeverReachThePort() {
  auto dialog = Open({});
  auto* edit = qobject_cast<QLineEdit*>(Child("editPort"));
  edit->clear();
  edit->setFocus();
  QTest::keyClicks(edit, u"8a0-8 0"_s);
  QCOMPARE(edit->text(), u"8080"_s);
}

void TstOptionsDlg::portMessageIsAMessageBoxWithoutReporter() {
  CRUNOOptionsDlg dialog(nullptr);
  dialog.SetSettings(&m_settings);
  dialog.SetDriveSource([] { return QStringList(); });
  dialog.show();
  dialog.findChild<QLineEdit*>(u"editPort"_s)->setText(u"70000"_s);

  QString shown;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QTimer closer;
  connect(&closer, &QTimer::timeout, this, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      box->accept();
    }
  });
  closer.start(10);
  QTest::mouseClick(dialog.findChild<QPushButton*>(u"buttonOK"_s), Qt::LeftButton);
  QCOMPARE(shown, kRangeMessage);
  QCOMPARE(caption, u"RUNO"_s);
  QCOMPARE(icon, QMessageBox::Warning);
  QVERIFY(dialog.isVisible());
}

void TstOptionsDlg::cancelChangesNothing() {
  m_settings.SetDrive(u"/dev/sr0"_s);
  m_settings.SetHostName(u"h"_s);
  m_settings.SetPort(8080);
  m_settings.SetUserName(u"u"_s);
  m_settings.SetPassword(u"p"_s);
  QVERIFY(m_settings.Save());
  const QByteArray before = StoreText();

  auto dialog = Open({u"/dev/sr0"_s, u"/dev/sr1"_s});
  qobject_cast<QComboBox*>(Child("comboDrive"))->setCurrentIndex(1);
  qobject_cast<QLineEdit*>(Child("editHostName"))->setText(u"h2"_s);
  qobject_cast<QLineEdit*>(Child("editPort"))->setText(u"1"_s);
  qobject_cast<QLineEdit*>(Child("editUserName"))->setText(u"u2"_s);
  qobject_cast<QLineEdit*>(Child("editPassword"))->setText(u"p2"_s);
  QTest::mouseClick(static_cast<QPushButton*>(Child("buttonCancel")), Qt::LeftButton);

  QVERIFY(!dialog->isVisible());
  QCOMPARE(dialog->result(), int(QDialog::Rejected));
  QCOMPARE(m_settings.GetDrive(), u"/dev/sr0"_s);
  QCOMPARE(m_settings.GetHostName(), u"h"_s);
  QCOMPARE(m_settings.GetPort(), 8080u);
  QCOMPARE(m_settings.GetUserName(), u"u"_s);
  QCOMPARE(m_settings.GetPassword(), u"p"_s);
  QCOMPARE(StoreText(), before);

  // Opened again, it shows the record, not the abandoned edits.
  dialog->show();
  QCOMPARE(qobject_cast<QLineEdit*>(Child("editHostName"))->text(), u"h"_s);
  QCOMPARE(qobject_cast<QComboBox*>(Child("comboDrive"))->currentText(), u"/dev/sr0"_s);
}

void TstOptionsDlg::okWithUnchangedFieldsSavesTheSameValues() {
  m_settings.SetDrive(u"/dev/sr1"_s);
  m_settings.SetHostName(u"proxy.example"_s);
  m_settings.SetPort(3128);
  m_settings.SetUserName(u"taro"_s);
  m_settings.SetPassword(u"秘密"_s);
  auto dialog = Open({u"/dev/sr0"_s, u"/dev/sr1"_s});
  PressOK();
  QVERIFY(!dialog->isVisible());

  const CRUNOSettings stored;
  QCOMPARE(stored.GetDrive(), u"/dev/sr1"_s);
  QCOMPARE(stored.GetHostName(), u"proxy.example"_s);
  QCOMPARE(stored.GetPort(), 3128u);
  QCOMPARE(stored.GetUserName(), u"taro"_s);
  QCOMPARE(stored.GetPassword(), u"秘密"_s);
}

void TstOptionsDlg::passwordIsMasked() {
  m_settings.SetPassword(u"hunter2"_s);
  auto dialog = Open({});
  auto* edit = qobject_cast<QLineEdit*>(Child("editPassword"));
  QCOMPARE(edit->echoMode(), QLineEdit::Password);
  QCOMPARE(edit->text(), u"hunter2"_s);
  QVERIFY(!edit->displayText().contains(u"hunter2"_s));
  for (const QLineEdit* other : dialog->findChildren<QLineEdit*>())
    QVERIFY(!other->displayText().contains(u"hunter2"_s));
  for (const QLabel* label : dialog->findChildren<QLabel*>()) QVERIFY(!label->text().contains(u"hunter2"_s));
}

void TstOptionsDlg::execReturnsOkAndCancel() {
  CRUNOOptionsDlg dialog(nullptr);
  dialog.SetSettings(&m_settings);
  QCOMPARE(dialog.windowTitle(), u"環境設定"_s);
  for (const char* button : {"buttonOK", "buttonCancel"}) {
    QTimer::singleShot(0, &dialog, [&dialog, button] {
      QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), QByteArray(button) == "buttonOK" ? int(QDialog::Accepted) : int(QDialog::Rejected));
  }
  QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

RUNO_GUI_TEST_MAIN(TstOptionsDlg)

#include "tst_optionsdlg.moc"
