// Finding in the window: Ctrl+F and typing in the toolbar's search box, the field choice,
// choosing a result (tree, disc list and track list follow), F3 and Shift+F3, results of a
// changed catalogue, and the duplicate discs dialog.

#include <QAbstractItemModelTester>
#include <QtTest>
#include <QtWidgets>
#include <set>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunotrack.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunoduplicatesdlg.h"
#include "ui/crunosearchpane.h"
#include "ui/crunotracklist.h"

using namespace Qt::StringLiterals;

class TestSearch final : public QObject {
  Q_OBJECT

 private:
  // Set in init() and reset in cleanup(), so the helpers, which dereference it unchecked, work
  // only inside a test.
  std::unique_ptr<CTestWindow> w;

  CRUNOSearchPane* Search() const { return w->frame->GetSearchPane(); }
  QLineEdit* Box() const { return w->frame->findChild<QLineEdit*>(u"searchBox"_s); }
  QTableView* Results() const { return w->frame->findChild<QTableView*>(u"searchResults"_s); }
  CRUNOTrackList* Tracks() const { return w->frame->GetTrackList(); }
  // Ctrl+F from the tree, then the text typed key by key into the box.
  void Type(const QString& text) const {
    QTest::keyClick(w->Tree(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), Box());
    TypeMore(text);
  }
  // Key presses carrying each character, as a keyboard with an input method sends them (also
  // for characters QTest's key clicks do not cover).
  void TypeMore(const QString& text) const {
    for (const QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(Box(), &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(Box(), &release);
    }
  }
  // The result list's column (0 kind, 1 text, 2 path), top to bottom.
  QStringList Column(int column) const {
    QStringList texts;
    for (int row = 0; row < Results()->model()->rowCount(); ++row)
      texts << Results()->model()->index(row, column).data().toString();
    return texts;
  }
  bool Settled() const { return !Search()->IsPending() && Search()->IsCurrent(); }
  QString CurrentLabel() const { return w->Tree()->GetCurrentItem().data().toString(); }
  QString CurrentDisc() const {
    const QList<int> rows = w->Discs()->GetSelectedRows();
    return rows.isEmpty() ? QString() : w->RowTitles().at(rows.first());
  }
  int CurrentTrackRow() const {
    const QModelIndexList rows = Tracks()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
  }
  void Click(int row) const {
    const QRect rect = Results()->visualRect(Results()->model()->index(row, 1));
    QTest::mouseClick(Results()->viewport(), Qt::LeftButton, {}, rect.center());
  }

 private slots:
  void init() {
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    w->frame->activateWindow();
    // Without an active window QApplication::focusWidget() would be null and the focus check in
    // Type() would fail.
    QVERIFY(QTest::qWaitForWindowActive(w->frame.get()));
  }
  void cleanup() { w.reset(); }

  void typingFindsWithFolding_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("texts");
    const QStringList first{u"First Disc"_s, u"First Disc 1"_s, u"First Disc 2"_s, u"First Disc 3"_s};
    QTest::newRow("all fields") << u"first"_s << u"すべて"_s << first;
    QTest::newRow("full-width letters") << u"ＦＩＲＳＴ"_s << u"すべて"_s << first;
    QTest::newRow("track titles") << u"FIRST"_s << u"曲名"_s << first.mid(1);
    QTest::newRow("disc titles") << u"first"_s << u"タイトル"_s << first.mid(0, 1);
    // In the tree's order: alpha's artists, Beta, zeta.
    QTest::newRow("artist names") << u"e"_s << u"アーチスト"_s
                                  << QStringList{u"Inner"_s, u"Deep"_s, u"Beta"_s, u"zeta"_s};
    QTest::newRow("labels, none") << u"first"_s << u"レーベル"_s << QStringList{};
    QTest::newRow("no match") << u"nowhere"_s << u"すべて"_s << QStringList{};
  }
  void typingFindsWithFolding() {
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QStringList, texts);
    QComboBox* fields = w->frame->findChild<QComboBox*>(u"searchField"_s);
    fields->setCurrentIndex(fields->findText(field));
    Type(typed);
    QTRY_VERIFY(Settled());
    QTRY_COMPARE(Column(1), texts);
    QCOMPARE(w->frame->findChild<QLabel*>(u"searchStatus"_s)->text(), QStringLiteral("%1 件").arg(texts.size()));
    // The results hide none of the three panes.
    QWidget* dock = w->frame->GetSearchDock();
    QVERIFY(dock->isVisible());
    for (const QString& name : {u"tree"_s, u"discs"_s, u"tracks"_s}) {
      QWidget* pane = w->Pane(name);
      QVERIFY(pane->isVisible() && pane->height() > 0);
      const QRect onFrame(pane->mapTo(w->frame.get(), QPoint()), pane->size());
      QVERIFY(!onFrame.intersects(QRect(dock->mapTo(w->frame.get(), QPoint()), dock->size())));
    }
  }

  void resultsShowKindAndPath() {
    Type(u"deep"_s);
    QTRY_COMPARE(Column(1), QStringList{u"Deep"_s});
    QCOMPARE(Column(0), QStringList{u"アーチスト"_s});
    QCOMPARE(Column(2), QStringList{u"alpha/Inner/Deep"_s});
    // Selects the old text so that the next key replaces it; otherwise the box would hold
    // "deeproot".
    QTest::keyClick(Box(), Qt::Key_A, Qt::ControlModifier);
    TypeMore(u"root"_s);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    QTRY_COMPARE(Column(1), (QStringList{u"Root Disc"_s, u"Root Disc 1"_s}));
    QCOMPARE(Column(0), (QStringList{u"ディスク"_s, u"曲"_s}));
    QCOMPARE(Column(2), (QStringList{u"CD"_s, u"CD"_s}));
  }

  void choosingAResultSelectsItsRecords_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("disc");
    QTest::addColumn<int>("trackRow");
    // The last two columns state what must be selected: an empty disc title means no disc row, and
    // -1 means no track row.
    QTest::newRow("track") << u"first disc 2"_s << u"alpha"_s << u"First Disc"_s << 1;
    QTest::newRow("disc") << u"second disc"_s << u"alpha"_s << u"Second Disc"_s << -1;
    QTest::newRow("deep artist") << u"deep"_s << u"Deep"_s << QString() << -1;
    QTest::newRow("the root's disc") << u"root disc 1"_s << u"CD"_s << u"Root Disc"_s << 0;
  }
  void choosingAResultSelectsItsRecords() {
    QFETCH(QString, typed);
    QFETCH(QString, artist);
    QFETCH(QString, disc);
    QFETCH(int, trackRow);
    // No data row expects Beta, so the tree selection has to move in each case for the checks to
    // pass.
    w->Select(u"Beta"_s);
    Type(typed);
    QTRY_VERIFY(Settled());
    // Click(0) needs an existing row to take its rectangle from.
    QTRY_VERIFY(Results()->model()->rowCount() > 0);
    // The first result is the one that names the record itself.
    Click(0);
    QCOMPARE(CurrentLabel(), artist);
    QCOMPARE(w->Discs()->GetArtist(), w->Artist(artist));
    QCOMPARE(CurrentDisc(), disc);
    QCOMPARE(CurrentTrackRow(), trackRow);
    QCOMPARE(Search()->GetCurrentResult(), 0);
  }

  void f3StepsThroughTheResults() {
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_FIND_NEXT));
    Type(u"zeta"_s);
    QTRY_COMPARE(Column(1), (QStringList{u"zeta"_s, u"Zeta Disc"_s, u"Zeta Disc 1"_s}));
    QTRY_VERIFY(w->frame->GetAction(ID_EDIT_FIND_NEXT)->isEnabled());
    struct Expected {
      Qt::KeyboardModifiers keys;
      int result;
      const char* disc;
      int trackRow;
    };
    // Three results are stepped through: the artist, its disc and its track. Forward goes 0, 1, 2
    // and wraps to 0; Shift+F3 wraps back from 0 to 2, then reaches 1. The artist result must also
    // clear the disc and track selection left by the step before.
    const Expected steps[] = {
        {Qt::NoModifier, 0, "", -1}, {Qt::NoModifier, 1, "Zeta Disc", -1},   {Qt::NoModifier, 2, "Zeta Disc", 0},
        {Qt::NoModifier, 0, "", -1}, {Qt::ShiftModifier, 2, "Zeta Disc", 0}, {Qt::ShiftModifier, 1, "Zeta Disc", -1},
    };
    for (const Expected& step : steps) {
      QTest::keyClick(Box(), Qt::Key_F3, step.keys);
      QCOMPARE(Search()->GetCurrentResult(), step.result);
      QCOMPARE(Results()->currentIndex().row(), step.result);
      QCOMPARE(CurrentLabel(), u"zeta"_s);
      QCOMPARE(CurrentDisc(), QString::fromUtf8(step.disc));
      QCOMPARE(CurrentTrackRow(), step.trackRow);
    }
    // Enter in the box goes on as F3 does.
    QTest::keyClick(Box(), Qt::Key_Return);
    // The last step stopped at result 1, so going forward gives 2, where going back would give 0.
    QCOMPARE(Search()->GetCurrentResult(), 2);
  }

  // Enter at once after the last key (within the pause the search waits for) runs the
  // search for what the box says and chooses its first result; results of the text before
  // are never stepped through.
  void enterRightAfterTypingRunsTheSearch() {
    Type(u"Beta"_s);
    QTRY_VERIFY(Settled());
    QCOMPARE(Column(1), QStringList{u"Beta"_s});
    Box()->selectAll();
    TypeMore(u"zeta"_s);
    QVERIFY(Search()->IsPending());
    QTest::keyClick(Box(), Qt::Key_Return);
    QTRY_VERIFY(Settled());
    QCOMPARE(Column(1), (QStringList{u"zeta"_s, u"Zeta Disc"_s, u"Zeta Disc 1"_s}));
    QTRY_COMPARE(Search()->GetCurrentResult(), 0);
    QCOMPARE(CurrentLabel(), u"zeta"_s);
    // A key typed after the Enter is a new question: its results wait for the next Enter.
    Box()->selectAll();
    TypeMore(u"alp"_s);
    QTest::keyClick(Box(), Qt::Key_Return);
    TypeMore(u"ha"_s);
    QTRY_VERIFY(Settled());
    QCOMPARE(Column(1), QStringList{u"alpha"_s});
    QCOMPARE(Search()->GetCurrentResult(), -1);
  }

  // A count of results is grouped by thousands, as every count the window shows.
  void resultCountIsGrouped() {
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    for (int i = 0; i < 1234; ++i) AddDisc(beta, "Bulk " + std::to_string(i));
    w->doc.UpdateAllViews(nullptr, HINT_REBUILD);
    Type(u"Bulk"_s);
    QTRY_VERIFY(Settled());
    QCOMPARE(Search()->GetResultCount(), 1234);
    QCOMPARE(w->frame->findChild<QLabel*>(u"searchStatus"_s)->text(), u"1,234 件"_s);
  }

  void changedCatalogueRefreshesTheResults() {
    Type(u"zeta"_s);
    QTRY_COMPARE(Column(1).size(), 3);
    QTRY_VERIFY(Settled());
    w->Select(u"zeta"_s);
    w->Run(w->Tree(), ID_DELETE_ITEM);
    // The deleted records are not chosen: the results are stale until found again.
    QVERIFY(!Search()->IsCurrent());
    // Row 1 was "Zeta Disc", now deleted. These checks do not poll, because the stale state lasts
    // only until the search has run again.
    QVERIFY(!Search()->ShowResult(1));
    QVERIFY(!w->Enabled(w->Tree(), ID_EDIT_FIND_NEXT));
    // Nothing is typed here: the refresh has to start from the catalogue change alone, with "zeta"
    // still in the box.
    QTRY_VERIFY(Settled());
    QTRY_COMPARE(Column(1), QStringList{});

    // A new catalogue drops what the old one gave.
    QTest::keyClick(Box(), Qt::Key_A, Qt::ControlModifier);
    TypeMore(u"first"_s);
    QTRY_COMPARE(Column(1).size(), 4);
    // Clears the mark of unsaved changes, so that Ctrl+N has nothing to ask about saving.
    w->doc.SetModifiedFlag(false);
    QTest::keyClick(w->Tree(), Qt::Key_N, Qt::ControlModifier);
    QTRY_VERIFY(Settled());
    // The box still holds "first", which gave four results a moment ago.
    QTRY_COMPARE(Column(1), QStringList{});
  }

  // The catalogue changes while the worker runs: records go at once, right after the search
  // started (in the same emission of the pause's timer, so the worker cannot have handed its
  // results back yet). Nothing crashes, and the results shown are found again and name only
  // records the catalogue still holds.
  void anEditDuringARunningSearchShowsNoGoneRecords() {
    auto* debounce = Search()->findChild<QTimer*>(u"searchDebounce"_s);
    QVERIFY(debounce);
    bool edited = false;
    connect(debounce, &QTimer::timeout, this, [&] {
      if (edited) return;
      edited = true;
      QVERIFY(Search()->IsSearching());
      CRUNOArtist* zeta = nullptr;
      for (CRUNOArtist* artist : w->doc.GetRoot()->SubArtists())
        if (artist->GetName() == "zeta") zeta = artist;
      QVERIFY(zeta);
      w->doc.RemoveArtist(zeta);
      // The edit's records go now, not with the undo history.
      w->doc.GetUndoStack().Clear();
      w->doc.UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
    });
    Type(u"e"_s);
    QTRY_VERIFY(edited);
    QTRY_VERIFY(Settled());
    QVERIFY(Search()->GetResultCount() > 0);
    QVERIFY(!Column(1).contains(u"zeta"_s));
    // Every result names records of the catalogue as it is, and each can be shown.
    std::set<const void*> live;
    const auto walk = [&](const auto& self, const CRUNOArtist& artist) -> void {
      live.insert(&artist);
      for (const CRUNODisc* disc : artist.Discs()) {
        live.insert(disc);
        for (std::size_t k = 0; k < disc->GetTrackCount(); ++k) live.insert(disc->GetTrackAt(k));
      }
      for (const CRUNOArtist* sub : artist.SubArtists()) self(self, *sub);
    };
    walk(walk, *w->doc.GetRoot());
    for (int row = 0; row < Search()->GetResultCount(); ++row) {
      const RUNOSearchResult* result = Search()->GetResult(row);
      QVERIFY(live.count(result->pArtist));
      QVERIFY(!result->pDisc || live.count(result->pDisc));
      QVERIFY(!result->pTrack || live.count(result->pTrack));
      QVERIFY(Search()->ShowResult(row));
    }
  }

  void duplicatesDialogListsBothGroups() {
    // Three pressings of one album: two share a table of contents, the third has its own.
    auto press = [](CRUNOArtist* artist, const char* toc) {
      CRUNODisc* disc = AddDisc(artist, "Album", 1);
      disc->SetArtist("Band");
      disc->SetToc(toc);
      return disc;
    };
    press(w->Artist(u"alpha"_s), "150 9000");
    press(w->Artist(u"Beta"_s), "150 9000");
    CRUNODisc* other = press(w->Artist(u"zeta"_s), "150 12000");
    w->doc.UpdateAllViews(nullptr, HINT_REBUILD);
    bool seen = false;
    WhenModalWith(u"duplicateList"_s, [&](QWidget* dialog) {
      auto* list = dialog->findChild<QTreeView*>(u"duplicateList"_s);
      QAbstractItemModel* model = list->model();
      const QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
      QStringList shape;
      for (int b = 0; b < model->rowCount(); ++b) {
        const QModelIndex branch = model->index(b, 0);
        for (int g = 0; g < model->rowCount(branch); ++g) {
          const QModelIndex group = model->index(g, 0, branch);
          for (int d = 0; d < model->rowCount(group); ++d)
            shape << QStringLiteral("%1/%2: %3 %4")
                         .arg(b)
                         .arg(g)
                         .arg(model->index(d, 0, group).data().toString(), model->index(d, 2, group).data().toString());
        }
      }
      // In the tree's order (alpha, Beta, zeta), not the stored one (zeta, Beta, alpha).
      seen = shape == QStringList{u"0/0: Album alpha"_s, u"0/0: Album Beta"_s, u"1/0: Album alpha"_s,
                                  u"1/0: Album Beta"_s, u"1/0: Album zeta"_s};
      if (!seen) qWarning() << shape;
      // Enter on the zeta pressing selects it in the window; the dialog stays.
      list->setCurrentIndex(model->index(2, 0, model->index(0, 0, model->index(1, 0))));
      QTest::keyClick(list, Qt::Key_Return);
      seen = seen && dialog->isVisible() && w->Tree()->GetCurrentItem() == w->Item(u"zeta"_s) &&
             w->Discs()->GetSelectedRows() == QList<int>{w->Discs()->FindDiscRow(other)};
      static_cast<QDialog*>(dialog)->reject();
    });
    w->Run(w->Tree(), ID_VIEW_DUPLICATES);
    QVERIFY(seen);
    QCOMPARE(w->Discs()->GetDisc(w->Discs()->GetSelectedRows().value(0)), other);
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output is included below; without
// it the meta-object code would be missing.
RUNO_GUI_TEST_MAIN(TestSearch)
#include "tst_search.moc"
