// Drag and drop in the panes: artists within the tree, discs from the disc list onto the
// tree, the refusals, Ctrl for copy, cancelled drags, foreign data, and the tree's hover
// expansion and auto-scrolling while a drag is over it. The drop side gets real drag events
// with real QMimeData; the drag loop itself is played by the test.

#include <QtTest>
#include <QtWidgets>

#include "runoguitest.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunodragdrop.h"

using namespace Qt::StringLiterals;

namespace {

// Sends the drop side's events at `pos` of the tree; returns the effect of the drop (none when
// refused at the move or the drop).
Qt::DropAction PlayDrop(CRUNOArtistTree* tree, const QMimeData* data, const QPoint& pos, Qt::KeyboardModifiers keys) {
  // Plays one pass of a drag over the tree: enter, move, then either drop or leave. The drop is
  // sent only after an accepted move, so a result of IgnoreAction can come from either stage, and
  // callers that must test the drop handler alone have to call it directly.
  QWidget* port = tree->viewport();
  const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(pos, allowed, data, Qt::LeftButton, keys);
  QApplication::sendEvent(port, &enter);
  QDragMoveEvent move(pos, allowed, data, Qt::LeftButton, keys);
  QApplication::sendEvent(port, &move);
  if (!move.isAccepted()) {
    // A refused move ends the pass with a leave event, so the tree gets a closing event here just
    // as it does with a drop.
    QDragLeaveEvent leave;
    QApplication::sendEvent(port, &leave);
    return Qt::IgnoreAction;
  }
  QDropEvent drop(QPointF(pos), allowed, data, Qt::LeftButton, keys);
  QApplication::sendEvent(port, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

}  // namespace

// Fixture for the drag tests. Each test installs a function through SetDragLoop, then starts a
// drag; that function runs in place of the blocking system loop, gets the offered QMimeData and
// returns the effect the drag source sees.
class TestEditDrag final : public QObject {
  Q_OBJECT

 private:
  // Rebuilt in init() and destroyed in cleanup(), so no data row sees the document changes of the
  // one before.
  std::unique_ptr<CTestWindow> w;
  // Counts drags that reached a loop installed by DropOn; tests that install their own loop leave
  // it at 0.
  int m_nLoops = 0;

  // Plays the drag loop as a drop onto `target` (none: cancelled) with `keys`.
  void DropOn(const QString& target, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // The target and keys are captured by value because the lambda outlives this call. The
    // target's position is looked up only when the drag runs, so it fits the tree's layout at that
    // moment.
    RUNODragDrop::SetDragLoop([this, target, keys](QWidget*, QMimeData* data) {
      ++m_nLoops;
      if (target.isEmpty()) return Qt::IgnoreAction;
      return PlayDrop(w->Tree(), data, w->PointOf(target), keys);
    });
  }
  void DragArtist(const QString& label) {
    // OnBeginDragArtist takes no argument, so the press is what tells the tree which artist is
    // meant. The point is looked up again for the release, since the drop may have moved the item.
    QTest::mousePress(w->Tree()->viewport(), Qt::LeftButton, {}, w->PointOf(label));
    w->Tree()->OnBeginDragArtist();
    QTest::mouseRelease(w->Tree()->viewport(), Qt::LeftButton, {}, w->PointOf(label));
  }
  void DragDiscs(const QList<int>& rows) {
    w->SelectRows(rows);
    w->Discs()->OnBeginDragDiscs();
  }

 private slots:
  void init() {
    m_nLoops = 0;
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    // Deep sits under Inner, which sits under alpha, so both must be open before Deep has a
    // visible row to drop on.
    w->Tree()->setExpanded(w->Item(u"alpha"_s), true);
    w->Tree()->setExpanded(w->Item(u"Inner"_s), true);
  }
  void cleanup() {
    // Several tests install lambdas that capture their locals by reference. Those locals are gone
    // by now, so the loop must be removed before another drag can start.
    RUNODragDrop::SetDragLoop(nullptr);
    w.reset();
  }

  void artistDragMovesOrCopies_data() {
    QTest::addColumn<bool>("ctrl");
    QTest::newRow("move") << false;
    QTest::newRow("Ctrl copies") << true;
  }
  void artistDragMovesOrCopies() {
    QFETCH(bool, ctrl);
    DropOn(u"zeta"_s, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    DragArtist(u"alpha"_s);
    QCOMPARE(m_nLoops, 1);
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"zeta"_s)), QStringList{u"alpha"_s});
    // A move takes alpha out of the root and a copy leaves it there, so its presence must equal
    // the ctrl flag.
    QCOMPARE(CTestWindow::SubNames(w->doc.GetRoot()).contains(u"alpha"_s), ctrl);
    const QPersistentModelIndex copy = CTestWindow::Child(w->Item(u"zeta"_s), 0);
    CRUNOArtist* copied = CRUNOArtistTree::GetArtist(copy);
    QCOMPARE(CTestWindow::DiscTitles(copied), (QStringList{u"Second Disc"_s, u"First Disc"_s, u"Empty Disc"_s}));
    QCOMPARE(copied->GetParent(), w->Artist(u"zeta"_s));
    QCOMPARE(CTestWindow::Labels(copy), QStringList{u"Inner"_s});
    QVERIFY(w->doc.IsModified());
    if (ctrl) {
      // Renaming the copy must leave the root's alpha with its old name, which shows that the two
      // are separate objects.
      copied->SetName("changed");
      QCOMPARE(CTestWindow::SubNames(w->doc.GetRoot()), (QStringList{u"zeta"_s, u"Beta"_s, u"alpha"_s}));
    }
    QVERIFY(!w->Tree()->IsDragging());
  }

