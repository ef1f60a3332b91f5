// The filter bar over the disc list (表示 > フィルタ): each part of a filter narrows the rows
// the list shows, parts combine, the status bar counts the shown discs, and a filter saved by
// name is there again in a window of the next start.

#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
#include "runoguitest.h"
#include "settings/crunoviewsettings.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodiscfilterbar.h"
#include "ui/crunodisclist.h"
#include "ui/crunodiscsortmodel.h"
#include "ui/crunodisctablemodel.h"
#include "ui/crunosearchpane.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RUNODiscFilter)

namespace {

struct DiscFacts {
  const char* title;  // UTF-8
  const char* genre;
  const char* language;
  const char* year;
  const char* source;  // the sidecar's, "" for none
  bool cover;
};

// Beta's discs: six with genre, language, year, source and cover in varied mixes.
constexpr DiscFacts kDiscs[] = {
    {"Nevermind", "Rock", "English", "1991", "mb", true},
    {"夏色", "J-Pop", "日本語", "1998", "cddb", false},
    {"", "Rock", "English", "", "", false},
    {"Kind of Blue", "jazz", "English", "1959", "cdtext", true},
    {"First Love", "J-Pop", "日本語", "1999年", "mb", false},
    {"Unknown Pleasures", " rock ", "", "1979", "", false},
};

}  // namespace

class TestDiscFilter : public QObject {
  Q_OBJECT

  std::unique_ptr<CTestWindow> w;

  CRUNODiscFilterBar* Bar() const { return w->frame->GetFilterBar(); }
  QString CountText() const { return w->frame->GetDiscCountPane()->text(); }

  // Gives Beta the discs of the table and shows them.
  void FillBeta() {
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    int n = 0;
    for (const DiscFacts& facts : kDiscs) {
      CRUNODisc* disc = AddDisc(beta, RUNOCodec::Utf8ToCp932(facts.title));
      disc->SetGenre(RUNOCodec::Utf8ToCp932(facts.genre));
      disc->SetLanguage(RUNOCodec::Utf8ToCp932(facts.language));
      disc->SetYear(RUNOCodec::Utf8ToCp932(facts.year));
      const std::string id = "0000000" + std::to_string(++n);
      disc->SetText(CRUNODisc::kMediaId, id);
      disc->SetToc("150 " + std::to_string(1000 * n));
      if (*facts.source) {
        CRUNOSidecar::Entry entry;
        entry.source = facts.source;
        w->doc.GetSidecar().Set(disc->GetMediaId(), disc->GetToc(), entry);
      }
      // The title 夏色 reads ナツイロ.
      if (std::string_view(facts.title) == "夏色") RUNOReadings::SetTitle(*disc, "ナツイロ");
      if (facts.cover)
        QCOMPARE(w->doc.GetCovers().Set(disc->GetMediaId(), disc->GetToc(),
                                        ReadFileBytes(RUNO_TEST_DATA "/covers/front.jpg")),
                 CRUNOCoverStore::Result::ok);
    }
    w->doc.UpdateAllViews(nullptr, HINT_REBUILD);
    w->Select(u"Beta"_s);
  }

 private slots:
  void init() {
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
  }
  void cleanup() {
    w.reset();
    // Every test starts from the settings of a first start.
    QVERIFY(RUNOViewSettings::SaveFilterBar(false));
    QVERIFY(RUNOViewSettings::SaveFilters({}));
  }

  void barIsToggledFromTheViewMenu() {
    QVERIFY(!Bar()->isVisible());
    QAction* action = w->frame->GetAction(ID_VIEW_FILTER);
    QVERIFY(action->isCheckable());
    action->trigger();
    QVERIFY(Bar()->isVisible());
    w->frame->UpdateCommandUI();
    QVERIFY(action->isChecked());
    // Above the disc list, inside its pane.
    QVERIFY(Bar()->geometry().bottom() <= w->Discs()->geometry().top());
    QVERIFY(RUNOViewSettings::LoadFilterBar());
    action->trigger();
    QVERIFY(!Bar()->isVisible());
    QVERIFY(!RUNOViewSettings::LoadFilterBar());
  }

