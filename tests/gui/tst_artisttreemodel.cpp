// The artist tree model over a document: its rows, their order, and how they follow the
// document's changes. Qt's model tester checks every signal the model sends on the way.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "kit/crunotext.h"
#include "runoguitest.h"
#include "ui/crunoartisttreemodel.h"

using namespace Qt::StringLiterals;

// Each test opens the sample catalogue afresh in a document, attaches a tree model to it and then
// changes the document, never the model's rows. It compares the labels the model shows with the
// expected order, and uses signal spies and persistent indexes to see how the change was
// announced. Artist records are held as raw pointers owned by the document, while rows are looked
// up by label or through IndexOf. The model tester stays attached throughout, so an inconsistent
// signal fails a test even where its own comparisons hold.
class TestArtistTreeModel final : public QObject {
  Q_OBJECT

 private:
  // One folder serves all tests of the object; init writes the sample file into it again before
  // each one, so changes never carry over.
  QTemporaryDir m_dir;
  // Declared in order of dependency: the model watches the document and the tester watches the
  // model. Members are destroyed in reverse, so this order also holds if cleanup did not run.
  std::unique_ptr<CRUNODoc> m_doc;
  std::unique_ptr<CRUNOArtistTreeModel> m_model;
  std::unique_ptr<QAbstractItemModelTester> m_tester;

  QModelIndex Root() const { return m_model->GetRootIndex(); }
  // The row labelled `label`, searched through every level.
  QModelIndex Find(const QString& label) const {
    // The search starts at the root's own row and stops at the first hit. Case has to count here,
    // since several tests hold labels such as "Beta" and "BETA" side by side.
    const QModelIndexList found = m_model->match(Root(), Qt::DisplayRole, label, 1,
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
  }
  CRUNOArtist* Artist(const QString& label) const { return CRUNOArtistTreeModel::GetArtist(Find(label)); }
  // Lists only the direct children of `parent`, in the order shown; deeper levels need a call of
  // their own.
  QStringList Labels(const QModelIndex& parent) const {
    QStringList labels;
    for (int row = 0; row < m_model->rowCount(parent); ++row)
      labels << m_model->index(row, 0, parent).data().toString();
    return labels;
  }
  // Appends new artists named `names` below `parent` through the document, as one addition.
  void Append(CRUNOArtist* parent, const QStringList& names) {
    // The vector owns the new artists until AppendRecords takes it over. They go in the order of
    // `names`, which decides the order of labels that differ only in case.
    std::vector<std::unique_ptr<CRUNOArtist>> artists;
    for (const QString& name : names) {
      artists.push_back(std::make_unique<CRUNOArtist>(parent));
      artists.back()->SetName(RUNOText::ToCatalogue(name));
    }
    m_doc->AppendRecords(parent, std::move(artists), {});
  }

 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    m_doc = std::make_unique<CRUNODoc>();
    // Read from a file, the artists come without parent links.
    QVERIFY(m_doc->OnOpenDocument(RUNOText::PathToNative(WriteSampleCatalogue(m_dir.filePath(u"sample.runo"_s)))));
    // The document is attached before the tester is built, because the tester checks the model as
    // soon as it is constructed and reports what it finds as failures of the running test.
    m_model = std::make_unique<CRUNOArtistTreeModel>();
    m_model->AttachDocument(m_doc.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
  }
  // Tears down from the watcher to the watched, so neither the tester nor the model outlives what
  // it points to.
  void cleanup() {
    m_tester.reset();
    m_model.reset();
    m_doc.reset();
  }

  void rowsShowTheArtistsSortedCaseIgnored() {
    QCOMPARE(m_model->rowCount(), 1);
    // The sample names its root "Archive", yet the root row reads "CD".
    QCOMPARE(Root().data().toString(), u"CD"_s);
    QCOMPARE(CRUNOArtistTreeModel::GetArtist(Root()), m_doc->GetRoot());
    QCOMPARE(Labels(Root()), (QStringList{u"alpha"_s, u"Beta"_s, u"zeta"_s}));
    // Discs are no rows; the stored order stays as it was.
    QCOMPARE(Labels(Find(u"alpha"_s)), QStringList{u"Inner"_s});
    QCOMPARE(RUNOText::FromCatalogue((*m_doc->GetRoot()->SubArtists().begin())->NameView()), u"zeta"_s);
    // Every index stands for its artist, whose parent link the model set.
    CRUNOArtist* deep = Artist(u"Deep"_s);
    QVERIFY(deep);
    QCOMPARE(deep->GetParent(), Artist(u"Inner"_s));
    QCOMPARE(Artist(u"Inner"_s)->GetParent(), Artist(u"alpha"_s));
    QCOMPARE(Artist(u"alpha"_s)->GetParent(), m_doc->GetRoot());
  }

  // The expected image is 0 for the root, 2 on the first level and 4 on the second. "Deep" is
  // there to show that the number stays at 4 further down.
  void levelsAndFlags_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("image");
    QTest::addColumn<bool>("editable");
    QTest::newRow("root") << "CD" << 0 << false;
    QTest::newRow("first level") << "alpha" << 2 << true;
    QTest::newRow("second level") << "Inner" << 4 << true;
    QTest::newRow("third level") << "Deep" << 4 << true;
  }
  // The `editable` column also stands for dragging: the root can be neither renamed nor dragged,
  // but like every other row tested it takes drops and can be selected.
  void levelsAndFlags() {
    QFETCH(QString, label);
    QFETCH(int, image);
    QFETCH(bool, editable);
    const QModelIndex index = label == u"CD"_s ? Root() : Find(label);
    QVERIFY(index.isValid());
    QCOMPARE(CRUNOArtistTreeModel::GetImage(index), image);
    const Qt::ItemFlags flags = m_model->flags(index);
    QCOMPARE(bool(flags & Qt::ItemIsEditable), editable);
    QCOMPARE(bool(flags & Qt::ItemIsDragEnabled), editable);
    QVERIFY(flags & Qt::ItemIsDropEnabled);
    QVERIFY(flags & Qt::ItemIsSelectable);
  }

