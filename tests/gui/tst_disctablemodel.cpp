// The disc and track models over the document's records: rows that follow every change the
// document makes, columns that come from a column table alone, sorting that leaves the
// stored order alone.

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QtTest>
#include <memory>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunotrack.h"
#include "kit/crunotext.h"
#include "runoguitest.h"
#include "ui/crunodisccolumns.h"
#include "ui/crunodisctablemodel.h"
#include "ui/crunotracktablemodel.h"

using namespace Qt::StringLiterals;

namespace {

// The disc list's columns and one more, the year, added through the column table alone.
const RUNODiscColumn kWithYear[] = {
    RUNODiscColumns::kTitle,
    {"Year", {CJXColumnWidth::kFixed, 50}, [](const CRUNODisc& disc) { return disc.GetYear(); }}};

QStringList ColumnTexts(const QAbstractItemModel& model, int column) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, column).data().toString();
  return texts;
}

CRUNODisc* DiscAt(CRUNOArtist* artist, int index) {
  auto pos = artist->GetFirstDiscPosition();
  for (int i = 0; i < index; ++i) artist->GetNext(pos);
  return artist->GetNext(pos);
}

std::unique_ptr<CRUNODisc> NewDisc(const std::string& title) {
  auto disc = std::make_unique<CRUNODisc>(nullptr);
  disc->SetTitle(title);
  return disc;
}

}  // namespace

class TestDiscTableModel final : public QObject {
  Q_OBJECT

  std::unique_ptr<CRUNODoc> m_doc;
  CRUNOArtist* m_pAlpha = nullptr;
  CRUNOArtist* m_pBeta = nullptr;
  std::vector<CRUNODisc*> m_alphaDiscs;

