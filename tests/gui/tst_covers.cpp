// Covers in the window: set from a file through the disc dialog and kept on OK only, removed,
// fetched from a test Cover Art Archive over https, shown in the dialog, above the track list
// and in the grid of 表示 > 大きいアイコン, which shares the disc list's selection; image files
// dropped on a row or a cell.

#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunosidecar.h"
#include "cddbtestsupport.h"
#include "kit/crunocoverloader.h"
#include "kit/crunotext.h"
#include "lookup/gui/crunodiscdlg.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunocovergrid.h"
#include "ui/crunodisccolumns.h"
#include "ui/crunodisclist.h"
#include "ui/crunothumbnails.h"
#include "ui/crunotracklist.h"
#include "ui/crunotracktablemodel.h"

using namespace Qt::StringLiterals;

namespace {

// All three discs share this value, so only their media ids tell their covers apart.
constexpr const char* kToc = "150 2400 5400 9150";
// The two pictures differ in content, which lets a byte comparison show which one was stored.
const QString kJpeg = QStringLiteral(RUNO_TEST_DATA "/covers/front.jpg");
const QString kPng = QStringLiteral(RUNO_TEST_DATA "/covers/other.png");

std::string Bytes(const QString& path) { return ReadFileBytes(RUNOText::PathToNative(path)); }

// A missing label counts as one without a picture.
bool HasPicture(const QLabel* label) { return label && !label->pixmap().isNull(); }

// The names in a folder, sorted; none when it is missing.
QStringList FolderNames(const std::string& folder) {
  return QDir(QString::fromStdString(folder))
      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// A drag of local files, dropped on `target` at `at`: enter, move, drop, as the desktop sends
// them. True when the drop was taken.
bool DropFiles(QWidget* target, const QPoint& at, const QStringList& files) {
  // The events only point to this data; sendEvent returns after the event is handled, so locals
  // live long enough.
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  data.setUrls(urls);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace

class TestCovers final : public QObject {
  Q_OBJECT

 private:
  // Owns the window and its document; Disc and Grid hand out plain pointers that end with it.
  std::unique_ptr<CTestWindow> w;

  // The three discs of alpha, with media ids of their own.
  CRUNODisc* Disc(int row) const { return w->Discs()->GetDisc(row); }
  // Path of the stored cover, or empty when the disc has none. The key is read from the disc at
  // each call, so it follows a disc whose ids change during a test.
  std::string CoverOf(int row) const { return w->doc.GetCovers().Find(Disc(row)->GetMediaId(), Disc(row)->GetToc()); }
  std::string CoversFolder() const { return CRUNOCoverStore::FolderFor(RUNOText::PathToNative(w->path)); }
  QLabel* TrackCover() const { return w->frame->findChild<QLabel*>(u"trackCover"_s); }
  CRUNOCoverGrid* Grid() const { return w->Discs()->GetCoverGrid(); }

  // Opens the disc dialog on the row and runs `inside` on it.
  void InDialog(int row, const std::function<void(CRUNODiscDlg*)>& inside) {
    // EditDiscRow does not return until the dialog closes, so the script is set up before it.
    // `inside` therefore has to end by pressing OK or Cancel. The flag catches a dialog that never
    // opened, in which case none of the checks in `inside` would have run.
    w->SelectRows({row});
    bool ran = false;
    WhenModalWith(u"coverSetButton"_s, [&](QWidget* dialog) {
      ran = true;
      inside(qobject_cast<CRUNODiscDlg*>(dialog));
    });
    w->Discs()->EditDiscRow(row);
    QVERIFY(ran);
  }
  // Buttons are found by object name, not by their text.
  static void Click(CRUNODiscDlg* dialog, const QString& button) { dialog->findChild<QPushButton*>(button)->click(); }

 private slots:
  void init() {
    // The window takes up the stored view setting when it is built, so the setting must be off
    // before that or a test could start in the grid.
    QVERIFY(CRUNOSettings::SaveLargeIcons(false));
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    w->Select(u"alpha"_s);
    QCOMPARE(w->RowTitles().size(), 3);
    for (int row = 0; row < 3; ++row) {
      // Gives 10007800, 10007801 and 10007802, so each row has a key of its own.
      Disc(row)->SetMediaId("1000780" + std::to_string(row));
      Disc(row)->SetToc(kToc);
    }
  }
  void cleanup() { w.reset(); }

  void setCoverThroughTheDialog() {
    const std::string catalogue = Bytes(w->path);
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      QVERIFY(!HasPicture(dialog->GetCoverLabel()));
      QVERIFY(!dialog->findChild<QPushButton*>(u"coverRemoveButton"_s)->isEnabled());
      // Without a release id there is nothing to fetch by.
      QVERIFY(!dialog->findChild<QPushButton*>(u"coverFetchButton"_s)->isEnabled());
      dialog->SetCoverFileHook([] { return kJpeg; });
      Click(dialog, u"coverSetButton"_s);
      QTRY_VERIFY(HasPicture(dialog->GetCoverLabel()));
      QVERIFY(dialog->findChild<QPushButton*>(u"coverRemoveButton"_s)->isEnabled());
      // Nothing is stored before OK.
      QVERIFY(CoverOf(1).empty());
      Click(dialog, u"okButton"_s);
    });
    const std::string cover = CoverOf(1);
    QVERIFY(!cover.empty());
    // Staged until the catalogue is saved: the covers folder is as the last save left it.
    QVERIFY(CRUNOCoverStore::FindIn(CoversFolder(), Disc(1)->GetMediaId(), kToc).empty());
    QVERIFY(ReadFileBytes(cover) == Bytes(kJpeg));
    QVERIFY(CoverOf(0).empty());
    QVERIFY(Bytes(w->path) == catalogue);
    QVERIFY(w->doc.IsModified());
    // The track pane shows the selected disc's cover, and hides the place for one without.
    QTRY_VERIFY(TrackCover()->isVisible());
    QVERIFY(HasPicture(TrackCover()));
    QVERIFY(TrackCover()->pixmap().height() <= CRUNOTrackList::kCoverHeight);
    w->SelectRows({0});
    QTRY_VERIFY(!TrackCover()->isVisible());
    // The grid's thumbnail comes from the file, decoded off the GUI thread.
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    QVERIFY(Grid()->isVisible());
    const std::string holding = w->doc.GetCovers().FolderHolding(Disc(1)->GetMediaId(), kToc);
    QTRY_VERIFY(!Grid()->GetThumbnails()->Get(holding, Disc(1)->GetMediaId(), kToc).isNull());
    QTRY_VERIFY(Grid()->GetThumbnails()->HasNoCover(Disc(0)->GetMediaId(), kToc));
    const QPixmap thumbnail = Grid()->GetThumbnails()->Get(holding, Disc(1)->GetMediaId(), kToc);
    QVERIFY(thumbnail.width() <= CRUNOCoverGrid::kThumbnailSide &&
            thumbnail.height() <= CRUNOCoverGrid::kThumbnailSide);
  }

  // A cover set, replaced or removed in the disc dialog becomes part of the catalogue with its
  // save: いいえ at the save question leaves the covers folder as the last save left it, はい
  // writes it; an undo before the save is what the save writes.
  void coversFollowTheSave_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("answer");
    for (const char* change : {"set", "replace", "remove", "set and undo"})
      for (int answer : {int(answerNo), int(answerYes)})
        QTest::addRow("%s, %s", change, answer == answerNo ? "No" : "Yes") << change << answer;
  }
  void coversFollowTheSave() {
    QFETCH(QString, change);
    QFETCH(int, answer);
    const std::string mediaId = Disc(1)->GetMediaId();
    // The catalogue saved with a PNG cover first, where the case needs one.
    if (change == u"replace"_s || change == u"remove"_s) {
      InDialog(1, [](CRUNODiscDlg* dialog) {
        dialog->SetCoverFileHook([] { return kPng; });
        Click(dialog, u"coverSetButton"_s);
        Click(dialog, u"okButton"_s);
      });
      w->Run(w->Discs(), ID_FILE_SAVE);
      QVERIFY(!w->doc.IsModified());
    }
    const QStringList before = FolderNames(CoversFolder());
    const bool saved = change == u"replace"_s || change == u"remove"_s;
    QCOMPARE(CRUNOCoverStore::FindIn(CoversFolder(), mediaId, kToc).empty(), !saved);
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      dialog->SetCoverFileHook([] { return kJpeg; });
      Click(dialog, change == u"remove"_s ? u"coverRemoveButton"_s : u"coverSetButton"_s);
      Click(dialog, u"okButton"_s);
    });
    QVERIFY(w->doc.IsModified());
    if (change == u"set and undo"_s) {
      // The views rebuild: the disc is asked for by its ids.
      CRUNOCoverStore& covers = w->doc.GetCovers();
      w->doc.Undo();
      QVERIFY(covers.Find(mediaId, kToc).empty());
      w->doc.Redo();
      QVERIFY(ReadFileBytes(covers.Find(mediaId, kToc)) == Bytes(kJpeg));
      w->doc.Undo();
      QVERIFY(w->doc.IsModified() == false);
      w->Tree()->OnEndLabelEdit(w->Item(u"Beta"_s), u"Gamma"_s);  // something else to save
    }
    // Nothing reached the covers folder yet.
    QCOMPARE(FolderNames(CoversFolder()), before);
    w->reporter.SetAnswer(answer);
    w->Run(w->Tree(), ID_FILE_NEW);
    QCOMPARE(w->reporter.Messages().size(), std::size_t{1});
    const std::string now = CRUNOCoverStore::FindIn(CoversFolder(), mediaId, kToc);
    if (answer == answerNo || change == u"set and undo"_s) {
      QCOMPARE(FolderNames(CoversFolder()), before);
    } else if (change == u"remove"_s) {
      QVERIFY(now.empty());
    } else {
      QVERIFY(ReadFileBytes(now) == Bytes(kJpeg));
      // A replaced cover of another kind is gone.
      QCOMPARE(FolderNames(CoversFolder()).size(), 1);
    }
  }

  // The HTML page shows the covers as the catalogue stands: one set since the save is carried in
  // the page, one removed since is not shown, the saved ones are linked.
  void theHtmlPageShowsTheStagedCovers() {
    InDialog(0, [](CRUNODiscDlg* dialog) {
      dialog->SetCoverFileHook([] { return kPng; });
      Click(dialog, u"coverSetButton"_s);
      Click(dialog, u"okButton"_s);
    });
    InDialog(2, [](CRUNODiscDlg* dialog) {
      dialog->SetCoverFileHook([] { return kPng; });
      Click(dialog, u"coverSetButton"_s);
      Click(dialog, u"okButton"_s);
    });
    w->Run(w->Discs(), ID_FILE_SAVE);
    InDialog(1, [](CRUNODiscDlg* dialog) {
      dialog->SetCoverFileHook([] { return kJpeg; });
      Click(dialog, u"coverSetButton"_s);
      Click(dialog, u"okButton"_s);
    });
    InDialog(2, [](CRUNODiscDlg* dialog) {
      Click(dialog, u"coverRemoveButton"_s);
      Click(dialog, u"okButton"_s);
    });
    const QString html = w->Path(u"page.html"_s);
    w->fileAnswers << html;
    w->Run(w->Tree(), ID_EXPORT_HTML);
    QFile file(html);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    const auto stem = [this](int row) {
      return QString::fromStdString(CRUNOCoverStore::FileStem(Disc(row)->GetMediaId(), kToc));
    };
    QVERIFY(page.contains(u"sample.runo.d/covers/"_s + stem(0) + u".png"_s));
    QVERIFY(page.contains(u"data:image/jpeg;base64,"_s));
    QVERIFY(!page.contains(stem(2)));
  }

  // Closing the window without saving leaves the covers folder as it was, and no staged file
  // behind.
  void closingWithoutSavingDropsTheStagedCovers() {
    InDialog(1, [](CRUNODiscDlg* dialog) {
      dialog->SetCoverFileHook([] { return kJpeg; });
      Click(dialog, u"coverSetButton"_s);
      Click(dialog, u"okButton"_s);
    });
    const std::string staged = CoverOf(1);
    QVERIFY(FileExists(staged));
    w->reporter.SetAnswer(answerNo);
    QVERIFY(w->frame->close());
    QVERIFY(FolderNames(CoversFolder()).empty());
    w.reset();
    QVERIFY(!FileExists(staged));
  }

  void theCoverFileComesFromTheWindowsFileDialog() {
    QList<int> asked;
    w->frame->SetFileDialogHook([&](int command, const QString&) {
      asked.append(command);
      return kJpeg;
    });
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      Click(dialog, u"coverSetButton"_s);
      QTRY_VERIFY(HasPicture(dialog->GetCoverLabel()));
      Click(dialog, u"cancelButton"_s);
    });
    QCOMPARE(asked, QList<int>{ID_SET_COVER_FILE});
    QVERIFY(CoverOf(1).empty());
  }

  void cancelKeepsTheCover_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("replaced") << u"coverSetButton"_s;
    QTest::newRow("removed") << u"coverRemoveButton"_s;
  }
  void cancelKeepsTheCover() {
    QFETCH(QString, button);
    QVERIFY(w->doc.GetCovers().Set(Disc(1)->GetMediaId(), kToc, Bytes(kJpeg)) == CRUNOCoverStore::Result::ok);
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      QTRY_VERIFY(HasPicture(dialog->GetCoverLabel()));
      dialog->SetCoverFileHook([] { return kPng; });
      Click(dialog, button);
      Click(dialog, u"cancelButton"_s);
    });
    QVERIFY(ReadFileBytes(CoverOf(1)) == Bytes(kJpeg));
  }

  void removeThroughTheDialog() {
    QVERIFY(w->doc.GetCovers().Set(Disc(2)->GetMediaId(), kToc, Bytes(kPng)) == CRUNOCoverStore::Result::ok);
    // The cover is on show above the tracks before the dialog opens, so the last check proves that
    // the pane follows the removal.
    w->SelectRows({2});
    QTRY_VERIFY(TrackCover()->isVisible());
    InDialog(2, [&](CRUNODiscDlg* dialog) {
      Click(dialog, u"coverRemoveButton"_s);
      QVERIFY(!HasPicture(dialog->GetCoverLabel()));
      QVERIFY(!dialog->findChild<QPushButton*>(u"coverRemoveButton"_s)->isEnabled());
      Click(dialog, u"okButton"_s);
    });
    QVERIFY(CoverOf(2).empty());
    QVERIFY(!TrackCover()->isVisible());
  }

  void aFileThatIsNoImageIsRefused() {
    const QString fake = w->Path(u"fake.jpg"_s);
    // The name says JPEG but the content does not, so the refusal has to come from reading the
    // file.
    WriteFileBytes(RUNOText::PathToNative(fake), "<html>no picture</html>");
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      dialog->SetCoverFileHook([fake] { return fake; });
      bool told = false;
      // The message box opens inside the click on the button, so its answer must be ready
      // beforehand. The label's name is the one Qt gives the text of a QMessageBox.
      WhenModalWith(u"qt_msgbox_label"_s, [&](QWidget* box) {
        told = box->findChild<QLabel*>(u"qt_msgbox_label"_s)->text().contains(u"画像として読み込めません"_s);
        qobject_cast<QDialog*>(box)->accept();
      });
      Click(dialog, u"coverSetButton"_s);
      QVERIFY(told);
      QVERIFY(!HasPicture(dialog->GetCoverLabel()));
      // The disc dialog stays open after the refusal, and OK then has no cover to store.
      Click(dialog, u"okButton"_s);
    });
    QVERIFY(CoverOf(1).empty());
  }

  // A file whose header reads as a picture is taken at once; the picture is decoded off the
  // GUI thread, and one whose data is cut short says it cannot be shown.
  void aCutImageSaysItCannotBeShown() {
    const QString cut = w->Path(u"cut.png"_s);
    WriteFileBytes(RUNOText::PathToNative(cut), Bytes(kPng).substr(0, 155));  // into its image data
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      dialog->SetCoverFileHook([cut] { return cut; });
      Click(dialog, u"coverSetButton"_s);
      QCOMPARE(dialog->GetCoverChange(), CRUNODiscDlg::CoverChange::set);
      QTRY_COMPARE(dialog->GetCoverLabel()->text(), u"画像を表示できません"_s);
      QVERIFY(!HasPicture(dialog->GetCoverLabel()));
      QCOMPARE(dialog->GetCoverLoader()->DecodesOnGuiThread(), 0);
      Click(dialog, u"cancelButton"_s);
    });
    QVERIFY(CoverOf(1).empty());
  }

  void fetchFromTheArchive_data() {
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("found");
    QTest::newRow("cover") << u"11111111-1111-1111-1111-111111111111"_s << true;
    QTest::newRow("none") << u"22222222-2222-2222-2222-222222222222"_s << false;
  }
  void fetchFromTheArchive() {
    QFETCH(QString, release);
    QFETCH(bool, found);
    // The dialog reads the installation data at its first opening: the test archive, trusted
    // through its own certificate.
    CTestCoverServer server;
    CTempDir dir;
    const std::string config = dir.File("cddb.ini");
    WriteFileBytes(config,
                   "[cddb]\nserver = http://127.0.0.1:9/\n[musicbrainz]\nserver = http://127.0.0.1:9\n"
                   "[coverart]\nserver = " +
                       server.Url() + "\n[network]\ncafile = " + server.CaFile() + "\n");
    const QByteArray previous = qgetenv("RUNO_CDDB_CONFIG");
    qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(config));
    w->doc.GetSidecar().Set(Disc(1)->GetMediaId(), kToc, {release.toStdString(), "", "mb"});
    const std::string catalogue = Bytes(w->path);
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      QPushButton* fetch = dialog->findChild<QPushButton*>(u"coverFetchButton"_s);
      QVERIFY(fetch->isEnabled());
      fetch->click();
      QTRY_COMPARE(HasPicture(dialog->GetCoverLabel()), found);
      QCOMPARE(dialog->GetCoverNote()->text().isEmpty(), found);
      Click(dialog, u"okButton"_s);
    });
    qputenv("RUNO_CDDB_CONFIG", previous);
    QCOMPARE(!CoverOf(1).empty(), found);
    if (found) QVERIFY(ReadFileBytes(CoverOf(1)) == Bytes(kJpeg));
    QVERIFY(w->reporter.Messages().empty());
    QVERIFY(Bytes(w->path) == catalogue);
  }

  void aLookUpBringsTheReleasesCover() {
    // The disc is read from a disc image the MusicBrainz test service knows by one release,
    // whose cover the test archive has.
    CTestMbServer mb;
    CTestCoverServer archive;
    CTempDir dir;
    const std::string config = dir.File("cddb.ini");
    WriteFileBytes(config, "[cddb]\nserver = http://127.0.0.1:9/\n[musicbrainz]\nserver = " + mb.Url() +
                               "\n[coverart]\nserver = " + archive.Url() + "\n[network]\ncafile = " + archive.CaFile() +
                               "\n");
    const QByteArray previous = qgetenv("RUNO_CDDB_CONFIG");
    qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(config));
    w->frame->GetSettings()->SetDrive(
        QString::fromStdString(WriteAudioImage(dir, "live", {19850, 20000, 20000, 20000})));
    CRUNODisc* disc = Disc(1);
    disc->SetMediaId("");
    disc->SetToc("");
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      // Nothing to keep a cover by until the CD is read.
      QVERIFY(!dialog->findChild<QPushButton*>(u"coverSetButton"_s)->isEnabled());
      Click(dialog, u"fetchButton"_s);
      QTRY_VERIFY(HasPicture(dialog->GetCoverLabel()));
      QVERIFY(dialog->findChild<QPushButton*>(u"coverSetButton"_s)->isEnabled());
      QVERIFY(dialog->findChild<QPushButton*>(u"coverFetchButton"_s)->isEnabled());
      Click(dialog, u"okButton"_s);
    });
    qputenv("RUNO_CDDB_CONFIG", previous);
    QVERIFY(!disc->GetMediaId().empty());
    const CRUNOSidecar::Entry* facts = w->doc.GetSidecar().Find(disc->GetMediaId(), disc->GetToc());
    QVERIFY(facts && !facts->releaseId.empty());
    QVERIFY(ReadFileBytes(CoverOf(1)) == Bytes(kJpeg));
    const std::vector<std::string> asked = archive.Requests();
    QVERIFY(!asked.empty());
    QCOMPARE(QString::fromStdString(asked.front()),
             QString::fromStdString("/release/" + facts->releaseId + "/front-500"));
    QVERIFY(w->reporter.Messages().empty());
    // The look-up's OK is one edit: its undo takes the fields, the facts and the cover back,
    // and its redo brings all three again.
    const std::string mediaId = disc->GetMediaId(), toc = disc->GetToc(), title = disc->GetTitle();
    const CRUNOSidecar::Entry fetched = *facts;
    QCOMPARE(w->doc.GetUndoStack().GetCount(), std::size_t{1});
    w->Run(w->Discs(), ID_EDIT_UNDO);
    QVERIFY(disc->GetMediaId().empty() && disc->GetTitle() != title);
    QVERIFY(!w->doc.GetSidecar().Find(mediaId, toc));
    QVERIFY(w->doc.GetCovers().Find(mediaId, toc).empty());
    w->Run(w->Discs(), ID_EDIT_REDO);
    QCOMPARE(disc->GetTitle(), title);
    QVERIFY(w->doc.GetSidecar().Find(mediaId, toc) && *w->doc.GetSidecar().Find(mediaId, toc) == fetched);
    QVERIFY(ReadFileBytes(CoverOf(1)) == Bytes(kJpeg));
    // A disc that shows a cover keeps it through the next look-up; the archive is not asked.
    QVERIFY(w->doc.GetCovers().Set(disc->GetMediaId(), disc->GetToc(), Bytes(kPng)) == CRUNOCoverStore::Result::ok);
    qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(config));
    disc->SetTitle("Placeholder");
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      Click(dialog, u"fetchButton"_s);
      // The look-up filled the disc from the release again.
      QCOMPARE(dialog->findChild<QLineEdit*>(u"titleEdit"_s)->text(), u"Live at Budokan"_s);
      Click(dialog, u"okButton"_s);
    });
    qputenv("RUNO_CDDB_CONFIG", previous);
    QVERIFY(ReadFileBytes(CoverOf(1)) == Bytes(kPng));
    QCOMPARE(archive.Requests().size(), asked.size());
    QVERIFY(w->reporter.Messages().empty());
  }

  // A new disc filled by a look-up is one edit: the disc, its facts and its cover come and go
  // together.
  void aNewDiscsLookUpIsOneEditWithTheDisc() {
    CTestMbServer mb;
    CTestCoverServer archive;
    CTempDir dir;
    const std::string config = dir.File("cddb.ini");
    WriteFileBytes(config, "[cddb]\nserver = http://127.0.0.1:9/\n[musicbrainz]\nserver = " + mb.Url() +
                               "\n[coverart]\nserver = " + archive.Url() + "\n[network]\ncafile = " + archive.CaFile() +
                               "\n");
    const QByteArray previous = qgetenv("RUNO_CDDB_CONFIG");
    qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(config));
    w->frame->GetSettings()->SetDrive(
        QString::fromStdString(WriteAudioImage(dir, "live", {19850, 20000, 20000, 20000})));
    const std::size_t edits = w->doc.GetUndoStack().GetCount();
    bool ran = false;
    WhenModalWith(u"coverSetButton"_s, [&](QWidget* widget) {
      ran = true;
      auto* dialog = qobject_cast<CRUNODiscDlg*>(widget);
      Click(dialog, u"fetchButton"_s);
      QTRY_VERIFY(HasPicture(dialog->GetCoverLabel()));
      Click(dialog, u"okButton"_s);
    });
    w->Run(w->Discs(), ID_ADD_DISC);
    qputenv("RUNO_CDDB_CONFIG", previous);
    QVERIFY(ran);
    QCOMPARE(w->RowTitles().size(), 4);
    CRUNODisc* added = Disc(3);
    const std::string mediaId = added->GetMediaId(), toc = added->GetToc();
    QVERIFY(w->doc.GetSidecar().Find(mediaId, toc));
    QVERIFY(!w->doc.GetCovers().Find(mediaId, toc).empty());
    QCOMPARE(w->doc.GetUndoStack().GetCount(), edits + 1);
    QCOMPARE(w->doc.GetUndoStack().GetUndoName(), std::string("追加"));
    w->Run(w->Discs(), ID_EDIT_UNDO);
    w->Select(u"alpha"_s);
    QCOMPARE(w->RowTitles().size(), 3);
    QVERIFY(!w->doc.GetSidecar().Find(mediaId, toc));
    QVERIFY(w->doc.GetCovers().Find(mediaId, toc).empty());
  }

  void gridSharesTheSelection() {
    QVERIFY(!Grid()->isVisible());
    QVERIFY(!w->frame->GetAction(ID_VIEW_LARGE_ICONS)->isChecked());
    w->Discs()->setFocus();
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    w->frame->UpdateCommandUI();
    QVERIFY(Grid()->isVisible());
    QVERIFY(w->frame->GetAction(ID_VIEW_LARGE_ICONS)->isChecked());
    QVERIFY(CRUNOSettings::LoadLargeIcons());
    // Grid and list share one model and one selection model, so there is no copying between them
    // that could get out of step.
    QCOMPARE(Grid()->model(), w->Discs()->model());
    QCOMPARE(Grid()->selectionModel(), w->Discs()->selectionModel());
    // The grid lies over the whole list as its child, which is why its geometry equals the list's
    // own rect.
    QCOMPARE(Grid()->geometry(), w->Discs()->rect());
    QTRY_VERIFY(Grid()->hasFocus());
    // A click on a cell selects that disc for the disc list's commands.
    const QModelIndex second = Grid()->model()->index(2, 0);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, Grid()->visualRect(second).center());
    QCOMPARE(w->Discs()->GetSelectedRows(), QList<int>{2});
    // The list stays the active view although the click went to the grid; commands are sent to the
    // active view, so they keep working.
    QCOMPARE(w->frame->GetActiveView(), static_cast<QWidget*>(w->Discs()));
    QVERIFY(w->Enabled(w->Discs(), ID_DELETE_ITEM));
    // Ctrl+click adds to it; the list's own selection changes with it.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      Grid()->visualRect(Grid()->model()->index(0, 0)).center());
    // Rows come in ascending order, not in the order of the clicks.
    QCOMPARE(w->Discs()->GetSelectedRows(), QList<int>({0, 2}));
    w->Run(w->Discs(), ID_DELETE_ITEM);
    // Both selected discs are gone, 3 - 2 = 1, and the grid shows the same through the shared
    // model.
    QCOMPARE(w->RowTitles().size(), 1);
    QCOMPARE(Grid()->model()->rowCount(), 1);
    // And back.
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    QVERIFY(!Grid()->isVisible());
    QVERIFY(!CRUNOSettings::LoadLargeIcons());
  }

  // With more columns than the grid shows, a cell chosen in the grid is still a whole row of
  // the list, so the list's commands see it.
  void gridSelectsWholeRowsOfManyColumns() {
    static const RUNODiscColumn columns[] = {RUNODiscColumns::kTitle, RUNODiscColumns::kArtist};
    w->Discs()->SetColumns(columns);
    QCOMPARE(w->Discs()->model()->columnCount(), 2);
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    QVERIFY(Grid()->isVisible());
    const QModelIndex cell = Grid()->model()->index(1, 0);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, Grid()->visualRect(cell).center());
    QCOMPARE(w->Discs()->GetSelectedRows(), QList<int>{1});
    QCOMPARE(w->Discs()->selectionModel()->selectedRows().size(), 1);
    QVERIFY(w->Discs()->selectionModel()->isRowSelected(1, {}));
    QVERIFY(w->Enabled(w->Discs(), ID_EDIT_ITEM));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      Grid()->visualRect(Grid()->model()->index(0, 0)).center());
    QCOMPARE(w->Discs()->selectionModel()->selectedRows().size(), 2);
    QCOMPARE(w->Discs()->GetSelectedCount(), 2);
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_ITEM));
    QVERIFY(w->Enabled(w->Discs(), ID_DELETE_ITEM));
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
  }

  void theChoiceIsRemembered() {
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    // The first window is gone before the next is built, so the choice can only come from the
    // stored setting.
    w.reset();
    w = std::make_unique<CTestWindow>();
    QVERIFY(w->Discs()->IsLargeIcons());
    // Switches back, which also stores the setting as off again.
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
  }

  void dropAnImageFile_data() {
    QTest::addColumn<bool>("grid");
    QTest::newRow("row") << false;
    QTest::newRow("cell") << true;
  }
  void dropAnImageFile() {
    QFETCH(bool, grid);
    if (grid) w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    QWidget* target = grid ? Grid()->viewport() : w->Discs()->viewport();
    const QModelIndex cell = w->Discs()->model()->index(1, 0);
    // The grid lays its cells out once it is back in the event loop.
    if (grid) QTRY_COMPARE(Grid()->indexAt(Grid()->visualRect(cell).center()), cell);
    const QPoint at = grid ? Grid()->visualRect(cell).center() : w->Discs()->visualRect(cell).center();
    const std::string catalogue = Bytes(w->path);
    // Files that are not pictures by name are not taken at all.
    QVERIFY(!DropFiles(target, at, {w->path}));
    QVERIFY(CoverOf(1).empty());
    QVERIFY(DropFiles(target, at, {kPng}));
    QVERIFY(ReadFileBytes(CoverOf(1)) == Bytes(kPng));
    QVERIFY(CoverOf(0).empty());
    QVERIFY(CoverOf(2).empty());
    QVERIFY(w->reporter.Messages().empty());
    QVERIFY(Bytes(w->path) == catalogue);
    // A picture by name that is none is told and not kept.
    const QString fake = w->Path(u"fake.png"_s);
    WriteFileBytes(RUNOText::PathToNative(fake), "not a picture");
    QVERIFY(DropFiles(target, at, {fake}));
    QCOMPARE(w->reporter.Messages().size(), std::size_t{1});
    QVERIFY(ReadFileBytes(CoverOf(1)) == Bytes(kPng));
    if (grid) {
      QTRY_VERIFY(!Grid()
                       ->GetThumbnails()
                       ->Get(w->doc.GetCovers().FolderHolding(Disc(1)->GetMediaId(), kToc), Disc(1)->GetMediaId(), kToc)
                       .isNull());
      w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    }
  }

  void aDropIsUndone() {
    const QPoint at = w->Discs()->visualRect(w->Discs()->model()->index(0, 0)).center();
    // Two drops on the same disc make two undo steps, so the first undo brings back the JPEG and
    // the second leaves no cover. One redo then gives the JPEG, not the PNG.
    QVERIFY(DropFiles(w->Discs()->viewport(), at, {kJpeg}));
    QVERIFY(DropFiles(w->Discs()->viewport(), at, {kPng}));
    QCOMPARE(w->doc.GetUndoStack().GetUndoName(), std::string("カバーの設定"));
    w->Run(w->Discs(), ID_EDIT_UNDO);
    QVERIFY(ReadFileBytes(CoverOf(0)) == Bytes(kJpeg));
    w->Run(w->Discs(), ID_EDIT_UNDO);
    QVERIFY(CoverOf(0).empty());
    w->Run(w->Discs(), ID_EDIT_REDO);
    QVERIFY(ReadFileBytes(CoverOf(0)) == Bytes(kJpeg));
  }

  void theDialogsCoverIsUndoneWithItsFields() {
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      dialog->findChild<QLineEdit*>(u"titleEdit"_s)->setText(u"Retitled"_s);
      dialog->SetCoverFileHook([] { return kPng; });
      Click(dialog, u"coverSetButton"_s);
      Click(dialog, u"okButton"_s);
    });
    QVERIFY(!CoverOf(1).empty());
    // Title and cover changed in one dialog make a single step, so one undo takes back both.
    QCOMPARE(w->doc.GetUndoStack().GetCount(), std::size_t{1});
    w->Run(w->Discs(), ID_EDIT_UNDO);
    w->Select(u"alpha"_s);
    QVERIFY(CoverOf(1).empty());
    QVERIFY(w->RowTitles()[1] != u"Retitled"_s);
  }

  // A cover file of under 6 MB that declares 45,000 x 45,000 pixels (kept before the
  // store refused such files, or put there by hand): selecting its disc returns at once with
  // the place for the cover empty, nothing decodes it on the GUI thread, and the next disc's
  // cover comes from the loader's thread afterwards. The grid and the disc dialog pass it
  // over too; set anew, it is refused with its size.
  void aPixelBombNeverStallsTheWindow() {
    const std::string bomb = WritePixelBombPng(45000, 45000);
    QVERIFY(w->doc.GetCovers().Set(Disc(2)->GetMediaId(), kToc, Bytes(kPng)) == CRUNOCoverStore::Result::ok);
    // Saved, so the covers folder holds it and the file written beside it.
    w->doc.SetModifiedFlag(true);
    w->Run(w->Discs(), ID_FILE_SAVE);
    QVERIFY(!w->doc.IsModified());
    const std::string bombFile = CoversFolder() + "/" + CRUNOCoverStore::FileStem(Disc(1)->GetMediaId(), kToc) + ".png";
    WriteFileBytes(bombFile, bomb);
    QCOMPARE(QString::fromStdString(CoverOf(1)), QString::fromStdString(bombFile));
    CRUNOTrackList* tracks = w->frame->GetTrackList();
    CRUNOCoverLoader* loader = tracks->GetCoverLoader();

    w->SelectRows({1});
    // The selection is shown before the picture is looked at: rows now, the cover asked for.
    QCOMPARE(tracks->GetTrackModel()->GetDisc(), Disc(1));
    QVERIFY(!TrackCover()->isVisible());
    QVERIFY(loader->IsLoading());
    QTRY_COMPARE(loader->Pending(), 0);
    QVERIFY(!TrackCover()->isVisible());
    QCOMPARE(loader->DecodesOnGuiThread(), 0);
    QVERIFY(loader->DecodesOffGuiThread() >= 1);

    // A cover that reads: the placeholder first, the picture later, from the other thread.
    const int before = loader->DecodesOffGuiThread();
    w->SelectRows({2});
    QVERIFY(!TrackCover()->isVisible());
    QTRY_VERIFY(TrackCover()->isVisible());
    QVERIFY(HasPicture(TrackCover()));
    QCOMPARE(loader->DecodesOnGuiThread(), 0);
    QCOMPARE(loader->DecodesOffGuiThread(), before + 1);
    // Shown again, it comes from the cache at once.
    w->SelectRows({0});
    QTRY_VERIFY(!TrackCover()->isVisible());
    w->SelectRows({2});
    QVERIFY(TrackCover()->isVisible());
    QCOMPARE(loader->DecodesOffGuiThread(), before + 1);

    // The grid leaves the bomb's cell without a picture.
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);
    QTRY_VERIFY(Grid()->GetThumbnails()->HasNoCover(Disc(1)->GetMediaId(), kToc));
    QTRY_VERIFY(!Grid()->GetThumbnails()->Get(CoversFolder(), Disc(2)->GetMediaId(), kToc).isNull());
    w->Run(w->Discs(), ID_VIEW_LARGE_ICONS);

    // The disc dialog shows it as none, and refuses it as a new cover with its size.
    const QString bombPath = w->Path(u"bomb.png"_s);
    WriteFileBytes(RUNOText::PathToNative(bombPath), bomb);
    InDialog(1, [&](CRUNODiscDlg* dialog) {
      QTRY_COMPARE(dialog->GetCoverLabel()->text(), u"カバーなし"_s);
      QVERIFY(!HasPicture(dialog->GetCoverLabel()));
      QCOMPARE(dialog->GetCoverLoader()->DecodesOnGuiThread(), 0);
      dialog->SetCoverFileHook([bombPath] { return bombPath; });
      QString told;
      WhenModalWith(u"qt_msgbox_label"_s, [&](QWidget* box) {
        told = box->findChild<QLabel*>(u"qt_msgbox_label"_s)->text();
        qobject_cast<QDialog*>(box)->accept();
      });
      Click(dialog, u"coverSetButton"_s);
      QVERIFY2(told.contains(u"45000 × 45000"_s) && told.contains(u"8000"_s), qPrintable(told));
      QCOMPARE(dialog->GetCoverChange(), CRUNODiscDlg::CoverChange::none);
      QCOMPARE(dialog->GetCoverLoader()->DecodesOnGuiThread(), 0);
      Click(dialog, u"cancelButton"_s);
    });
    // Dropped on a disc, it is refused the same way and the disc keeps no cover.
    const QPoint at = w->Discs()->visualRect(w->Discs()->model()->index(0, 0)).center();
    QVERIFY(DropFiles(w->Discs()->viewport(), at, {bombPath}));
    QCOMPARE(w->reporter.Messages().size(), std::size_t{1});
    QVERIFY(QString::fromStdString(w->reporter.Messages().front().text).contains(u"45000 × 45000"_s));
    QVERIFY(CoverOf(0).empty());
  }

  void anUntitledCataloguesCoversAreSavedWithIt() {
    w->frame->OnCommand(ID_FILE_NEW);
    auto disc = std::make_unique<CRUNODisc>(w->doc.GetRoot());
    disc->SetTitle("New");
    disc->SetMediaId("20000001");
    // The plain pointer is taken before the move, as the root artist owns the disc afterwards.
    CRUNODisc* added = disc.get();
    w->doc.GetRoot()->AddDisc(std::move(disc));
    // Adding the disc by hand is not what is tested; with the flag cleared, only the drop can mark
    // the catalogue as changed.
    w->doc.SetModifiedFlag(false);
    // The disc was added behind the views' backs, so the list is told to show the root's discs
    // before a row is used.
    w->doc.UpdateAllViews(nullptr, HINT_SHOW_ARTIST, w->doc.GetRoot());
    QCOMPARE(w->Discs()->GetDisc(0), added);
    QVERIFY(
        DropFiles(w->Discs()->viewport(), w->Discs()->visualRect(w->Discs()->model()->index(0, 0)).center(), {kJpeg}));
    // Kept for now, and the catalogue counts as changed until it is saved.
    QVERIFY(!w->doc.GetCovers().Find("20000001", "").empty());
    QVERIFY(w->doc.IsModified());
    const QString saved = w->Path(u"new.runo"_s);
    // Queued as the answer to the question for a file name, which an untitled catalogue needs when
    // it is saved.
    w->fileAnswers << saved;
    QVERIFY(w->frame->DoSave(false));
    // Looks in the folder that belongs to the new path, so the cover must have come along with the
    // save. The empty TOC matches the disc, which was given only a media id.
    const std::string kept =
        CRUNOCoverStore::FindIn(CRUNOCoverStore::FolderFor(RUNOText::PathToNative(saved)), "20000001", "");
    QVERIFY(!kept.empty());
    QVERIFY(ReadFileBytes(kept) == Bytes(kJpeg));
  }
};

RUNO_GUI_TEST_MAIN(TestCovers)
#include "tst_covers.moc"