  void eachPartNarrowsTheRows_data() {
    QTest::addColumn<RUNODiscFilter>("filter");
    QTest::addColumn<QStringList>("titles");
    const auto make = [](auto set) {
      RUNODiscFilter filter;
      set(filter);
      return filter;
    };
    QTest::newRow("none") << RUNODiscFilter()
                          << QStringList{u"Nevermind"_s,    u"夏色"_s,       u""_s,
                                         u"Kind of Blue"_s, u"First Love"_s, u"Unknown Pleasures"_s};
    QTest::newRow("genre, any case and blanks") << make([](RUNODiscFilter& f) { f.genre = "ROCK"; })
                                                << QStringList{u"Nevermind"_s, u""_s, u"Unknown Pleasures"_s};
    QTest::newRow("language") << make([](RUNODiscFilter& f) { f.language = "日本語"; })
                              << QStringList{u"夏色"_s, u"First Love"_s};
    QTest::newRow("years from") << make([](RUNODiscFilter& f) { f.yearFrom = 1990; })
                                << QStringList{u"Nevermind"_s, u"夏色"_s, u"First Love"_s};
    QTest::newRow("years between") << make([](RUNODiscFilter& f) {
      f.yearFrom = 1970;
      f.yearTo = 1991;
    }) << QStringList{u"Nevermind"_s, u"Unknown Pleasures"_s};
    QTest::newRow("with cover") << make([](RUNODiscFilter& f) { f.cover = RUNODiscFilter::Cover::with; })
                                << QStringList{u"Nevermind"_s, u"Kind of Blue"_s};
    QTest::newRow("without cover") << make([](RUNODiscFilter& f) { f.cover = RUNODiscFilter::Cover::without; })
                                   << QStringList{u"夏色"_s, u""_s, u"First Love"_s, u"Unknown Pleasures"_s};
    QTest::newRow("empty") << make([](RUNODiscFilter& f) { f.filled = RUNODiscFilter::Filled::empty; })
                           << QStringList{u""_s};
    QTest::newRow("filled") << make([](RUNODiscFilter& f) {
      f.filled = RUNODiscFilter::Filled::filled;
    }) << QStringList{u"Nevermind"_s, u"夏色"_s, u"Kind of Blue"_s, u"First Love"_s, u"Unknown Pleasures"_s};
    QTest::newRow("source") << make([](RUNODiscFilter& f) { f.source = "mb"; })
                            << QStringList{u"Nevermind"_s, u"First Love"_s};
    QTest::newRow("no source") << make([](RUNODiscFilter& f) { f.source = "none"; })
                               << QStringList{u""_s, u"Unknown Pleasures"_s};
    QTest::newRow("text") << make([](RUNODiscFilter& f) { f.text = "ＬＯＶＥ"; }) << QStringList{u"First Love"_s};
    // As the search finds names: by their readings and the readings' romaji too.
    QTest::newRow("text by reading") << make([](RUNODiscFilter& f) { f.text = "なついろ"; }) << QStringList{u"夏色"_s};
    QTest::newRow("text by romaji") << make([](RUNODiscFilter& f) { f.text = "natsuiro"; }) << QStringList{u"夏色"_s};
    QTest::newRow("text and genre") << make([](RUNODiscFilter& f) {
      f.text = "natsuiro";
      f.genre = "rock";
    }) << QStringList{};
    QTest::newRow("combined") << make([](RUNODiscFilter& f) {
      f.genre = "rock";
      f.cover = RUNODiscFilter::Cover::without;
      f.filled = RUNODiscFilter::Filled::filled;
    }) << QStringList{u"Unknown Pleasures"_s};
    QTest::newRow("nothing passes") << make([](RUNODiscFilter& f) {
      f.genre = "jazz";
      f.source = "mb";
    }) << QStringList{};
  }
  void eachPartNarrowsTheRows() {
    QFETCH(RUNODiscFilter, filter);
    QFETCH(QStringList, titles);
    FillBeta();
    w->frame->OnCommand(ID_VIEW_FILTER);
    // The filter goes through the bar's boxes, as the user's would.
    Bar()->SetFilter(filter);
    QCOMPARE(Bar()->GetFilter(), filter);
    QCOMPARE(w->RowTitles(), titles);
    QCOMPARE(CountText(), QStringLiteral("%1 / 6 枚を表示").arg(titles.size()));
    // Another artist shown keeps the filter; Beta again shows the same rows.
    w->Select(u"alpha"_s);
    w->Select(u"Beta"_s);
    QCOMPARE(w->RowTitles(), titles);
  }

