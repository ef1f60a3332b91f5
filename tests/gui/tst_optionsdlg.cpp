// The options dialog, driven through its real widgets: the drive list and its selection,
// the port checks and their messages, OK and Cancel, the masked password, and the page
// "CD データベース" with the look-up's sources, the CDDB address and server and the contact.
#include <cdio/cdio.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <vector>

#include "catalogue/irunoreporter.h"
#include "lookup/crunocddbcontrol.h"
#include "runoguitest.h"
#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"
#include "standinsource.h"
#include "ui/crunooptionsdlg.h"

using namespace Qt::StringLiterals;

namespace {

// The complaint for port text that is not a plain run of digits: empty, blanks, or a sign as in
// "-1".
const QString kNumberMessage = QStringLiteral("正の整数を入力してください。");
// The complaint for text that is digits but names a number above 65535, however long it is.
const QString kRangeMessage = QStringLiteral("0 から 65535 までの整数を入力してください。");

// init() writes this address into the installation data. The server field shows it while the user
// has set none, and pressing OK on it unchanged stores an empty server, not a copy.
const QString kInstalledServer = u"http://cddb.installed.example/~cddb/cddb.cgi"_s;

// The sources as the list shows them: name, then "+" when switched on or "-" when off.
QStringList Sources(const QListWidget* list) {
  // The item's text is a title for the user, so the source's id is taken from Qt::UserRole. A
  // ticked MusicBrainz row gives "mb+".
  QStringList sources;
  for (int i = 0; i < list->count(); ++i)
    sources.append(list->item(i)->data(Qt::UserRole).toString() +
                   (list->item(i)->checkState() == Qt::Checked ? u"+"_s : u"-"_s));
  return sources;
}

// The same notation for an order held by a settings object, so one expected list can be compared
// with both the page and the record.
QStringList Sources(const QList<CRUNOSettings::LookupSource>& order) {
  QStringList sources;
  for (const CRUNOSettings::LookupSource& source : order)
    sources.append(source.name + (source.enabled ? u"+"_s : u"-"_s));
  return sources;
}

// Goes past CRUNOSettings to the stored value itself, so a test can check the format on disk. A
// missing value reads as an empty string.
QString ReadStoredText(const QString& name) {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"JX"_s, u"RUNO"_s).value(name).toString();
}

// Lists the drop-down's items, not the text in its edit field, so a path that was merely typed
// does not appear here.
QStringList Entries(const QComboBox* combo) {
  QStringList entries;
  for (int i = 0; i < combo->count(); ++i) entries.append(combo->itemText(i));
  return entries;
}

}  // namespace

// Each test starts from the clean store made by init(), sets up m_settings, and lets Open() show a
// dialog working on that record. Widgets are found by object name and operated with simulated
// input. Results are checked in two places: m_settings for the record in memory, and a newly
// constructed CRUNOSettings for what was saved.
class TstOptionsDlg final : public QObject {
  Q_OBJECT

 private slots:
  void init();

  void driveSelection_data();
  void driveSelection();
  void driveIsTypedOrAnImageFile();
  void listsTheDrivesLibcdioFinds();
  void port_data();
  void port();
  void typedLettersNeverReachThePort();
  void portMessageIsAMessageBoxWithoutReporter();
  void cancelChangesNothing();
  void okWithUnchangedFieldsSavesTheSameValues();
  void passwordIsMasked();
  void execReturnsOkAndCancel();
  void lookupPageOnAFreshHome();
  void cddbNoteSaysWhichAddressIsUsed();
  void lookupPageSavesAndLoads_data();
  void lookupPageSavesAndLoads();
  void lookupPageChecks_data();
  void lookupPageChecks();
  void lookupPageListsARegisteredSource();
  void ctrlTabTurnsThePagesFromAnyField_data();
  void ctrlTabTurnsThePagesFromAnyField();

