// Editing the catalogue in the artist tree and the disc list: commands and their enabling,
// label editing, cut, copy and paste, deletion, the pending cut or copy when its records go,
// the unsaved-change question and the XML commands.

#include <QtTest>
#include <QtWidgets>
#include <memory>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunoxml.h"
#include "kit/crunotext.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"

using namespace Qt::StringLiterals;

// Drives the artist tree and the disc list of a live test window with commands, key presses and
// clicks, then compares the records, the rows on show and which commands are enabled. A function
// ending in _data fills the table whose rows the test of the same name fetches one by one. The
// window also carries the document, the reporter that gives set answers and keeps the messages,
// and the paths handed to file commands. Answers, paths and dialog handlers have to be in place
// before the command that needs them runs. Tree labels come sorted, while the records keep the
// order in which they were added.
class TestEdit final : public QObject {
  Q_OBJECT

 private:
  // Replaced for every test, so no record pointer or model index taken from it may be kept from
  // one test to the next.
  std::unique_ptr<CTestWindow> w;

  QWidget* Pane(const QString& name) const { return w->Pane(name); }
  // The open label edit box of the tree.
  QLineEdit* Editor() const {
    // Qt releases a closed item editor by deferred deletion, so a hidden box can still be among
    // the children; only a visible one is the open editor.
    for (QLineEdit* edit : w->Tree()->findChildren<QLineEdit*>())
      if (edit->isVisible()) return edit;
    // No visible box means that no label is open. The null must not reach the QTest key functions,
    // so a test that can't be sure of the box verifies it first.
    return nullptr;
  }

 private slots:
  // Runs before each data row as well as before each plain test, so a row may delete, cut or
  // rename without disturbing the next one.
  void init() {
    w = std::make_unique<CTestWindow>();
    // Clicks, focus and item rectangles need a window that is really on screen. A failure here
    // makes QTest skip the test body instead of running it against a window that never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
  }
  void cleanup() { w.reset(); }