  void boxesFilterAsTheUserTypes() {
    FillBeta();
    w->frame->OnCommand(ID_VIEW_FILTER);
    auto* genre = Bar()->findChild<QComboBox*>(u"filterGenre"_s);
    // The shown discs' genres are offered.
    QVERIFY(genre->findText(u"jazz"_s) >= 0);
    QVERIFY(genre->findText(u"J-Pop"_s) >= 0);
    genre->setCurrentText(u"J-Pop"_s);
    QCOMPARE(w->RowTitles(), (QStringList{u"夏色"_s, u"First Love"_s}));
    auto* text = Bar()->findChild<QLineEdit*>(u"filterText"_s);
    text->insert(u"夏"_s);
    QCOMPARE(w->RowTitles(), QStringList{u"夏色"_s});
    QCOMPARE(CountText(), u"1 / 6 枚を表示"_s);
    Bar()->findChild<QPushButton*>(u"clearFilterButton"_s)->click();
    QCOMPARE(w->Discs()->GetRowCount(), 6);
    QCOMPARE(CountText(), u"6 / 6 枚を表示"_s);
    // Hiding the bar shows every disc; showing it again brings its filter back.
    genre->setCurrentText(u"jazz"_s);
    QCOMPARE(w->RowTitles(), QStringList{u"Kind of Blue"_s});
    w->frame->OnCommand(ID_VIEW_FILTER);
    QCOMPARE(w->Discs()->GetRowCount(), 6);
    w->frame->OnCommand(ID_VIEW_FILTER);
    QCOMPARE(w->RowTitles(), QStringList{u"Kind of Blue"_s});
  }