  // alpha holds A0..A9, Beta (inside alpha) B0..B2.
  void Fill() {
    m_doc = std::make_unique<CRUNODoc>();
    m_pAlpha = AddArtist(m_doc->GetRoot(), "alpha");
    m_pBeta = AddArtist(m_pAlpha, "Beta");
    m_alphaDiscs.clear();
    for (int i = 0; i < 10; ++i) m_alphaDiscs.push_back(AddDisc(m_pAlpha, "A" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) AddDisc(m_pBeta, "B" + std::to_string(i));
  }

 private slots:
  void init() { Fill(); }
  void cleanup() { m_doc.reset(); }

  void showsAnArtistsDiscsInStoredOrder() {
    CRUNODiscTableModel model(RUNODiscColumns::DiscList());
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    model.ShowArtist(m_pAlpha);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), u"Title"_s);
    QCOMPARE(ColumnTexts(model, 0),
             (QStringList{u"A0"_s, u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s, u"A6"_s, u"A7"_s, u"A8"_s, u"A9"_s}));
    QCOMPARE(model.GetDisc(3), m_alphaDiscs[3]);
    QCOMPARE(model.FindRow(m_alphaDiscs[7]), 7);
    QCOMPARE(model.GetArtist(), m_pAlpha);
    model.ShowArtist(nullptr);
    QCOMPARE(model.rowCount(), 0);
  }

  // Appends, scattered removals and edits arrive as row insertions, removals and changes;
  // the rows always read as the artist's list does.
  void followsTheDocumentsChanges() {
    CRUNODiscTableModel model(RUNODiscColumns::DiscList());
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    model.ShowArtist(m_pAlpha);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    std::vector<std::unique_ptr<CRUNODisc>> come;
    come.push_back(NewDisc("N0"));
    come.push_back(NewDisc("N1"));
    m_doc->AppendRecords(m_pAlpha, {}, std::move(come));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 10);
    QCOMPARE(inserted.at(0).at(2).toInt(), 11);
    QCOMPARE(ColumnTexts(model, 0).mid(9), (QStringList{u"A9"_s, u"N0"_s, u"N1"_s}));

    // A1, A2 (one run) and A5 go.
    m_doc->RemoveDiscs({m_alphaDiscs[5], m_alphaDiscs[1], m_alphaDiscs[2]});
    QCOMPARE(removed.size(), 2);
    QCOMPARE(ColumnTexts(model, 0),
             (QStringList{u"A0"_s, u"A3"_s, u"A4"_s, u"A6"_s, u"A7"_s, u"A8"_s, u"A9"_s, u"N0"_s, u"N1"_s}));
    QCOMPARE(model.rowCount(), static_cast<int>(m_pAlpha->GetDiscCount()));

    auto before = std::make_unique<CRUNODisc>(nullptr);
    before->CopyFrom(*m_alphaDiscs[3]);
    m_alphaDiscs[3]->SetTitle("A3 new");
    m_doc->ChangedDisc(m_alphaDiscs[3], std::move(before));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(model.index(1, 0).data().toString(), u"A3 new"_s);

    // Discs of another artist do not touch these rows.
    m_doc->RemoveDisc(DiscAt(m_pBeta, 0));
    QCOMPARE(removed.size(), 2);
    QCOMPARE(reset.size(), 0);

    // Undo tells the rows that come back: the other artist's disc touches none of these rows,
    // the edited disc shows its old texts, the removed discs come back at their places.
    m_doc->Undo();
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model.rowCount(), 9);
    m_doc->Undo();
    QCOMPARE(model.index(1, 0).data().toString(), u"A3"_s);
    const auto inBefore = inserted.size();
    m_doc->Undo();
    QCOMPARE(inserted.size(), inBefore + 3);
    QCOMPARE(ColumnTexts(model, 0), (QStringList{u"A0"_s, u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s, u"A6"_s, u"A7"_s,
                                                 u"A8"_s, u"A9"_s, u"N0"_s, u"N1"_s}));
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model.GetArtist(), m_pAlpha);

    // An undo that cannot say what it changes brings records back whole: the model lets go of
    // every row until it is shown again.
    struct CSilentStep final : IRUNOUndoStep {
      void Undo() override {}
      void Redo() override {}
    };
    m_doc->RecordStep("cover", std::make_unique<CSilentStep>());
    m_doc->Undo();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.GetArtist(), nullptr);
  }

  // The shown artist (or one that holds it) goes: no row is left naming its discs.
  void anArtistThatGoesTakesItsRows() {
    CRUNODiscTableModel model(RUNODiscColumns::DiscList());
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    model.ShowArtist(m_pBeta);
    QCOMPARE(model.rowCount(), 3);
    m_doc->RemoveArtist(m_pAlpha);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.GetArtist(), nullptr);
  }

  // A fixed list of discs of several artists: a disc that leaves the catalogue leaves the
  // list, alone or with its artist; the rest keep their order.
  void aFixedListDropsTheDiscsThatGo() {
    CRUNODiscTableModel model(RUNODiscColumns::Duplicates());
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    CRUNODisc* b1 = DiscAt(m_pBeta, 1);
    model.ShowDiscs({{m_pAlpha, m_alphaDiscs[8]}, {m_pBeta, b1}, {m_pAlpha, m_alphaDiscs[2]}});
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(ColumnTexts(model, 0), (QStringList{u"A8"_s, u"B1"_s, u"A2"_s}));
    QCOMPARE(ColumnTexts(model, 2), (QStringList{u"alpha"_s, u"alpha/Beta"_s, u"alpha"_s}));
    QVERIFY(model.GetArtist() == nullptr);
    // Appending to an artist adds nothing to a fixed list.
    std::vector<std::unique_ptr<CRUNODisc>> come;
    come.push_back(NewDisc("N0"));
    m_doc->AppendRecords(m_pAlpha, {}, std::move(come));
    QCOMPARE(model.rowCount(), 3);
    m_doc->RemoveDiscs({m_alphaDiscs[2], m_alphaDiscs[3]});
    QCOMPARE(ColumnTexts(model, 0), (QStringList{u"A8"_s, u"B1"_s}));
    // A renamed artist shows in the path.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    m_doc->RenameArtist(m_pBeta, "Gamma");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.index(1, 2).data().toString(), u"alpha/Gamma"_s);
    m_doc->RemoveArtist(m_pBeta);
    QCOMPARE(ColumnTexts(model, 0), QStringList{u"A8"_s});
  }

  // Many scattered removals while held: the views see one reset, and the rows come back as
  // the list is.
  void aHeldModelRefillsOnce() {
    CRUNODiscTableModel model(RUNODiscColumns::DiscList());
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    model.ShowArtist(m_pAlpha);
    QCOMPARE(model.CountRowRuns({m_alphaDiscs[0], m_alphaDiscs[2], m_alphaDiscs[3], m_alphaDiscs[9]}), std::size_t(3));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.Hold();
    QCOMPARE(model.rowCount(), 0);
    m_doc->RemoveDiscs({m_alphaDiscs[0], m_alphaDiscs[2], m_alphaDiscs[4], m_alphaDiscs[6], m_alphaDiscs[8]});
    model.Release();
    QCOMPARE(removed.size(), 0);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(ColumnTexts(model, 0), (QStringList{u"A1"_s, u"A3"_s, u"A5"_s, u"A7"_s, u"A9"_s}));
  }

  // A column added to the column table shows its header and the disc's text, and sorts,
  // with no other code.
  void aColumnComesFromTheColumnTableAlone() {
    const char* years[] = {"1999", "1985", "2003", "1985", "2010", "1970", "1999", "2001", "1988", "1990"};
    for (std::size_t i = 0; i < m_alphaDiscs.size(); ++i) m_alphaDiscs[i]->SetYear(years[i]);
    CRUNODiscTableModel model(kWithYear);
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    model.ShowArtist(m_pAlpha);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), u"Year"_s);
    QCOMPARE(model.index(4, 1).data().toString(), u"2010"_s);
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    const QAbstractItemModelTester sortedTester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
    sorted.sort(1, Qt::AscendingOrder);
    // Equal years keep the stored order.
    QCOMPARE(ColumnTexts(sorted, 0).mid(0, 4), (QStringList{u"A5"_s, u"A1"_s, u"A3"_s, u"A8"_s}));
    sorted.sort(-1);
    QCOMPARE(ColumnTexts(sorted, 0), ColumnTexts(model, 0));
    // The records keep their order throughout.
    auto pos = m_pAlpha->GetFirstDiscPosition();
    QCOMPARE(m_pAlpha->GetNext(pos), m_alphaDiscs[0]);
  }

  // The columns of the sidecar's facts (the barcode, the catalogue number, the disc's place in
  // a release of several) show the disc's facts as kept, and show them again when only the
  // facts change, by an edit and by its undo; the other discs' rows are left alone.
  void factColumnsFollowTheFacts_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("barcode") << u"barcode"_s << u"4988002123452"_s << u"4988002654321"_s;
    QTest::newRow("catno") << u"catno"_s << u"SKR-1001"_s << u"ＳＫＲ－２０５５"_s;
    QTest::newRow("medium") << u"medium"_s << u"1 / 2"_s << u"2 / 2: ボーナス ディスク"_s;
  }
  void factColumnsFollowTheFacts() {
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const RUNODiscColumn* fact = RUNODiscColumns::FindChoice(key);
    QVERIFY(fact);
    const RUNODiscColumn columns[] = {RUNODiscColumns::kTitle, *fact};
    for (std::size_t i = 0; i < m_alphaDiscs.size(); ++i) m_alphaDiscs[i]->SetMediaId(std::to_string(i + 1));
    CRUNODisc* disc = m_alphaDiscs[1];
    const auto entry = [&](const QString& text) {
      CRUNOSidecar::Entry facts;
      *fact->field->Fact(facts) = text.toStdString();
      return facts;
    };
    m_doc->SetDiscFacts(disc->GetMediaId(), disc->GetToc(), entry(before));
    CRUNODiscTableModel model(columns);
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    model.ShowArtist(m_pAlpha);
    QCOMPARE(model.index(1, 1).data().toString(), before);
    QCOMPARE(model.index(2, 1).data().toString(), QString());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    m_doc->SetDiscFacts(disc->GetMediaId(), disc->GetToc(), entry(after));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(model.index(1, 1).data().toString(), after);
    changed.clear();
    m_doc->Undo();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(model.index(1, 1).data().toString(), before);
  }

  // The track model shows the disc's tracks and follows the disc: a change shows the new
  // tracks, a removal empties it.
  void theTrackModelFollowsItsDisc() {
    CRUNODisc* disc = m_alphaDiscs[4];
    for (const char* title : {"one", "two"}) {
      auto track = std::make_unique<CRUNOTrack>();
      track->SetIndex("1");
      track->SetTitle(title);
      track->SetTime("03:00");
      disc->AddTrack(std::move(track));
    }
    CRUNOTrackTableModel model;
    const QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AttachDocument(m_doc.get());
    model.ShowDisc(disc);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(ColumnTexts(model, CRUNOTrackTableModel::kTitleColumn), (QStringList{u"one"_s, u"two"_s}));
    QCOMPARE(model.FindRow(disc->GetTrackAt(1)), 1);
    QSignalSpy changed(&model, &CRUNOTrackTableModel::discChanged);
    auto before = std::make_unique<CRUNODisc>(nullptr);
    before->CopyFrom(*disc);
    disc->AppendTrack().SetTitle("three");
    m_doc->ChangedDisc(disc, std::move(before));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(ColumnTexts(model, CRUNOTrackTableModel::kTitleColumn), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
    // Another disc's removal leaves it; its own empties it.
    m_doc->RemoveDisc(m_alphaDiscs[3]);
    QCOMPARE(model.rowCount(), 3);
    m_doc->RemoveDisc(disc);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.GetDisc(), nullptr);
    QCOMPARE(changed.size(), 2);
  }
};

RUNO_GUI_TEST_MAIN(TestDiscTableModel)
#include "tst_disctablemodel.moc"
