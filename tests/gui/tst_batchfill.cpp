// The batch fill window over a small shelf: exact matches fill their discs at once, several
// candidates wait in the review list where one is picked in the choice dialog, one skipped and
// one left for later; every fill of the window is one undo; a cancel keeps what is done. The
// discs are looked up through a source of the test's own, on the session's worker thread.
#include <QtTest>
#include <QtWidgets>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "disc/ccomerror.h"
#include "lookup/crunolookupsources.h"
#include "lookup/irunolookupsource.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "settings/crunosettings.h"
#include "testwindow.h"
#include "ui/crunobatchfilldlg.h"
#include "ui/crunocommands.h"

using namespace Qt::StringLiterals;

namespace {

// Answers by the table of contents' track count: 3 one exact match, 4 two candidates (6 the
// same, the first of no artist), 5 none; 7 waits until the look-up is cancelled; a search by title gives its one match.
// Titles carry the lead-out, so each disc's fill is its own.
class CShelfSource final : public IRUNOLookupSource {
 public:
  static constexpr const char* kName = "shelf";
  const char* Name() const override { return kName; }
  const char* Title() const override { return "棚"; }
  bool NeedsNetwork() const override { return false; }
  bool Searches() const override { return true; }
  std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) override {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    if (!disc.search.Empty()) {
      // A search by title: one match of that very name, which is still only offered.
      auto found = std::make_shared<CRUNOCddbDisc>();
      found->m_strTitle = disc.search.title;
      found->m_strArtist = disc.search.artist;
      found->m_trackTitles = {"Searched track"};
      return {found};
    }
    const int tracks = disc.toc.GetTrackCount();
    const std::string tag = std::to_string(disc.toc.GetLeadout());
    if (tracks == 7) {
      waiting = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!context.CancelFlag().load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      throw CComError(RUNO_E_ABORT);
    }
    if (tracks == 5) return {};
    auto make = [&](const std::string& title) {
      auto found = std::make_shared<CRUNOCddbDisc>();
      found->m_strTitle = title + " " + tag;
      found->m_strArtist = "Band " + tag;
      found->m_strYear = "1999";
      for (int n = 1; n <= tracks; ++n) found->m_trackTitles.push_back(title + " track " + std::to_string(n));
      return found;
    };
    if (tracks == 3) return {make("Exact")};
    if (tracks == 6) {
      CRUNOCddbDiscPtr nameless = make("ケアレス");
      nameless->m_strArtist.clear();
      return {nameless, make("Two")};
    }
    return {make("One"), make("Two")};
  }

  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<bool> waiting{false};
};

CShelfSource* g_pSource = nullptr;

// A disc with no title and a table of contents of `tracks` tracks ending at `leadout`.
CRUNODisc* AddEmpty(CRUNOArtist* artist, int tracks, int leadout) {
  CRUNODisc* disc = AddDisc(artist, "", tracks);
  std::string toc;
  for (int n = 0; n < tracks; ++n) toc += std::to_string(150 + n * 1000) + " ";
  disc->SetToc(toc + std::to_string(leadout));
  disc->SetMediaId("id" + std::to_string(leadout));
  return disc;
}

QString Title(const CRUNODisc* disc) { return QString::fromStdString(disc->GetTitle()); }

QTreeWidgetItem* Row(CRUNOBatchFillDlg& dlg, int row) { return dlg.ReviewList()->topLevelItem(row); }

void Click(QWidget* window, const QString& name) { window->findChild<QPushButton*>(name)->click(); }

}  // namespace

