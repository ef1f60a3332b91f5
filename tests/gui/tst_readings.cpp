// Readings of names through the window: derived for an opened catalogue after it shows and
// kept beside it; set with 編集 > 読みの設定 and undone; kept through copy and paste, cut
// and paste, a drag, undo and redo, and Save As; and the disc dialog's reading fields under
// the title and the artist.

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>
#include <QtWidgets>
#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreadingedit.h"
#include "catalogue/crunoreadingkeeper.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosidecar.h"
#include "kit/crunotext.h"
#include "lookup/gui/crunodiscdlg.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunodragdrop.h"
#include "ui/crunotransfer.h"

using namespace Qt::StringLiterals;

namespace {

template <class T>
T* Child(QWidget* w, const char* name) {
  return w->findChild<T*>(QString::fromLatin1(name));
}

// Sends the drop side's events at `pos` of the tree, as a drag loop would.
void PlayDrop(CRUNOArtistTree* tree, const QMimeData* data, const QPoint& pos) {
  QWidget* port = tree->viewport();
  const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(pos, allowed, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &enter);
  QDragMoveEvent move(pos, allowed, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &move);
  QDropEvent drop(QPointF(pos), allowed, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &drop);
}

const CRUNODisc* DiscTitled(const CRUNOArtist& artist, const std::string& title) {
  for (const CRUNODisc* disc : artist.Discs())
    if (disc->GetTitle() == title) return disc;
  return nullptr;
}

}  // namespace