  void artistDragRefusals_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("onto itself") << "alpha"
                                 << "alpha" << false;
    QTest::newRow("onto its parent, the root") << "alpha"
                                               << "CD" << false;
    QTest::newRow("onto its child") << "alpha"
                                    << "Inner" << false;
    QTest::newRow("onto its grandchild") << "alpha"
                                         << "Deep" << false;
    QTest::newRow("onto its parent") << "Deep"
                                     << "Inner" << false;
    QTest::newRow("onto the root") << "Inner"
                                   << "CD" << true;
    QTest::newRow("onto a sibling") << "alpha"
                                    << "Beta" << true;
  }
  void artistDragRefusals() {
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    // Starts as CopyAction so that a refusal row cannot pass when the loop never runs: the
    // expected IgnoreAction has to come from PlayDrop.
    Qt::DropAction effect = Qt::CopyAction;
    RUNODragDrop::SetDragLoop([&](QWidget*, QMimeData* data) {
      // Ctrl is held in all rows, so the refusals are shown to hold for copies as well. An allowed
      // drop keeps the original, and the number of items with that label grows by exactly one.
      effect = PlayDrop(w->Tree(), data, w->PointOf(target), Qt::ControlModifier);
      return effect;
    });
    const qsizetype before = w->Items(dragged).size();
    DragArtist(dragged);
    QCOMPARE(effect, allowed ? Qt::CopyAction : Qt::IgnoreAction);
    QCOMPARE(w->Items(dragged).size(), before + (allowed ? 1 : 0));
    QCOMPARE(w->doc.IsModified(), allowed);
    QVERIFY(!w->Tree()->GetDropHighlight().isValid());
  }

  void rootIsNeverDragged() {
    // zeta would be a valid target, so a count of 0 shows that the root is stopped at the start of
    // the drag and not at the drop.
    DropOn(u"zeta"_s);
    DragArtist(u"CD"_s);
    QCOMPARE(m_nLoops, 0);
  }

  void dragEmptiesPendingCutAndCancelChangesNothing() {
    w->Select(u"zeta"_s);
    w->Run(w->Tree(), ID_EDIT_CUT);
    // An empty target makes the loop return IgnoreAction without sending the tree any event. The
    // pending cut must be gone all the same, with zeta still in place and the document unmodified.
    DropOn(QString());
    DragArtist(u"alpha"_s);
    QCOMPARE(m_nLoops, 1);
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    QCOMPARE(CTestWindow::SubNames(w->doc.GetRoot()), (QStringList{u"zeta"_s, u"Beta"_s, u"alpha"_s}));
    QVERIFY(!w->doc.IsModified());
  }

  void discDrag_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QStringList>("targetDiscs");
    QTest::addColumn<QStringList>("sourceDiscs");
    // The test drags rows 0 and 2 of this list, Second Disc and Empty Disc. After a move First
    // Disc alone stays behind, and the moved discs follow Zeta Disc in their old order.
    const QStringList all{u"Second Disc"_s, u"First Disc"_s, u"Empty Disc"_s};
    QTest::newRow("move") << u"zeta"_s << false << QStringList{u"Zeta Disc"_s, u"Second Disc"_s, u"Empty Disc"_s}
                          << QStringList{u"First Disc"_s};
    QTest::newRow("Ctrl copies") << u"Deep"_s << true << QStringList{u"Second Disc"_s, u"Empty Disc"_s} << all;
    QTest::newRow("onto the current item") << "alpha" << false << all << all;
    QTest::newRow("onto the root") << u"CD"_s << false << QStringList{u"Root Disc"_s} << all;
    QTest::newRow("cancelled") << "" << false << all << all;
  }
  void discDrag() {
    QFETCH(QString, target);
    QFETCH(bool, ctrl);
    QFETCH(QStringList, targetDiscs);
    QFETCH(QStringList, sourceDiscs);
    w->Select(u"alpha"_s);
    // Leaves a copy pending, which starting the drag must clear in every row, including the
    // refused and cancelled ones.
    w->Run(w->Discs(), ID_EDIT_COPY);
    DropOn(target, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    DragDiscs({0, 2});
    QCOMPARE(m_nLoops, 1);
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    if (!target.isEmpty()) QCOMPARE(CTestWindow::DiscTitles(w->Artist(target)), targetDiscs);
    QCOMPARE(CTestWindow::DiscTitles(w->Artist(u"alpha"_s)), sourceDiscs);
    // The list shows the selected artist, whose rows match its discs.
    QCOMPARE(w->RowTitles(), CTestWindow::DiscTitles(w->Artist(u"alpha"_s)));
    if (target == u"zeta"_s) {
      CRUNOArtist* zeta = w->Artist(u"zeta"_s);
      // Steps past Zeta Disc to the second entry, the moved Second Disc, to check that its tracks
      // came along and that its parent is now zeta.
      auto pos = zeta->GetFirstDiscPosition();
      zeta->GetNext(pos);
      CRUNODisc* moved = zeta->GetNext(pos);
      QCOMPARE(moved->GetTrackCount(), std::size_t(2));
      QCOMPARE(moved->GetParent(), zeta);
    }
  }

  void foreignDataRefused_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("replayed");
    QTest::newRow("artist format, other program") << RUNODragDrop::ArtistFormat() << false;
    QTest::newRow("disc format, other program") << RUNODragDrop::DiscFormat() << false;
    QTest::newRow("artist data of a finished drag") << RUNODragDrop::ArtistFormat() << true;
    QTest::newRow("plain text") << "text/plain" << false;
  }
  void foreignDataRefused() {
    QFETCH(QString, format);
    QFETCH(bool, replayed);
    QMimeData data;
    if (replayed) {
      // Data this program offered during an earlier drag, kept and offered again.
      RUNODragDrop::SetDragLoop([&](QWidget*, QMimeData* offered) {
        // Copies the bytes while the drag is still running; the offered object belongs to that
        // drag, and only the copy is used afterwards.
        data.setData(format, offered->data(format));
        return Qt::IgnoreAction;
      });
      DragArtist(u"alpha"_s);
      // Guards the replay row: with empty data the refusal below would prove nothing about a
      // finished drag.
      QVERIFY(!data.data(format).isEmpty());
    } else {
      data.setData(format, QByteArray(16, '\x01'));
    }
    w->Select(u"Beta"_s);
    QCOMPARE(PlayDrop(w->Tree(), &data, w->PointOf(u"zeta"_s), Qt::NoModifier), Qt::IgnoreAction);
    // PlayDrop sends no drop after a refused move, so both handlers are also called directly.
    // OnDropData has to refuse by itself, without relying on an earlier check.
    QCOMPARE(w->Tree()->OnDragOver(&data, Qt::NoModifier, w->PointOf(u"zeta"_s)), Qt::IgnoreAction);
    QVERIFY(!w->Tree()->OnDropData(&data, Qt::MoveAction, w->PointOf(u"zeta"_s)));
    QCOMPARE(CTestWindow::SubNames(w->Artist(u"zeta"_s)), QStringList());
    QCOMPARE(CTestWindow::DiscTitles(w->Artist(u"zeta"_s)), QStringList{u"Zeta Disc"_s});
    QVERIFY(!w->doc.IsModified());
  }

  void hoverExpandsDuringDrag() {
    // init() opened alpha, so it is closed again to let the hover open it.
    w->Tree()->setExpanded(w->Item(u"alpha"_s), false);
    RUNODragDrop::SetDragLoop([&](QWidget*, QMimeData* data) {
      const QPoint over = w->PointOf(u"alpha"_s);
      QDragEnterEvent enter(over, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
      QApplication::sendEvent(w->Tree()->viewport(), &enter);
      QDragMoveEvent move(over, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
      QApplication::sendEvent(w->Tree()->viewport(), &move);
      // On failure the test macros execute a plain return, which a lambda returning a drop action
      // cannot contain. This inner void lambda takes that return, and the leave event and the
      // result still follow.
      [&] {
        QVERIFY(w->Tree()->IsDragging());
        QVERIFY(w->Tree()->IsExpandTimerActive());
        QVERIFY(!w->Tree()->isExpanded(w->Item(u"alpha"_s)));
        // The real timer, about a second after the last move.
        QTRY_VERIFY_WITH_TIMEOUT(w->Tree()->isExpanded(w->Item(u"alpha"_s)), 3000);
      }();
      QDragLeaveEvent leave;
      QApplication::sendEvent(w->Tree()->viewport(), &leave);
      return Qt::IgnoreAction;
    });
    DragArtist(u"zeta"_s);
    QVERIFY(!w->Tree()->IsDragging());
    // After the drag the timers do nothing.
    w->Tree()->setExpanded(w->Item(u"alpha"_s), false);
    // Fires the expand tick by hand with no drag running; alpha, just closed, must stay closed.
    w->Tree()->OnTimer(CJXTreeViewEx::kExpandTimer);
    QVERIFY(!w->Tree()->isExpanded(w->Item(u"alpha"_s)));
  }

  void autoScrollNearTheTop() {
    // Enough artists for the tree to scroll.
    for (int i = 0; i < 60; ++i) AddArtist(w->doc.GetRoot(), "filler " + std::to_string(100 + i));
    // The artists were added straight to the document, so the views must be told to rebuild before
    // the scroll range reflects them.
    w->doc.UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
    CRUNOArtistTree* tree = w->Tree();
    QScrollBar* bar = tree->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(3);
    RUNODragDrop::SetDragLoop([&](QWidget*, QMimeData* data) {
      const QPoint top(20, 2);
      QDragEnterEvent enter(top, Qt::MoveAction, data, Qt::LeftButton, {});
      QApplication::sendEvent(tree->viewport(), &enter);
      QDragMoveEvent move(top, Qt::MoveAction, data, Qt::LeftButton, {});
      QApplication::sendEvent(tree->viewport(), &move);
      [&] {
        QVERIFY(tree->IsScrollTimerActive());
        QCOMPARE(tree->GetScrollInterval(), CJXTreeViewEx2::kScrollPoll);
        // Calls the tick directly instead of waiting: the bar goes from 3 to 2 and the interval
        // changes from polling to repeating. While the tree scrolls, the expand timer must be off.
        tree->OnTimer(CJXTreeViewEx2::kScrollTimer);
        QCOMPARE(bar->value(), 2);
        QCOMPARE(tree->GetScrollInterval(), CJXTreeViewEx2::kScrollRepeat);
        QVERIFY(!tree->IsExpandTimerActive());
        // Then every 100 ms until the top.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 2000);
        // At 0 there is nothing left to scroll, so this tick returns to the polling interval and
        // hover expansion may start again.
        tree->OnTimer(CJXTreeViewEx2::kScrollTimer);
        QCOMPARE(tree->GetScrollInterval(), CJXTreeViewEx2::kScrollPoll);
        QVERIFY(tree->IsExpandTimerActive());
      }();
      QDragLeaveEvent leave;
      QApplication::sendEvent(tree->viewport(), &leave);
      return Qt::IgnoreAction;
    });
    tree->scrollTo(w->Item(u"alpha"_s));
    const QPoint press = tree->visualRect(w->Item(u"alpha"_s)).center();
    bar->setValue(3);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, press);
    // The press can make the item current and scroll the view, so the bar is put back to 3, the
    // value the loop counts down from. DragArtist leaves no room for this step between press and
    // drag.
    bar->setValue(3);
    tree->OnBeginDragArtist();
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, press);
    const int after = bar->value();
    tree->OnTimer(CJXTreeViewEx2::kScrollTimer);
    QCOMPARE(bar->value(), after);
  }
};

// The Q_OBJECT class is defined in this .cpp, so its generated moc code has to be included after
// it; otherwise the meta-object would be missing at link time.
RUNO_GUI_TEST_MAIN(TestEditDrag)
#include "tst_editdrag.moc"