  // `labels` is the whole first level after the insertion. The sample stores zeta, Beta, alpha, so
  // in "several alike" ZETA, beta and Zeta are stored behind them: beta shows after Beta, and ZETA
  // and Zeta follow zeta in that order.
  void insertionsComeAtTheirSortedPlace_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("one") << QStringList{u"Gamma"_s} << QStringList{u"alpha"_s, u"Beta"_s, u"Gamma"_s, u"zeta"_s};
    QTest::newRow("one, first") << QStringList{u"Aa"_s} << QStringList{u"Aa"_s, u"alpha"_s, u"Beta"_s, u"zeta"_s};
    QTest::newRow("several") << QStringList{u"Zz"_s, u"a"_s, u"Mu"_s}
                             << QStringList{u"a"_s, u"alpha"_s, u"Beta"_s, u"Mu"_s, u"zeta"_s, u"Zz"_s};
    // Labels alike but for case keep the order they are stored in, new ones after old ones.
    QTest::newRow("one alike") << QStringList{u"BETA"_s} << QStringList{u"alpha"_s, u"Beta"_s, u"BETA"_s, u"zeta"_s};
    QTest::newRow("several alike") << QStringList{u"ZETA"_s, u"beta"_s, u"Zeta"_s}
                                   << QStringList{u"alpha"_s, u"Beta"_s, u"beta"_s, u"zeta"_s, u"ZETA"_s, u"Zeta"_s};
  }
  void insertionsComeAtTheirSortedPlace() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, labels);
    // Taken before the change, as only a persistent index is carried along by the model's signals.
    // With Gamma added, zeta goes from row 2 to row 3; Inner keeps its row but may see its parent
    // shift.
    const QPersistentModelIndex zeta = Find(u"zeta"_s);
    const QPersistentModelIndex inner = Find(u"Inner"_s);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    Append(m_doc->GetRoot(), names);
    QCOMPARE(Labels(Root()), labels);
    // How many signals announce several new rows is left open; what matters is that they are
    // insertions and not a reset, which would drop the held indexes.
    QVERIFY(inserted.count() >= 1);
    QCOMPARE(reset.count(), 0);
    // Rows held across the change still show their artists.
    QCOMPARE(zeta.data().toString(), u"zeta"_s);
    // Asks for the row anew at the held position, which shows that the stored row number was
    // updated too and not just the artist behind it.
    QCOMPARE(m_model->index(zeta.row(), 0, Root()), QModelIndex(zeta));
    QCOMPARE(inner.data().toString(), u"Inner"_s);
  }

  void removalDropsTheSubtreeAndUndoBringsItBack() {
    const QPersistentModelIndex deep = Find(u"Deep"_s);
    const QPersistentModelIndex beta = Find(u"Beta"_s);
    // This pointer is used again after the removal and after the undo, so the test relies on the
    // same record coming back rather than a copy of it.
    CRUNOArtist* alpha = Artist(u"alpha"_s);
    QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
    m_doc->RemoveArtist(alpha);
    // One signal covers alpha with Inner and Deep below it; the rows of a removed subtree are not
    // announced one by one.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(Labels(Root()), (QStringList{u"Beta"_s, u"zeta"_s}));
    QVERIFY(!deep.isValid());
    QCOMPARE(beta.row(), 0);
    QVERIFY(!m_model->IndexOf(alpha).isValid());
    // These spies start after the removal, so they count only what the undo and the later redo
    // send.
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    m_doc->Undo();
    // The undo tells the row that comes back; the other rows stand.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(Labels(Root()), (QStringList{u"alpha"_s, u"Beta"_s, u"zeta"_s}));
    QCOMPARE(beta.row(), 1);
    QCOMPARE(m_model->IndexOf(alpha).data().toString(), u"alpha"_s);
    QCOMPARE(Labels(Find(u"Inner"_s)), QStringList{u"Deep"_s});
    // Redone, the row goes again.
    m_doc->Redo();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(Labels(Root()), (QStringList{u"Beta"_s, u"zeta"_s}));
  }

  // Artists with alike labels show in their list order; an undone removal puts one back
  // among them where a fresh build of the rows would show it.
  void undoneRemovalAmongAlikeLabelsKeepsTheListOrder_data() {
    // `removed` counts among the three artists with alike labels, not among all rows.
    QTest::addColumn<int>("removed");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 1;
    QTest::newRow("last") << 2;
  }
  void undoneRemovalAmongAlikeLabelsKeepsTheListOrder() {
    QFETCH(int, removed);
    Append(m_doc->GetRoot(), {u"same"_s, u"Same"_s, u"SAME"_s});
    // alpha and Beta take places 0 and 1, hence the offset of 2: with `removed` at 1, alike[3] is
    // "Same". The exact case of the label picks the right one of the three.
    const QStringList alike{u"alpha"_s, u"Beta"_s, u"same"_s, u"Same"_s, u"SAME"_s, u"zeta"_s};
    QCOMPARE(Labels(Root()), alike);
    CRUNOArtist* going = Artist(alike[2 + removed]);
    m_doc->RemoveArtist(going);
    m_doc->Undo();
    QCOMPARE(Labels(Root()), alike);
    QCOMPARE(m_model->IndexOf(going).data().toString(), alike[2 + removed]);
    // A fresh build of the rows shows the same.
    m_model->Reload();
    QCOMPARE(Labels(Root()), alike);
  }

  // `moved` tells whether the new label changes the row's place. Bravo still sorts between alpha
  // and zeta, so only its data changes, while an empty label sorts before everything and moves to
  // the top.
  void renameMovesTheRow_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("moved");
    QTest::newRow("down") << "alpha"
                          << "omega" << QStringList{u"Beta"_s, u"omega"_s, u"zeta"_s} << true;
    QTest::newRow("to the end") << "alpha"
                                << "zz" << QStringList{u"Beta"_s, u"zeta"_s, u"zz"_s} << true;
    QTest::newRow("up") << "zeta"
                        << "Aardvark" << QStringList{u"Aardvark"_s, u"alpha"_s, u"Beta"_s} << true;
    QTest::newRow("in place") << "Beta"
                              << "Bravo" << QStringList{u"alpha"_s, u"Bravo"_s, u"zeta"_s} << false;
    QTest::newRow("empty") << "Beta"
                           << "" << QStringList{u""_s, u"alpha"_s, u"zeta"_s} << true;
    // zeta comes before alpha in the list, so it goes first among labels alike.
    QTest::newRow("alike, stored first") << "zeta"
                                         << "ALPHA" << QStringList{u"ALPHA"_s, u"alpha"_s, u"Beta"_s} << true;
  }
  void renameMovesTheRow() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, labels);
    QFETCH(bool, moved);
    const QPersistentModelIndex held = Find(from);
    // Inner hangs below alpha, so in the rows that rename alpha this index shows that children
    // survive the move of their parent. Removing and inserting the row again would lose them.
    const QPersistentModelIndex child = Find(u"Inner"_s);
    QSignalSpy moves(m_model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(m_model.get(), &QAbstractItemModel::dataChanged);
    m_doc->RenameArtist(Artist(from), RUNOText::ToCatalogue(to));
    QCOMPARE(Labels(Root()), labels);
    // A move is sent as one rowsMoved, and the new label as one dataChanged whether or not the row
    // moved.
    QCOMPARE(moves.count(), moved ? 1 : 0);
    QCOMPARE(changes.count(), 1);
    // The held row follows its artist to its new place.
    QCOMPARE(held.data().toString(), to);
    // indexOf heeds case, so "ALPHA" is found at 0 and not confused with "alpha" at 1.
    QCOMPARE(held.row(), labels.indexOf(to));
    QCOMPARE(child.data().toString(), u"Inner"_s);
  }

  void changesBelowRowsNotYetAskedFor() {
    // A fresh read: no rows below the first level were asked for yet.
    m_model->Reload();
    CRUNOArtist* alpha = nullptr;
    // Goes through the document's records, since a search with Find would itself ask the model for
    // rows.
    for (CRUNOArtist* artist : m_doc->GetRoot()->SubArtists())
      if (artist->NameView() == "alpha") alpha = artist;
    QVERIFY(alpha);
    CRUNOArtist* innerArtist = *alpha->SubArtists().begin();
    // Both are stored behind Deep, so the first record below Inner is still Deep when it is
    // fetched next. Once it is removed, the stored Ceta, Alpha must show as Alpha, Ceta.
    Append(innerArtist, {u"Ceta"_s, u"Alpha"_s});
    CRUNOArtist* deep = *innerArtist->SubArtists().begin();
    m_doc->RemoveArtist(deep);
    QCOMPARE(Labels(m_model->IndexOf(innerArtist)), (QStringList{u"Alpha"_s, u"Ceta"_s}));
    QVERIFY(!m_model->IndexOf(deep).isValid());
  }

  void indexOfFindsArtistsAtAnyDepth() {
    m_model->Reload();
    const CRUNOArtist* deep = nullptr;
    // Only alpha has a third level, with a single artist in it, so the loops end with `deep` at
    // Deep. No index is asked for on the way, which leaves IndexOf to find the path by itself.
    for (const CRUNOArtist* a : m_doc->GetRoot()->SubArtists())
      for (const CRUNOArtist* b : a->SubArtists())
        for (const CRUNOArtist* c : b->SubArtists()) deep = c;
    QVERIFY(deep);
    const QModelIndex index = m_model->IndexOf(deep);
    QCOMPARE(index.data().toString(), u"Deep"_s);
    QCOMPARE(index.parent().data().toString(), u"Inner"_s);
    QCOMPARE(index.parent().parent().data().toString(), u"alpha"_s);
    // Three steps up from Deep lead to the root row, so the whole chain of parents is right and
    // not just the label found.
    QCOMPARE(index.parent().parent().parent(), Root());
    QCOMPARE(m_model->IndexOf(m_doc->GetRoot()), Root());
    // A record outside the catalogue has no row.
    CRUNOArtist outside(nullptr);
    QVERIFY(!m_model->IndexOf(&outside).isValid());
    QVERIFY(!m_model->IndexOf(nullptr).isValid());
  }

  // Unlike the edits above, a new catalogue replaces every record, so one reset is expected and
  // indexes held from before turn invalid.
  void newCatalogueResets() {
    const QPersistentModelIndex alpha = Find(u"alpha"_s);
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_doc->OnFileNew();
    QCOMPARE(reset.count(), 1);
    QVERIFY(!alpha.isValid());
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(Root().data().toString(), u"CD"_s);
    QCOMPARE(m_model->rowCount(Root()), 0);
    // Adding to the new root shows that the model follows the replaced catalogue and not the one
    // it was attached with.
    Append(m_doc->GetRoot(), {u"First"_s});
    QCOMPARE(Labels(Root()), QStringList{u"First"_s});
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc file has to be included here,
// after the full class.
RUNO_GUI_TEST_MAIN(TestArtistTreeModel)
#include "tst_artisttreemodel.moc"
