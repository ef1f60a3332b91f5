// The three panes as a user works in them: a name edit that ends before the next one opens, the
// paste keys in the edit box, removal of many discs at once, the tree following the keyboard,
// columns that fit their text and follow the pane, the active pane told apart by its selection
// colour, and the list keys (Home, End, Shift+F10).

#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "kit/crunotext.h"
#include "runoguitest.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisccolumns.h"
#include "ui/crunodisclist.h"
#include "ui/crunodragdrop.h"
#include "ui/crunotracklist.h"

using namespace Qt::StringLiterals;

namespace {

// The track list's columns.
constexpr int kIndexColumn = 0;
constexpr int kTitleColumn = 1;
constexpr int kTimeColumn = 2;

}  // namespace

class TestPanes final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<CTestWindow> w;

  QLineEdit* Editor() const {
    for (QLineEdit* edit : w->Tree()->findChildren<QLineEdit*>())
      if (edit->isVisible()) return edit;
    return nullptr;
  }
  CRUNOTrackList* Tracks() const { return w->frame->GetTrackList(); }
  // Gives `discs` discs titled "D000".. to Beta and shows them.
  CRUNOArtist* FillBeta(int discs) const {
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    for (int i = 0; i < discs; ++i) AddDisc(beta, QStringLiteral("D%1").arg(i, 3, 10, QChar(u'0')).toStdString());
    w->Select(u"alpha"_s);
    w->Select(u"Beta"_s);
    return beta;
  }
  // Rebuilds the tree after `count` artists "A000".. were added below the root.
  void AddRootArtists(int count) const {
    for (int i = 0; i < count; ++i)
      AddArtist(w->doc.GetRoot(), QStringLiteral("A%1").arg(i, 3, 10, QChar(u'0')).toStdString());
    w->doc.UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
  }
  // A disc of the root with tracks whose index and time texts are given, shown in the
  // track list.
  void ShowTracks(const QList<QPair<QString, QString>>& tracks) const {
    CRUNODisc* disc = AddDisc(w->doc.GetRoot(), "Timed");
    for (const auto& [index, time] : tracks) {
      auto track = std::make_unique<CRUNOTrack>();
      track->SetIndex(RUNOText::ToCatalogue(index));
      track->SetTitle("A title");
      track->SetTime(RUNOText::ToCatalogue(time));
      disc->AddTrack(std::move(track));
    }
    w->Select(u"CD"_s);
    w->doc.UpdateAllViews(nullptr, HINT_SHOW_ARTIST, w->doc.GetRoot());
    w->Discs()->selectRow(w->Discs()->GetRowCount() - 1);
    QCOMPARE(Tracks()->GetRowCount(), tracks.size());
  }
  // The colour the pane paints its selected row with, at the row's right end, past its text.
  static QColor SelectionColour(QAbstractItemView* view, const QRect& row) {
    const QImage image = view->viewport()->grab().toImage();
    const int x = std::min(row.right(), view->viewport()->width() - 1) - 3;
    return image.pixelColor(QPoint(x, row.center().y()));
  }
  // Focuses the pane and waits until it has the focus.
  static bool FocusPane(QWidget* pane) {
    pane->activateWindow();
    pane->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([pane] { return pane->hasFocus(); });
  }

 private slots:
  void init() {
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
  }
  void cleanup() {
    RUNODragDrop::SetDragLoop(nullptr);
    w.reset();
    QVERIFY(CRUNOSettings::SaveDiscColumns({}));
  }

  // The texts of a column of the disc list, top to bottom.
  QStringList ColumnTexts(int column) const {
    QStringList texts;
    for (int row = 0; row < w->Discs()->GetRowCount(); ++row)
      texts << w->Discs()->model()->index(row, column).data().toString();
    return texts;
  }
  QStringList Headers() const {
    QStringList headers;
    QAbstractItemModel* model = w->Discs()->model();
    for (int column = 0; column < model->columnCount(); ++column)
      headers << model->headerData(column, Qt::Horizontal).toString();
    return headers;
  }
  // Opens the disc list's header menu and triggers the action named `name`.
  void ChooseFromHeaderMenu(const QString& name) {
    QHeaderView* header = w->Discs()->horizontalHeader();
    bool chosen = false;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        if (auto* action = menu->findChild<QAction*>(name); action && action->isEnabled()) {
          chosen = true;
          action->trigger();
        }
        menu->close();
      }
    });
    emit header->customContextMenuRequested(QPoint(10, header->height() / 2));
    QVERIFY2(chosen, qPrintable(name));
  }
  // Four discs of Beta whose texts, tracks and barcode give each column an order of its own.
  void FillBetaForColumns() {
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    struct Made {
      const char* title;
      const char* year;
      const char* label;
      std::vector<const char*> times;
      const char* barcode;
    };
    const Made made[] = {
        {"a", "2001", "Zed", {"9:00"}, "4988001234567"},
        {"b", "999", "alpha", {"4:00", "6:00"}, ""},
        {"c", "", "Mid", {}, "0000000000017"},
        {"d", "1985", "", {"1:00", "1:00", "0:30"}, ""},
    };
    int n = 0;
    for (const Made& m : made) {
      CRUNODisc* disc = AddDisc(beta, m.title);
      disc->SetYear(m.year);
      disc->SetLabel(m.label);
      disc->SetMediaId(std::to_string(++n));
      for (const char* time : m.times) disc->AppendTrack().SetTime(time);
      if (*m.barcode) w->doc.GetSidecar().Set(disc->GetMediaId(), disc->GetToc(), {"", m.barcode, "mb"});
    }
    w->Select(u"alpha"_s);
    w->Select(u"Beta"_s);
  }

  // A new artist while another's name is open: the open edit ends with what was typed and
  // the name typed next lands on the new artist.
  void addArtistWhileNameEditOpen_data() {
    QTest::addColumn<QString>("typedFirst");
    QTest::addColumn<bool>("fromToolbar");
    QTest::newRow("nothing typed, command") << QString() << false;
    QTest::newRow("name typed, command") << u"Bravo"_s << false;
    QTest::newRow("name typed, toolbar") << u"Bravo"_s << true;
  }
  void addArtistWhileNameEditOpen() {
    QFETCH(QString, typedFirst);
    QFETCH(bool, fromToolbar);
    w->Select(u"Beta"_s);
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    w->frame->SetActiveView(w->Tree());
    w->Tree()->EditLabel(w->Item(u"Beta"_s));
    QVERIFY(Editor());
    if (!typedFirst.isEmpty()) QTest::keyClicks(Editor(), typedFirst);
    if (fromToolbar) {
      w->frame->UpdateCommandUI();
      QWidget* button = w->frame->GetToolBar()->widgetForAction(w->frame->GetAction(ID_ADD_ARTIST));
      QVERIFY(button);
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      w->Run(w->Tree(), ID_ADD_ARTIST);
    }
    QVERIFY(Editor());
    QCOMPARE(Editor()->text(), u"新しいフォルダ"_s);
    QTest::keyClicks(Editor(), u"Newcomer"_s);
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(RUNOText::FromCatalogue(beta->NameView()), typedFirst.isEmpty() ? u"Beta"_s : typedFirst);
    QCOMPARE(CTestWindow::SubNames(beta), QStringList{u"Newcomer"_s});
  }

  // The paste keys with an empty clipboard leave the name as it is; with text they paste.
  void pasteIntoNameEdit_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty, Ctrl+V") << QString() << int(Qt::Key_V) << int(Qt::ControlModifier) << u"Beta"_s;
    QTest::newRow("empty, Shift+Insert") << QString() << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << u"Beta"_s;
    QTest::newRow("text, Ctrl+V") << u"Gamma"_s << int(Qt::Key_V) << int(Qt::ControlModifier) << u"Gamma"_s;
  }
  void pasteIntoNameEdit() {
    QFETCH(QString, clipboard);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, name);
    if (clipboard.isEmpty())
      QGuiApplication::clipboard()->clear();
    else
      QGuiApplication::clipboard()->setText(clipboard);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    w->Select(u"Beta"_s);
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QVERIFY(Editor());
    Editor()->selectAll();
    QTest::keyClick(Editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Editor()->text(), name);
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w->Tree()->IsEditingLabel());
    QVERIFY(w->Item(name).isValid());
    QCOMPARE(RUNOText::FromCatalogue(CRUNOArtistTree::GetArtist(w->Item(name))->NameView()), name);
  }

  // Deleting many selected discs: in runs (a range) or scattered (every other one), the rows and
  // the artist keep exactly the discs not chosen, in order.
  void deleteManySelectedDiscs_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("one range") << 1;
    QTest::newRow("scattered") << 2;
  }
  void deleteManySelectedDiscs() {
    QFETCH(int, step);
    CRUNOArtist* beta = FillBeta(300);
    QList<int> rows;
    QStringList kept;
    for (int row = 0; row < 300; ++row) {
      const bool chosen = row >= 10 && row < 290 && (row - 10) % step == 0;
      if (chosen)
        rows << row;
      else
        kept << w->Discs()->model()->index(row, 0).data().toString();
    }
    w->SelectRows(rows);
    // A held copy of a deleted disc goes with it.
    w->Transfer()->SetDiscs(CRUNOTransfer::OP_COPY, {w->Discs()->GetDisc(rows.last())});
    w->Run(w->Discs(), ID_DELETE_ITEM);
    QCOMPARE(w->RowTitles(), kept);
    QCOMPARE(CTestWindow::DiscTitles(beta), kept);
    QCOMPARE(w->Transfer()->kind, CRUNOTransfer::KIND_NONE);
    QVERIFY(w->Discs()->selectionModel()->selectedRows().isEmpty());
    QVERIFY(w->doc.IsModified());
  }

  // A drag of many scattered discs onto another artist moves them all, in order.
  void dragManyDiscs() {
    CRUNOArtist* beta = FillBeta(200);
    CRUNOArtist* zeta = w->Artist(u"zeta"_s);
    QList<int> rows;
    QStringList moved, kept;
    for (int row = 0; row < 200; ++row) {
      const QString title = w->Discs()->model()->index(row, 0).data().toString();
      if (row % 3 == 0) {
        rows << row;
        moved << title;
      } else {
        kept << title;
      }
    }
    w->SelectRows(rows);
    RUNODragDrop::SetDragLoop([this](QWidget*, QMimeData* data) {
      QTreeView* tree = w->Tree();
      const QPoint pos = w->PointOf(u"zeta"_s);
      const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
      QDragEnterEvent enter(pos, allowed, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &enter);
      QDragMoveEvent move(pos, allowed, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &move);
      QDropEvent drop(QPointF(pos), allowed, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &drop);
      return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
    w->Discs()->OnBeginDragDiscs();
    QCOMPARE(w->RowTitles(), kept);
    QCOMPARE(CTestWindow::DiscTitles(beta), kept);
    QCOMPARE(CTestWindow::DiscTitles(zeta), QStringList{u"Zeta Disc"_s} + moved);
  }

  // Keyboard moves in the tree keep the current item in view.
  void treeFollowsTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::newRow("End") << int(Qt::Key_End) << 1;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 4;
    QTest::newRow("Down") << int(Qt::Key_Down) << 60;
  }
  void treeFollowsTheKeyboard() {
    QFETCH(int, key);
    QFETCH(int, presses);
    AddRootArtists(200);
    QVERIFY(FocusPane(w->Tree()));
    w->Tree()->setCurrentIndex(w->Tree()->GetRootItem());
    for (int i = 0; i < presses; ++i) QTest::keyClick(w->Tree(), Qt::Key(key));
    const QModelIndex current = w->Tree()->currentIndex();
    QVERIFY(current.isValid());
    QVERIFY(current.parent().isValid());
    QVERIFY2(w->Tree()->viewport()->rect().contains(w->Tree()->visualRect(current)),
             qPrintable(current.data().toString()));
    // And back up to the top.
    QTest::keyClick(w->Tree(), Qt::Key_Home);
    QCOMPARE(w->Tree()->currentIndex(), w->Tree()->GetRootItem());
    QVERIFY(w->Tree()->viewport()->rect().contains(w->Tree()->visualRect(w->Tree()->GetRootItem())));
  }

  // Index and Time show their longest text whole and never narrower than 40 pixels; Title
  // takes the rest of the pane and follows it.
  void trackColumnsFitTheirText() {
    QList<QPair<QString, QString>> tracks;
    for (int i = 1; i <= 12; ++i)
      tracks.append({QString::number(i), QStringLiteral("%1:41").arg(i + 3, 2, 10, QChar(u'0'))});
    tracks.append({u"100"_s, u"109:59"_s});
    ShowTracks(tracks);
    CRUNOTrackList* list = Tracks();
    // What the delegate needs for the rows in view (public on the base class).
    const QAbstractItemView* view = list;
    for (int column : {kIndexColumn, kTimeColumn}) {
      QVERIFY2(list->columnWidth(column) >= 40, qPrintable(QString::number(column)));
      list->scrollToBottom();
      QVERIFY2(list->columnWidth(column) >= view->sizeHintForColumn(column), qPrintable(QString::number(column)));
      list->scrollToTop();
      QVERIFY2(list->columnWidth(column) >= view->sizeHintForColumn(column), qPrintable(QString::number(column)));
    }
    const QFontMetrics metrics(list->font());
    QVERIFY(list->columnWidth(kTimeColumn) > metrics.horizontalAdvance(u"109:59"_s));
    QVERIFY(list->columnWidth(kIndexColumn) > metrics.horizontalAdvance(u"100"_s) + 16);
    const auto total = [list] { return list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2); };
    QCOMPARE(total(), list->viewport()->width());
    const int title = list->columnWidth(kTitleColumn);
    w->frame->resize(w->frame->width() + 300, w->frame->height());
    QTRY_VERIFY(list->columnWidth(kTitleColumn) > title);
    QCOMPARE(total(), list->viewport()->width());
  }

  void discTitleFollowsThePane() {
    w->Select(u"alpha"_s);
    CRUNODiscList* list = w->Discs();
    QTRY_COMPARE(list->columnWidth(0), list->viewport()->width());
    const int before = list->columnWidth(0);
    w->frame->resize(w->frame->width() + 300, w->frame->height());
    QTRY_VERIFY(list->columnWidth(0) > before);
    QCOMPARE(list->columnWidth(0), list->viewport()->width());
  }

  // A width the user dragged stays through other discs and comes back in the next window.
  void draggedTrackColumnIsRemembered() {
    const auto forget = qScopeGuard([] { CRUNOSettings::SaveWindowLayout({}); });
    ShowTracks({{u"1"_s, u"04:00"_s}});
    Tracks()->horizontalHeader()->resizeSection(kTimeColumn, 123);
    ShowTracks({{u"1"_s, u"04:00"_s}, {u"2"_s, u"05:00"_s}});
    QCOMPARE(Tracks()->columnWidth(kTimeColumn), 123);
    const int index = Tracks()->columnWidth(kIndexColumn);
    QVERIFY(w->frame->close());
    w->frame.reset();
    w->frame = std::make_unique<CRUNOFrame>(&w->doc);
    w->frame->show();
    w->frame->InitialUpdateFrame();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    ShowTracks({{u"1"_s, u"04:00"_s}});
    QCOMPARE(Tracks()->columnWidth(kTimeColumn), 123);
    // The column nobody dragged still follows its text.
    QCOMPARE(Tracks()->columnWidth(kIndexColumn), index);
  }

  // The pane with the focus paints its selection in the strong colour, the others in the
  // inactive one.
  void activePaneStandsOut_data() {
    QTest::addColumn<QString>("pane");
    QTest::newRow("tree") << u"tree"_s;
    QTest::newRow("discs") << u"discs"_s;
  }
  void activePaneStandsOut() {
    QFETCH(QString, pane);
    w->Select(u"alpha"_s);
    w->SelectRows({1});
    auto* view = qobject_cast<QAbstractItemView*>(w->Pane(pane));
    QWidget* other = pane == u"tree"_s ? w->Pane(u"discs"_s) : w->Pane(u"tree"_s);
    const QRect row = pane == u"tree"_s ? w->Tree()->visualRect(w->Item(u"alpha"_s))
                                        : w->Discs()->visualRect(w->Discs()->model()->index(1, 0));
    QVERIFY(FocusPane(view));
    const QColor focused = SelectionColour(view, row);
    QVERIFY(FocusPane(other));
    const QColor unfocused = SelectionColour(view, row);
    // Plainly different, not the slight shading a style gives the focused row.
    const int distance = std::abs(focused.red() - unfocused.red()) + std::abs(focused.green() - unfocused.green()) +
                         std::abs(focused.blue() - unfocused.blue());
    QVERIFY2(distance > 60, qPrintable(focused.name() + u' ' + unfocused.name()));
    // Still a selection: not the background of an unselected row.
    QVERIFY(unfocused != view->palette().color(QPalette::Inactive, QPalette::Base));
  }

  // Home and End (with or without Ctrl) go to the first and last row of the lists.
  void homeAndEndInTheLists_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("discs") << u"discs"_s << int(Qt::NoModifier);
    QTest::newRow("discs, Ctrl") << u"discs"_s << int(Qt::ControlModifier);
    QTest::newRow("tracks") << u"tracks"_s << int(Qt::NoModifier);
    QTest::newRow("tracks, Ctrl") << u"tracks"_s << int(Qt::ControlModifier);
  }
  void homeAndEndInTheLists() {
    QFETCH(QString, pane);
    QFETCH(int, modifiers);
    if (pane == u"tracks"_s)
      ShowTracks({{u"1"_s, u"04:00"_s}, {u"2"_s, u"04:00"_s}, {u"3"_s, u"04:00"_s}});
    else
      w->Select(u"alpha"_s);
    auto* list = qobject_cast<QTableView*>(w->Pane(pane));
    const int rows = list->model()->rowCount();
    QVERIFY(rows >= 3);
    QVERIFY(FocusPane(list));
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_End, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(list->currentIndex().row(), rows - 1);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list->selectionModel()->selectedRows().first().row(), rows - 1);
    QTest::keyClick(list, Qt::Key_Home, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(list->selectionModel()->selectedRows().first().row(), 0);
  }

  // Shift+F10 opens the pane's context menu, as the Menu key does.
  void shiftF10OpensTheContextMenu_data() {
    QTest::addColumn<QString>("pane");
    QTest::newRow("tree") << u"tree"_s;
    QTest::newRow("discs") << u"discs"_s;
  }
  void shiftF10OpensTheContextMenu() {
    QFETCH(QString, pane);
    w->Select(u"alpha"_s);
    QWidget* view = w->Pane(pane);
    QVERIFY(FocusPane(view));
    bool checked = false;
    QString shown;
    QTimer::singleShot(0, [&] {
      checked = true;
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) shown += action->text() + u'|';
        menu->close();
      }
    });
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(checked);
    QVERIFY2(shown.contains(u"削除(&D)"_s), qPrintable(shown));
  }

  // A mouse click on the menu bar ends an open name edit, keeping what was typed.
  void menuClickEndsTheNameEdit() {
    w->Select(u"Beta"_s);
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    w->Run(w->Tree(), ID_EDIT_ITEM);
    QVERIFY(Editor());
    Editor()->selectAll();
    QTest::keyClicks(Editor(), u"Bravo"_s);
    QMenuBar* bar = w->frame->menuBar();
    QAction* editMenu = nullptr;
    for (QAction* action : bar->actions())
      if (action->text() == u"編集(&E)"_s) editMenu = action;
    QVERIFY(editMenu);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(editMenu).center());
    QTRY_VERIFY(editMenu->menu()->isVisible());
    QVERIFY(!w->Tree()->IsEditingLabel());
    QCOMPARE(RUNOText::FromCatalogue(beta->NameView()), u"Bravo"_s);
    // The commands the menu offers are the tree's, with the artist renamed.
    QVERIFY(w->frame->GetAction(ID_DELETE_ITEM)->isEnabled());
    editMenu->menu()->close();
  }

  // A click on the header sorts the rows by that column, a second click reverses them, and
  // the header's menu brings the stored order back. The records keep their order all along,
  // and the commands act on the discs the rows show.
  void aHeaderClickSortsTheDiscList() {
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    for (const char* title : {"b", "C", "a", "d"}) AddDisc(beta, title);
    w->Select(u"alpha"_s);
    w->Select(u"Beta"_s);
    CRUNODiscList* list = w->Discs();
    QHeaderView* header = list->horizontalHeader();
    const QPoint title(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(w->RowTitles(), (QStringList{u"a"_s, u"b"_s, u"C"_s, u"d"_s}));
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(w->RowTitles(), (QStringList{u"d"_s, u"C"_s, u"b"_s, u"a"_s}));
    QCOMPARE(CTestWindow::DiscTitles(beta), (QStringList{u"b"_s, u"C"_s, u"a"_s, u"d"_s}));
    // The first row shows "d": that is the disc the track list gets and the one deleted.
    w->SelectRows({0});
    QCOMPARE(list->GetSelectedDiscs().front()->GetTitle(), std::string("d"));
    w->Run(list, ID_DELETE_ITEM);
    QCOMPARE(CTestWindow::DiscTitles(beta), (QStringList{u"b"_s, u"C"_s, u"a"_s}));
    QCOMPARE(w->RowTitles(), (QStringList{u"C"_s, u"b"_s, u"a"_s}));
    // A disc that comes takes its place in the sorted rows.
    w->Transfer()->SetDiscs(CRUNOTransfer::OP_COPY, {*w->Artist(u"alpha"_s)->Discs().begin()});
    w->Run(list, ID_EDIT_PASTE);
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(w->RowTitles().first(), u"Second Disc"_s);
    // The stored order, from the header's menu.
    bool chosen = false;
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        if (auto* stored = menu->findChild<QAction*>(u"storedOrderAction"_s)) {
          chosen = !stored->isChecked();
          stored->trigger();
        }
        menu->close();
      }
    });
    emit header->customContextMenuRequested(title);
    QVERIFY(chosen);
    QCOMPARE(list->GetSortColumn(), -1);
    QCOMPARE(w->RowTitles(), (QStringList{u"b"_s, u"C"_s, u"a"_s, u"Second Disc"_s}));
  }

  // "Title" alone at first; the header's menu shows the other columns (the disc's texts, the
  // sidecar's barcode, figures of its tracks), in the order chosen and dragged, kept in the
  // settings for the next window.
  void theDiscListOffersMoreColumnsKeptInTheSettings() {
    FillBetaForColumns();
    QCOMPARE(Headers(), QStringList{u"Title"_s});
    for (const char* key : {"year", "artist", "label", "tracks", "time", "barcode", "genre", "language"})
      ChooseFromHeaderMenu(u"columnAction_"_s + QLatin1String(key));
    QCOMPARE(Headers(), (QStringList{u"Title"_s, u"年"_s, u"アーチスト"_s, u"レーベル"_s, u"曲数"_s, u"演奏時間"_s,
                                     u"バーコード"_s, u"ジャンル"_s, u"言語"_s}));
    QCOMPARE(ColumnTexts(1), (QStringList{u"2001"_s, u"999"_s, QString(), u"1985"_s}));
    QCOMPARE(ColumnTexts(4), (QStringList{u"1"_s, u"2"_s, u"0"_s, u"3"_s}));
    QCOMPARE(ColumnTexts(5), (QStringList{u"9:00"_s, u"10:00"_s, QString(), u"2:30"_s}));
    QCOMPARE(ColumnTexts(6), (QStringList{u"4988001234567"_s, QString(), u"0000000000017"_s, QString()}));
    // Title cannot be hidden; a second choice hides a column.
    ChooseFromHeaderMenu(u"columnAction_genre"_s);
    ChooseFromHeaderMenu(u"columnAction_language"_s);
    ChooseFromHeaderMenu(u"columnAction_tracks"_s);
    QCOMPARE(CRUNOSettings::LoadDiscColumns(),
             (QStringList{u"title"_s, u"year"_s, u"artist"_s, u"label"_s, u"time"_s, u"barcode"_s}));
    // A header dragged elsewhere: that order is kept.
    QHeaderView* header = w->Discs()->horizontalHeader();
    header->moveSection(1, 3);  // year after label
    QTRY_COMPARE(w->Discs()->GetColumnKeys(),
                 (QStringList{u"title"_s, u"artist"_s, u"label"_s, u"year"_s, u"time"_s, u"barcode"_s}));
    QCOMPARE(header->visualIndex(3), 3);
    QCOMPARE(Headers().at(3), u"年"_s);
    // The next window shows the same columns.
    w = std::make_unique<CTestWindow>();
    QCOMPARE(w->Discs()->GetColumnKeys(),
             (QStringList{u"title"_s, u"artist"_s, u"label"_s, u"year"_s, u"time"_s, u"barcode"_s}));
  }

  // A header click sorts numbers as numbers and times as times; empty cells go last.
  void headerSortGoesByValue_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("ascending");  // the titles, top to bottom
    QTest::newRow("year") << u"year"_s << QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s};
    QTest::newRow("tracks") << u"tracks"_s << QStringList{u"c"_s, u"a"_s, u"b"_s, u"d"_s};
    QTest::newRow("total time") << u"time"_s << QStringList{u"d"_s, u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("label") << u"label"_s << QStringList{u"d"_s, u"b"_s, u"c"_s, u"a"_s};
    QTest::newRow("barcode") << u"barcode"_s << QStringList{u"b"_s, u"d"_s, u"c"_s, u"a"_s};
  }
  void headerSortGoesByValue() {
    QFETCH(QString, key);
    QFETCH(QStringList, ascending);
    FillBetaForColumns();
    w->Discs()->ShowColumnKeys({u"title"_s, key});
    QHeaderView* header = w->Discs()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(w->RowTitles(), ascending);
    // The sort stays on its column while another is shown.
    w->Discs()->SetColumnShown(u"artist"_s, true);
    QCOMPARE(w->Discs()->GetSortColumn(), 1);
    QCOMPARE(w->RowTitles(), ascending);
  }

  // A column that is not stretched fits its text until the user drags it; the dragged width
  // then stays from one artist to the next.
  void aDraggedDiscColumnKeepsItsWidth() {
    static const RUNODiscColumn columns[] = {RUNODiscColumns::kTitle, RUNODiscColumns::kArtist};
    CRUNODiscList* list = w->Discs();
    list->SetColumns(columns);
    w->Select(u"alpha"_s);
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), u"アーチスト"_s);
    QVERIFY(list->columnWidth(1) >= RUNODiscColumns::kArtist.width.pixels);
    list->horizontalHeader()->resizeSection(1, 123);
    w->Select(u"zeta"_s);
    QCOMPARE(list->columnWidth(1), 123);
    // The title takes the rest of the list.
    QCOMPARE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
  }

  // The track list reads the shown disc through its model: the disc dialog's OK shows the
  // disc's new tracks at once, and a disc that leaves the catalogue leaves the list empty.
  void theTrackListFollowsItsDisc() {
    w->Select(u"alpha"_s);
    w->Discs()->selectRow(1);
    CRUNOTrackList* tracks = w->frame->GetTrackList();
    QCOMPARE(tracks->GetRowCount(), 3);
    QTimer::singleShot(0, this, [] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      dialog->findChild<QLineEdit*>(u"titleEdit"_s)->setText(u"Renamed"_s);
      dialog->accept();
    });
    w->Run(w->Discs(), ID_EDIT_ITEM);
    QCOMPARE(w->RowTitles().at(1), u"Renamed"_s);
    QCOMPARE(tracks->GetRowCount(), 3);
    // Undo gives the catalogue back as it was; the panes show it again from the tree.
    w->doc.Undo();
    QCOMPARE(tracks->GetRowCount(), 0);
    w->Select(u"alpha"_s);
    w->Discs()->selectRow(1);
    QCOMPARE(w->RowTitles().at(1), u"First Disc"_s);
    QCOMPARE(tracks->GetRowCount(), 3);
    CRUNODisc* shown = w->Discs()->GetDisc(1);
    auto before = std::make_unique<CRUNODisc>(nullptr);
    before->CopyFrom(*shown);
    shown->AppendTrack().SetTitle("Four");
    w->doc.ChangedDisc(shown, std::move(before));
    QCOMPARE(tracks->GetRowCount(), 4);
    QCOMPARE(tracks->model()->index(3, 1).data().toString(), u"Four"_s);
    w->doc.RemoveDisc(shown);
    QCOMPARE(tracks->GetRowCount(), 0);
    QCOMPARE(w->Discs()->GetRowCount(), 2);
  }
};

RUNO_GUI_TEST_MAIN(TestPanes)
#include "tst_panes.moc"
