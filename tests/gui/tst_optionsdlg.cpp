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
#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"
#include "testhome.h"
#include "ui/crunooptionsdlg.h"

namespace {

const QString kNumberMessage = QStringLiteral("正の整数を入力してください。");
const QString kRangeMessage = QStringLiteral("0 から 65535 までの整数を入力してください。");

class CRecordingReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    messages.push_back(message);
    return answerOK;
  }
  std::vector<RUNOMessage> messages;
};

QString StorePath() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "JX", "RUNO").fileName(); }

QByteArray StoreText() {
  QFile file(StorePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
  m_reporter.messages.clear();
}

void TstOptionsDlg::driveSelection_data() {
  QTest::addColumn<QStringList>("drives");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QString>("selected");

  const QStringList two{"/dev/sr1", "/dev/sr0"};
  const QStringList sorted{"/dev/sr0", "/dev/sr1"};
  QTest::newRow("stored drive selected") << two << "/dev/sr1" << sorted << "/dev/sr1";
  QTest::newRow("case ignored") << two << "/DEV/SR1" << sorted << "/dev/sr1";
  QTest::newRow("drive gone: first") << two << "/dev/sr7" << sorted << "/dev/sr0";
  QTest::newRow("empty stored drive: first") << two << "" << sorted << "/dev/sr0";
  QTest::newRow("no drives") << QStringList{} << "" << QStringList{} << "";
  QTest::newRow("no drives, stored drive gone") << QStringList{} << "/dev/sr0" << QStringList{} << "";
  QTest::newRow("duplicates listed once")
      << QStringList{"/dev/sr0", "/dev/sr0"} << "" << QStringList{"/dev/sr0"} << "/dev/sr0";
  QTest::newRow("disc image kept") << two << "/home/taro/album.cue"
                                   << QStringList{"/dev/sr0", "/dev/sr1", "/home/taro/album.cue"}
                                   << "/home/taro/album.cue";
  QTest::newRow("disc image kept without drives")
      << QStringList{} << "/tmp/a.toc" << QStringList{"/tmp/a.toc"} << "/tmp/a.toc";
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
  QCOMPARE(Entries(dialog.findChild<QComboBox*>("comboDrive")), expected);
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
  m_settings.SetHostName("proxy.example");
  auto dialog = Open({});
  auto* edit = qobject_cast<QLineEdit*>(Child("editPort"));
  QCOMPARE(edit->text(), QString("0"));
  qobject_cast<QLineEdit*>(Child("editHostName"))->setText("other.example");
  edit->setText(text);  // as pasted: the validator only filters typing
  PressOK();

  QCOMPARE(dialog->isVisible(), !accepted);
  if (accepted) {
    QVERIFY(m_reporter.messages.empty());
    QTEST(m_settings.GetPort(), "port");
    QTEST(CRUNOSettings().GetPort(), "port");
    QCOMPARE(m_settings.GetHostName(), QString("other.example"));
  } else {
    QCOMPARE(m_reporter.messages.size(), size_t{1});
    QCOMPARE(QString::fromStdString(m_reporter.messages[0].text), message);
    QCOMPARE(m_reporter.messages[0].icon, RUNOMessage::iconExclamation);
    QCOMPARE(dialog->focusWidget(), edit);
    QCOMPARE(edit->selectedText(), edit->text());
    // Nothing reached the record or the store.
    QCOMPARE(m_settings.GetHostName(), QString("proxy.example"));
    QCOMPARE(m_settings.GetPort(), 0u);
    QCOMPARE(StoreText(), before);
  }
}

void TstOptionsDlg::typedLettersNeverReachThePort() {
  auto dialog = Open({});
  auto* edit = qobject_cast<QLineEdit*>(Child("editPort"));
  edit->clear();
  edit->setFocus();
  QTest::keyClicks(edit, "8a0-8 0");
  QCOMPARE(edit->text(), QString("8080"));
}

void TstOptionsDlg::portMessageIsAMessageBoxWithoutReporter() {
  CRUNOOptionsDlg dialog(nullptr);
  dialog.SetSettings(&m_settings);
  dialog.SetDriveSource([] { return QStringList(); });
  dialog.show();
  dialog.findChild<QLineEdit*>("editPort")->setText("70000");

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
  QTest::mouseClick(dialog.findChild<QPushButton*>("buttonOK"), Qt::LeftButton);
  QCOMPARE(shown, kRangeMessage);
  QCOMPARE(caption, QString("RUNO"));
  QCOMPARE(icon, QMessageBox::Warning);
  QVERIFY(dialog.isVisible());
}

void TstOptionsDlg::cancelChangesNothing() {
  m_settings.SetDrive("/dev/sr0");
  m_settings.SetHostName("h");
  m_settings.SetPort(8080);
  m_settings.SetUserName("u");
  m_settings.SetPassword("p");
  QVERIFY(m_settings.Save());
  const QByteArray before = StoreText();

  auto dialog = Open({"/dev/sr0", "/dev/sr1"});
  qobject_cast<QComboBox*>(Child("comboDrive"))->setCurrentIndex(1);
  qobject_cast<QLineEdit*>(Child("editHostName"))->setText("h2");
  qobject_cast<QLineEdit*>(Child("editPort"))->setText("1");
  qobject_cast<QLineEdit*>(Child("editUserName"))->setText("u2");
  qobject_cast<QLineEdit*>(Child("editPassword"))->setText("p2");
  QTest::mouseClick(static_cast<QPushButton*>(Child("buttonCancel")), Qt::LeftButton);

  QVERIFY(!dialog->isVisible());
  QCOMPARE(dialog->result(), int(QDialog::Rejected));
  QCOMPARE(m_settings.GetDrive(), QString("/dev/sr0"));
  QCOMPARE(m_settings.GetHostName(), QString("h"));
  QCOMPARE(m_settings.GetPort(), 8080u);
  QCOMPARE(m_settings.GetUserName(), QString("u"));
  QCOMPARE(m_settings.GetPassword(), QString("p"));
  QCOMPARE(StoreText(), before);

  // Opened again, it shows the record, not the abandoned edits.
  dialog->show();
  QCOMPARE(qobject_cast<QLineEdit*>(Child("editHostName"))->text(), QString("h"));
  QCOMPARE(qobject_cast<QComboBox*>(Child("comboDrive"))->currentText(), QString("/dev/sr0"));
}

void TstOptionsDlg::okWithUnchangedFieldsSavesTheSameValues() {
  m_settings.SetDrive("/dev/sr1");
  m_settings.SetHostName("proxy.example");
  m_settings.SetPort(3128);
  m_settings.SetUserName("taro");
  m_settings.SetPassword("秘密");
  auto dialog = Open({"/dev/sr0", "/dev/sr1"});
  PressOK();
  QVERIFY(!dialog->isVisible());

  const CRUNOSettings stored;
  QCOMPARE(stored.GetDrive(), QString("/dev/sr1"));
  QCOMPARE(stored.GetHostName(), QString("proxy.example"));
  QCOMPARE(stored.GetPort(), 3128u);
  QCOMPARE(stored.GetUserName(), QString("taro"));
  QCOMPARE(stored.GetPassword(), QString("秘密"));
}

void TstOptionsDlg::passwordIsMasked() {
  m_settings.SetPassword("hunter2");
  auto dialog = Open({});
  auto* edit = qobject_cast<QLineEdit*>(Child("editPassword"));
  QCOMPARE(edit->echoMode(), QLineEdit::Password);
  QCOMPARE(edit->text(), QString("hunter2"));
  QVERIFY(!edit->displayText().contains("hunter2"));
  for (const QLineEdit* other : dialog->findChildren<QLineEdit*>()) QVERIFY(!other->displayText().contains("hunter2"));
  for (const QLabel* label : dialog->findChildren<QLabel*>()) QVERIFY(!label->text().contains("hunter2"));
}

void TstOptionsDlg::execReturnsOkAndCancel() {
  CRUNOOptionsDlg dialog(nullptr);
  dialog.SetSettings(&m_settings);
  QCOMPARE(dialog.windowTitle(), QString("環境設定"));
  for (const char* button : {"buttonOK", "buttonCancel"}) {
    QTimer::singleShot(
        0, &dialog, [&dialog, button] { QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton); });
    QCOMPARE(dialog.exec(), QByteArray(button) == "buttonOK" ? int(QDialog::Accepted) : int(QDialog::Rejected));
  }
  QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

int main(int argc, char** argv) {
  CTestHome home;
  QApplication app(argc, argv);
  TstOptionsDlg test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_optionsdlg.moc"