class TestReadings final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CTestWindow> w;

  CRUNOReadingKeeper* Keeper() const { return w->frame->GetReadingKeeper(); }

  // alpha's reading and its first disc's title reading set, as 読みの設定 and a look-up set them.
  void SetReadings() {
    RUNOReadingEdit::SetArtist(w->doc, w->Artist(u"alpha"_s), "あるふぁ");
    CRUNODisc* first = const_cast<CRUNODisc*>(DiscTitled(*w->Artist(u"alpha"_s), "First Disc"));
    QVERIFY(first);
    RUNOReadings::SetTitle(*first, "ファースト");
  }
  // Every artist labelled alpha has its set reading, its disc its title reading, and the
  // disc artists and the other titles a derived one.
  static void ExpectReadings(const QList<CRUNOArtist*>& artists) {
    QVERIFY(!artists.isEmpty());
    for (const CRUNOArtist* artist : artists) {
      QCOMPARE(RUNOReadings::Artist(*artist), std::string("アルファ"));
      QVERIFY(RUNOReadings::IsSet(*artist));
      const CRUNODisc* first = DiscTitled(*artist, "First Disc");
      QVERIFY(first);
      QCOMPARE(RUNOReadings::Title(*first), std::string("ファースト"));
      QVERIFY(RUNOReadings::IsTitleSet(*first));
      const CRUNODisc* second = DiscTitled(*artist, "Second Disc");
      QVERIFY(second);
      QCOMPARE(RUNOReadings::Title(*second), std::string("Second Disc"));
      QVERIFY(!RUNOReadings::IsTitleSet(*second));
    }
  }
  QList<CRUNOArtist*> Alphas() const {
    QList<CRUNOArtist*> out;
    for (const QModelIndex& item : w->Items(u"alpha"_s)) out << CRUNOArtistTree::GetArtist(item);
    return out;
  }

 private slots:
  void init() {
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    // The opened sample catalogue's readings are derived once the window's loop runs.
    QTRY_VERIFY(Keeper()->Finished() >= 1 && !Keeper()->Busy());
  }
  void cleanup() {
    RUNODragDrop::SetDragLoop(nullptr);
    w.reset();
  }

  void openedCatalogueGetsItsReadingsAndKeepsThem() {
    QVERIFY(Keeper()->LastGiven() > 0);
    QCOMPARE(RUNOReadings::Artist(*w->Artist(u"zeta"_s)), std::string("zeta"));
    QCOMPARE(RUNOReadings::Title(*DiscTitled(*w->Artist(u"alpha"_s), "Empty Disc")), std::string("Empty Disc"));
    QVERIFY(!w->doc.IsModified());
    // Nothing is written beside a small catalogue that had nothing there: no sidecar, no
    // cache, no folder for them; its window's reopen derives its names again.
    const std::string path = RUNOText::PathToNative(w->path);
    QVERIFY(!FileExists(CRUNOSidecar::FolderFor(path)));
    const std::uint64_t before = Keeper()->Finished();
    const std::size_t derived = Keeper()->LastDerived();
    QVERIFY(derived > 0);
    w->fileAnswers << w->path;
    w->Run(w->Tree(), ID_FILE_OPEN);
    QTRY_VERIFY(Keeper()->Finished() > before && !Keeper()->Busy());
    QCOMPARE(Keeper()->LastDerived(), derived);
    QCOMPARE(Keeper()->LastCached(), std::size_t{0});
    QCOMPARE(RUNOReadings::Artist(*w->Artist(u"zeta"_s)), std::string("zeta"));
    QVERIFY(!FileExists(CRUNOSidecar::FolderFor(path)));
  }

  void setReadingDialogSetsAndUndoes() {
    w->Select(u"Beta"_s);
    QVERIFY(w->Enabled(w->Tree(), ID_SET_READING));
    QString name, placeholder, shown;
    WhenModalWith(u"readingEdit"_s, [&](QWidget* dlg) {
      name = Child<QLineEdit>(dlg, "nameEdit")->text();
      auto* edit = Child<QLineEdit>(dlg, "readingEdit");
      placeholder = edit->placeholderText();
      shown = edit->text();
      edit->insert(u"べーた"_s);
      Child<QPushButton>(dlg, "okButton")->click();
    });
    w->Run(w->Tree(), ID_SET_READING);
    QCOMPARE(name, u"Beta"_s);
    QCOMPARE(placeholder, u"Beta"_s);
    QCOMPARE(shown, QString());
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    QCOMPARE(RUNOReadings::Artist(*beta), std::string("ベータ"));
    QVERIFY(RUNOReadings::IsSet(*beta));
    QVERIFY(w->doc.IsModified());
    w->Run(w->Tree(), ID_EDIT_UNDO);
    QVERIFY(!RUNOReadings::IsSet(*beta));
    QCOMPARE(RUNOReadings::Artist(*beta), std::string("Beta"));
    w->Run(w->Tree(), ID_EDIT_REDO);
    QCOMPARE(RUNOReadings::Artist(*beta), std::string("ベータ"));

    // Opened again, the set reading shows; emptied, it goes back to the derived one.
    WhenModalWith(u"readingEdit"_s, [&](QWidget* dlg) {
      auto* edit = Child<QLineEdit>(dlg, "readingEdit");
      shown = edit->text();
      edit->clear();
      Child<QPushButton>(dlg, "okButton")->click();
    });
    w->Run(w->Tree(), ID_SET_READING);
    QCOMPARE(shown, u"ベータ"_s);
    QVERIFY(!RUNOReadings::IsSet(*beta));
    QTRY_COMPARE(RUNOReadings::Artist(*beta), std::string("Beta"));
    // The root has no reading to set.
    w->Select(u"CD"_s);
    QVERIFY(!w->Enabled(w->Tree(), ID_SET_READING));
  }

  void readingsSurvive_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("copy and paste") << u"copy"_s;
    QTest::newRow("cut and paste") << u"cut"_s;
    QTest::newRow("drag") << u"drag"_s;
    QTest::newRow("delete, undo, redo, undo") << u"undo"_s;
    QTest::newRow("save as and reopen") << u"saveas"_s;
  }
  void readingsSurvive() {
    QFETCH(QString, operation);
    SetReadings();
    if (operation == u"copy"_s || operation == u"cut"_s) {
      w->Select(u"alpha"_s);
      w->Run(w->Tree(), operation == u"copy"_s ? ID_EDIT_COPY : ID_EDIT_CUT);
      w->Select(u"zeta"_s);
      w->Run(w->Tree(), ID_EDIT_PASTE);
      QTRY_COMPARE(CTestWindow::SubNames(w->Artist(u"zeta"_s)), QStringList{u"alpha"_s});
      QCOMPARE(w->Items(u"alpha"_s).size(), operation == u"copy"_s ? 2 : 1);
    } else if (operation == u"drag"_s) {
      RUNODragDrop::SetDragLoop([this](QWidget*, QMimeData* data) {
        PlayDrop(w->Tree(), data, w->PointOf(u"zeta"_s));
        return Qt::MoveAction;
      });
      QTest::mousePress(w->Tree()->viewport(), Qt::LeftButton, {}, w->PointOf(u"alpha"_s));
      w->Tree()->OnBeginDragArtist();
      QTest::mouseRelease(w->Tree()->viewport(), Qt::LeftButton, {}, w->PointOf(u"alpha"_s));
      QTRY_COMPARE(CTestWindow::SubNames(w->Artist(u"zeta"_s)), QStringList{u"alpha"_s});
    } else if (operation == u"undo"_s) {
      w->Select(u"alpha"_s);
      w->Run(w->Tree(), ID_DELETE_ITEM);
      QTRY_VERIFY(!w->Item(u"alpha"_s).isValid());
      w->Run(w->Tree(), ID_EDIT_UNDO);
      QTRY_VERIFY(w->Item(u"alpha"_s).isValid());
      w->Run(w->Tree(), ID_EDIT_REDO);
      QTRY_VERIFY(!w->Item(u"alpha"_s).isValid());
      w->Run(w->Tree(), ID_EDIT_UNDO);
      QTRY_VERIFY(w->Item(u"alpha"_s).isValid());
    } else {
      const QString other = w->Path(u"other.runo"_s);
      w->fileAnswers << other;
      w->Run(w->Tree(), ID_FILE_SAVE_AS);
      QTRY_VERIFY(!w->doc.IsModified());
      const std::uint64_t before = Keeper()->Finished();
      w->fileAnswers << other;
      w->Run(w->Tree(), ID_FILE_OPEN);
      QTRY_VERIFY(w->Item(u"alpha"_s).isValid());
      QCOMPARE(RUNOText::PathFromNative(w->doc.GetPathName()), other);
      // The set readings come with the sidecar, the derived ones from the keeper.
      QTRY_VERIFY(Keeper()->Finished() > before && !Keeper()->Busy());
    }
    ExpectReadings(Alphas());
  }

  // The disc dialog: the title's set reading shows in its field, the artist's derived one
  // greyed in its empty field, following the artist as typed; OK sets what was typed and
  // clears an emptied one.
  void discDialogShowsAndSetsTheReadings() {
    CRUNODisc disc;
    RUNOExact::SetText(disc, CRUNODisc::kTitle, "First Love");
    RUNOExact::SetText(disc, CRUNODisc::kArtist, "宇多田ヒカル");
    RUNOReadings::SetTitle(disc, "ファースト・ラヴ");
    CRUNOSettings settings;
    CRUNODiscDlg dlg;
    dlg.SetSettings(&settings);
    dlg.SetDisc(&disc);
    QString titleReading, artistReading, artistPlaceholder, typedPlaceholder, titleLabel;
    CModalScript script;
    script.Then(IsNamed("discDlg"), [&](QWidget* dialog) {
      auto* title = Child<QLineEdit>(dialog, "titleReadingEdit");
      auto* artist = Child<QLineEdit>(dialog, "artistReadingEdit");
      titleReading = title->text();
      artistReading = artist->text();
      artistPlaceholder = artist->placeholderText();
      auto* artistEdit = Child<QLineEdit>(dialog, "artistEdit");
      artistEdit->setText(u"椎名林檎"_s);
      typedPlaceholder = artist->placeholderText();
      // The reading sits under its name, inside the dialog.
      QVERIFY(artist->isVisible());
      QVERIFY(artist->geometry().top() > artistEdit->geometry().bottom());
      title->clear();
      artist->insert(u"しいな りんご"_s);
      Child<QPushButton>(dialog, "okButton")->click();
    });
    script.Start();
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QVERIFY(script.Done());
    QCOMPARE(titleReading, u"ファースト・ラヴ"_s);
    QCOMPARE(artistReading, QString());
    QCOMPARE(artistPlaceholder, u"ウタダヒカル"_s);
    QCOMPARE(typedPlaceholder, u"シイナリンゴ"_s);
    QVERIFY(!RUNOReadings::IsTitleSet(disc));
    QVERIFY(RUNOReadings::IsDiscArtistSet(disc));
    QCOMPARE(RUNOReadings::DiscArtist(disc), std::string("シイナ リンゴ"));
  }

  // Through the window: a reading typed in the disc dialog is one edit with the disc's, undone
  // with it.
  void discDialogReadingIsAnUndoableEdit() {
    w->Select(u"alpha"_s);
    CRUNODisc* first = const_cast<CRUNODisc*>(DiscTitled(*w->Artist(u"alpha"_s), "First Disc"));
    CModalScript script;
    script.Then(IsNamed("discDlg"), [&](QWidget* dialog) {
      Child<QLineEdit>(dialog, "titleReadingEdit")->insert(u"ふぁーすと"_s);
      Child<QPushButton>(dialog, "okButton")->click();
    });
    script.Start();
    w->frame->RunDiscDialog(first);
    QVERIFY(script.Done());
    QCOMPARE(RUNOReadings::Title(*first), std::string("ファースト"));
    QVERIFY(w->doc.IsModified());
    w->Run(w->Tree(), ID_EDIT_UNDO);
    QVERIFY(!RUNOReadings::IsTitleSet(*first));
  }
};

RUNO_GUI_TEST_MAIN(TestReadings)
#include "tst_readings.moc"
