// Browsing a loaded catalogue: the tree, the disc rows, the track rows and how the panes follow
// each other.

#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunodoc.h"
#include "runoguitest.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"
#include "ui/crunotracklist.h"

using namespace Qt::StringLiterals;

// Each test acts on one pane, or sends a document hint, and then reads the other panes back
// through their item models, so it checks what the panes pass on to each other rather than what
// gets painted. The panes are filled from the window that init() builds, whose tree already holds
// the artists alpha, Beta and zeta.
class TestBrowse final : public QObject {
  Q_OBJECT

 private:
  // Owns the document and the frame. The two raw pointers below point into it, so they are valid
  // only between init() and cleanup().
  std::unique_ptr<CTestWindow> m_window;
  CRUNODoc* m_doc = nullptr;
  CRUNOFrame* m_frame = nullptr;

  CRUNOArtistTree* Tree() const { return m_window->Tree(); }
  // Reads the model, not the view, so rows scrolled out of sight count too. The texts come in
  // model row order, and a model without rows gives an empty list.
  static QStringList Column(const QTableView* table, int column) {
    QStringList texts;
    const QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
    return texts;
  }
  static int Rows(const QTableView* table) { return table->model()->rowCount(); }
  static QString Header(const QTableView* table, int column) {
    return table->model()->headerData(column, Qt::Horizontal).toString();
  }

 private slots:
  // Qt Test runs this before each test function and again for each data row, so no selection or
  // edit carries over from one case to the next.
  void init() {
    m_window = std::make_unique<CTestWindow>(CTestWindow::Setup::Plain);
    m_doc = &m_window->doc;
    m_frame = m_window->frame.get();
  }
  void cleanup() { m_window.reset(); }

  void emptyCatalogueShowsTheRootOnly() {
    // The window starts with artists loaded, so this command has to run first. Afterwards the root
    // is the only item left and has no children.
    m_frame->OnCommand(57600);
    QCOMPARE(Tree()->model()->rowCount(), 1);
    const QModelIndex root = Tree()->GetRootItem();
    QCOMPARE(root.data().toString(), QStringLiteral("CD"));
    QCOMPARE(Tree()->model()->rowCount(root), 0);
    QCOMPARE(Tree()->currentIndex(), root);
    QCOMPARE(Rows(m_frame->GetDiscList()), 0);
    QVERIFY(!m_frame->CanAddDisc());
  }

  void treeIsSortedCaseIgnoredWithRootLabel() {
    const QModelIndex root = Tree()->GetRootItem();
    // The root shows "CD" whatever the catalogue calls it.
    QCOMPARE(root.data().toString(), QStringLiteral("CD"));
    QCOMPARE(CRUNOArtistTree::GetArtist(root), m_doc->GetRoot());
    QVERIFY(Tree()->isExpanded(root));
    // A plain character code comparison would put Beta first, as B is 66 and a is 97.
    QCOMPARE(CTestWindow::Labels(root), (QStringList{u"alpha"_s, u"Beta"_s, u"zeta"_s}));
    // After opening, the disc list shows the selected root's discs.
    QCOMPARE(Column(m_frame->GetDiscList(), 0), QStringList{u"Root Disc"_s});
    // The one column takes the list's whole width.
    QCOMPARE(m_frame->GetDiscList()->columnWidth(0), m_frame->GetDiscList()->viewport()->width());
    // The catalogue keeps its own order.
    auto pos = m_doc->GetRoot()->GetFirstSubArtistPosition();
    // zeta is stored first but shown last, so the sorting must not reorder the document's own
    // list.
    QCOMPARE(m_doc->GetRoot()->GetNext(pos)->GetName(), std::string("zeta"));
  }