class TestBatchFill final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    auto source = std::make_unique<CShelfSource>();
    g_pSource = source.get();
    RUNOLookupSources::Register(std::move(source));
    QList<CRUNOSettings::LookupSource> order{{QString::fromLatin1(CShelfSource::kName), true}};
    for (const QString& name : CRUNOSettings::LookupSourceNames())
      if (name != QLatin1String(CShelfSource::kName)) order.push_back({name, false});
    m_settings.SetLookupOrder(order);
  }
  void cleanupTestCase() { RUNOLookupSources::Unregister(CShelfSource::kName); }

  void exactMatchesFillAndTheRestAreReviewedAsOneUndo() {
    CRUNODoc doc;
    CRUNOArtist* shelf = AddArtist(doc.GetRoot(), "Shelf");
    CRUNOArtist* inner = AddArtist(shelf, "Inner");
    CRUNODisc* exact1 = AddEmpty(shelf, 3, 30001);
    CRUNODisc* picked = AddEmpty(shelf, 4, 40001);
    CRUNODisc* unknown = AddEmpty(shelf, 5, 50001);
    CRUNODisc* kept = AddDisc(shelf, "Kept", 3);
    kept->SetToc("150 1150 2150 30009");
    CRUNODisc* exact2 = AddEmpty(inner, 3, 30002);
    CRUNODisc* skipped = AddEmpty(inner, 4, 40002);
    CRUNODisc* later = AddEmpty(inner, 4, 40003);
    const std::size_t editsBefore = doc.GetUndoStack().GetCount();

    CRUNOBatchFillDlg dlg(nullptr, doc, &m_settings);
    dlg.SetScope({shelf, {}});
    QCOMPARE(dlg.Targets().size(), 6u);  // the titled disc is left alone
    dlg.show();
    QSignalSpy ended(&dlg, &CRUNOBatchFillDlg::runEnded);
    Click(&dlg, u"startButton"_s);
    QTRY_COMPARE(ended.count(), 1);
    // The look-ups ran on the worker, never on the window's thread.
    {
      const std::lock_guard<std::mutex> lock(g_pSource->mutex);
      QVERIFY(!g_pSource->threads.empty());
      QVERIFY(!g_pSource->threads.count(std::this_thread::get_id()));
    }
    QCOMPARE(dlg.GetCounts().filled, 2);
    QCOMPARE(dlg.GetCounts().ambiguous, 3);
    QCOMPARE(dlg.GetCounts().notFound, 1);
    QCOMPARE(dlg.GetCounts().left, 0);
    QVERIFY(dlg.findChild<QLabel*>(u"countsLabel"_s)->text().contains(u"済み 2 / 曖昧 3 / 見つからない 1 / 失敗 0"_s));
    QCOMPARE(Title(exact1), u"Exact 30001"_s);
    QCOMPARE(Title(exact2), u"Exact 30002"_s);
    QCOMPARE(QString::fromStdString(exact1->GetArtist()), u"Band 30001"_s);
    QCOMPARE(QString::fromStdString(exact1->GetTrackAt(0)->GetTitle()), u"Exact track 1"_s);
    QVERIFY(Title(unknown).isEmpty());
    QCOMPARE(Title(kept), u"Kept"_s);
    QVERIFY(doc.GetSidecar().Find("id30001", exact1->GetToc()));
    QCOMPARE(doc.GetSidecar().Find("id30001", exact1->GetToc())->source, std::string(CShelfSource::kName));

    // The three discs of two candidates wait, in the order they were asked.
    QCOMPARE(dlg.ReviewList()->topLevelItemCount(), 3);
    // Paths from below the root, as the disc table's path column has them.
    QCOMPARE(Row(dlg, 0)->text(0), u"Shelf"_s);
    QCOMPARE(Row(dlg, 1)->text(0), u"Shelf/Inner"_s);
    // The heading counts what a start would ask now beside the discs that wait for a choice.
    auto* scope = dlg.findChild<QLabel*>(u"scopeLabel"_s);
    QVERIFY2(scope->text().endsWith(u"(取得するもの 1 枚、一覧で確認待ち 3 枚)"_s), qPrintable(scope->text()));
    QCOMPARE(Row(dlg, 1)->text(1), u"2"_s);  // its place among Inner's discs
    QVERIFY(Row(dlg, 0)->text(3).startsWith(u"2 件"_s));
    // The first is picked: the second candidate, in the choice dialog with its details.
    dlg.ReviewList()->setCurrentItem(Row(dlg, 0));
    CModalScript script;
    int shownRows = 0;
    script.Then(IsNamed("cddbChooseDlg"), [&](QWidget* chooser) {
      auto* list = chooser->findChild<QTreeWidget*>(u"discList"_s);
      shownRows = list->topLevelItemCount();
      list->setCurrentItem(list->topLevelItem(1));
      Click(chooser, u"okButton"_s);
    });
    script.Start();
    QSignalSpy done(&dlg, &CRUNOBatchFillDlg::discDone);
    Click(&dlg, u"pickButton"_s);
    QVERIFY(script.Done());
    QCOMPARE(shownRows, 2);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(Title(picked), u"Two 40001"_s);
    QVERIFY(Row(dlg, 0)->text(4).startsWith(u"取得済み"_s));
    QCOMPARE(dlg.GetCounts().filled, 3);
    QCOMPARE(dlg.GetCounts().ambiguous, 2);
    // The next is skipped, the last left for later: neither is filled, and neither can be
    // picked once skipped.
    dlg.ReviewList()->setCurrentItem(Row(dlg, 1));
    Click(&dlg, u"skipButton"_s);
    QVERIFY(Row(dlg, 1)->text(4).startsWith(u"スキップ"_s));
    QCOMPARE(dlg.ReviewList()->currentItem(), Row(dlg, 2));
    Click(&dlg, u"laterButton"_s);
    QVERIFY(Row(dlg, 2)->text(4).startsWith(u"あとで"_s));
    dlg.ReviewList()->setCurrentItem(Row(dlg, 1));
    QVERIFY(!dlg.findChild<QPushButton*>(u"pickButton"_s)->isEnabled());
    QVERIFY(Title(skipped).isEmpty());
    QVERIFY(Title(later).isEmpty());
    QVERIFY2(scope->text().endsWith(u"(取得するもの 1 枚、一覧で確認待ち 1 枚、スキップ 1 枚)"_s),
             qPrintable(scope->text()));
    dlg.reject();

    // The whole run is one edit; undoing it brings every disc's old fields and facts back.
    QCOMPARE(doc.GetUndoStack().GetCount(), editsBefore + 1);
    QCOMPARE(QString::fromStdString(doc.GetUndoStack().GetUndoName()), u"一括取得"_s);
    QVERIFY(doc.IsModified());
    doc.Undo();
    for (CRUNODisc* disc : {exact1, exact2, picked}) {
      QVERIFY(Title(disc).isEmpty());
      QVERIFY(disc->GetArtist().empty());
      QCOMPARE(QString::fromStdString(disc->GetTrackAt(0)->GetTitle()), u" 1"_s);  // as AddDisc named it
      QVERIFY(!doc.GetSidecar().Find(disc->GetMediaId(), disc->GetToc()));
    }
    QCOMPARE(Title(kept), u"Kept"_s);
    doc.Redo();
    QCOMPARE(Title(exact1), u"Exact 30001"_s);
    QCOMPARE(Title(picked), u"Two 40001"_s);
  }

  void cancelKeepsWhatIsDone() {
    CRUNODoc doc;
    CRUNOArtist* shelf = AddArtist(doc.GetRoot(), "Shelf");
    std::vector<CRUNODisc*> discs;
    for (int n = 0; n < 3; ++n) discs.push_back(AddEmpty(shelf, 3, 31000 + n));
    CRUNODisc* slow = AddEmpty(shelf, 7, 70000);
    for (int n = 0; n < 2; ++n) discs.push_back(AddEmpty(shelf, 3, 32000 + n));
    g_pSource->waiting = false;

    CRUNOBatchFillDlg dlg(nullptr, doc, &m_settings);
    // The selected discs, not the artist's: the last one is left out.
    dlg.SetScope({shelf, {discs[0], discs[1], discs[2], slow, discs[3]}});
    dlg.show();
    QSignalSpy ended(&dlg, &CRUNOBatchFillDlg::runEnded);
    QVERIFY(dlg.Start());
    // The window stays responsive while a look-up takes its time.
    QTRY_VERIFY(g_pSource->waiting.load());
    QVERIFY(dlg.IsRunning());
    QCOMPARE(dlg.GetCounts().filled, 3);
    Click(&dlg, u"cancelButton"_s);
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!dlg.IsRunning());
    QCOMPARE(dlg.GetCounts().filled, 3);
    QCOMPARE(dlg.GetCounts().failed, 0);
    QCOMPARE(dlg.GetCounts().left, 2);  // the disc called off and the one after it
    for (int n = 0; n < 3; ++n) QCOMPARE(Title(discs[static_cast<std::size_t>(n)]), u"Exact %1"_s.arg(31000 + n));
    QVERIFY(Title(slow).isEmpty());
    QVERIFY(Title(discs[3]).isEmpty());
    QVERIFY(Title(discs[4]).isEmpty());
    QVERIFY(dlg.findChild<QLabel*>(u"statusLabel"_s)->text().contains(u"中止しました"_s));
    dlg.reject();
    QCOMPARE(QString::fromStdString(doc.GetUndoStack().GetUndoName()), u"一括取得"_s);
    doc.Undo();
    for (CRUNODisc* disc : discs) QVERIFY(Title(disc).isEmpty());
  }

  // The choice is open while the run goes on and adds the discs after it to the review list.
  void aPickWhileTheRunGoesOn() {
    CRUNODoc doc;
    CRUNOArtist* shelf = AddArtist(doc.GetRoot(), "Shelf");
    std::vector<CRUNODisc*> discs;
    for (int n = 0; n < 40; ++n) discs.push_back(AddEmpty(shelf, 4, 41000 + n));
    CRUNOBatchFillDlg dlg(nullptr, doc, &m_settings);
    dlg.SetScope({shelf, {}});
    dlg.show();
    QSignalSpy ended(&dlg, &CRUNOBatchFillDlg::runEnded);
    QVERIFY(dlg.Start());
    QTRY_VERIFY(dlg.ReviewList()->topLevelItemCount() >= 1);
    QVERIFY(ended.isEmpty());
    dlg.ReviewList()->setCurrentItem(Row(dlg, 0));
    CModalScript script;
    script.Then(IsNamed("cddbChooseDlg"), [&](QWidget* chooser) {
      // The rest of the run comes back while the choice is up.
      QTRY_COMPARE(ended.count(), 1);
      auto* list = chooser->findChild<QTreeWidget*>(u"discList"_s);
      list->setCurrentItem(list->topLevelItem(1));
      Click(chooser, u"okButton"_s);
    });
    script.Start();
    Click(&dlg, u"pickButton"_s);
    QVERIFY(script.Done());
    QCOMPARE(dlg.ReviewList()->topLevelItemCount(), 40);
    QTRY_COMPARE(Title(discs[0]), u"Two 41000"_s);
    QVERIFY(Title(discs[1]).isEmpty());
    QCOMPARE(dlg.ReviewList()->currentItem(), Row(dlg, 1));
    dlg.reject();
  }

  // A candidate of no artist is named by its title alone, and a disc of the root itself by the
  // root's name.
  void aCandidateWithoutAnArtistIsNamedByItsTitle() {
    CRUNODoc doc;
    AddEmpty(doc.GetRoot(), 6, 60001);
    CRUNOBatchFillDlg dlg(nullptr, doc, &m_settings);
    dlg.SetScope({doc.GetRoot(), {}});
    dlg.show();
    QSignalSpy ended(&dlg, &CRUNOBatchFillDlg::runEnded);
    QVERIFY(dlg.Start());
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(dlg.ReviewList()->topLevelItemCount(), 1);
    QCOMPARE(Row(dlg, 0)->text(0), u"CD"_s);
    QCOMPARE(Row(dlg, 0)->text(3), u"2 件: ケアレス 60001"_s);
    QCOMPARE(Row(dlg, 0)->toolTip(3), u"ケアレス 60001 (1999)\nBand 60001 / Two 60001 (1999)"_s);
    dlg.reject();
  }

  void discsKnownByTheirTitleAreOfferedNeverFilled() {
    CRUNODoc doc;
    CRUNOArtist* shelf = AddArtist(doc.GetRoot(), "Shelf");
    CRUNODisc* named = AddDisc(shelf, "Blue Sky", 1);
    named->SetArtist("The Band");
    CRUNODisc* exact = AddEmpty(shelf, 3, 30005);
    CRUNOBatchFillDlg dlg(nullptr, doc, &m_settings);
    dlg.SetScope({shelf, {}});
    // Only with the box ticked is a disc of a title and an artist but no TOC asked.
    QCOMPARE(dlg.Targets().size(), 1u);
    dlg.findChild<QCheckBox*>(u"byTitleCheck"_s)->setChecked(true);
    QCOMPARE(dlg.Targets().size(), 2u);
    QVERIFY(dlg.findChild<QLabel*>(u"scopeLabel"_s)->text().contains(u"2 枚"_s));
    dlg.show();
    QSignalSpy ended(&dlg, &CRUNOBatchFillDlg::runEnded);
    QVERIFY(dlg.Start());
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(Title(exact), u"Exact 30005"_s);
    // One match, and still it waits for the user.
    QCOMPARE(dlg.GetCounts().filled, 1);
    QCOMPARE(dlg.GetCounts().ambiguous, 1);
    QCOMPARE(dlg.ReviewList()->topLevelItemCount(), 1);
    QVERIFY(Row(dlg, 0)->text(2).contains(u"Blue Sky"_s));
    QCOMPARE(QString::fromStdString(named->GetTrackAt(0)->GetTitle()), u"Blue Sky 1"_s);
    dlg.reject();
  }

  // The window's command: the discs selected in the disc list while it is active, else the
  // selected artist's whole subtree.
  void theCommandTakesTheSelectionOrTheArtist() {
    CTestWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(w.frame.get()));
    w.Select(u"alpha"_s);
    QVERIFY(w.Enabled(w.Pane(u"tree"_s), ID_EDIT_BATCH_FILL));
    QStringList scopes;
    const auto readScope = [&](QWidget* dialog) {
      scopes << dialog->findChild<QLabel*>(u"scopeLabel"_s)->text();
      Click(dialog, u"closeButton"_s);
    };
    {
      CModalScript script;
      script.Then(IsNamed("batchFillDlg"), readScope);
      script.Start();
      w.Run(w.Pane(u"tree"_s), ID_EDIT_BATCH_FILL);
      QVERIFY(script.Done());
    }
    w.SelectRows({0, 1});
    {
      CModalScript script;
      script.Then(IsNamed("batchFillDlg"), readScope);
      script.Start();
      w.Run(w.Pane(u"discs"_s), ID_EDIT_BATCH_FILL);
      QVERIFY(script.Done());
    }
    QCOMPARE(scopes.size(), 2);
    QVERIFY2(scopes[0].startsWith(u"「alpha」以下"_s), qPrintable(scopes[0]));
    QVERIFY2(scopes[1].startsWith(u"選択した 2 枚"_s), qPrintable(scopes[1]));
    // Closed without a run: nothing was recorded.
    QVERIFY(!w.doc.GetUndoStack().CanUndo());
  }

  void estimate_data() {
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing done yet") << qint64(500) << 0 << 5 << QString();
    QTest::newRow("nothing left") << qint64(5000) << 5 << 0 << QString();
    QTest::newRow("a second each") << qint64(2000) << 2 << 3 << u"残り約 0:03"_s;
    QTest::newRow("rounded up") << qint64(2500) << 2 << 1 << u"残り約 0:02"_s;
    QTest::newRow("minutes") << qint64(61000) << 1 << 2 << u"残り約 2:02"_s;
  }
  void estimate() {
    QFETCH(qint64, elapsed);
    QFETCH(int, done);
    QFETCH(int, left);
    QFETCH(QString, text);
    QCOMPARE(CRUNOBatchFillDlg::EstimateText(elapsed, done, left), text);
  }

 private:
  CRUNOSettings m_settings;
};

RUNO_GUI_TEST_MAIN(TestBatchFill)
#include "tst_batchfill.moc"