 private:
  // A dialog on the given drives, shown (not run modally) so a test can press its buttons.
  std::unique_ptr<CRUNOOptionsDlg> Open(const QStringList& drives);
  // Searches the dialog of the latest Open() call, so that dialog must still be alive. An unknown
  // name gives null.
  QWidget* Child(const char* name) { return m_pDialog->findChild<QWidget*>(QString::fromLatin1(name)); }
  QCheckBox* LookupAll() { return static_cast<QCheckBox*>(Child("checkLookupAll")); }
  void PressOK() { QTest::mouseClick(static_cast<QPushButton*>(Child("buttonOK")), Qt::LeftButton); }

  // The checked cast gives null when the named widget is missing or of another type.
  QListWidget* SourceList() { return qobject_cast<QListWidget*>(Child("listSources")); }
  QLineEdit* Edit(const char* name) { return qobject_cast<QLineEdit*>(Child(name)); }

  // Lives as long as the test object, so the configuration path put into the environment stays
  // usable throughout a run.
  CTempDir m_dir;
  // The record the dialog edits through a pointer. Assigning a new value to it therefore changes
  // what an open dialog sees.
  CRUNOSettings m_settings;
  // Takes the dialog's messages so that no modal box blocks the test; init() empties it.
  CRecordingReporter m_reporter;
  // Not owned: it points at the dialog whose unique_ptr Open() handed to the test.
  CRUNOOptionsDlg* m_pDialog = nullptr;
};

// The record, reporter and drive source go in before show(), because showing the dialog is what
// loads its fields; the tests that reopen a dialog rely on the same thing. The caller must keep
// the returned pointer for as long as it uses Child().
std::unique_ptr<CRUNOOptionsDlg> TstOptionsDlg::Open(const QStringList& drives) {
  auto dialog = std::make_unique<CRUNOOptionsDlg>(nullptr);
  dialog->SetSettings(&m_settings);
  dialog->SetReporter(&m_reporter);
  // The list is captured by copy, since the dialog may ask for the drives again after Open() has
  // returned.
  dialog->SetDriveSource([drives] { return drives; });
  dialog->show();
  m_pDialog = dialog.get();
  return dialog;
}

// Qt Test calls this before each test function, and for data-driven tests before each row, so no
// row sees the settings or messages of the one before.
void TstOptionsDlg::init() {
  // The installation data names a server of its own.
  const std::string config = m_dir.File("cddb.ini");
  // The user is left empty, so the installation supplies no mail address and the address field
  // starts out blank.
  WriteFileBytes(config, "[cddb]\nserver = " + kInstalledServer.toStdString() + "\nuser =\n");
  qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(config));
  // The old store has to go before m_settings is rebuilt below, because the default constructor
  // reads what is stored.
  QFile::remove(StorePath());
  CJXRegKey key;
  QCOMPARE(key.Create(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Close(), 0);
  m_settings = CRUNOSettings();
  m_reporter.Clear();
}

// "stored" is the drive in the record before the dialog opens. "selected" is both what the box
// then shows and what OK writes back, so a row also states how a stale setting is replaced.
void TstOptionsDlg::driveSelection_data() {
  QTest::addColumn<QStringList>("drives");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QString>("selected");

  // Given out of order on purpose, so that the expected entries prove the dialog sorts them.
  const QStringList two{u"/dev/sr1"_s, u"/dev/sr0"_s};
  const QStringList sorted{u"/dev/sr0"_s, u"/dev/sr1"_s};
  QTest::newRow("stored drive selected") << two << "/dev/sr1" << sorted << "/dev/sr1";
  // The match ignores case, and OK then saves the spelling of the list: "/DEV/SR1" becomes
  // "/dev/sr1".
  QTest::newRow("case ignored") << two << "/DEV/SR1" << sorted << "/dev/sr1";
  // A stored drive that is no longer present gives way to the first entry, so OK changes the
  // setting from /dev/sr7 to /dev/sr0.
  QTest::newRow("drive gone: first") << two << "/dev/sr7" << sorted << "/dev/sr0";
  QTest::newRow("empty stored drive: first") << two << "" << sorted << "/dev/sr0";
  QTest::newRow("no drives") << QStringList{} << "" << QStringList{} << "";
  // With nothing to fall back on, the vanished drive is dropped and OK stores an empty name.
  QTest::newRow("no drives, stored drive gone") << QStringList{} << "/dev/sr0" << QStringList{} << "";
  QTest::newRow("duplicates listed once")
      << QStringList{u"/dev/sr0"_s, u"/dev/sr0"_s} << u""_s << QStringList{u"/dev/sr0"_s} << u"/dev/sr0"_s;
  // Unlike the vanished /dev/sr7, a path to an image file is kept: it is added after the drives
  // and stays selected.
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
  QVERIFY(combo->isEditable());
  // QTEST compares with the current row's "entries" column directly, which is why that column is
  // not fetched above.
  QTEST(Entries(combo), "entries");
  // An empty drop-down has the current index -1, which counts here as nothing selected.
  QCOMPARE(combo->currentIndex() >= 0 ? combo->currentText() : QString(), selected);

  PressOK();
  QVERIFY(!dialog->isVisible());
  QCOMPARE(dialog->result(), int(QDialog::Accepted));
  QCOMPARE(m_settings.GetDrive(), selected);
  QCOMPARE(CRUNOSettings().GetDrive(), selected);  // and saved
}

