// Undo and redo in the window: Ctrl+Z after a deep delete brings back the same records, the
// menu names the edit, redo, the saved state, and the panes' edits each taken back whole.

#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "kit/crunotext.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunotransfer.h"

using namespace Qt::StringLiterals;

// Makes each edit through the window's own commands and judges undo and redo by comparing the
// whole stored catalogue before and after, so a stored record, field or order that is not restored
// shows as a difference.
class TestUndo final : public QObject {
  Q_OBJECT

 private:
  // Rebuilt by init for each test and each data row, so no edit or undo step carries over to the
  // next.
  std::unique_ptr<CTestWindow> w;

  std::string Bytes() const { return RUNOCatalogueFile::Store(*w->doc.GetRoot()); }
  // The texts change with the undo stack, so they are refreshed before being read; otherwise the
  // name of an earlier edit could be returned.
  QString MenuText(int id) const {
    w->frame->UpdateCommandUI();
    return w->frame->GetAction(id)->text();
  }

 private slots:
  // Waits for the window to be active as well as exposed, because shortcuts such as Ctrl+Z reach
  // only an active window.
  void init() {
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    w->frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->frame.get()));
  }
  void cleanup() { w.reset(); }

  void ctrlZAfterADeepDelete() {
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_UNDO));
    QCOMPARE(MenuText(ID_EDIT_UNDO), u"元に戻す(&U)\tCtrl+Z"_s);
    const std::string before = Bytes();
    // Kept to compare addresses after the undo: equal bytes alone could not tell the original
    // records from copies.
    CRUNOArtist* alpha = w->Artist(u"alpha"_s);
    CRUNOArtist* deep = w->Artist(u"Deep"_s);
    w->Select(u"Deep"_s);
    w->Select(u"alpha"_s);
    w->Run(w->Tree(), ID_DELETE_ITEM);
    QVERIFY(!w->Item(u"alpha"_s).isValid());
    QVERIFY(w->doc.IsModified());
    QCOMPARE(MenuText(ID_EDIT_UNDO), u"元に戻す: 削除(&U)\tCtrl+Z"_s);
    QTest::keyClick(w->Tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Bytes(), before);
    // The same records, shown again, and the artist selected before stays selected.
    QCOMPARE(w->Artist(u"alpha"_s), alpha);
    QCOMPARE(w->Artist(u"Deep"_s), deep);
    QCOMPARE(w->Item(u"Deep"_s).parent(), QModelIndex(w->Item(u"Inner"_s)));
    QCOMPARE(w->Tree()->GetCurrentItem().data().toString(), u"Beta"_s);
    // The undo leads back to the state the window started in, so the document counts as unmodified
    // again.
    QVERIFY(!w->doc.IsModified());
    QCOMPARE(MenuText(ID_EDIT_REDO), u"やり直し: 削除(&R)\tCtrl+Y"_s);
    // Redo with either key.
    QTest::keyClick(w->Tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!w->Item(u"alpha"_s).isValid());
    // Takes the first redo back, so that Ctrl+Y has something to redo.
    QTest::keyClick(w->Tree(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w->Tree(), Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(!w->Item(u"alpha"_s).isValid());
    QVERIFY(w->doc.IsModified());
  }

  // "change" picks the branch in the test and "name" is the edit's name expected in the menu. The
  // last branch is a plain else, so a new row whose text matches no branch would run the disc
  // dialog.
  void eachPaneEditIsTakenBackWhole_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("name");
    QTest::newRow("rename") << u"rename"_s << u"名前の変更"_s;
    QTest::newRow("add artist") << u"add artist"_s << u"追加"_s;
    QTest::newRow("disc delete") << u"disc delete"_s << u"削除"_s;
    // Cut and paste together count as one edit, named for the paste.
    QTest::newRow("artist cut and paste") << u"artist cut paste"_s << u"貼り付け"_s;
    QTest::newRow("disc cut and paste") << u"disc cut paste"_s << u"貼り付け"_s;
    QTest::newRow("disc dialog OK") << u"disc dialog"_s << u"ディスクの編集"_s;
    QTest::newRow("XML import") << u"import"_s << u"インポート"_s;
  }
  void eachPaneEditIsTakenBackWhole() {
    QFETCH(QString, change);
    QFETCH(QString, name);
    const std::string before = Bytes();
    if (change == u"rename"_s) {
      w->Tree()->OnEndLabelEdit(w->Item(u"Beta"_s), u"Gamma"_s);
    } else if (change == u"add artist"_s) {
      w->Select(u"Beta"_s);
      w->Run(w->Tree(), ID_ADD_ARTIST);
      // Ends the label editing that follows the add; the stack must still hold one edit, not an
      // add and a rename.
      w->Tree()->EndLabelEdit();
    } else if (change == u"disc delete"_s) {
      w->Select(u"alpha"_s);
      // Rows 0 and 2 are not adjacent, so the undo has to put each disc back at its own place.
      w->SelectRows({0, 2});
      w->Run(w->Discs(), ID_DELETE_ITEM);
    } else if (change == u"artist cut paste"_s) {
      w->Select(u"Inner"_s);
      w->Run(w->Tree(), ID_EDIT_CUT);
      w->Select(u"Beta"_s);
      w->Run(w->Tree(), ID_EDIT_PASTE);
      QCOMPARE(w->Artist(u"alpha"_s)->GetSubArtistCount(), std::size_t{0});
    } else if (change == u"disc cut paste"_s) {
      w->Select(u"alpha"_s);
      w->SelectRows({1});
      w->Run(w->Discs(), ID_EDIT_CUT);
      w->Select(u"Beta"_s);
      w->Run(w->Tree(), ID_EDIT_PASTE);
    } else if (change == u"import"_s) {
      // alpha's subtree exported, then imported below Beta.
      const QString xml = w->Path(u"alpha.xml"_s);
      w->Select(u"alpha"_s);
      w->fileAnswers << xml;
      w->Run(w->Tree(), ID_EXPORT_XML);
      // Exporting is no edit, so the count of one checked below belongs to the import alone.
      QVERIFY(!w->doc.GetUndoStack().CanUndo());
      w->Select(u"Beta"_s);
      w->fileAnswers << xml;
      w->Run(w->Tree(), ID_IMPORT_XML);
      QCOMPARE(w->Artist(u"Beta"_s)->GetSubArtistCount(), std::size_t{1});
    } else {
      w->Select(u"alpha"_s);
      w->SelectRows({1});
      // Set up before the command runs, since the modal dialog holds Run until it is closed.
      WhenModalWith(u"titleEdit"_s, [](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(u"titleEdit"_s)->setText(u"Retitled"_s);
        dialog->findChild<QPushButton*>(u"okButton"_s)->click();
      });
      w->Run(w->Discs(), ID_EDIT_ITEM);
    }
    const std::string after = Bytes();
    // Without this, a change that did nothing would pass the undo compare.
    QVERIFY(after != before);
    QCOMPARE(w->doc.GetUndoStack().GetCount(), std::size_t{1});
    QCOMPARE(MenuText(ID_EDIT_UNDO), u"元に戻す: %1(&U)\tCtrl+Z"_s.arg(name));
    w->Run(w->Tree(), ID_EDIT_UNDO);
    QCOMPARE(Bytes(), before);
    QVERIFY(!w->doc.IsModified());
    // A pending cut or copy does not outlive the undo.
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    w->Run(w->Tree(), ID_EDIT_REDO);
    QCOMPARE(Bytes(), after);
  }

  void savingMarksTheCleanState() {
    // The save comes after one edit, so the clean state sits at one edit done: undo goes to none
    // and is modified, redo returns to one and is clean.
    w->Tree()->OnEndLabelEdit(w->Item(u"Beta"_s), u"Gamma"_s);
    w->fileAnswers << w->Path(u"saved.runo"_s);
    w->Run(w->Tree(), ID_FILE_SAVE_AS);
    QVERIFY(!w->doc.IsModified());
    w->Run(w->Tree(), ID_EDIT_UNDO);
    QVERIFY(w->doc.IsModified());
    w->Run(w->Tree(), ID_EDIT_REDO);
    QVERIFY(!w->doc.IsModified());
    // A new catalogue has nothing to undo.
    w->Run(w->Tree(), ID_FILE_NEW);
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_UNDO));
  }
};

RUNO_GUI_TEST_MAIN(TestUndo)
#include "tst_undo.moc"
