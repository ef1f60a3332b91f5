// A look-up from the main window on a machine without a CD drive: the user adds a disc, and
// "取得" offers the image/TOC chooser, into which an EAC rip log is pasted from the clipboard;
// the loopback MusicBrainz service knows the disc by the log's table of contents, and the
// new disc shows in the window, filled, with its facts beside the catalogue.
#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunodisc.h"
#include "catalogue/crunosidecar.h"
#include "cddbtestsupport.h"
#include "kit/crunotext.h"
#include "lookup/gui/crunodiscdlg.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"

using namespace Qt::StringLiterals;

class TestLookupWindow final : public QObject {
  Q_OBJECT

 private slots:
  void aPastedEacLogFillsANewDiscWithoutADrive() {
    CTestMbServer mb;
    CTempDir dir;
    // The installation data points the services at the loopback servers; the user's own
    // files are not touched.
    const std::string config = dir.File("cddb.ini");
    WriteFileBytes(config, "[cddb]\nserver = http://127.0.0.1:9/\n[musicbrainz]\nserver = " + mb.Url() + "\n");
    const QByteArray previous = qgetenv("RUNO_CDDB_CONFIG");
    qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(config));
    CTestWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
    // No drive on this machine: the options found none to set.
    w.frame->GetSettings()->SetDrive(QString());
    w.Select(u"alpha"_s);
    const int before = static_cast<int>(w.RowTitles().size());
    QFile log(QStringLiteral(RUNO_TEST_DATA "/riplog/eac.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QApplication::clipboard()->setText(QString::fromUtf8(log.readAll()));

    CModalScript script;
    QString note, shownTitle, shownYear, shownCountry;
    script.Then(IsNamed("discDlg"), [](QWidget* dialog) { dialog->findChild<QPushButton*>(u"fetchButton"_s)->click(); })
        .Then(IsNamed("tocSourceDlg"),
              [&](QWidget* chooser) {
                auto* edit = chooser->findChild<QPlainTextEdit*>(u"tocEdit"_s);
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                note = chooser->findChild<QLabel*>(u"tocNote"_s)->text();
                chooser->findChild<QPushButton*>(u"okButton"_s)->click();
              })
        .Then(
            [](QWidget* widget) {
              // The dialog again, once the fetch has filled it: between the chooser's closing
              // and the fetch's start it is the active window too, not yet fetching.
              const auto* dialog = qobject_cast<CRUNODiscDlg*>(widget);
              const auto* title = dialog ? dialog->findChild<QLineEdit*>(u"titleEdit"_s) : nullptr;
              return dialog && !dialog->IsFetching() && title && !title->text().isEmpty();
            },
            [&](QWidget* dialog) {
              shownTitle = dialog->findChild<QLineEdit*>(u"titleEdit"_s)->text();
              shownYear = dialog->findChild<QLineEdit*>(u"yearEdit"_s)->text();
              shownCountry = dialog->findChild<QLabel*>(u"countryFact"_s)->text();
              dialog->findChild<QPushButton*>(u"okButton"_s)->click();
            });
    script.Start();
    w.Run(w.Discs(), ID_ADD_DISC);
    qputenv("RUNO_CDDB_CONFIG", previous);
    QVERIFY(script.Done());
    QCOMPARE(note, QString::fromUtf8("11 トラック、55:25 (EAC / XLD のログの表)"));
    QCOMPARE(shownTitle, QString::fromUtf8("宴"));
    QCOMPARE(shownYear, u"2011"_s);
    QCOMPARE(shownCountry, u"JP"_s);
    // The new disc is in the window, filled from the release the log's TOC names.
    w.Select(u"alpha"_s);
    QCOMPARE(w.RowTitles().size(), before + 1);
    QVERIFY2(w.RowTitles().contains(QString::fromUtf8("宴")), qPrintable(w.RowTitles().join(u'|')));
    CRUNODisc* added = nullptr;
    for (int row = 0; row < w.RowTitles().size(); ++row)
      if (w.RowTitles().at(row) == QString::fromUtf8("宴")) added = w.Discs()->GetDisc(row);
    QVERIFY(added);
    QCOMPARE(added->GetTrackCount(), std::size_t(11));
    QCOMPARE(added->GetToc(),
             std::string("150 25803 53856 77559 103289 123659 142562 162871 189124 210727 235030 249553"));
    const CRUNOSidecar::Entry* facts = w.doc.GetSidecar().Find(added->GetMediaId(), added->GetToc());
    QVERIFY(facts);
    QCOMPARE(facts->source, std::string("mb"));
    QCOMPARE(facts->country, std::string("JP"));
    QVERIFY(w.reporter.Messages().empty());
    // MusicBrainz was asked by the disc id of the log's TOC.
    bool asked = false;
    for (const std::string& request : mb.Requests())
      asked = asked || request.find("/ws/2/discid/C.DJy0PYpbycrt1JwyFmJVd.CCI-") != std::string::npos;
    QVERIFY(asked);
  }
};

RUNO_GUI_TEST_MAIN(TestLookupWindow)
#include "tst_lookupwindow.moc"