// The drive box takes a typed path, and "参照..." names a disc image in it; OK keeps either.
void TstOptionsDlg::driveIsTypedOrAnImageFile() {
  m_settings.SetDrive(QString());
  const QString image = QString::fromStdString(m_dir.File("disc.cue"));
  auto dialog = Open({});
  // The hook stands in for the file chooser behind the browse button, which would otherwise wait
  // for a user.
  dialog->SetDriveFileHook([&] { return image; });
  auto* combo = qobject_cast<QComboBox*>(Child("comboDrive"));
  QCOMPARE(combo->currentText(), QString());
  QTest::mouseClick(static_cast<QPushButton*>(Child("buttonBrowseDrive")), Qt::LeftButton);
  QCOMPARE(combo->currentText(), image);
  PressOK();
  QCOMPARE(m_settings.GetDrive(), image);

  // Open() has already pointed m_pDialog at the new dialog when this assignment destroys the old
  // one. The old combo pointer dies with it and has to be looked up again.
  dialog = Open({u"/dev/sr0"_s});
  combo = qobject_cast<QComboBox*>(Child("comboDrive"));
  // Opened again, the image is on offer beside the drives, and chosen.
  QCOMPARE(combo->currentText(), image);
  combo->setFocus();
  // With the image's path selected, the typed text replaces it instead of being inserted into it.
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), u" /dev/sr9 "_s);
  PressOK();
  // The blanks typed on both sides are gone from the saved path.
  QCOMPARE(m_settings.GetDrive(), u"/dev/sr9"_s);
  // The two are /dev/sr0 and the disc image.
  QCOMPARE(combo->count(), 2);  // typing adds no entry of its own
}

// The expected list comes from libcdio on the machine running the test, so the test holds with
// several drives, one, or none.
void TstOptionsDlg::listsTheDrivesLibcdioFinds() {
  QStringList expected;
  // libcdio may return null when it finds no device; the expected list then stays empty.
  if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
    // The array ends with a null pointer; there is no separate count.
    for (char** device = devices; *device != nullptr; ++device) expected.append(QString::fromLocal8Bit(*device));
    cdio_free_device_list(devices);
  }
  expected.removeDuplicates();
  // Orders without regard to case and lets the exact spelling decide ties, so names differing only
  // in case still have one fixed order.
  std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });
  QCOMPARE(CRUNOOptionsDlg::ListCdDrives().size(), expected.size());

  // Built without Open(), because no drive source may be set here: the dialog has to use its own
  // search for drives. The record's drive is empty after init(), so no image joins the entries.
  CRUNOOptionsDlg dialog(nullptr);
  dialog.SetSettings(&m_settings);
  dialog.show();
  QCOMPARE(Entries(dialog.findChild<QComboBox*>(u"comboDrive"_s)), expected);
}

