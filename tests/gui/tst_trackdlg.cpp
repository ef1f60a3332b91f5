/*
 * Drives the track dialog through its widgets and checks both what it shows and what it writes
 * back. Each test fills a CRUNOTrack, hands it to Open, which binds it and opens the dialog
 * without blocking, then acts on the line edits and buttons found by object name. The track is
 * declared before the dialog in each test, so it outlives the pointer given to SetTrack. A slot
 * ending in _data supplies the rows for the test of the same name, and QFETCH picks the columns by
 * name.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "catalogue/crunotrack.h"
#include "io/crunocodec.h"
#include "lookup/gui/crunotrackdlg.h"
#include "runoguitest.h"

namespace {

// The literals here are UTF-8 while the track holds code page 932, so text outside ASCII must pass
// through this before it is stored or compared. ASCII has the same bytes in both, which is why
// "Song" goes in directly.
std::string Cp932(const char* utf8) { return RUNOCodec::Utf8ToCp932(utf8); }

// Types any text, one key event per character (keyClicks takes Latin-1 only).
void Type(QWidget* widget, const QString& text) {
  // The line edit inserts the text the event carries, so the key code does not matter. An empty
  // text sends no event at all.
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

class TestTrackDlg final : public QObject {
  Q_OBJECT

 private slots:
  void showsTrackAsStored_data();
  void showsTrackAsStored();
  void indexAndTimeSelectableNotEditable();
  void closing_data();
  void closing();
  void untouchedTitleKeepsItsBytes();

 private:
  // The dialog owns these widgets, so the pointers are good only while it lives.
  struct CShown {
    QLineEdit* pIndex;
    QLineEdit* pTitle;
    QLineEdit* pTime;
  };
  static CShown Open(CRUNOTrackDlg& dlg, CRUNOTrack& track);
};

TestTrackDlg::CShown TestTrackDlg::Open(CRUNOTrackDlg& dlg, CRUNOTrack& track) {
  dlg.SetTrack(&track);
  // Unlike exec(), open() returns at once, which lets the test itself act as the user.
  dlg.open();
  // findChild gives null when no child has that name and type; showsTrackAsStored checks for it.
  CShown shown{dlg.findChild<QLineEdit*>(QStringLiteral("indexEdit")),
               dlg.findChild<QLineEdit*>(QStringLiteral("titleEdit")),
               dlg.findChild<QLineEdit*>(QStringLiteral("timeEdit"))};
  return shown;
}

void TestTrackDlg::showsTrackAsStored_data() {
  QTest::addColumn<QByteArray>("index");
  QTest::addColumn<QByteArray>("title");
  QTest::addColumn<QByteArray>("time");
  QTest::newRow("usual forms") << QByteArray("3") << QByteArray("Blue Moon") << QByteArray("4:05");
  // The circled digit belongs to code page 932's extensions and is missing from plain Shift_JIS,
  // so a converter for the wrong one would fail this row.
  QTest::newRow("japanese title") << QByteArray("12") << QByteArray("夜明け～①") << QByteArray("12:34");
  QTest::newRow("empty index and time") << QByteArray() << QByteArray("x") << QByteArray();
  // Neither index nor time is a number here: both must be shown as plain text, without parsing.
  QTest::newRow("unusual forms") << QByteArray("A-1") << QByteArray() << QByteArray("about 3 min");
}

void TestTrackDlg::showsTrackAsStored() {
  QFETCH(QByteArray, index);
  QFETCH(QByteArray, title);
  QFETCH(QByteArray, time);
  CRUNOTrack track;
  track.SetIndex(Cp932(index.constData()));
  track.SetTitle(Cp932(title.constData()));
  track.SetTime(Cp932(time.constData()));
  CRUNOTrackDlg dlg;
  QCOMPARE(dlg.windowTitle(), QString::fromUtf8("トラック情報"));
  const CShown shown = Open(dlg, track);
  QVERIFY(shown.pIndex && shown.pTitle && shown.pTime);
  QCOMPARE(shown.pIndex->text(), QString::fromUtf8(index));
  QCOMPARE(shown.pTitle->text(), QString::fromUtf8(title));
  QCOMPARE(shown.pTime->text(), QString::fromUtf8(time));
  dlg.reject();
}

void TestTrackDlg::indexAndTimeSelectableNotEditable() {
  CRUNOTrack track;
  track.SetIndex("7");
  track.SetTitle("Song");
  track.SetTime("3:21");
  CRUNOTrackDlg dlg;
  const CShown shown = Open(dlg, track);
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  for (QLineEdit* edit : {shown.pIndex, shown.pTime}) {
    const QString before = edit->text();
    QVERIFY(edit->isReadOnly());
    edit->setFocus();
    // With the cursor at the end, edits that got through could not cancel out: 3:21 plus "99" less
    // one Backspace would leave 3:219.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("99"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), before);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), before);
    // Emptied in each round, so the compare cannot pass on text copied earlier.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), before);
  }
  QVERIFY(!shown.pTitle->isReadOnly());
  QTest::keyClick(dlg.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::Key_Space);
  QCOMPARE(dlg.result(), int(QDialog::Accepted));
  QCOMPARE(track.GetIndex(), std::string("7"));
  QCOMPARE(track.GetTime(), std::string("3:21"));
  QCOMPARE(track.GetTitle(), std::string("Song"));
}

void TestTrackDlg::closing_data() {
  QTest::addColumn<QString>("typed");   // replaces the whole title; empty clears it
  QTest::addColumn<QString>("button");  // object name, or "escape"
  QTest::addColumn<int>("result");
  QTest::addColumn<QByteArray>("stored");
  QTest::newRow("cleared, OK") << QString() << QStringLiteral("okButton") << int(QDialog::Accepted) << QByteArray();
  // The spaces at both ends are expected back, so trimming on OK would fail this row.
  QTest::newRow("changed, OK") << QString::fromUtf8("  新しい題名 ") << QStringLiteral("okButton")
                               << int(QDialog::Accepted) << QByteArray("  新しい題名 ");
  QTest::newRow("changed, Cancel") << QStringLiteral("Other") << QStringLiteral("cancelButton")
                                   << int(QDialog::Rejected) << QByteArray("Old title");
  QTest::newRow("changed, Esc") << QStringLiteral("Other") << QStringLiteral("escape") << int(QDialog::Rejected)
                                << QByteArray("Old title");
}

void TestTrackDlg::closing() {
  QFETCH(QString, typed);
  QFETCH(QString, button);
  QFETCH(int, result);
  QFETCH(QByteArray, stored);
  CRUNOTrack track;
  track.SetIndex("1");
  track.SetTitle("Old title");
  track.SetTime("2:00");
  CRUNOTrackDlg dlg;
  const CShown shown = Open(dlg, track);
  QSignalSpy finished(&dlg, &QDialog::finished);
  shown.pTitle->setFocus();
  shown.pTitle->selectAll();
  // In the "cleared, OK" row this is the only edit, since Type then sends nothing.
  QTest::keyClick(shown.pTitle, Qt::Key_Delete);
  Type(shown.pTitle, typed);
  QCOMPARE(shown.pTitle->text(), typed);
  QCOMPARE(track.GetTitle(), std::string("Old title"));  // nothing is written before OK
  if (button == QStringLiteral("escape"))
    QTest::keyClick(&dlg, Qt::Key_Escape);
  else
    QTest::mouseClick(dlg.findChild<QPushButton*>(button), Qt::LeftButton);
  QTRY_COMPARE(finished.count(), 1);
  // The signal's single argument is the dialog's result code.
  QCOMPARE(finished.at(0).at(0).toInt(), result);
  QCOMPARE(track.GetTitle(), Cp932(stored.constData()));
  QCOMPARE(track.GetIndex(), std::string("1"));
  QCOMPARE(track.GetTime(), std::string("2:00"));
}

void TestTrackDlg::untouchedTitleKeepsItsBytes() {
  // Bytes that are not valid code page 932 cannot be shown as they are; OK without an edit must
  // not replace them with their shown form.
  const std::string raw("\x81\xff\x41", 3);
  CRUNOTrack track;
  // 0x81 opens a two-byte character that 0xff cannot complete, so a trip through the shown text
  // would not give these bytes back.
  track.SetTitle(raw);
  CRUNOTrackDlg dlg;
  Open(dlg, track);
  QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
  QCOMPARE(dlg.result(), int(QDialog::Accepted));
  QCOMPARE(track.GetTitle(), raw);
}

// A Q_OBJECT class declared in a source file needs its generated .moc included after it.
RUNO_GUI_TEST_MAIN(TestTrackDlg)
#include "tst_trackdlg.moc"