  // Gives the expected state of each command twice: with the root selected, then with an ordinary
  // artist selected.
  void rootProtections_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("onRoot");
    QTest::addColumn<bool>("onArtist");
    QTest::newRow("cut") << int(ID_EDIT_CUT) << false << true;
    QTest::newRow("copy") << int(ID_EDIT_COPY) << false << true;
    QTest::newRow("edit") << int(ID_EDIT_ITEM) << false << true;
    QTest::newRow("delete") << int(ID_DELETE_ITEM) << false << true;
    QTest::newRow("add disc") << int(ID_ADD_DISC) << false << true;
    // Adding an artist, importing and exporting all make sense for the whole catalogue, so these
    // three stay enabled on the root.
    QTest::newRow("add artist") << int(ID_ADD_ARTIST) << true << true;
    QTest::newRow("import") << int(ID_IMPORT_XML) << true << true;
    QTest::newRow("export") << int(ID_EXPORT_XML) << true << true;
    // Paste is off in both places because a fresh window has nothing cut or copied; where it may
    // go once something is held is checked in pasteRefusals.
    QTest::newRow("paste, nothing pending") << int(ID_EDIT_PASTE) << false << false;
  }
  void rootProtections() {
    QFETCH(int, command);
    QFETCH(bool, onRoot);
    QFETCH(bool, onArtist);
    w->Select(u"CD"_s);
    QCOMPARE(w->Enabled(w->Tree(), command), onRoot);
    w->Select(u"Beta"_s);
    QCOMPARE(w->Enabled(w->Tree(), command), onArtist);
  }

  void rootLabelNotEditable() {
    w->Select(u"CD"_s);
    // The tree has two ways into label editing: its own EditLabel and the edit() slot of Qt's item
    // views. Both have to refuse the root, so both are tried.
    w->Tree()->EditLabel(w->Tree()->GetRootItem());
    QVERIFY(!w->Tree()->IsEditingLabel());
    w->Tree()->edit(w->Tree()->GetRootItem());
    QVERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(w->Tree()->GetRootItem().data().toString(), u"CD"_s);
  }

  void newArtistIsNamedInPlace() {
    w->Select(u"alpha"_s);
    w->Run(w->Tree(), ID_ADD_ARTIST);
    // Rows are inserted and moved below alpha during this test. A persistent index keeps pointing
    // at alpha through that, where a plain index is good only until the model changes.
    const QPersistentModelIndex alpha = w->Item(u"alpha"_s);
    QVERIFY(w->Tree()->isExpanded(alpha));
    QCOMPARE(CTestWindow::Labels(alpha), (QStringList{u"Inner"_s, u"新しいフォルダ"_s}));
    QVERIFY(w->Tree()->IsEditingLabel());
    QVERIFY(w->doc.IsModified());
    QLineEdit* edit = Editor();
    QVERIFY(edit);
    QCOMPARE(edit->text(), u"新しいフォルダ"_s);
    // Selecting all first makes the typed text replace the default name instead of being added to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, u"Aardvark"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    // Qt's item delegate handles Return through a queued call, so the box closes only after events
    // have run; a plain check right after the key could come too early.
    QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    // Renamed and moved to its sorted place.
    QCOMPARE(CTestWindow::Labels(alpha), (QStringList{u"Aardvark"_s, u"Inner"_s}));
    // The record stays where it was appended, after Inner, although the tree shows Aardvark first:
    // sorting belongs to the view and does not reorder the artists.
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"alpha"_s)), (QStringList{u"Inner"_s, u"Aardvark"_s}));
    // The new artist is the selected one, at its sorted place, its (no) discs shown, and a disc
    // can be added to it.
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"Aardvark"_s));
    // The tree's current item and the disc list's artist are kept by different widgets, so the
    // move to the new row must reach both.
    QCOMPARE(w->Discs()->GetArtist(), w->Artist(u"Aardvark"_s));
    QVERIFY(w->Enabled(w->Tree(), ID_ADD_DISC));
  }

  // Named under the root, where no disc can go, it stays selected too.
  void newArtistUnderTheRootStaysSelected() {
    w->Select(u"CD"_s);
    // Off on the root, so finding it enabled at the end shows that the selection moved from the
    // root to the new artist.
    QVERIFY(!w->Enabled(w->Tree(), ID_ADD_DISC));
    w->Run(w->Tree(), ID_ADD_ARTIST);
    QVERIFY(Editor());
    Editor()->selectAll();
    QTest::keyClicks(Editor(), u"Omega"_s);
    // The box is looked up again for each step, so no pointer to an editor is held while events
    // are handled.
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"Omega"_s));
    QVERIFY(w->Enabled(w->Tree(), ID_ADD_DISC));
  }

  // A disc added through its dialog's OK is the selected row of the disc list, however it
  // was asked for: from the tree, from the disc list, or from the tree's context menu on
  // another artist than the selected one.
  void newDiscIsSelected_data() {
    // The first column is a pane name or the word context. The context row names zeta while alpha
    // is selected, so it fails if the disc goes to the selected artist instead of the one under
    // the menu.
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("artist");
    QTest::newRow("tree") << u"tree"_s << int(ID_ADD_DISC) << u"alpha"_s;
    QTest::newRow("disc list") << u"discs"_s << int(ID_ADD_DISC) << u"alpha"_s;
    QTest::newRow("context menu") << u"context"_s << int(ID_CONTEXT_ADD_DISC) << u"zeta"_s;
  }
  void newDiscIsSelected() {
    QFETCH(QString, from);
    QFETCH(int, command);
    QFETCH(QString, artist);
    w->Select(u"alpha"_s);
    // With an old row selected beforehand, the single selected row at the end proves that the new
    // disc replaced the old selection rather than joining it.
    w->SelectRows({0});
    // Set by the handler, so a dialog that never opened is reported as such and not as a wrong
    // selection.
    bool ran = false;
    // Registered before the command because a modal dialog holds the command until it is closed;
    // there would be no later point from which to fill it in.
    WhenModalWith(u"titleEdit"_s, [&](QWidget* dialog) {
      ran = true;
      auto* title = dialog->findChild<QLineEdit*>(u"titleEdit"_s);
      title->setText(u"Brand New"_s);
      QTest::mouseClick(dialog->findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
    });
    if (from == u"context"_s) {
      // Opening the menu sets the tree's context item, which the ID_CONTEXT_ commands act on; the
      // selected artist stays alpha.
      w->ContextMenuAt(w->PointOf(artist));
      w->Run(w->Tree(), command);
    } else {
      w->Run(w->Pane(from), command);
    }
    QVERIFY(ran);
    // For the context row the disc list must have switched from alpha to zeta, otherwise the new
    // disc would not be among its rows at all.
    QCOMPARE(w->Discs()->GetArtist(), w->Artist(artist));
    const QList<int> rows = w->Discs()->GetSelectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(QString::fromStdString(w->Discs()->GetDisc(rows.first())->GetTitle()), u"Brand New"_s);
  }

  void cancelledNewArtistKeepsDefaultName() {
    w->Select(u"Beta"_s);
    w->Run(w->Tree(), ID_ADD_ARTIST);
    QVERIFY(Editor());
    // The typed letter makes the box differ from the stored name, so Escape has something to throw
    // away. It cancels only the naming: the artist itself was added when the command ran and
    // remains.
    QTest::keyClicks(Editor(), u"X"_s);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"Beta"_s)), QStringList{u"新しいフォルダ"_s});
  }

  // New while a name is being typed: the typed name counts as a change (the question is
  // asked) and lands on its artist before the catalogue goes.
  void newWhileRenamingAsksAndReplacesSafely() {
    w->Select(u"zeta"_s);
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QVERIFY(Editor());
    QTest::keyClicks(Editor(), u"Q"_s);
    // Clears the flag so that the letter still in the open box is the only change left. The
    // question can then be asked only if the typed name is committed before the flag is read.
    w->doc.SetModifiedFlag(false);
    // No lets the replacement go on without a save; Cancel would keep the old catalogue and the
    // root would not end up empty.
    w->reporter.SetAnswer(answerNo);
    w->frame->GetAction(ID_FILE_NEW)->trigger();
    QVERIFY(!w->reporter.Messages().empty());
    QCOMPARE(w->reporter.Messages().back().buttons, RUNOMessage::buttonsYesNoCancel);
    // The box belongs to an item of the old catalogue, so it must be closed by the time the new
    // one is in place.
    QVERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(w->doc.GetRoot()->GetSubArtistCount(), std::size_t{0});
  }

  void renameToEmpty() {
    w->Select(u"Beta"_s);
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QVERIFY(Editor());
    Editor()->clear();
    // Key_Enter is the keypad key and differs from the Key_Return used elsewhere; both must end
    // the edit.
    QTest::keyClick(Editor(), Qt::Key_Enter);
    QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    // The renamed row moves to another place in the sorted order, and the current item must move
    // along with it.
    QCOMPARE(w->Tree()->GetCurrentItem().data().toString(), QString());
    QCOMPARE(CRUNOArtistTree::GetArtist(w->Tree()->GetCurrentItem())->GetName(), std::string());
    // An empty name is accepted and sorts before all others: Beta stood between alpha and zeta,
    // and its nameless row now comes first.
    QCOMPARE(CTestWindow::Labels(w->Tree()->GetRootItem()), (QStringList{u""_s, u"alpha"_s, u"zeta"_s}));
  }

  void keysGoToTheEditBox_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    // The text column is what the box holds after the key. Pressed at the start of Beta, Delete
    // takes the B and leaves eta; Tab and F6 leave the text as it was.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "eta";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "Beta";
    QTest::newRow("F6") << int(Qt::Key_F6) << "Beta";
  }
  void keysGoToTheEditBox() {
    QFETCH(int, key);
    QFETCH(QString, text);
    w->Select(u"Beta"_s);
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QLineEdit* edit = Editor();
    QVERIFY(edit);
    // Moving the cursor also drops any selection. With the whole name selected, Delete would clear
    // the box and the expected eta would not come out.
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key(key));
    // The artist and the pane stay; only the text changed.
    QVERIFY(w->Tree()->IsEditingLabel());
    QCOMPARE(w->frame->GetActiveView(), w->Tree());
    QCOMPARE(edit->text(), text);
    QVERIFY(w->Item(u"Beta"_s).isValid());
    // Escape discards the shortened text, so even after the Delete row the artist is still called
    // Beta.
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(w->Artist(u"Beta"_s)->GetName(), std::string("Beta"));
  }

  void deleteRemovesSubtree() {
    w->Select(u"Deep"_s);
    CRUNOArtist* root = w->doc.GetRoot();
    w->Select(u"alpha"_s);
    w->Run(w->Tree(), ID_DELETE_ITEM);
    // All three levels are looked up by label, so a child row left behind by the removal of its
    // parent would be found.
    QVERIFY(!w->Item(u"alpha"_s).isValid() && !w->Item(u"Inner"_s).isValid() && !w->Item(u"Deep"_s).isValid());
    // The records list zeta before Beta, while the tree sorts Beta first. The item after alpha is
    // therefore Beta, which is what the selection checks below expect.
    QCOMPARE(CTestWindow::SubNames(root), (QStringList{u"zeta"_s, u"Beta"_s}));
    // The selection moved to the next item and the disc list followed.
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"Beta"_s));
    QCOMPARE(w->Discs()->GetArtist(), w->Artist(u"Beta"_s));
    // Beta has no discs, so a row still shown here would be one of alpha's deleted ones.
    QCOMPARE(w->Discs()->GetRowCount(), 0);
    QVERIFY(w->doc.IsModified());
  }

  void deleteOfSelectedChildViaContextMenu() {
    // The selection sits inside the subtree that the context menu deletes.
    w->Select(u"Deep"_s);
    // The menu opens on alpha while Deep, two levels below it, stays current, so the command
    // removes the current item along with its ancestors.
    w->ContextMenuAt(w->PointOf(u"alpha"_s));
    QCOMPARE(w->Tree()->GetContextItem(), w->Item(u"alpha"_s));
    w->Run(w->Tree(), ID_CONTEXT_DELETE);
    QVERIFY(!w->Item(u"alpha"_s).isValid());
    // Which item becomes current is left open here. It only has to be a valid one, and the disc
    // list has to show the same artist.
    QVERIFY(w->Tree()->GetCurrentItem().isValid());
    QCOMPARE(w->Discs()->GetArtist(), CRUNOArtistTree::GetArtist(w->Tree()->GetCurrentItem()));
  }

  // Edits made through the document by anyone else show in the tree at once: the current
  // item stays current and follows its row, and the expanded items stay expanded.
  void documentEditsShowInTheTree() {
    w->Select(u"Deep"_s);
    // Held across an insertion, a rename that moves its ancestor and a removal, to show later that
    // the current item is still the very same row.
    const QPersistentModelIndex deep = w->Item(u"Deep"_s);
    CRUNOArtist* root = w->doc.GetRoot();
    std::vector<std::unique_ptr<CRUNOArtist>> artists;
    artists.push_back(std::make_unique<CRUNOArtist>(root));
    artists.back()->SetName("Able");
    // The document takes the artists over by move, so they are not to be used through the vector
    // afterwards. The empty second list means that no discs come along.
    w->doc.AppendRecords(root, std::move(artists), {});
    QCOMPARE(CTestWindow::Labels(w->Tree()->GetRootItem()), (QStringList{u"Able"_s, u"alpha"_s, u"Beta"_s, u"zeta"_s}));
    w->doc.RenameArtist(w->Artist(u"alpha"_s), "omega");
    // Omega sorts between Beta and zeta, so the rename moves alpha's row with the whole subtree
    // below it, where the current item sits.
    QCOMPARE(CTestWindow::Labels(w->Tree()->GetRootItem()), (QStringList{u"Able"_s, u"Beta"_s, u"omega"_s, u"zeta"_s}));
    QCOMPARE(w->Tree()->GetCurrentItem(), QModelIndex(deep));
    QCOMPARE(w->Tree()->currentIndex().data().toString(), u"Deep"_s);
    // A row that was removed and inserted again would come back collapsed; a proper move keeps it
    // open.
    QVERIFY(w->Tree()->isExpanded(w->Item(u"omega"_s)));
    w->doc.RemoveArtist(w->Artist(u"Beta"_s));
    QCOMPARE(CTestWindow::Labels(w->Tree()->GetRootItem()), (QStringList{u"Able"_s, u"omega"_s, u"zeta"_s}));
    QCOMPARE(w->Tree()->GetCurrentArtist(), w->Artist(u"Deep"_s));
    // A tree view gives an empty rectangle for an item under a collapsed parent, so a valid one
    // shows that the whole branch down to Deep is still open.
    QVERIFY(w->Tree()->visualRect(w->Item(u"Deep"_s)).isValid());
  }

  void copyPasteMakesIndependentCopies() {
    w->Select(u"alpha"_s);
    w->Run(w->Tree(), ID_EDIT_COPY);
    w->Select(u"zeta"_s);
    w->Run(w->Tree(), ID_EDIT_PASTE);
    // A copy stays pending after a paste, so a second paste works and adds another alpha next to
    // the first; equal names are allowed under one artist.
    w->Run(w->Tree(), ID_EDIT_PASTE);
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"zeta"_s)), (QStringList{u"alpha"_s, u"alpha"_s}));
    QCOMPARE(CTestWindow::Labels(w->Item(u"zeta"_s)), (QStringList{u"alpha"_s, u"alpha"_s}));
    // Both copies have the same label, so the first is reached by its place under zeta and not by
    // name.
    const QPersistentModelIndex copy = CTestWindow::Child(w->Item(u"zeta"_s), 0);
    CRUNOArtist* copied = CRUNOArtistTree::GetArtist(copy);
    QCOMPARE(CTestWindow::DiscTitles(copied), (QStringList{u"Second Disc"_s, u"First Disc"_s, u"Empty Disc"_s}));
    QCOMPARE(CTestWindow::Labels(CTestWindow::Child(copy, 0)), QStringList{u"Deep"_s});
    // Changing the copy leaves the source alone.
    copied->SetName("changed");
    CTestWindow::SubNames(copied);
    // GetNext advances the position it is given and so needs an object that can be changed. The
    // dereferenced unique_ptr provides one that lives until the end of the statement. The call
    // returns the first disc of the copy.
    copied->GetNext(*std::make_unique<CRUNOArtist::DiscPosition>(copied->GetFirstDiscPosition()))->SetTitle("x");
    CRUNOArtist* source = w->Artist(u"alpha"_s);
    QCOMPARE(source->GetName(), std::string("alpha"));
    QCOMPARE(CTestWindow::DiscTitles(source).first(), u"Second Disc"_s);
    // Still enabled after two pastes, in contrast to a cut, which is used up by its first paste.
    QVERIFY(w->Enabled(w->Tree(), ID_EDIT_PASTE));
  }

  void cutPasteMoves_data() {
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("target");
    QTest::newRow("below the root") << "alpha"
                                    << "zeta";
    QTest::newRow("deeper") << "Inner"
                            << "Beta";
    QTest::newRow("deepest, onto the root") << "Deep"
                                            << "CD";
    // The item goes back under the artist it came from, which must neither lose it nor leave two
    // of it.
    QTest::newRow("onto its own parent") << "Deep"
                                         << "Inner";
  }
  void cutPasteMoves() {
    QFETCH(QString, cut);
    QFETCH(QString, target);
    w->Select(cut);
    w->Run(w->Tree(), ID_EDIT_CUT);
    // Nothing moves before the paste.
    QVERIFY(w->Item(cut).isValid());
    w->Select(target);
    QVERIFY(w->Enabled(w->Tree(), ID_EDIT_PASTE));
    w->Run(w->Tree(), ID_EDIT_PASTE);
    // Collects every item with that label in the tree; exactly one shows a move, while two would
    // mean that the source stayed behind.
    const QModelIndexList found = w->Items(cut);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().parent(), w->Item(target));
    // The tree's parent was checked from the model; this checks the parent kept in the record
    // itself.
    QCOMPARE(CRUNOArtistTree::GetArtist(found.first())->GetParent(), w->Artist(target));
    // A finished move empties the pending transfer, which is why Paste is disabled again straight
    // after.
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_PASTE));
  }

  void pasteRefusals_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("enabled");
    // An artist may not be pasted onto itself or anywhere in its own subtree, since it would then
    // contain itself. Its parent and the root lie outside the subtree and accept it.
    QTest::newRow("artist onto itself") << "alpha"
                                        << "alpha" << false;
    QTest::newRow("artist onto its child") << "alpha"
                                           << "Inner" << false;
    QTest::newRow("artist onto its grandchild") << "alpha"
                                                << "Deep" << false;
    QTest::newRow("artist onto its parent") << "Inner"
                                            << "alpha" << true;
    QTest::newRow("artist onto the root") << "alpha"
                                          << "CD" << true;
    // Discs can't go on the root, nor back to the artist they were taken from, while an artist
    // below that one is a valid target.
    QTest::newRow("discs onto the root") << "discs"
                                         << "CD" << false;
    QTest::newRow("discs onto their artist") << "discs"
                                             << "alpha" << false;
    QTest::newRow("discs onto another artist") << "discs"
                                               << "Deep" << true;
  }
  void pasteRefusals() {
    QFETCH(QString, held);
    QFETCH(QString, target);
    QFETCH(bool, enabled);
    // The word discs stands for the first two discs of alpha, copied from the disc list; any other
    // value names an artist copied in the tree.
    if (held == u"discs"_s) {
      w->Select(u"alpha"_s);
      w->SelectRows({0, 1});
      w->Run(w->Discs(), ID_EDIT_COPY);
    } else {
      w->Select(held);
      w->Run(w->Tree(), ID_EDIT_COPY);
    }
    w->Select(target);
    QCOMPARE(w->Enabled(w->Tree(), ID_EDIT_PASTE), enabled);
    // The same rule through the context menu, opened on the target while another is current.
    w->Select(target == u"zeta"_s ? u"Beta"_s : u"zeta"_s);
    // Zeta is current here and would take either an artist or discs. A menu that asked about the
    // current item instead of the target would therefore show Paste enabled in the rows that
    // expect false.
    w->ContextMenuAt(w->PointOf(target));
    QCOMPARE(w->Enabled(w->Tree(), ID_CONTEXT_PASTE), enabled);
  }

  void contextItemAndCurrentItem() {
    w->Select(u"Beta"_s);
    w->ContextMenuAt(w->PointOf(u"zeta"_s));
    QCOMPARE(w->Tree()->GetContextItem(), w->Item(u"zeta"_s));
    w->Run(w->Tree(), ID_CONTEXT_ADD_ARTIST);
    // Beta is the current item, so an artist found below zeta shows that the command used the item
    // under the menu.
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"zeta"_s)), QStringList{u"新しいフォルダ"_s});
    QTest::keyClick(Editor(), Qt::Key_Escape);
    // The artist went below the context item, and is the selected one now.
    QCOMPARE(w->Tree()->GetCurrentItem().parent(), w->Item(u"zeta"_s));
    QCOMPARE(w->Tree()->GetCurrentItem().data().toString(), u"新しいフォルダ"_s);
    w->Select(u"Beta"_s);
    // Over empty space the menu acts on the current item.
    w->ContextMenuAt(QPoint(5, w->Tree()->viewport()->height() - 3));
    QCOMPARE(w->Tree()->GetContextItem(), w->Item(u"Beta"_s));
  }

  void rightClickKeepsSelection() {
    w->Select(u"Beta"_s);
    // Counts every change of the current item, so a selection that moved to zeta and came back
    // would be noticed as well.
    QSignalSpy spy(w->Tree()->selectionModel(), &QItemSelectionModel::currentChanged);
    // Queued before the click because a menu can run its own event loop and keep the click from
    // returning. The check for a popup covers the case in which none is open.
    QTimer::singleShot(0, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QTest::mouseClick(w->Tree()->viewport(), Qt::RightButton, {}, w->PointOf(u"zeta"_s));
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"Beta"_s));
    QCOMPARE(spy.count(), 0);
  }

  // The commands follow whether none, one or more discs are selected, however the selection was
  // made, and the other panes show the first selected disc.
  void discCommandsFollowTheSelectedCount_data() {
    QTest::addColumn<QList<int>>("rows");  // empty and all: Ctrl+A when `all`
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<int>("first");
    // In the last column, -1 means that no disc is shown and the pointer must be null.
    QTest::newRow("none") << QList<int>{} << false << false << false << -1;
    QTest::newRow("one") << QList<int>{1} << false << true << true << 1;
    // Row 2 is selected before row 0, yet disc 0 is expected: the first selected disc is the
    // topmost one, not the one selected earliest.
    QTest::newRow("two apart, last first") << QList<int>{2, 0} << false << false << true << 0;
    // The count is of rows, not of selecting actions: row 1 chosen twice is still one disc, so
    // Edit stays enabled.
    QTest::newRow("one row twice") << QList<int>{1, 1} << false << true << true << 1;
    QTest::newRow("Ctrl+A") << QList<int>{} << true << false << true << 0;
  }
  void discCommandsFollowTheSelectedCount() {
    QFETCH(QList<int>, rows);
    QFETCH(bool, all);
    QFETCH(bool, edit);
    QFETCH(bool, remove);
    QFETCH(int, first);
    // A small view that keeps the object of the latest show-disc hint, which is what any other
    // pane listening to the document would have been told to show.
    struct CShownDisc final : IRUNOView {
      CRUNOItem* disc = nullptr;
      void OnUpdate(IRUNOView*, int hint, CRUNOItem* object) override {
        if (hint == HINT_SHOW_DISC) disc = object;
      }
    } shown;
    w->Select(u"alpha"_s);
    // The table uses rows 0 to 2, so the sample artist must have at least three discs.
    QVERIFY(w->Discs()->GetRowCount() >= 3);
    // Added only after alpha is selected, so hints sent while the artist changes are not recorded
    // as the result of the row selection.
    w->doc.AddView(&shown);
    if (all) {
      w->Discs()->setFocus();
      QTest::keyClick(w->Discs(), Qt::Key_A, Qt::ControlModifier);
    } else {
      w->SelectRows(rows);
    }
    // Taken out before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the document pointing at a local that no longer exists.
    w->doc.RemoveView(&shown);
    QCOMPARE(w->Enabled(w->Discs(), ID_EDIT_ITEM), edit);
    QCOMPARE(w->Enabled(w->Discs(), ID_DELETE_ITEM), remove);
    QCOMPARE(w->Enabled(w->Discs(), ID_EDIT_COPY), remove);
    // The negative case is decided before GetDisc is called, so -1 is never used as a row. The
    // cast gives both sides of the comparison the same pointer type.
    QCOMPARE(shown.disc, first < 0 ? nullptr : static_cast<CRUNOItem*>(w->Discs()->GetDisc(first)));
  }

  void discCopyPaste() {
    w->Select(u"alpha"_s);
    w->SelectRows({0, 2});
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_ITEM));
    w->Run(w->Discs(), ID_EDIT_COPY);
    // The disc list still shows alpha, the artist the discs came from, and discs can't be pasted
    // back there.
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_PASTE));
    w->Select(u"zeta"_s);
    w->Run(w->Discs(), ID_EDIT_PASTE);
    // The menu has its own command number for Paste. Running it after the ordinary one shows that
    // both lead to the same result.
    w->Run(w->Discs(), ID_CONTEXT_PASTE);
    CRUNOArtist* zeta = w->Artist(u"zeta"_s);
    QCOMPARE(CTestWindow::DiscTitles(zeta),
             (QStringList{u"Zeta Disc"_s, u"Second Disc"_s, u"Empty Disc"_s, u"Second Disc"_s, u"Empty Disc"_s}));
    QCOMPARE(w->RowTitles(), CTestWindow::DiscTitles(zeta));
    // Row 1 is the first pasted disc, after zeta's own; its two tracks show that a copy takes the
    // tracks along and not just the title.
    QCOMPARE(w->Discs()->GetDisc(1)->GetTrackCount(), std::size_t(2));
    w->Discs()->GetDisc(1)->SetTitle("changed");
    QCOMPARE(CTestWindow::DiscTitles(w->Artist(u"alpha"_s)),
             (QStringList{u"Second Disc"_s, u"First Disc"_s, u"Empty Disc"_s}));
    QVERIFY(w->doc.IsModified());
  }

  void discCutPasteMoves_data() {
    QTest::addColumn<QString>("pane");
    QTest::newRow("paste in the disc list") << "discs";
    QTest::newRow("paste in the tree") << "tree";
  }
  void discCutPasteMoves() {
    QFETCH(QString, pane);
    w->Select(u"alpha"_s);
    w->SelectRows({0, 2});
    w->Run(w->Discs(), ID_CONTEXT_CUT);
    // A cut only marks the discs: all three rows stay in alpha until the paste.
    QCOMPARE(w->RowTitles(), (QStringList{u"Second Disc"_s, u"First Disc"_s, u"Empty Disc"_s}));
    w->Select(u"Beta"_s);
    // The same cut is pasted from either pane; both must put the discs into the selected Beta and
    // update the disc list.
    w->Run(Pane(pane), ID_EDIT_PASTE);
    // The two discs were rows 0 and 2 and keep that relative order in their new artist.
    QCOMPARE(CTestWindow::DiscTitles(w->Artist(u"Beta"_s)), (QStringList{u"Second Disc"_s, u"Empty Disc"_s}));
    QCOMPARE(CTestWindow::DiscTitles(w->Artist(u"alpha"_s)), QStringList{u"First Disc"_s});
    QCOMPARE(w->RowTitles(), (QStringList{u"Second Disc"_s, u"Empty Disc"_s}));
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_PASTE));
  }

  void deleteSelectedDiscs() {
    w->Select(u"alpha"_s);
    w->Discs()->selectAll();
    w->Run(w->Discs(), ID_DELETE_ITEM);
    QCOMPARE(w->Discs()->GetRowCount(), 0);
    // The rows are gone from the list, and the artist's own record must be empty too, not merely
    // its view.
    QCOMPARE(w->Artist(u"alpha"_s)->GetDiscCount(), std::size_t(0));
    QVERIFY(w->doc.IsModified());
  }

  void pendingCutOrCopyGoesWithItsRecords_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("destroy");
    QTest::newRow("artist, artist deleted") << "alpha"
                                            << "delete alpha";
    // Deep itself is not the target of the deletion, so the pending transfer has to notice that an
    // ancestor takes it away.
    QTest::newRow("deep artist, ancestor deleted") << "Deep"
                                                   << "delete alpha";
    QTest::newRow("discs, artist deleted") << "discs"
                                           << "delete alpha";
    QTest::newRow("discs, discs deleted") << "discs"
                                          << "delete discs";
    QTest::newRow("artist, new catalogue") << "Inner"
                                           << "new";
    QTest::newRow("root's discs, open") << "root discs"
                                        << "open";
  }
  void pendingCutOrCopyGoesWithItsRecords() {
    QFETCH(QString, held);
    QFETCH(QString, destroy);
    if (held == u"discs"_s || held == u"root discs"_s) {
      w->Select(held == u"discs"_s ? u"alpha"_s : u"CD"_s);
      w->SelectRows({0});
      w->Run(w->Discs(), ID_EDIT_CUT);
    } else {
      w->Select(held);
      w->Run(w->Tree(), ID_EDIT_COPY);
    }
    // Makes sure that something is pending to begin with; otherwise the check after the
    // destruction would pass without proving anything.
    QVERIFY(w->Transfer()->kind != CRUNOTransfer::KIND_NONE);
    if (destroy == u"delete alpha"_s) {
      w->Select(u"alpha"_s);
      w->Run(w->Tree(), ID_DELETE_ITEM);
    } else if (destroy == u"delete discs"_s) {
      w->SelectRows({0});
      w->Run(w->Discs(), ID_DELETE_ITEM);
    } else if (destroy == u"new"_s) {
      w->Run(w->Tree(), ID_FILE_NEW);
    } else {
      // Opens the very file already loaded. The names come back the same, but the records are new
      // objects, so a transfer kept from before would refer to deleted ones.
      w->fileAnswers << w->path;
      w->Run(w->Tree(), ID_FILE_OPEN);
    }
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    w->Select(u"CD"_s);
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_PASTE));
    QVERIFY(!w->Enabled(w->Discs(), ID_EDIT_PASTE));
  }

  void otherDeletionKeepsPendingCopy() {
    w->Select(u"zeta"_s);
    w->Run(w->Tree(), ID_EDIT_COPY);
    w->Select(u"alpha"_s);
    w->Run(w->Tree(), ID_DELETE_ITEM);
    // Compares the pointer, so the pending copy must still name the same zeta record after an
    // unrelated artist has gone.
    QCOMPARE(w->Transfer()->object, w->Artist(u"zeta"_s));
  }

  void changesMarkModified_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("modified");
    // These names must leave the document modified and the ones in the loop below must not; each
    // name selects a branch of the test.
    for (const char* change :
         {"add artist", "rename", "delete", "paste", "disc paste", "disc delete", "disc dialog OK", "import"})
      QTest::newRow(change) << change << true;
    for (const char* change : {"cut", "copy", "disc dialog Cancel", "export", "failed import", "rename to the same",
                               "label edit ended unchanged", "disc dialog OK unchanged", "browse"})
      QTest::newRow(change) << change << false;
  }
  void changesMarkModified() {
    QFETCH(QString, change);
    QFETCH(bool, modified);
    QVERIFY(!w->doc.IsModified());
    w->Select(u"alpha"_s);
    const QString xml = w->Path(u"mark.xml"_s);
    if (change == u"add artist"_s) {
      w->Run(w->Tree(), ID_ADD_ARTIST);
      QTest::keyClick(Editor(), Qt::Key_Escape);
    } else if (change == u"rename"_s) {
      // Calls the end-of-edit handler directly, without opening a box, so only the effect of the
      // new name on the document is tested.
      w->Tree()->OnEndLabelEdit(w->Item(u"alpha"_s), u"omega"_s);
    } else if (change == u"rename to the same"_s) {
      w->Tree()->OnEndLabelEdit(w->Item(u"alpha"_s), u"alpha"_s);
    } else if (change == u"label edit ended unchanged"_s) {
      w->Tree()->EditLabel(w->Item(u"alpha"_s));
      QTRY_VERIFY(Editor());
      QTest::keyClick(Editor(), Qt::Key_Return);
      QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    } else if (change == u"disc dialog OK unchanged"_s) {
      w->SelectRows({1});
      WhenModalWith(u"titleEdit"_s, [](QWidget* dialog) { dialog->findChild<QPushButton*>(u"okButton"_s)->click(); });
      w->Run(w->Discs(), ID_EDIT_ITEM);
      QCOMPARE(w->RowTitles().at(1), u"First Disc"_s);
      // An empty undo name shows that no step was recorded; an OK without changes must not add an
      // undo entry that does nothing.
      QCOMPARE(QString::fromStdString(w->doc.GetUndoStack().GetUndoName()), QString());
    } else if (change == u"browse"_s) {
      // Every artist shown, every disc of the last one selected, the tree walked with the keys.
      for (const QString& label : {u"CD"_s, u"Inner"_s, u"Deep"_s, u"Beta"_s, u"zeta"_s, u"alpha"_s}) w->Select(label);
      // Each selected row makes the other panes show another disc, and none of that may count as a
      // change.
      for (int row = 0; row < w->Discs()->GetRowCount(); ++row) w->SelectRows({row});
      w->Tree()->setFocus();
      for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End})
        QTest::keyClick(w->Tree(), static_cast<Qt::Key>(key));
      // A click on the selected artist opens its name, and a click in the disc list closes it.
      w->Select(u"Beta"_s);
      QTest::mouseClick(w->Tree()->viewport(), Qt::LeftButton, {}, w->PointOf(u"Beta"_s));
      QTRY_VERIFY(Editor());
      QTest::mouseClick(w->Discs()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
      QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    } else if (change == u"delete"_s) {
      w->Run(w->Tree(), ID_DELETE_ITEM);
    } else if (change == u"paste"_s || change == u"cut"_s || change == u"copy"_s) {
      // The paste case needs a copy first. The copy and cut rows stop here and expect no change,
      // so a modified flag after paste comes from the paste alone.
      w->Run(w->Tree(), change == u"cut"_s ? ID_EDIT_CUT : ID_EDIT_COPY);
      if (change == u"paste"_s) {
        w->Select(u"Beta"_s);
        w->Run(w->Tree(), ID_EDIT_PASTE);
      }
    } else if (change == u"disc paste"_s) {
      w->SelectRows({0});
      w->Run(w->Discs(), ID_EDIT_COPY);
      w->Select(u"Beta"_s);
      w->Run(w->Discs(), ID_EDIT_PASTE);
    } else if (change == u"disc delete"_s) {
      w->SelectRows({1});
      w->Run(w->Discs(), ID_DELETE_ITEM);
    } else if (change.startsWith(u"disc dialog"_s)) {
      // The unchanged OK was handled by an earlier branch, so only the plain OK and Cancel arrive
      // here. That branch has to stay ahead of this prefix test.
      const bool ok = change.endsWith(u"OK"_s);
      w->SelectRows({1});
      WhenModalWith(u"titleEdit"_s, [ok](QWidget* dialog) {
        dialog->findChild<QLineEdit*>(u"titleEdit"_s)->setText(u"Retitled"_s);
        dialog->findChild<QPushButton*>(ok ? u"okButton"_s : u"cancelButton"_s)->click();
      });
      w->Run(w->Discs(), ID_EDIT_ITEM);
      // Cancel must drop the title typed into the dialog, so the row still reads First Disc.
      QCOMPARE(w->RowTitles().at(1), QString(ok ? u"Retitled"_s : u"First Disc"_s));
    } else if (change == u"export"_s) {
      w->fileAnswers << xml;
      w->Run(w->Tree(), ID_EXPORT_XML);
      QVERIFY(QFile::exists(xml));
    } else if (change.endsWith(u"import"_s)) {
      QFile file(xml);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The first text is a complete document; the second never closes its ARTIST element, so
      // reading it fails.
      file.write(change == u"import"_s ? "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ARTIST>x\n</ARTIST>"
                                       : "<ARTIST>");
      // Closing writes the buffered text to disk before the import opens the same path.
      file.close();
      w->fileAnswers << xml;
      w->Run(w->Tree(), ID_IMPORT_XML);
    }
    QCOMPARE(w->doc.IsModified(), modified);
    // The title bar says so with a leading star, the caption's own form beside it.
    const QString caption = u"CD 管理ツール [%1]"_s.arg(RUNOText::PathFromNative(w->doc.GetPathName()));
    QCOMPARE(w->frame->windowTitle(), modified ? u"*"_s + caption : caption);
  }

  void theStarGoesWithTheSaveAndTheUndo() {
    const QString caption = u"CD 管理ツール [%1]"_s.arg(w->path);
    QCOMPARE(w->frame->windowTitle(), caption);
    w->Tree()->OnEndLabelEdit(w->Item(u"alpha"_s), u"omega"_s);
    QCOMPARE(w->frame->windowTitle(), u"*"_s + caption);
    // Undone back to the saved state, the catalogue is as saved again.
    w->doc.Undo();
    QCOMPARE(w->frame->windowTitle(), caption);
    // Redo leaves the saved state again, so the star has to return without any new edit being
    // made.
    w->doc.Redo();
    QCOMPARE(w->frame->windowTitle(), u"*"_s + caption);
    w->Run(w->Tree(), ID_FILE_SAVE);
    QVERIFY(!w->doc.IsModified());
    QCOMPARE(w->frame->windowTitle(), caption);
    // Saved under another name, the caption names it, without the star.
    w->Tree()->OnEndLabelEdit(w->Item(u"omega"_s), u"alpha"_s);
    // The name is back to what it was at the start, but the last save holds omega, so this counts
    // as a change.
    QCOMPARE(w->frame->windowTitle(), u"*"_s + caption);
    const QString other = w->Path(u"other.runo"_s);
    w->fileAnswers << other;
    w->Run(w->Tree(), ID_FILE_SAVE_AS);
    QCOMPARE(w->frame->windowTitle(), u"CD 管理ツール [%1]"_s.arg(other));
    // File New is clean and untitled.
    w->Tree()->OnEndLabelEdit(w->Item(u"alpha"_s), u"omega"_s);
    // The rename just made is unsaved and would raise the question; No lets the new catalogue
    // replace it.
    w->reporter.SetAnswer(answerNo);
    w->Run(w->Tree(), ID_FILE_NEW);
    QCOMPARE(w->frame->windowTitle(), u"CD 管理ツール"_s);
  }

  void unsavedChangesQuestion_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    for (const char* command : {"new", "open", "recent", "close"}) {
      // No and Yes both let the command go on, the second after a save; Cancel alone keeps the old
      // catalogue.
      QTest::addRow("%s, No", command) << command << int(answerNo) << true;
      QTest::addRow("%s, Cancel", command) << command << int(answerCancel) << false;
      QTest::addRow("%s, Yes", command) << command << int(answerYes) << true;
    }
  }
  void unsavedChangesQuestion() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString other = WriteSampleCatalogue(w->Path(u"other.runo"_s));
    // Puts the second file at the head of the recent list, where ID_FILE_MRU_FILE1 finds it.
    w->recent.Add(other);
    w->Select(u"Beta"_s);
    // The missing Beta is the mark of this change: the saved file is read back at the end to see
    // whether it arrived there.
    w->Run(w->Tree(), ID_DELETE_ITEM);
    QVERIFY(w->doc.IsModified());
    w->reporter.SetAnswer(answer);
    if (command == u"new"_s) {
      w->Run(w->Tree(), ID_FILE_NEW);
    } else if (command == u"open"_s) {
      w->fileAnswers << other;
      w->Run(w->Tree(), ID_FILE_OPEN);
    } else if (command == u"recent"_s) {
      w->Run(w->Tree(), ID_FILE_MRU_FILE1);
    } else {
      w->frame->close();
    }
    // The question is asked exactly once, however the command reaches it.
    QCOMPARE(w->reporter.Messages().size(), std::size_t(1));
    const RUNOMessage& asked = w->reporter.Messages().front();
    QCOMPARE(QString::fromStdString(asked.text), u"sample.runo への変更を保存しますか?"_s);
    QCOMPARE(asked.buttons, RUNOMessage::buttonsYesNoCancel);
    if (command == u"close"_s) {
      // Closing has no new catalogue to look at, so the frame tells the outcome: it stays visible
      // only after Cancel.
      QCOMPARE(w->frame->isVisible(), !replaced);
    } else {
      // A new catalogue is known by its empty root, an opened one by its path. The old one still
      // has alpha and zeta after the deletion, so it can't pass for a new one.
      const bool fresh = command == u"new"_s ? w->doc.GetRoot()->GetSubArtistCount() == 0
                                             : RUNOText::PathFromNative(w->doc.GetPathName()) == other;
      QCOMPARE(fresh, replaced);
      QCOMPARE(w->doc.IsModified(), !replaced);
    }
    // Yes saved the change first.
    std::unique_ptr<CRUNOArtist> saved = RUNOCatalogueFile::Read(QFile::encodeName(w->path).toStdString());
    // The original file lacks Beta only when the answer was Yes; after No and Cancel it must still
    // hold the artist.
    QCOMPARE(CTestWindow::SubNames(saved.get()).contains(u"Beta"_s), answer != answerYes);
  }

  void untitledQuestionAndCleanDocument() {
    // A clean catalogue asks nothing.
    w->Run(w->Tree(), ID_FILE_NEW);
    // Looked at before the next change, since the later count of one message relies on nothing
    // having been asked so far.
    QVERIFY(w->reporter.Messages().empty());
    w->Run(w->Tree(), ID_ADD_ARTIST);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    w->reporter.SetAnswer(answerCancel);
    w->Run(w->Tree(), ID_FILE_NEW);
    QCOMPARE(w->reporter.Messages().size(), std::size_t(1));
    // Without a path there is no file name to ask about, so the question uses a fixed word in its
    // place.
    QCOMPARE(QString::fromStdString(w->reporter.Messages().front().text), u"新規 への変更を保存しますか?"_s);
    // Cancel stopped the second New, so the one artist just added is still there.
    QCOMPARE(w->doc.GetRoot()->GetSubArtistCount(), std::size_t(1));
    // The caption shows the change with a leading star.
    QCOMPARE(w->frame->windowTitle(), u"*CD 管理ツール"_s);
  }

  void exportFromTreeAndImport() {
    const QString xml = w->Path(u"alpha.xml"_s);
    w->Select(u"alpha"_s);
    w->fileAnswers << xml;
    w->Run(w->Tree(), ID_EXPORT_XML);
    QVERIFY(QFile::exists(xml));
    w->Select(u"Beta"_s);
    w->fileAnswers << xml;
    w->Run(w->Tree(), ID_IMPORT_XML);
    QVERIFY(w->reporter.Messages().empty());
    CRUNOArtist* beta = nullptr;
    // GetNext returns the artist at the position and moves it on; the position tests false after
    // the last one, which ends the loop.
    for (auto pos = w->doc.GetRoot()->GetFirstSubArtistPosition(); pos;) {
      CRUNOArtist* a = w->doc.GetRoot()->GetNext(pos);
      if (a->GetName() == "Beta") beta = a;
    }
    QVERIFY(beta);
    QCOMPARE(CTestWindow::SubNames(beta), QStringList{u"alpha"_s});
    CRUNOArtist* copy =
        beta->GetNext(*std::make_unique<CRUNOArtist::ArtistPosition>(beta->GetFirstSubArtistPosition()));
    // The copy has been through the file, so equal titles in equal order show that export and
    // import agree with each other.
    QCOMPARE(CTestWindow::DiscTitles(copy), (QStringList{u"Second Disc"_s, u"First Disc"_s, u"Empty Disc"_s}));
    QCOMPARE(CTestWindow::SubNames(copy), QStringList{u"Inner"_s});
    // The tree was rebuilt: the root is selected again.
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Tree()->GetRootItem());
  }

  void exportSelectedDiscs() {
    const QString xml = w->Path(u"discs.xml"_s);
    w->Select(u"alpha"_s);
    w->SelectRows({0, 2});
    w->fileAnswers << xml;
    w->Run(w->Discs(), ID_EXPORT_XML);
    // A separate artist outside the window receives the file, so the exported content is checked
    // without touching the catalogue on show.
    CRUNOArtist target;
    RUNOXml::Import(target, QFile::encodeName(xml).toStdString());
    // The import puts the file's artist below the target, so the exported alpha is the target's
    // first sub-artist and not the target itself.
    CRUNOArtist* read =
        target.GetNext(*std::make_unique<CRUNOArtist::ArtistPosition>(target.GetFirstSubArtistPosition()));
    QCOMPARE(read->GetName(), std::string("alpha"));
    QCOMPARE(CTestWindow::DiscTitles(read), (QStringList{u"Second Disc"_s, u"Empty Disc"_s}));
    // Exporting from the disc list writes the chosen discs under their artist's name but leaves
    // out its sub-artists, such as Inner.
    QCOMPARE(read->GetSubArtistCount(), std::size_t(0));
    QCOMPARE(CTestWindow::DiscTitles(w->Artist(u"alpha"_s)).size(), 3);
  }

  // The import runs with the progress dialog, which shows how much of the file is read; its
  // Cancel, before the reading starts or while it goes on, leaves the catalogue as it was,
  // byte for byte.
  void importCancelLeavesTheCatalogueAsItWas_data() {
    QTest::addColumn<bool>("whileReading");
    QTest::newRow("at once") << false;
    QTest::newRow("while reading") << true;
  }
  void importCancelLeavesTheCatalogueAsItWas() {
    QFETCH(bool, whileReading);
    const QString xml = w->Path(u"big.xml"_s);
    {
      // The inner block ends the file's life, and so closes it, before the import opens the path.
      QFile file(xml);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<ARTIST>big\n");
      const QByteArray disc = "<DISC><TITLE>a disc of the big file</TITLE><TRACK><TITLE>t</TITLE></TRACK></DISC>\n";
      // Each line has 82 bytes, so 250,000 of them make about 20 MB, enough reading for the poll
      // below to catch the import halfway.
      for (int i = 0; i < 250000; ++i) file.write(disc);
      file.write("</ARTIST>\n");
    }
    const QString before = w->Path(u"before.runo"_s);
    QVERIFY(w->doc.OnSaveDocument(RUNOText::PathToNative(before)));
    // Makes the later check of the flag speak for the import alone.
    w->doc.SetModifiedFlag(false);
    w->Select(u"alpha"_s);
    QString percent;
    CModalScript script;
    // The steps are only recorded here; Start arms the script before the command runs, and Done
    // tells afterwards whether the dialog really came.
    script.Then(IsNamed("progressDlg"), [&](QWidget* dialog) {
      auto* status = dialog->findChild<QLabel*>(u"statusLabel"_s);
      auto cancel = [dialog] { dialog->findChild<QPushButton*>(u"cancelButton"_s)->click(); };
      if (!whileReading) {
        cancel();
        return;
      }
      // Once some of the file is read, and before all of it is.
      auto* poll = new QTimer(dialog);
      // The timer belongs to the dialog and ends with it. The text is captured by reference, which
      // holds because the test's local outlives the dialog.
      QObject::connect(poll, &QTimer::timeout, dialog, [=, &percent] {
        const QString text = status->text();
        // Waits until there is a text that shows progress: an empty one and one starting with 0%
        // are passed over, while 3% or 10% goes on to the cancel.
        if (text.isEmpty() || text.startsWith(u"0%"_s)) return;
        percent = text;
        // Stopped first, so that a further tick can't press Cancel a second time while the dialog
        // is closing.
        poll->stop();
        cancel();
      });
      poll->start(1);
    });
    script.Start();
    w->fileAnswers << xml;
    w->Run(w->Tree(), ID_IMPORT_XML);
    QVERIFY(script.Done());
    if (whileReading) {
      QVERIFY2(percent.endsWith(u"% 読み込み済み"_s), qPrintable(percent));
      // At 100% the cancel would have come after all the reading was done, and the test would not
      // show an interrupted import.
      QVERIFY2(!percent.startsWith(u"100%"_s), qPrintable(percent));
    }
    // Cancelling is the user's choice and not a failure, so no message box may follow.
    QVERIFY(w->reporter.Messages().empty());
    QVERIFY(!w->doc.IsModified());
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"alpha"_s)), QStringList{u"Inner"_s});
    const QString after = w->Path(u"after.runo"_s);
    QVERIFY(w->doc.OnSaveDocument(RUNOText::PathToNative(after)));
    QFile a(before), b(after);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), a.readAll());
  }

  void xmlFailuresAndCancel_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("boxShown");
    // An empty name stands for a file dialog that was cancelled: the command ends quietly, without
    // a message.
    QTest::newRow("import, cancelled") << int(ID_IMPORT_XML) << "" << false;
    QTest::newRow("import, missing file") << int(ID_IMPORT_XML) << "missing.xml" << true;
    QTest::newRow("import, truncated file") << int(ID_IMPORT_XML) << "bad.xml" << true;
    // The dot resolves to the test folder itself, a path that exists but can't be read as a file.
    QTest::newRow("import, a folder") << int(ID_IMPORT_XML) << QStringLiteral(".") << true;
    QTest::newRow("export, cancelled") << int(ID_EXPORT_XML) << "" << false;
    // The folder in this path was never made, so the output file can't be created.
    QTest::newRow("export, unwritable folder") << int(ID_EXPORT_XML) << "nofolder/out.xml" << true;
  }
  void xmlFailuresAndCancel() {
    QFETCH(int, command);
    QFETCH(QString, file);
    QFETCH(bool, boxShown);
    QFile bad(w->Path(u"bad.xml"_s));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Breaks off inside an open TITLE. An artist and a disc have already begun by then, so a
    // reader that added them as it went would leave them in the catalogue.
    bad.write("<?xml version=\"1.0\"?><ARTIST>cut<DISC><TITLE>");
    bad.close();
    w->Select(u"alpha"_s);
    w->Tree()->setExpanded(w->Item(u"alpha"_s), true);
    w->fileAnswers << (file.isEmpty() ? QString() : w->Path(file));
    w->Run(w->Tree(), command);
    QCOMPARE(w->reporter.Messages().size(), std::size_t(boxShown ? 1 : 0));
    if (boxShown) {
      const RUNOMessage& box = w->reporter.Messages().front();
      // Each failure gives the same plain text and caption, whatever its cause, with a stop icon
      // and OK as the only button.
      QCOMPARE(box.text, std::string("error"));
      QCOMPARE(box.caption, std::string("error"));
      QCOMPARE(box.icon, RUNOMessage::iconStop);
      QCOMPARE(box.buttons, RUNOMessage::buttonsOK);
    }
    // Nothing changed and the tree was not rebuilt.
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"alpha"_s)), QStringList{u"Inner"_s});
    // A successful import puts the selection back on the root, as exportFromTreeAndImport shows,
    // so alpha still being current means that the tree was left alone.
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"alpha"_s));
    QVERIFY(!w->doc.IsModified());
  }
};

// The test class is declared in this source file and uses Q_OBJECT, so the code that moc generates
// for it has to be included below, after the full class.
RUNO_GUI_TEST_MAIN(TestEdit)
#include "tst_edit.moc"
