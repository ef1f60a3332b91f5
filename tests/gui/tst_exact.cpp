// Texts the file stores in their best-fit form, through the window: shown exactly in the
// tree, the disc list and the track list, with the stored form in their tooltips; kept
// through a rename, undo and redo, copy and paste, and a save and reopen.

#include <QChart>
#include <QPieSeries>
#include <QPieSlice>
#include <QtTest>
#include <QtWidgets>
#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "kit/crunotext.h"
#include "lookup/gui/crunodiscdlg.h"
#include "lookup/gui/crunotrackdlg.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisccolumns.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"
#include "ui/crunostatisticsdlg.h"
#include "ui/crunotracklist.h"

using namespace Qt::StringLiterals;

class TestExact final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CTestWindow> w;
  QString m_strPath;

  // A catalogue of one artist, one disc and one track, each with a text outside code page 932.
  static void WriteCatalogue(const std::string& path) {
    CRUNODoc doc;
    auto artist = std::make_unique<CRUNOArtist>(doc.GetRoot());
    RUNOExact::SetName(*artist, "Björk");
    auto disc = std::make_unique<CRUNODisc>(artist.get());
    disc->SetMediaId("10007803");
    disc->SetToc("150 2400 5400 9150");
    RUNOExact::SetText(*disc, CRUNODisc::kTitle, "Die Ärzte");
    RUNOExact::SetText(*disc, CRUNODisc::kGenre, "Électro");
    CRUNOTrack& track = disc->AppendTrack();
    track.SetIndex("1");
    RUNOExact::SetText(track, CRUNOTrack::kTitle, "sid. 6–7");
    artist->AddDisc(std::move(disc));
    doc.GetRoot()->AddSubArtist(std::move(artist));
    QVERIFY(doc.OnSaveDocument(path));
  }

 private slots:
  void init() {
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    m_strPath = w->Path(u"exact.runo"_s);
    WriteCatalogue(RUNOText::PathToNative(m_strPath));
    w->fileAnswers << m_strPath;
    w->Run(w->Tree(), ID_FILE_OPEN);
    QTRY_VERIFY(w->Item(u"Björk"_s).isValid());
  }
  void cleanup() { w.reset(); }

  void shownExactlyWithTheStoredFormInTheTooltips() {
    const QPersistentModelIndex artist = w->Item(u"Björk"_s);
    QVERIFY(artist.data(Qt::ToolTipRole).toString().contains(u"ファイルには「Bjork」と保存されます"_s));
    w->Select(u"Björk"_s);
    QTRY_COMPARE(w->RowTitles(), QStringList{u"Die Ärzte"_s});
    const QModelIndex row = w->Discs()->model()->index(0, 0);
    QVERIFY(row.data(Qt::ToolTipRole).toString().contains(u"ファイルには「Die Arzte」と保存されます"_s));
    w->SelectRows({0});
    w->Discs()->setCurrentIndex(row);
    QAbstractItemModel* tracks = w->frame->GetTrackList()->model();
    QTRY_COMPARE(tracks->rowCount(), 1);
    QCOMPARE(tracks->index(0, 1).data().toString(), u"sid. 6–7"_s);
    QVERIFY(tracks->index(0, 1).data(Qt::ToolTipRole).toString().contains(u"「sid. 6?7」"_s));
    // A text the file holds exactly has no such tooltip.
    QVERIFY(!tracks->index(0, 0).data(Qt::ToolTipRole).isValid());
  }

  void renameUndoRedoCopyPasteSaveAndReopen() {
    w->Tree()->OnEndLabelEdit(w->Item(u"Björk"_s), u"Mötley Crüe"_s);
    QTRY_VERIFY(w->Item(u"Mötley Crüe"_s).isValid());
    QCOMPARE(w->Artist(u"Mötley Crüe"_s)->GetName(), std::string("Motley Crue"));
    w->Run(w->Tree(), ID_EDIT_UNDO);
    QTRY_VERIFY(w->Item(u"Björk"_s).isValid());
    w->Run(w->Tree(), ID_EDIT_REDO);
    QTRY_VERIFY(w->Item(u"Mötley Crüe"_s).isValid());

    w->Select(u"Mötley Crüe"_s);
    w->Run(w->Tree(), ID_EDIT_COPY);
    w->Select(u"CD"_s);
    w->Run(w->Tree(), ID_EDIT_PASTE);
    QTRY_COMPARE(w->Items(u"Mötley Crüe"_s).size(), 2);

    w->Run(w->Tree(), ID_FILE_SAVE);
    QTRY_VERIFY(!w->doc.IsModified());
    const std::string bytes = ReadFileBytes(RUNOText::PathToNative(m_strPath));
    QVERIFY(bytes.find("Motley Crue") != std::string::npos);
    QVERIFY(bytes.find("M\xC3\xB6tley") == std::string::npos);

    CRUNODoc reopened;
    QVERIFY(reopened.OnOpenDocument(RUNOText::PathToNative(m_strPath)));
    int exact = 0;
    for (const CRUNOArtist* artist : reopened.GetRoot()->SubArtists()) {
      if (RUNOExact::Name(*artist) != "Mötley Crüe") continue;
      ++exact;
      QCOMPARE(RUNOExact::Text(**artist->Discs().begin(), CRUNODisc::kTitle), std::string("Die Ärzte"));
    }
    QCOMPARE(exact, 2);
  }

  // The search pane finds "Björk" by "Bjork" and the track by its "–" (stored as "?"), and
  // lists the exact texts and paths; the statistics count and name them exactly; the
  // duplicates' path column names the artists exactly.
  void searchStatisticsAndPathsShowTheExactTexts() {
    auto* box = w->frame->findChild<QLineEdit*>(u"searchBox"_s);
    auto* results = w->frame->findChild<QTableView*>(u"searchResults"_s);
    QVERIFY(box && results);
    const auto rows = [results] {
      QStringList shown;
      for (int row = 0; row < results->model()->rowCount(); ++row)
        shown << results->model()->index(row, 1).data().toString() + u" @ "_s +
                     results->model()->index(row, 2).data().toString();
      return shown;
    };
    box->setText(u"Bjork"_s);
    QTRY_COMPARE(rows(), QStringList{u"Björk @ Björk"_s});
    QVERIFY(results->model()->index(0, 1).data(Qt::ToolTipRole).toString().contains(u"「Bjork」"_s));
    box->setText(u"–"_s);
    QTRY_COMPARE(rows(), QStringList{u"sid. 6–7 @ Björk"_s});
    box->setText(u"?"_s);
    QTRY_COMPARE(w->frame->findChild<QLabel*>(u"searchStatus"_s)->text(), u"0 件"_s);

    w->frame->GetAction(ID_VIEW_STATISTICS)->trigger();
    CRUNOStatisticsDlg* statistics = w->frame->GetStatisticsDlg();
    QVERIFY(statistics);
    QCOMPARE(statistics->GetTopArtists()->topLevelItem(0)->text(0), u"Björk"_s);
    QStringList genres;
    for (const QAbstractSeries* series : statistics->GetGenreChart()->series())
      for (const QPieSlice* slice : static_cast<const QPieSeries*>(series)->slices()) genres << slice->label();
    QCOMPARE(genres, QStringList{u"Électro (1)"_s});

    w->Select(u"Björk"_s);
    QTRY_COMPARE(w->RowTitles(), QStringList{u"Die Ärzte"_s});
    const CRUNODisc& disc = **w->Artist(u"Björk"_s)->Discs().begin();
    QCOMPARE(QString::fromStdString(RUNODiscColumns::ArtistPath(disc)), u"Björk"_s);
  }

  // The track dialog shows the exact title; OK without an edit keeps it, an edited title
  // outside code page 932 is stored in its best-fit form and kept exactly.
  void trackDialogKeepsTheExactTitle() {
    CRUNOTrack track;
    RUNOExact::SetText(track, CRUNOTrack::kTitle, "sid. 6–7");
    {
      CRUNOTrackDlg dlg;
      dlg.SetTrack(&track);
      dlg.open();
      auto* title = dlg.findChild<QLineEdit*>(u"titleEdit"_s);
      QVERIFY(title);
      QCOMPARE(title->text(), u"sid. 6–7"_s);
      QTest::mouseClick(dlg.findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    QCOMPARE(RUNOExact::Text(track, CRUNOTrack::kTitle), std::string("sid. 6–7"));
    {
      CRUNOTrackDlg dlg;
      dlg.SetTrack(&track);
      dlg.open();
      auto* title = dlg.findChild<QLineEdit*>(u"titleEdit"_s);
      title->setText(u"Ölands sång"_s);
      QTest::mouseClick(dlg.findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
    }
    QCOMPARE(track.GetTitle(), std::string("Olands sang"));
    QCOMPARE(RUNOExact::Text(track, CRUNOTrack::kTitle), std::string("Ölands sång"));
  }

  // The disc dialog shows the year, the label and the notes exactly too; OK without an edit keeps
  // them, and one typed outside code page 932 is stored in its best-fit form and kept exactly.
  void discDialogKeepsTheExactYearLabelAndNotes() {
    CRUNODisc disc;
    RUNOExact::SetText(disc, CRUNODisc::kYear, "1997–98");
    RUNOExact::SetText(disc, CRUNODisc::kLabel, "Mute – Élektra");
    RUNOExact::SetText(disc, CRUNODisc::kNotes, "café edition");
    const auto run = [&](const std::function<void(CRUNODiscDlg&)>& edit) {
      CRUNODiscDlg dlg;
      dlg.SetDisc(&disc);
      WhenModalWith(u"labelEdit"_s, [&](QWidget*) {
        edit(dlg);
        QTest::mouseClick(dlg.findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
      });
      QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    };
    run([](CRUNODiscDlg& dlg) {
      QCOMPARE(dlg.findChild<QLineEdit*>(u"yearEdit"_s)->text(), u"1997–98"_s);
      QCOMPARE(dlg.findChild<QLineEdit*>(u"labelEdit"_s)->text(), u"Mute – Élektra"_s);
      QCOMPARE(dlg.findChild<QPlainTextEdit*>(u"notesEdit"_s)->toPlainText(), u"café edition"_s);
      QVERIFY(dlg.findChild<QLineEdit*>(u"labelEdit"_s)->toolTip().contains(u"「Mute ? Elektra」"_s));
    });
    QCOMPARE(RUNOExact::Text(disc, CRUNODisc::kLabel), std::string("Mute – Élektra"));
    QCOMPARE(RUNOExact::Text(disc, CRUNODisc::kNotes), std::string("café edition"));
    QCOMPARE(RUNOExact::Text(disc, CRUNODisc::kYear), std::string("1997–98"));
    run([](CRUNODiscDlg& dlg) {
      dlg.findChild<QLineEdit*>(u"labelEdit"_s)->setText(u"Österberg Records"_s);
      dlg.findChild<QPlainTextEdit*>(u"notesEdit"_s)->setPlainText(u"signed – naïve"_s);
    });
    QCOMPARE(disc.GetLabel(), std::string("Osterberg Records"));
    QCOMPARE(RUNOExact::Text(disc, CRUNODisc::kLabel), std::string("Österberg Records"));
    QCOMPARE(RUNOExact::Text(disc, CRUNODisc::kNotes), std::string("signed – naïve"));
    QCOMPARE(RUNOExact::Text(disc, CRUNODisc::kYear), std::string("1997–98"));
  }
};

RUNO_GUI_TEST_MAIN(TestExact)
#include "tst_exact.moc"