// The "port" column is read just for accepted rows; the 0u in the refused rows is a filler.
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
  // 4294967376 is 2^32 + 80, so a conversion cut to 32 bits would wrongly accept it as port 80.
  QTest::newRow("beyond 32 bits") << "4294967376" << false << 0u << kRangeMessage;
  // Too long even for a 64-bit number, yet still digits, so the message must be the one about the
  // range.
  QTest::newRow("beyond 64 bits") << "99999999999999999999999" << false << 0u << kRangeMessage;
  QTest::newRow("empty") << "" << false << 0u << kNumberMessage;
  QTest::newRow("blanks only") << "   " << false << 0u << kNumberMessage;
  // The sign makes this text other than digits, so it gets the number message, not the one about
  // the range.
  QTest::newRow("sign") << "-1" << false << 0u << kNumberMessage;
}

// Checks that OK is all or nothing: a refused port must also hold back the host name edited beside
// it.
void TstOptionsDlg::port() {
  QFETCH(QString, text);
  QFETCH(bool, accepted);
  QFETCH(QString, message);
  // Taken before the setter below, which changes the record in memory but not the store.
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
    // The user can correct the port at once: it has the focus, and its whole text is selected for
    // overtyping.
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
  // The field starts with "0", which would otherwise stay in front of the typed digits.
  edit->clear();
  edit->setFocus();
  // The validator drops the letter, the minus and the blank one key at a time, which leaves 8, 0,
  // 8, 0.
  QTest::keyClicks(edit, u"8a0-8 0"_s);
  QCOMPARE(edit->text(), u"8080"_s);
}

// Without a reporter the dialog opens a modal box, and the click on OK does not return until that
// box closes. The timer therefore has to be running before the click.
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
    // The timer fires inside the box's own event loop. Ticks that find no message box do nothing,
    // and the box is read before it is accepted.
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
  // The refused port keeps the dialog open here just as it does with a reporter.
  QVERIFY(dialog.isVisible());
}

// The record is saved first so that memory and store agree; afterwards both must be unchanged, the
// store byte for byte.
void TstOptionsDlg::cancelChangesNothing() {
  m_settings.SetDrive(u"/dev/sr0"_s);
  m_settings.SetHostName(u"h"_s);
  m_settings.SetPort(8080);
  m_settings.SetUserName(u"u"_s);
  m_settings.SetPassword(u"p"_s);
  QVERIFY(m_settings.Save());
  const QByteArray before = StoreText();

  auto dialog = Open({u"/dev/sr0"_s, u"/dev/sr1"_s});
  // Index 1 is /dev/sr1, a different drive from the stored one.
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

// The record is not saved before the dialog opens, so the values found in the store at the end
// were written by OK. The password also checks that text outside ASCII survives the round trip.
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
  // text() still returns the real password, which the dialog needs for saving; displayText() is
  // what appears on the screen.
  QCOMPARE(edit->text(), u"hunter2"_s);
  QVERIFY(!edit->displayText().contains(u"hunter2"_s));
  // Looks through the dialog's other edit fields and labels too, so the password cannot show up in
  // a place nobody thought of.
  for (const QLineEdit* other : dialog->findChildren<QLineEdit*>())
    QVERIFY(!other->displayText().contains(u"hunter2"_s));
  for (const QLabel* label : dialog->findChildren<QLabel*>()) QVERIFY(!label->text().contains(u"hunter2"_s));
}

// exec() blocks, so the click is queued beforehand with a zero timer and runs once the dialog's
// event loop starts. One dialog is used for the three rounds, which also shows that it can be run
// again.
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
  // Escape has to end the dialog in the same way as the cancel button.
  QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