  void imagesFollowTheLevel_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("image");
    QTest::newRow("root") << "CD" << 0;
    QTest::newRow("first level") << "Beta" << 2;
    QTest::newRow("second level") << "Inner" << 4;
    // Same image as the second level: from there on, depth no longer changes it.
    QTest::newRow("third level") << "Deep" << 4;
  }
  void imagesFollowTheLevel() {
    QFETCH(QString, label);
    QFETCH(int, image);
    const QModelIndex item = label == u"CD"_s ? Tree()->GetRootItem() : QModelIndex(m_window->Item(label));
    QVERIFY(item.isValid());
    QCOMPARE(CRUNOArtistTree::GetImage(item), image);
    // Closed book normally, open book while selected.
    const QIcon icon = item.data(Qt::DecorationRole).value<QIcon>();
    const QImage normal = icon.pixmap(16, QIcon::Normal).toImage();
    const QImage selected = icon.pixmap(16, QIcon::Selected).toImage();
    // QIcon may return a pixmap smaller than asked for, so the size is settled before a pixel is
    // read.
    QCOMPARE(normal.size(), QSize(16, 16));
    QVERIFY(normal != selected);
    // The key colour (dark red) is transparent.
    QCOMPARE(qAlpha(normal.pixel(0, 0)), 0);
  }

  void selectingAnArtistShowsItsDiscsInOrder() {
    Tree()->setCurrentIndex(m_window->Item(u"alpha"_s));
    CRUNODiscList* list = m_frame->GetDiscList();
    // Not alphabetical: sorted by title, Empty Disc would come first and Second Disc last.
    QCOMPARE(Column(list, 0), (QStringList{u"Second Disc"_s, u"First Disc"_s, u"Empty Disc"_s}));
    QCOMPARE(list->GetArtist(), CRUNOArtistTree::GetArtist(m_window->Item(u"alpha"_s)));
    QCOMPARE(Header(list, 0), QStringLiteral("Title"));
    QVERIFY(!list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    // The root's own discs show when the root is selected.
    Tree()->setCurrentIndex(Tree()->GetRootItem());
    QCOMPARE(Column(list, 0), QStringList{u"Root Disc"_s});
    Tree()->setCurrentIndex(m_window->Item(u"Beta"_s));
    QCOMPARE(Rows(list), 0);
  }

  void selectingADiscShowsItsTracks() {
    Tree()->setCurrentIndex(m_window->Item(u"alpha"_s));
    CRUNODiscList* list = m_frame->GetDiscList();
    CRUNOTrackList* tracks = m_frame->GetTrackList();
    QCOMPARE(tracks->model()->columnCount(), 3);
    QCOMPARE(Header(tracks, 0), QStringLiteral("Index"));
    QCOMPARE(Header(tracks, 1), QStringLiteral("Title"));
    QCOMPARE(Header(tracks, 2), QStringLiteral("Time"));
    // Index and Time fit their text in the list's font, never narrower than 40 pixels.
    QVERIFY(tracks->columnWidth(0) >= 40);
    QVERIFY(tracks->columnWidth(2) >= 40);
    // Row 1 is First Disc, with three tracks. Row 2 is Empty Disc and row 0 is Second Disc, with
    // two.
    list->selectRow(1);
    QCOMPARE(Column(tracks, 0), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(Column(tracks, 1), (QStringList{u"First Disc 1"_s, u"First Disc 2"_s, u"First Disc 3"_s}));
    QCOMPARE(Column(tracks, 2), (QStringList{u"01:00"_s, u"02:00"_s, u"03:00"_s}));
    // A disc without tracks, and no selection, empty the list.
    list->selectRow(2);
    QCOMPARE(Rows(tracks), 0);
    list->selectRow(0);
    QCOMPARE(Rows(tracks), 2);
    // Row 0 has just refilled the track list with two rows, so the zero below comes from clearing
    // the selection and not from the empty disc before it.
    list->clearSelection();
    QCOMPARE(Rows(tracks), 0);
    // Another artist empties the tracks until a disc is chosen there.
    list->selectRow(0);
    // Two tracks are showing at this point, so the change of artist has something to empty. Zeta
    // Disc is listed but not selected.
    Tree()->setCurrentIndex(m_window->Item(u"zeta"_s));
    QCOMPARE(Rows(list), 1);
    QCOMPARE(Rows(tracks), 0);
  }

  void firstSelectedRowDecides() {
    Tree()->setCurrentIndex(m_window->Item(u"alpha"_s));
    CRUNODiscList* list = m_frame->GetDiscList();
    list->selectRow(1);
    // Select without Clear adds row 0 to the selected row 1. Row 0 is chosen last but is the
    // topmost, so the track list goes from the three tracks of First Disc to the two of Second
    // Disc.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(list->GetSelectedRows(), (QList<int>{0, 1}));
    QCOMPARE(Rows(m_frame->GetTrackList()), 2);
    // A row selected twice counts once.
    list->selectionModel()->select(QItemSelection(list->model()->index(0, 0), list->model()->index(1, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(list->GetSelectedCount(), 2);
  }

  void hintsReachTheOtherPanes() {
    // The disc list answers HINT_SHOW_ARTIST, the track list HINT_SHOW_DISC, from any sender.
    CRUNOArtist* zeta = CRUNOArtistTree::GetArtist(m_window->Item(u"zeta"_s));
    m_doc->UpdateAllViews(nullptr, HINT_SHOW_ARTIST, zeta);
    QCOMPARE(Column(m_frame->GetDiscList(), 0), QStringList{u"Zeta Disc"_s});
    // GetDisc(0) relies on the artist hint above having filled the list. No row is selected here;
    // the hint alone brings the track.
    m_doc->UpdateAllViews(nullptr, HINT_SHOW_DISC, m_frame->GetDiscList()->GetDisc(0));
    QCOMPARE(Rows(m_frame->GetTrackList()), 1);
    // A null artist is a valid hint: it empties the disc list, and the tracks go with it although
    // no disc hint is sent.
    m_doc->UpdateAllViews(nullptr, HINT_SHOW_ARTIST, nullptr);
    QCOMPARE(Rows(m_frame->GetDiscList()), 0);
    QCOMPARE(m_frame->GetDiscList()->GetArtist(), nullptr);
    QCOMPARE(Rows(m_frame->GetTrackList()), 0);
  }

  void canAddDiscFollowsTheCurrentItem() {
    QVERIFY(!m_frame->CanAddDisc());
    Tree()->setCurrentIndex(m_window->Item(u"Beta"_s));
    QVERIFY(m_frame->CanAddDisc());
  }

  // The command blocks while its modal dialog is open, so the closure is queued beforehand and
  // runs from the dialog's own event loop.
  void discDialogAddsAndEdits() {
    Tree()->setCurrentIndex(m_window->Item(u"Beta"_s));
    // Confirm the dialog as soon as it opens, with a new title.
    QTimer::singleShot(0, this, [] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dlg);
      dlg->findChild<QLineEdit*>(QStringLiteral("titleEdit"))->setText(QStringLiteral("新しいディスク"));
      dlg->accept();
    });
    m_frame->OnCommand(32777);
    QCOMPARE(Column(m_frame->GetDiscList(), 0), QStringList{QStringLiteral("新しいディスク")});
    // Checks the document as well as the list, so the disc is really stored under Beta.
    QCOMPARE(CRUNOArtistTree::GetArtist(m_window->Item(u"Beta"_s))->GetDiscCount(), std::size_t{1});
    // Cancelled: nothing changes.
    QTimer::singleShot(0, this, [] { QApplication::activeModalWidget()->close(); });
    // Row 0 is the disc added above. Closing a QDialog rejects it, which takes the cancel path.
    m_frame->GetDiscList()->EditDiscRow(0);
    QCOMPARE(Column(m_frame->GetDiscList(), 0), QStringList{QStringLiteral("新しいディスク")});
  }
};

// The moc include below has to stay, because the Q_OBJECT class is defined in this source file and
// not in a header.
RUNO_GUI_TEST_MAIN(TestBrowse)
#include "tst_browse.moc"