  void aSavedFilterSurvivesARestart() {
    FillBeta();
    w->frame->OnCommand(ID_VIEW_FILTER);
    RUNODiscFilter filter;
    filter.language = "English";
    filter.yearFrom = 1950;
    filter.cover = RUNODiscFilter::Cover::with;
    Bar()->SetFilter(filter);
    QVERIFY(Bar()->SaveFilterAs(u"英語のカバー付き"_s));
    RUNODiscFilter other;
    other.source = "cddb";
    Bar()->SetFilter(other);
    QVERIFY(Bar()->SaveFilterAs(u"CDDB"_s));
    // The same name again replaces the one saved.
    other.text = "夏";
    Bar()->SetFilter(other);
    QVERIFY(Bar()->SaveFilterAs(u" CDDB "_s));
    QVERIFY(!Bar()->SaveFilterAs(u"  "_s));

    // A new window, as at the next start: the bar is shown again, with the saved filters.
    w.reset();
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    FillBeta();
    QVERIFY(Bar()->isVisible());
    QCOMPARE(w->Discs()->GetRowCount(), 6);
    const QList<RUNOViewSettings::NamedFilter> saved = Bar()->GetSavedFilters();
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0].name, u"英語のカバー付き"_s);
    QCOMPARE(saved[0].filter, filter);
    QCOMPARE(saved[1].name, u"CDDB"_s);
    QCOMPARE(saved[1].filter, other);
    // Chosen from the list, as the user does.
    auto* list = Bar()->findChild<QComboBox*>(u"savedFilters"_s);
    const int at = list->findText(u"英語のカバー付き"_s);
    QVERIFY(at > 0);
    list->setCurrentIndex(at);
    emit list->activated(at);
    QCOMPARE(Bar()->GetFilter(), filter);
    QCOMPARE(w->RowTitles(), (QStringList{u"Nevermind"_s, u"Kind of Blue"_s}));
    QCOMPARE(CountText(), u"2 / 6 枚を表示"_s);
    QVERIFY(Bar()->ChooseSavedFilter(u"CDDB"_s));
    QCOMPARE(w->RowTitles(), QStringList{u"夏色"_s});
    QCOMPARE(list->currentText(), u"CDDB"_s);
    // Changed in the boxes, it is no longer the saved one.
    Bar()->findChild<QComboBox*>(u"filterCover"_s)->setCurrentIndex(1);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(Bar()->GetSavedFilters()[1].filter, other);
    QVERIFY(Bar()->DeleteSavedFilter(u"CDDB"_s));
    QCOMPARE(RUNOViewSettings::LoadFilters().size(), 1);
  }

  // Combined with the search of the toolbar's box: only the discs it found, which follow each
  // new search.
  void onlyTheDiscsTheSearchFound() {
    FillBeta();
    w->frame->OnCommand(ID_VIEW_FILTER);
    CRUNOSearchPane* pane = w->frame->GetSearchPane();
    QSignalSpy ready(pane, &CRUNOSearchPane::resultsReady);
    pane->GetSearchBox()->setText(u"love"_s);
    QVERIFY(ready.wait());
    auto* found = Bar()->findChild<QCheckBox*>(u"filterFound"_s);
    found->setChecked(true);
    QVERIFY(Bar()->GetFilter().found);
    QCOMPARE(w->RowTitles(), QStringList{u"First Love"_s});
    // Genres are not searched: "rock" finds no disc, "kind" a title.
    pane->GetSearchBox()->setText(u"rock"_s);
    QTRY_COMPARE(w->Discs()->GetRowCount(), 0);
    pane->GetSearchBox()->setText(u"kind"_s);
    QTRY_COMPARE(w->RowTitles(), QStringList{u"Kind of Blue"_s});
    // With the other parts.
    RUNODiscFilter filter = Bar()->GetFilter();
    filter.cover = RUNODiscFilter::Cover::without;
    Bar()->SetFilter(filter);
    QCOMPARE(w->Discs()->GetRowCount(), 0);
    found->setChecked(false);
    QCOMPARE(w->RowTitles(), (QStringList{u"夏色"_s, u""_s, u"First Love"_s, u"Unknown Pleasures"_s}));
  }

  void coversChangedAreFilteredAfresh() {
    FillBeta();
    w->frame->OnCommand(ID_VIEW_FILTER);
    RUNODiscFilter filter;
    filter.cover = RUNODiscFilter::Cover::with;
    Bar()->SetFilter(filter);
    QCOMPARE(w->Discs()->GetRowCount(), 2);
    CRUNODisc* summer = w->Discs()->GetDiscModel()->GetDisc(1);
    QVERIFY(w->doc.GetCovers().Set(summer->GetMediaId(), summer->GetToc(),
                                   ReadFileBytes(RUNO_TEST_DATA "/covers/front.jpg")) == CRUNOCoverStore::Result::ok);
    w->Discs()->CoverChanged(*summer);
    QCOMPARE(w->RowTitles(), (QStringList{u"Nevermind"_s, u"夏色"_s, u"Kind of Blue"_s}));
  }
};

RUNO_GUI_TEST_MAIN(TestDiscFilter)
#include "tst_discfilter.moc"