// The page's note on the address says what the look-up does: the address set here wins, an
// empty one leaves the installation data's, and without either CDDB is not asked.
void TstOptionsDlg::cddbNoteSaysWhichAddressIsUsed() {
  // The label is found by the start of its text. If none matches, note stays empty and the first
  // check below fails.
  auto dialog = Open({});
  QString note;
  for (const QLabel* label : dialog->findChildren<QLabel*>())
    if (label->text().startsWith(u"CDDB サーバはアドレスのない"_s)) note = label->text();
  QVERIFY2(note.contains(u"空欄のときはインストール データのアドレスを使い"_s), qPrintable(note));
  QVERIFY2(note.contains(u"どちらもなければ CDDB は使われません"_s), qPrintable(note));

  // The second half asks the look-up control itself: an address from the installation is enough,
  // none at all is not, and one from the user's options is enough without the installation's.
  CRUNOCddbControl control;
  RUNOCddbClientInfo installed;
  installed.server = "http://127.0.0.1:1/cddb.cgi";
  installed.user = "installed@example.jp";
  control.SetClientInfo(installed);
  RUNOLookupOptions options;
  control.SetLookupOptions(options);
  QVERIFY(control.HasEmail());
  installed.user.clear();
  control.SetClientInfo(installed);
  QVERIFY(!control.HasEmail());
  options.email = "taro@example.jp";
  control.SetLookupOptions(options);
  QVERIFY(control.HasEmail());
}

void TstOptionsDlg::lookupPageOnAFreshHome() {
  auto dialog = Open({});
  auto* tabs = qobject_cast<QTabWidget*>(Child("tabsOptions"));
  QCOMPARE(tabs->count(), 2);
  QCOMPARE(tabs->tabText(1), u"CD データベース"_s);
  QCOMPARE(tabs->currentIndex(), 0);
  // The cache is missing from this list because the page offers no switch for it, though it does
  // appear among the sources asked, below.
  QCOMPARE(Sources(SourceList()), QStringList({u"cdtext+"_s, u"mb+"_s, u"cddb+"_s}));
  QCOMPARE(SourceList()->item(0)->text(), u"CD-Text (ディスクに記録された文字情報)"_s);
  QCOMPARE(Edit("editCddbEmail")->text(), QString());
  // The field shows the installation's address while the record's own server, checked below, is
  // empty.
  QCOMPARE(Edit("editCddbServer")->text(), kInstalledServer);
  QCOMPARE(Edit("editLookupContact")->text(), QString());
  QVERIFY(!LookupAll()->isChecked());
  // Asked on a fresh install: CD-Text, the cache, MusicBrainz, and CDDB once an address is set.
  QCOMPARE(m_settings.GetLookupSources(), QStringList({u"cdtext"_s, u"cache"_s, u"mb"_s, u"cddb"_s}));
  QCOMPARE(m_settings.GetCddbEmail(), QString());
  QCOMPARE(m_settings.GetCddbServer(), QString());

  // OK without changes stores the defaults, the installation's server as none of the user's.
  PressOK();
  QVERIFY(!dialog->isVisible());
  const CRUNOSettings stored;
  QCOMPARE(Sources(stored.GetLookupOrder()), QStringList({u"cdtext+"_s, u"mb+"_s, u"cddb+"_s}));
  QCOMPARE(stored.GetCddbServer(), QString());
  // LookupOrder holds bare ids separated by commas. The on or off state is not part of it; sources
  // switched off are named in LookupOff.
  QCOMPARE(ReadStoredText(u"LookupOrder"_s), u"cdtext,mb,cddb"_s);
}

void TstOptionsDlg::lookupPageSavesAndLoads_data() {
  // "up" / "down" on the selected row, "select N", "toggle N", "all" (ticks the every-source box)
  QTest::addColumn<QStringList>("moves");
  // "order" is the page's list with its switches, "sources" the ids actually asked, including the
  // cache. "storedServer" differs from "server" where blanks are trimmed or where the
  // installation's address is left in the field.
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("contact");
  QTest::addColumn<QStringList>("order");
  QTest::addColumn<QStringList>("sources");
  QTest::addColumn<QString>("storedServer");

  const QStringList defaultOrder{u"cdtext+"_s, u"mb+"_s, u"cddb+"_s};
  QTest::newRow("address, server and contact")
      << QStringList{} << u"taro@example.jp"_s << u"http://cddb.example.jp/~cddb/cddb.cgi"_s
      << u"RUNO user taro@example.jp"_s << defaultOrder << QStringList{u"cdtext"_s, u"cache"_s, u"mb"_s, u"cddb"_s}
      << u"http://cddb.example.jp/~cddb/cddb.cgi"_s;
  // Row 2 is cddb. Two steps up give cddb, cdtext, mb, and then row 2 is mb, which is switched
  // off. The cache is asked just before the first database, here cddb, so it now comes ahead of
  // CD-Text as well.
  QTest::newRow("CDDB first, MusicBrainz off")
      << QStringList{u"select 2"_s, u"up"_s, u"up"_s, u"toggle 2"_s} << u"taro@example.jp"_s << kInstalledServer
      << QString() << QStringList{u"cddb+"_s, u"cdtext+"_s, u"mb-"_s} << QStringList{u"cache"_s, u"cddb"_s, u"cdtext"_s}
      << QString();
  // Two steps take cdtext to the bottom and the third has no effect. The selection must follow the
  // moved row, as nothing selects it again between the steps.
  QTest::newRow("CD-Text off, moved last")
      << QStringList{u"toggle 0"_s, u"select 0"_s, u"down"_s, u"down"_s, u"down"_s} << QString() << kInstalledServer
      << QString() << QStringList{u"mb+"_s, u"cddb+"_s, u"cdtext-"_s} << QStringList{u"cache"_s, u"mb"_s, u"cddb"_s}
      << QString();
  QTest::newRow("up at the top changes nothing")
      << QStringList{u"select 0"_s, u"up"_s} << QString() << kInstalledServer << QString() << defaultOrder
      << QStringList{u"cdtext"_s, u"cache"_s, u"mb"_s, u"cddb"_s} << QString();
  QTest::newRow("every source off: the cache alone")
      << QStringList{u"toggle 0"_s, u"toggle 1"_s, u"toggle 2"_s} << QString() << kInstalledServer << QString()
      << QStringList{u"cdtext-"_s, u"mb-"_s, u"cddb-"_s} << QStringList{u"cache"_s} << QString();
  // Asking at once is a switch of its own: the order and the list of sources stay as they were.
  QTest::newRow("every source asked at once")
      << QStringList{u"all"_s} << QString() << kInstalledServer << QString() << defaultOrder
      << QStringList{u"cdtext"_s, u"cache"_s, u"mb"_s, u"cddb"_s} << QString();
  QTest::newRow("blanks around the texts")
      << QStringList{} << u"  taro@example.jp "_s << u" http://cddb.example.jp/cgi "_s << u" taro "_s << defaultOrder
      << QStringList{u"cdtext"_s, u"cache"_s, u"mb"_s, u"cddb"_s} << u"http://cddb.example.jp/cgi"_s;
}

void TstOptionsDlg::lookupPageSavesAndLoads() {
  QFETCH(QStringList, moves);
  QFETCH(QString, email);
  QFETCH(QString, server);
  QFETCH(QString, contact);
  QFETCH(QStringList, order);
  QFETCH(QStringList, sources);
  QFETCH(QString, storedServer);
  auto dialog = Open({});
  // The buttons clicked below are on the second page, which has to be the visible one to receive
  // the mouse.
  qobject_cast<QTabWidget*>(Child("tabsOptions"))->setCurrentIndex(1);
  QListWidget* list = SourceList();
  // The moves run in the order given, and each row number refers to the list as the earlier moves
  // left it.
  for (const QString& move : moves) {
    if (move == u"up"_s) QTest::mouseClick(static_cast<QPushButton*>(Child("buttonSourceUp")), Qt::LeftButton);
    if (move == u"down"_s) QTest::mouseClick(static_cast<QPushButton*>(Child("buttonSourceDown")), Qt::LeftButton);
    // "select " has seven characters, as has "toggle ", so mid(7) leaves the row number.
    if (move.startsWith(u"select "_s)) list->setCurrentRow(move.mid(7).toInt());
    if (move == u"all"_s) QTest::mouseClick(LookupAll(), Qt::LeftButton);
    if (move.startsWith(u"toggle "_s)) {
      QListWidgetItem* item = list->item(move.mid(7).toInt());
      item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
  }
  Edit("editCddbEmail")->setText(email);
  Edit("editCddbServer")->setText(server);
  Edit("editLookupContact")->setText(contact);
  PressOK();
  QVERIFY(!dialog->isVisible());
  QVERIFY(m_reporter.Messages().empty());

  // The record and the store both hold the edits.
  for (const CRUNOSettings& settings : {m_settings, CRUNOSettings()}) {
    QCOMPARE(Sources(settings.GetLookupOrder()), order);
    QCOMPARE(settings.GetLookupSources(), sources);
    QCOMPARE(settings.GetCddbEmail(), email.trimmed());
    QCOMPARE(settings.GetCddbServer(), storedServer);
    QCOMPARE(settings.GetLookupContact(), contact.trimmed());
    QCOMPARE(settings.GetLookupAll(), moves.contains(u"all"_s));
  }

  // Opened again on the stored record, the page shows the saved values.
  m_settings = CRUNOSettings();
  dialog->show();
  QCOMPARE(Sources(SourceList()), order);
  QCOMPARE(Edit("editCddbEmail")->text(), email.trimmed());
  // Compared with the typed server, not the stored one: where nothing was stored, the field fills
  // with the installation's address again.
  QCOMPARE(Edit("editCddbServer")->text(), server.trimmed());
  QCOMPARE(Edit("editLookupContact")->text(), contact.trimmed());
  QCOMPARE(LookupAll()->isChecked(), moves.contains(u"all"_s));
}

// Each row has one fault, so exactly one message is expected. The rows about the server leave the
// mail address empty, which is allowed.
void TstOptionsDlg::lookupPageChecks_data() {
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("server");
  QTest::addColumn<QString>("wrong");  // the field that keeps the focus
  QTest::addColumn<QString>("message");
  const QString badAddress = u"電子メール アドレスの形式が正しくありません。\n例: taro@example.jp"_s;
  const QString badServer = u"CDDB サーバのアドレスは http:// か https:// で始めてください。"_s;
  QTest::newRow("no at sign") << u"taro"_s << kInstalledServer << u"editCddbEmail"_s << badAddress;
  // A domain without a dot is refused, even though an at sign is present.
  QTest::newRow("no domain") << u"taro@localhost"_s << kInstalledServer << u"editCddbEmail"_s << badAddress;
  QTest::newRow("blank inside") << u"ta ro@example.jp"_s << kInstalledServer << u"editCddbEmail"_s << badAddress;
  QTest::newRow("server without scheme") << QString() << u"cddb.example.jp/~cddb/cddb.cgi"_s << u"editCddbServer"_s
                                         << badServer;
  QTest::newRow("server of another scheme")
      << QString() << u"ftp://cddb.example.jp/"_s << u"editCddbServer"_s << badServer;
}

void TstOptionsDlg::lookupPageChecks() {
  QFETCH(QString, email);
  QFETCH(QString, server);
  QFETCH(QString, wrong);
  QFETCH(QString, message);
  const QByteArray before = StoreText();
  auto dialog = Open({});
  Edit("editCddbEmail")->setText(email);
  Edit("editCddbServer")->setText(server);
  PressOK();  // from the first page: the dialog turns to the field at fault
  QVERIFY(dialog->isVisible());
  QCOMPARE(m_reporter.Messages().size(), size_t{1});
  QCOMPARE(QString::fromStdString(m_reporter.Messages()[0].text), message);
  QCOMPARE(qobject_cast<QTabWidget*>(Child("tabsOptions"))->currentIndex(), 1);
  // "wrong" is the object name of the field, so it can be looked up like the other widgets.
  QCOMPARE(dialog->focusWidget(), Child(wrong.toLatin1().constData()));
  QCOMPARE(m_settings.GetCddbEmail(), QString());
  QCOMPARE(StoreText(), before);
}

void TstOptionsDlg::lookupPageListsARegisteredSource() {
  // A source registered beside the program's is listed, switched and stored like them.
  const CRegisteredStandIn standIn;
  // The object made by init() dates from before the registration, so it is built again.
  m_settings = CRUNOSettings();
  auto dialog = Open({});
  QCOMPARE(Sources(SourceList()), QStringList({u"cdtext+"_s, u"mb+"_s, u"cddb+"_s, u"standin+"_s}));
  QCOMPARE(SourceList()->item(3)->text(), QString::fromUtf8(CStandInSource::kTitle) + u" (テスト用)"_s);
  SourceList()->item(3)->setCheckState(Qt::Unchecked);
  PressOK();
  const CRUNOSettings stored;
  QCOMPARE(Sources(stored.GetLookupOrder()), QStringList({u"cdtext+"_s, u"mb+"_s, u"cddb+"_s, u"standin-"_s}));
  // A source that is switched off keeps its place in the stored order; LookupOff alone marks it.
  QCOMPARE(ReadStoredText(u"LookupOrder"_s), u"cdtext,mb,cddb,standin"_s);
  QCOMPARE(ReadStoredText(u"LookupOff"_s), u"standin"_s);
  // An order that names just some sources is completed: cdtext and cddb follow the two given,
  // switched on. The cache comes before mb, the first database, but after standin, which gives
  // standin, cache, mb, cdtext, cddb.
  m_settings.SetLookupOrder({{u"standin"_s, true}, {u"mb"_s, true}});
  QCOMPARE(m_settings.GetLookupSources(), QStringList({u"standin"_s, u"cache"_s, u"mb"_s, u"cdtext"_s, u"cddb"_s}));
}

// The two functions defined below this point still run, because moc takes the test slots from the
// class declaration, not from where their bodies stand.
RUNO_GUI_TEST_MAIN(TstOptionsDlg)

#include "tst_optionsdlg.moc"

void TstOptionsDlg::ctrlTabTurnsThePagesFromAnyField_data() {
  // "field" is a widget's object name and "page" the index of the tab it is on.
  QTest::addColumn<QString>("field");
  QTest::addColumn<int>("page");
  for (const char* name : {"comboDrive", "editHostName", "editPort", "editUserName", "editPassword"})
    QTest::newRow(name) << QString::fromLatin1(name) << 0;
  for (const char* name : {"listSources", "checkLookupAll", "editCddbEmail", "editCddbServer", "editLookupContact"})
    QTest::newRow(name) << QString::fromLatin1(name) << 1;
}

// Ctrl+Tab and Ctrl+PgDn go to the other page, Ctrl+Shift+Tab and Ctrl+PgUp back, whichever
// field has the focus; the focus goes along to the page shown.
void TstOptionsDlg::ctrlTabTurnsThePagesFromAnyField() {
  QFETCH(QString, field);
  QFETCH(int, page);
  auto dialog = Open({u"/dev/cdrom"_s, u"/dev/sr1"_s});
  // Setting the focus needs a window that is really on the screen.
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  auto* tabs = qobject_cast<QTabWidget*>(Child("tabsOptions"));
  // Pairs of a shortcut and its step. Qt reports Tab with Shift held as Key_Backtab, so that is
  // the key to send.
  const QList<std::pair<QKeyCombination, int>> keys = {{Qt::CTRL | Qt::Key_Tab, 1},
                                                       {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
                                                       {Qt::CTRL | Qt::Key_PageDown, 1},
                                                       {Qt::CTRL | Qt::Key_PageUp, -1}};
  for (const auto& [key, step] : keys) {
    // The previous shortcut has left the other page showing. The field's page must be back in
    // front before setFocus(), as a widget on a hidden page cannot take the focus.
    tabs->setCurrentIndex(page);
    QWidget* widget = m_pDialog->findChild<QWidget*>(field);
    QVERIFY(widget);
    widget->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), widget);
    // Sent to the field itself, so the test fails if the field uses up the shortcut before the
    // dialog can act on it.
    QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    // Adding the count keeps the sum from going negative: from page 0 back gives (0 - 1 + 2) % 2 =
    // 1. With two pages a step either way ends on the other one.
    const int expected = (page + step + tabs->count()) % tabs->count();
    QVERIFY2(tabs->currentIndex() == expected, qPrintable(u"%1 with %2"_s.arg(field, QKeySequence(key).toString())));
    QWidget* focus = QApplication::focusWidget();
    // The focus must not stay behind on the hidden page, or further typing would go to a field the
    // user cannot see.
    QVERIFY(focus && tabs->currentWidget()->isAncestorOf(focus));
  }
}
