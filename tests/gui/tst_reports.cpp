// Reports in the window: the statistics window (totals, charts, the artists with most discs,
// its scope, following the catalogue, its picture) and the file menu's CSV and HTML exports.

#include <QtCharts>
#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "kit/crunotext.h"
#include "modalscript.h"
#include "runoguitest.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"
#include "ui/crunostatisticsdlg.h"

using namespace Qt::StringLiterals;

using Entries = std::vector<CRUNOStatisticsDlg::ChartEntry>;
using Counts = CRUNOStatisticsDlg::Counts;
// The macro specializes a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below. The data tables need it to keep a Counts value in a test column and fetch it
// again with QFETCH.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(Counts)

namespace {

// Puts a label and its count into one text, as in "1999=2", so that a single list comparison
// checks both and a failure prints both.
QString Entry(const QString& label, std::size_t count) { return QStringLiteral("%1=%2").arg(label).arg(count); }

// Keeps the order of the entries, so comparing the result with a list checks the sorting as well
// as the figures.
QStringList Texts(const Entries& entries) {
  QStringList texts;
  for (const auto& e : entries) texts << Entry(e.label, e.count);
  return texts;
}

// Counts of years 1900, 1901, ... (count 1 each).
Counts Years(int first, int count) {
  Counts years;
  // The end is exclusive: Years(1960, 65) runs from 1960 to 2024.
  for (int y = first; y < first + count; ++y) years.emplace_back(std::to_string(y), 1);
  return years;
}

}  // namespace

// Tests of two kinds. The data-driven ones for year bars, slices and durations call the dialog's
// static functions and need no window. The others call Open first, which gives each its own window
// over a sample catalogue with a known set of years, genres, languages and extra discs; the
// expected figures throughout rest on that set. Tests that script the real file dialog open with
// Setup::Plain; those that answer through fileAnswers or a dialog hook open with Setup::Editing.
class TestReports final : public QObject {
  Q_OBJECT

 private:
  // Empty until a test calls Open, and emptied again by cleanup, so the tests of static functions
  // run without a window.
  std::unique_ptr<CTestWindow> w;

  // Builds the window and then changes the records directly, before the statistics are first asked
  // for. A change to the discs made here moves the expected totals, charts and artist lists in
  // nearly all the window tests.
  void Open(CTestWindow::Setup setup) {
    w = std::make_unique<CTestWindow>(setup);
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    // Years, genres and languages on alpha's discs, a second disc for zeta and two empty ones
    // deep below alpha.
    CRUNOArtist* alpha = w->Artist(u"alpha"_s);
    // One entry for each of alpha's three discs, in stored order, parallel to the genres below.
    // The repeated 1999 gives a bar of height 2 beside one of height 1.
    const char* years[] = {"1999", "2001", "1999"};
    const QString genres[] = {u"Rock"_s, u"ジャズ"_s, u"Rock"_s};
    int i = 0;
    // The index runs along with the discs, so alpha must not hold more discs than the arrays have
    // entries.
    for (CRUNODisc* disc : alpha->Discs()) {
      disc->SetYear(years[i]);
      disc->SetGenre(RUNOText::ToCatalogue(genres[i]));
      disc->SetLanguage(RUNOText::ToCatalogue(u"日本語"_s));
      ++i;
    }
    // These three discs get no year, genre or language. With zeta's first disc and the root's one
    // they make the 5 that the charts count under "(なし)".
    AddDisc(w->Artist(u"zeta"_s), "Zeta Two", 2);
    AddDisc(w->Artist(u"Deep"_s), "Deep One");
    AddDisc(w->Artist(u"Deep"_s), "Deep Two");
  }
  // Goes through the menu action as a user would, so every call also runs the command: it opens
  // the window, or brings back the one already open. Calling it merely to fetch the pointer is
  // therefore not free of effects.
  CRUNOStatisticsDlg* Statistics() const {
    w->frame->GetAction(ID_VIEW_STATISTICS)->trigger();
    return w->frame->GetStatisticsDlg();
  }
  // Finds a label by its object name. A wrong name yields "(missing)", so the comparison fails
  // with a readable text instead of the test crashing on a null pointer.
  static QString Label(const QWidget* dialog, const char* name) {
    const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : u"(missing)"_s;
  }
  // The order is artists, discs, tracks, time; callers that use at(1) mean the discs.
  static QStringList Totals(const QWidget* dialog) {
    return {Label(dialog, "totalArtists"), Label(dialog, "totalDiscs"), Label(dialog, "totalTracks"),
            Label(dialog, "totalTime")};
  }
  // The year chart's bars as "label=count", in the axis's order.
  static QStringList Bars(const QChart* chart) {
    // Each shape the chart should not have returns a one-line explanation in place of the bars, so
    // the caller's comparison fails and shows the reason. An empty chart passes as an empty list
    // only when it still holds one series with one bar set and a category axis.
    QStringList bars;
    const QList<QAbstractSeries*> series = chart->series();
    if (series.size() != 1) return {u"series: %1"_s.arg(series.size())};
    auto* bar = qobject_cast<QBarSeries*>(series.first());
    const QList<QAbstractAxis*> axes = chart->axes(Qt::Horizontal);
    auto* axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    if (!bar || bar->count() != 1 || !axis) return {u"not one bar set on a category axis"_s};
    const QStringList categories = axis->categories();
    const QBarSet* set = bar->barSets().first();
    // Checked before the loop, which uses one index for both the bars and the categories.
    if (set->count() != categories.size()) return {u"bars and categories differ"_s};
    // Bar values are qreal in Qt Charts; the counts are whole numbers, so the cast loses nothing.
    for (int b = 0; b < set->count(); ++b) bars << Entry(categories[b], static_cast<std::size_t>(set->at(b)));
    return bars;
  }
  // A pie chart's slices as "label=value".
  static QStringList Pie(const QChart* chart) {
    // The slice labels already carry the count, so an entry reads "Rock (2)=2": the first number
    // is the text shown in the legend, the second the value drawn. As with the bars, an empty pie
    // must still be one pie series.
    QStringList slices;
    const QList<QAbstractSeries*> series = chart->series();
    auto* pie = series.size() == 1 ? qobject_cast<QPieSeries*>(series.first()) : nullptr;
    if (!pie) return {u"not one pie"_s};
    for (const QPieSlice* slice : pie->slices())
      slices << Entry(slice->label(), static_cast<std::size_t>(slice->value()));
    return slices;
  }
  static QStringList TopRows(const CRUNOStatisticsDlg* dialog) {
    // Reads the cells as displayed, the artist's path from column 0 and the number of discs from
    // column 1, in the order of the list.
    QStringList rows;
    const QTreeWidget* list = dialog->GetTopArtists();
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      rows << list->topLevelItem(r)->text(0) + u'=' + list->topLevelItem(r)->text(1);
    return rows;
  }
  // The file menu's export submenu.
  QMenu* ExportMenu() const {
    // The file menu is the first one in the menu bar. The submenu is recognised by its object
    // name, so its place among the other entries does not matter.
    for (QAction* action : w->frame->menuBar()->actions().first()->menu()->actions())
      if (action->menu() && action->menu()->objectName() == u"exportMenu"_s) return action->menu();
    return nullptr;
  }
  // A file that cannot be opened gives an empty array and a short file gives fewer bytes, so
  // either one fails the comparison with a non-empty expected head.
  static QByteArray Head(const QString& path, int size) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
  }

 private slots:
  // Runs after every test and every data row, also after a failed one, so no window lives on into
  // the next. Resetting an empty pointer does nothing.
  void cleanup() { w.reset(); }

  // The charts' folding, on its own.
  void yearBars_data() {
    QTest::addColumn<Counts>("years");
    QTest::addColumn<QStringList>("bars");
    QTest::newRow("none") << Counts{} << QStringList{};
    // The input is in text order, where "999" comes after "2001"; the expected bars put 999 first,
    // which only a numeric sort gives. The empty year comes first in the input and last in the
    // result.
    QTest::newRow("one bar a year, in year order, the empty year last")
        << Counts{{"", 4}, {"1999", 2}, {"2001", 1}, {"999", 3}}
        << QStringList{Entry(u"999"_s, 3), Entry(u"1999"_s, 2), Entry(u"2001"_s, 1), Entry(u"(なし)"_s, 4)};
    // Blanks around a year are ignored: " 1999" joins "1999" for 1 + 2 = 3. "19xx" and "c. 1990"
    // are no years and share その他 with 5 + 1 = 6. A text of blanks alone counts as empty. その他
    // stands after the years and before "(なし)".
    QTest::newRow("texts that are no year, and blank ones")
        << Counts{{" ", 1}, {" 1999", 1}, {"1999", 2}, {"19xx", 5}, {"c. 1990", 1}}
        << QStringList{Entry(u"1999"_s, 3), Entry(u"その他"_s, 6), Entry(u"(なし)"_s, 1)};
    // A run of 30 years is still narrow enough to be shown without folding.
    QTest::newRow("30 years stay one bar each") << Years(1950, 30) << [] {
      QStringList bars;
      for (int y = 1950; y < 1980; ++y) bars << Entry(QString::number(y), 1);
      return bars;
    }();
    // 1960 to 2024 (the benchmark catalogue's years): spans of five years, aligned to five.
    QTest::newRow("65 years in spans of five") << Years(1960, 65) << [] {
      // Gives 13 bars, 1960-1964 to 2020-2024, each covering five years of one disc.
      QStringList bars;
      for (int y = 1960; y < 2025; y += 5) bars << Entry(u"%1-%2"_s.arg(y).arg(y + 4), 5);
      return bars;
    }();
    // 1851 to 1881 and 2020: too far apart for spans of five; the decades between stay, empty.
    QTest::newRow("decades, the empty ones kept") <<
        [] {
          // The years 1851 to 1859 fall in the first decade, hence 9 there, and 1880 and 1881 make
          // the 2 in the fourth. Spans of five from 1850 to 2024 would need 35 bars, decades need
          // 18.
          Counts years = Years(1851, 31);
          years.emplace_back("2020", 7);
          return years;
        }() <<
        [] {
          QStringList bars{Entry(u"1850-1859"_s, 9), Entry(u"1860-1869"_s, 10), Entry(u"1870-1879"_s, 10),
                           Entry(u"1880-1889"_s, 2)};
          // The 13 decades from 1890 to 2019 have no discs but keep a bar of height 0, so
          // distances along the axis stay true to time.
          for (int y = 1890; y < 2020; y += 10) bars << Entry(u"%1-%2"_s.arg(y).arg(y + 9), 0);
          return bars << Entry(u"2020-2029"_s, 7);
        }();
  }
  void yearBars() {
    QFETCH(Counts, years);
    QFETCH(QStringList, bars);
    const Entries shown = CRUNOStatisticsDlg::YearBars(years);
    QCOMPARE(Texts(shown), bars);
    // The limit applies to the bars for years or spans; the 2 leaves room for the bars その他 and
    // "(なし)", which come on top.
    QVERIFY(shown.size() <= CRUNOStatisticsDlg::kMaxYearBars + 2);
  }

  void slices_data() {
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<QStringList>("slices");
    // The literal is converted to UTF-8 bytes, the form in which the counts' keys are given here.
    const std::string jazz = u"ジャズ"_s.toStdString();
    QTest::newRow("none") << Counts{} << QStringList{};
    // "(なし)" and Rock both count 2. The tie is decided by the stored key, and the empty text sorts
    // before "Rock"; the displayed name "(なし)" plays no part in it.
    QTest::newRow("largest first, ties in key order, empty text named")
        << Counts{{"", 2}, {"Pop", 1}, {"Rock", 2}, {jazz, 3}}
        << QStringList{Entry(u"ジャズ"_s, 3), Entry(u"(なし)"_s, 2), Entry(u"Rock"_s, 2), Entry(u"Pop"_s, 1)};
    // Nine genres with counts 1 to 9, one more than the pie shows. The seven largest keep their
    // slices, and g2 and g1 fold into その他 with 2 + 1 = 3, which makes eight slices.
    Counts nine;
    for (int g = 1; g <= 9; ++g) nine.emplace_back("g" + std::to_string(g), std::size_t(g));
    QTest::newRow("beyond eight, the smallest fold into one")
        << nine << QStringList{Entry(u"g9"_s, 9), Entry(u"g8"_s, 8), Entry(u"g7"_s, 7), Entry(u"g6"_s, 6),
                               Entry(u"g5"_s, 5), Entry(u"g4"_s, 4), Entry(u"g3"_s, 3), Entry(u"その他"_s, 3)};
    // The boundary case: g1 to g8 fill exactly eight slices, so nothing folds and no その他 appears.
    Counts eight(nine.begin(), nine.begin() + 8);
    QTest::newRow("eight stay") << eight << [] {
      QStringList slices;
      for (int g = 8; g >= 1; --g) slices << Entry(u"g%1"_s.arg(g), std::size_t(g));
      return slices;
    }();
    // A genre really named その他 must not give a second slice of that name. Its 100 are added to the
    // folded 2 + 1 for 103. It also takes none of the seven named places, so g3 keeps its slice,
    // and it stays last although it is by far the largest.
    Counts withOther = nine;
    withOther.emplace_back(u"その他"_s.toStdString(), 100);
    QTest::newRow("the catalogue's own その他 joins the folded slice")
        << withOther << QStringList{Entry(u"g9"_s, 9), Entry(u"g8"_s, 8), Entry(u"g7"_s, 7), Entry(u"g6"_s, 6),
                                    Entry(u"g5"_s, 5), Entry(u"g4"_s, 4), Entry(u"g3"_s, 3), Entry(u"その他"_s, 103)};
    Counts many;
    // Numbering from 1000 gives all keys the same length, so their text order is their number
    // order. With every count at 1 the ties decide: the first seven stay and the other 500 - 7 =
    // 493 fold.
    for (int g = 0; g < 500; ++g) many.emplace_back("genre " + std::to_string(1000 + g), 1);
    QTest::newRow("500 genres") << many << [] {
      QStringList slices;
      for (int g = 0; g < 7; ++g) slices << Entry(u"genre %1"_s.arg(1000 + g), 1);
      return slices << Entry(u"その他"_s, 493);
    }();
  }
  void slices() {
    QFETCH(Counts, counts);
    QFETCH(QStringList, slices);
    QCOMPARE(Texts(CRUNOStatisticsDlg::Slices(counts)), slices);
  }

  void durations_data() {
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << quint64(0) << u"0:00:00"_s;
    QTest::newRow("minutes") << quint64(660) << u"0:11:00"_s;
    QTest::newRow("an hour and a bit") << quint64(3600 + 61) << u"1:01:01"_s;
    // Hours are neither wrapped into days nor padded, while minutes and seconds have two digits,
    // so 9 seconds show as "09".
    QTest::newRow("many hours") << quint64(1234 * 3600 + 59 * 60 + 9) << u"1234:59:09"_s;
  }
  void durations() {
    QFETCH(quint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(CRUNOStatisticsDlg::FormatDuration(seconds), text);
  }

  void statisticsCommand() {
    Open(CTestWindow::Setup::Editing);
    QAction* action = w->frame->GetAction(ID_VIEW_STATISTICS);
    QVERIFY(action);
    // The menu text carries the mnemonic and the dots of a command that opens a window; the tool
    // tip must show the bare word.
    QCOMPARE(action->text(), u"統計(&G)..."_s);
    QCOMPARE(action->statusTip(), u"カタログの統計を表示"_s);
    QCOMPARE(action->toolTip(), u"統計"_s);
    // The command belongs to the catalogue, not to one pane, so it has to be enabled whichever of
    // the three has the focus.
    for (const char* pane : {"tree", "discs", "tracks"})
      QVERIFY(w->Enabled(w->Pane(QString::fromLatin1(pane)), ID_VIEW_STATISTICS));
    // One modeless window, brought back by the command while it is open, gone once closed.
    CRUNOStatisticsDlg* dialog = Statistics();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), u"統計"_s);
    // The second call finds the window open and must return the same object, not a new one.
    QCOMPARE(Statistics(), dialog);
    // A QPointer turns null when its object is deleted. The deletion may come only when the event
    // loop runs, so the test waits for it before it asks the frame, which must then hold no
    // pointer to the old window.
    QPointer<CRUNOStatisticsDlg> watch(dialog);
    dialog->close();
    QTRY_VERIFY(!watch);
    QVERIFY(!w->frame->GetStatisticsDlg());
    // Escape closes it too; the command opens it again, with the figures of the moment.
    dialog = Statistics();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    watch = dialog;
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Looks through the guarded pointer, because after Escape the dialog may already be deleted;
    // either gone or hidden counts as closed.
    QTRY_VERIFY(!watch || !watch->isVisible());
    // The disc is added to the record directly, while the statistics are closed, so the 9 (8 + 1)
    // can come only from counting again when the command runs.
    w->Artist(u"Beta"_s)->AddDisc(std::make_unique<CRUNODisc>(w->Artist(u"Beta"_s)));
    w->doc.SetModifiedFlag(true);
    dialog = Statistics();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(Label(dialog, "totalDiscs"), u"9"_s);
  }

  void statisticsOfTheCatalogue() {
    Open(CTestWindow::Setup::Editing);
    CRUNOStatisticsDlg* dialog = Statistics();
    QVERIFY(dialog);
    // A newly opened window starts with the whole catalogue, whatever is selected in the tree.
    QCOMPARE(dialog->GetScope(), CRUNOStatisticsDlg::Scope::Catalogue);
    // zeta, Beta, alpha, Inner, Deep; discs 3 + 2 + 2 + the root's one; tracks 2 + 3 + 0 + 1
    // + 2 + 1 of i minutes each.
    QCOMPARE(Totals(dialog), (QStringList{u"5"_s, u"8"_s, u"9"_s, u"0:14:00"_s}));
    // "(なし)" is last here although it is the tallest bar, because the years' order rules. In the
    // pies below it comes first, because there the size does.
    QCOMPARE(Bars(dialog->GetYearChart()),
             (QStringList{Entry(u"1999"_s, 2), Entry(u"2001"_s, 1), Entry(u"(なし)"_s, 5)}));
    QCOMPARE(Pie(dialog->GetGenreChart()),
             (QStringList{Entry(u"(なし) (5)"_s, 5), Entry(u"Rock (2)"_s, 2), Entry(u"ジャズ (1)"_s, 1)}));
    QCOMPARE(Pie(dialog->GetLanguageChart()), (QStringList{Entry(u"(なし) (5)"_s, 5), Entry(u"日本語 (3)"_s, 3)}));
    // Ties in the catalogue's order; the paths from below the root, the root itself "CD".
    QCOMPARE(TopRows(dialog), (QStringList{u"alpha=3"_s, u"zeta=2"_s, u"alpha/Inner/Deep=2"_s, u"CD=1"_s}));
  }

  void statisticsOfTheSelectedArtist() {
    Open(CTestWindow::Setup::Editing);
    // Selected before the window opens, so the later click on the artist scope already has an
    // artist to show.
    w->Select(u"alpha"_s);
    CRUNOStatisticsDlg* dialog = Statistics();
    QVERIFY(dialog);
    auto* artistScope = dialog->findChild<QRadioButton*>(u"scopeArtist"_s);
    QVERIFY(artistScope);
    // While the scope is the whole catalogue the path label is greyed; choosing the artist scope
    // enables it and fills it in.
    QVERIFY(!dialog->findChild<QLabel*>(u"scopePath"_s)->isEnabled());
    artistScope->click();
    QCOMPARE(dialog->GetScope(), CRUNOStatisticsDlg::Scope::Artist);
    QCOMPARE(Label(dialog, "scopePath"), u"alpha"_s);
    QVERIFY(dialog->findChild<QLabel*>(u"scopePath"_s)->isEnabled());
    // alpha's own discs and those below it.
    QCOMPARE(Totals(dialog), (QStringList{u"2"_s, u"5"_s, u"5"_s, u"0:09:00"_s}));
    // alpha's three discs have years; the two without one are Deep's, two levels below, so the
    // scope has to take in the whole branch.
    QCOMPARE(Bars(dialog->GetYearChart()),
             (QStringList{Entry(u"1999"_s, 2), Entry(u"2001"_s, 1), Entry(u"(なし)"_s, 2)}));
    QCOMPARE(Pie(dialog->GetGenreChart()),
             (QStringList{Entry(u"(なし) (2)"_s, 2), Entry(u"Rock (2)"_s, 2), Entry(u"ジャズ (1)"_s, 1)}));
    // Inner has no discs of its own and is left out, though Deep below it is listed.
    QCOMPARE(TopRows(dialog), (QStringList{u"alpha=3"_s, u"alpha/Inner/Deep=2"_s}));

    // The figures follow the tree's selection.
    w->Select(u"Inner"_s);
    // Only this label is waited for. The checks after it read the figures at once, so the dialog
    // has to bring the path and the figures up to date in one step.
    QTRY_COMPARE(Label(dialog, "scopePath"), u"alpha/Inner"_s);
    // The artist count leaves out the chosen artist itself: below Inner there is just Deep.
    QCOMPARE(Totals(dialog), (QStringList{u"1"_s, u"2"_s, u"0"_s, u"0:00:00"_s}));
    QCOMPARE(Bars(dialog->GetYearChart()), QStringList{Entry(u"(なし)"_s, 2)});
    QCOMPARE(Pie(dialog->GetGenreChart()), QStringList{Entry(u"(なし) (2)"_s, 2)});
    // The path still starts below the root and is not shortened to the chosen scope.
    QCOMPARE(TopRows(dialog), QStringList{u"alpha/Inner/Deep=2"_s});
    // An artist without discs anywhere below it: empty charts.
    w->Select(u"Beta"_s);
    QTRY_COMPARE(Label(dialog, "scopePath"), u"Beta"_s);
    QCOMPARE(Totals(dialog), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0:00:00"_s}));
    // The chart keeps its series and axis with no bars in it; a chart without a series would give
    // a message here, not an empty list.
    QCOMPARE(Bars(dialog->GetYearChart()), QStringList{});
    QCOMPARE(Pie(dialog->GetGenreChart()), QStringList{});
    QCOMPARE(TopRows(dialog), QStringList{});
    w->Select(u"CD"_s);
    QTRY_COMPARE(Label(dialog, "scopePath"), u"CD"_s);
    // The root as chosen artist covers everything, its own disc included, so its discs equal the
    // catalogue's 8.
    QCOMPARE(Totals(dialog).at(1), u"8"_s);

    // Back to the whole catalogue, which then ignores the selection.
    w->Select(u"zeta"_s);
    dialog->findChild<QRadioButton*>(u"scopeCatalogue"_s)->click();
    QCOMPARE(dialog->GetScope(), CRUNOStatisticsDlg::Scope::Catalogue);
    // With zeta selected, a dialog still bound to the selection would show 2 discs, not 8.
    QCOMPARE(Totals(dialog), (QStringList{u"5"_s, u"8"_s, u"9"_s, u"0:14:00"_s}));
  }

  void choosingATopArtistSelectsIt() {
    Open(CTestWindow::Setup::Editing);
    w->Select(u"Beta"_s);
    CRUNOStatisticsDlg* dialog = Statistics();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Makes sure that row 2 is Deep before the rest of the test relies on that index.
    QCOMPARE(TopRows(dialog).at(2), u"alpha/Inner/Deep=2"_s);
    // Enter on a listed artist selects it in the window; the statistics stay open.
    QTreeWidget* list = dialog->GetTopArtists();
    list->setCurrentItem(list->topLevelItem(2));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"Deep"_s));
    QVERIFY(dialog->isVisible());
    // The list has four rows, 0 to 3, so 4 is just past the end and must be refused.
    QVERIFY(!dialog->ChooseTopArtist(4));
    // After a change the list is not trusted until it has been taken again.
    w->doc.SetModifiedFlag(true);
    // Row 0 exists, yet it is refused, since the change may have removed the artist behind it; the
    // tree's selection must stay where it was.
    QVERIFY(!dialog->ChooseTopArtist(0));
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"Deep"_s));
    // Updating the commands is also the moment at which the open statistics are taken again. After
    // it the same row is accepted.
    w->frame->UpdateCommandUI();
    QVERIFY(dialog->ChooseTopArtist(0));
    QCOMPARE(w->Tree()->GetCurrentItem(), w->Item(u"alpha"_s));
  }

  void statisticsFollowTheCatalogue() {
    Open(CTestWindow::Setup::Editing);
    CRUNOStatisticsDlg* dialog = Statistics();
    QVERIFY(dialog);
    QCOMPARE(Totals(dialog).at(1), u"8"_s);
    // alpha's discs deleted from the disc list: the figures follow, and follow the undo.
    w->Select(u"alpha"_s);
    w->Discs()->selectAll();
    w->Run(w->Discs(), ID_DELETE_ITEM);
    // Without alpha's three discs, 5 tracks and 9 minutes are gone: 8 - 3 = 5 discs, 9 - 5 = 4
    // tracks, 14 - 9 = 5 minutes. The artists stay at 5, because only discs were deleted.
    QTRY_COMPARE(Totals(dialog), (QStringList{u"5"_s, u"5"_s, u"4"_s, u"0:05:00"_s}));
    QCOMPARE(Bars(dialog->GetYearChart()), QStringList{Entry(u"(なし)"_s, 5)});
    QCOMPARE(TopRows(dialog), (QStringList{u"zeta=2"_s, u"alpha/Inner/Deep=2"_s, u"CD=1"_s}));
    w->Run(w->Tree(), ID_EDIT_UNDO);
    QTRY_COMPARE(Totals(dialog).at(1), u"8"_s);
    // A new catalogue: all zero.
    w->reporter.SetAnswer(answerNo);
    w->Run(w->Tree(), ID_FILE_NEW);
    QTRY_COMPARE(Totals(dialog), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0:00:00"_s}));
    QCOMPARE(TopRows(dialog), QStringList{});
  }

  // The picture holds the three charts, the years above and the pies below, and nothing of
  // the window around them (its totals, list and buttons).
  void statisticsPictureIsAPng() {
    // The expected size is worked out from the chart views as they are laid out, so the dialog
    // must be on screen before anything is measured.
    Open(CTestWindow::Setup::Editing);
    CRUNOStatisticsDlg* dialog = Statistics();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* save = dialog->findChild<QPushButton*>(u"savePng"_s);
    QVERIFY(save);
    QCOMPARE(save->text(), u"PNG で保存(&P)..."_s);
    // A name without extension gets ".png".
    w->fileAnswers << w->Path(u"figures"_s);
    save->click();
    QVERIFY(w->reporter.Messages().empty());
    QImage picture;
    QVERIFY(picture.load(w->Path(u"figures.png"_s), "PNG"));
    const QSize years = dialog->findChild<QChartView*>(u"yearChartView"_s)->viewport()->size();
    const QSize genres = dialog->findChild<QChartView*>(u"genreChartView"_s)->viewport()->size();
    const QSize languages = dialog->findChild<QChartView*>(u"languageChartView"_s)->viewport()->size();
    // The layout of the picture: the two pies side by side with 8 pixels between them, the year
    // chart above them with another 8 between the rows. Width and height follow the larger chart
    // wherever two share an edge.
    QCOMPARE(picture.size(), QSize(std::max(years.width(), genres.width() + 8 + languages.width()),
                                   years.height() + 8 + std::max(genres.height(), languages.height())));
    QVERIFY(picture.width() < dialog->width());
    QVERIFY(picture.height() < dialog->height());
    // The bars and the slices are drawn in it, in their own colours.
    const QColor bar = qobject_cast<QBarSeries*>(dialog->GetYearChart()->series().first())->barSets().first()->color();
    const QColor firstSlice =
        qobject_cast<QPieSeries*>(dialog->GetGenreChart()->series().first())->slices()[0]->color();
    int barPixels = 0, slicePixels = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        // Drops the alpha byte, so that only red, green and blue are compared.
        const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
        barPixels += pixel == (bar.rgb() & 0xFFFFFF);
        slicePixels += pixel == (firstSlice.rgb() & 0xFFFFFF);
        // Every seventh pixel in both directions, one in 49, is enough to tell a drawn chart from
        // a blank area and keeps the set small.
        if (x % 7 == 0 && y % 7 == 0) colours.insert(pixel);
      }
    // Only exact matches count, and smoothed edges have mixed colours, so the bound is set low; it
    // still rules out a picture in which merely a legend marker or nothing has this colour.
    QVERIFY2(barPixels > 200, qPrintable(QString::number(barPixels)));
    QVERIFY2(slicePixels > 200, qPrintable(QString::number(slicePixels)));
    QVERIFY(colours.size() > 10);
    // Cancelled: nothing written, nothing said.
    save->click();
    QVERIFY(w->reporter.Messages().empty());
  }

  // Through the real file dialog, which belongs to the main window: once the picture is
  // saved the statistics window is the active one again, its button holding the focus.
  void statisticsWindowIsActiveAfterTheSave() {
    Open(CTestWindow::Setup::Plain);
    CRUNOStatisticsDlg* dialog = Statistics();
    // The window has to be active at the start, so that the later check is about getting the
    // activation back.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    CModalScript script;
    script.Then(IsNamed("fileDialog"), [&](QWidget* modal) {
      auto* name = modal->findChild<QLineEdit*>(u"fileNameEdit"_s);
      if (!name) return;
      name->selectAll();
      QTest::keyClicks(name, w->Path(u"saved.png"_s));
      // accept() is public in QDialog but protected in QFileDialog, hence the cast to the base
      // class.
      static_cast<QDialog*>(modal)->accept();
    });
    // Started before SavePicture, which does not return until the file dialog is closed; from then
    // on nothing here could operate it.
    script.Start();
    // The main window is active meanwhile, as a window manager makes it when the file
    // dialog over it closes.
    w->frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->frame.get()));
    QVERIFY(dialog->SavePicture());
    QVERIFY(script.Done());
    QVERIFY(QFileInfo::exists(w->Path(u"saved.png"_s)));
    // Activation passes through the window system and arrives some time after the dialog has
    // closed, so it is waited for; the focus is checked only afterwards.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog));
    QCOMPARE(QApplication::focusWidget(), dialog->findChild<QWidget*>(u"savePng"_s));
  }

  // At the size it opens with, every slice of each pie is listed in full in its legend, and
  // the slices are told apart by colour: several hues, no two colours close.
  void statisticsLegendsFitAndSlicesDiffer() {
    Open(CTestWindow::Setup::Editing);
    // Nine genres and languages with names of some length: eight slices, the last "その他".
    // (Japanese names: their rows are higher than Latin ones.)
    const QString genres[] = {u"ロック"_s,           u"ジャズ"_s,         u"クラシック"_s,
                              u"サウンドトラック"_s, u"エレクトロニカ"_s, u"ヒップホップ"_s,
                              u"フォーク"_s,         u"カントリー"_s,     u"レゲエ"_s};
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    // Genre g gets 10 - g discs, from 10 for ロック to 2 for レゲエ. With the discs from Open there are
    // eleven genres: ジャズ rises to 9 + 1 = 10, "(なし)" has 5 and Rock 2. The seven largest are 10,
    // 10, 8, 7, 6, 5 and 5; the rest, 4 + 3 + 2 + 2 = 11, fold into その他.
    for (int g = 0; g < 9; ++g)
      for (int n = 0; n <= 9 - g; ++n) {
        CRUNODisc* disc = AddDisc(beta, "Disc " + std::to_string(g) + "-" + std::to_string(n));
        disc->SetGenre(RUNOText::ToCatalogue(genres[g]));
        // The added 語 makes the language labels longer than the genres, so the second legend needs
        // more width than the first.
        disc->SetLanguage(RUNOText::ToCatalogue(genres[g] + u"語"_s));
      }
    CRUNOStatisticsDlg* dialog = Statistics();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // These are lower bounds: the window may open larger than its standard size but not smaller.
    QVERIFY(dialog->width() >= CRUNOStatisticsDlg::kOpeningWidth);
    QVERIFY(dialog->height() >= CRUNOStatisticsDlg::kOpeningHeight);
    for (QChart* chart : {dialog->GetGenreChart(), dialog->GetLanguageChart()}) {
      auto* pie = qobject_cast<QPieSeries*>(chart->series().first());
      QCOMPARE(pie->count(), int(CRUNOStatisticsDlg::kMaxSlices));
      // Only the beginning is compared, because the label goes on with the folded count, which
      // differs between the two pies.
      QVERIFY(pie->slices().last()->label().startsWith(u"その他 ("_s));
      // The legend has the room its entries ask for.
      const QSizeF wanted = chart->legend()->effectiveSizeHint(Qt::PreferredSize);
      const QRectF given = chart->legend()->geometry();
      QVERIFY2(given.height() + 0.5 >= wanted.height() && given.width() + 0.5 >= wanted.width(),
               qPrintable(u"%1: legend %2x%3, wants %4x%5"_s.arg(chart->objectName())
                              .arg(given.width())
                              .arg(given.height())
                              .arg(wanted.width())
                              .arg(wanted.height())));
      // Each entry's text is drawn whole, inside the legend.
      const QRectF legendArea = chart->legend()->sceneBoundingRect().adjusted(-0.5, -0.5, 0.5, 0.5);
      QStringList drawn;
      // The texts are not direct children of the legend but sit deeper among its items, so the
      // list serves as a queue: each item taken out adds its own children until none are left.
      QList<QGraphicsItem*> items = chart->legend()->childItems();
      while (!items.isEmpty()) {
        QGraphicsItem* item = items.takeFirst();
        items << item->childItems();
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (!text || !text->isVisible()) continue;
        const QRectF area = text->sceneBoundingRect();
        QVERIFY2(legendArea.contains(area), qPrintable(text->toPlainText()));
        drawn << text->toPlainText();
      }
      QStringList labels;
      for (const QPieSlice* slice : pie->slices()) labels << slice->label();
      // The items come in drawing order, not in the slices' order, so both lists are sorted before
      // comparing. A label cut short with dots would differ from the slice's full one and fail
      // here.
      drawn.sort();
      labels.sort();
      QCOMPARE(drawn, labels);
      const QList<QPieSlice*> slices = pie->slices();
      QSet<int> hues;
      for (qsizetype i = 0; i < slices.size(); ++i) {
        const QColor a = slices[i]->color();
        // Divides the colour circle into six sectors of 60 degrees, so a hue of 210 falls in
        // sector 3. Greyish colours are left out, as their hue says little; Qt gives -1 for a pure
        // grey.
        if (a.hsvSaturation() > 60) hues.insert(a.hsvHue() / 60);
        for (qsizetype j = i + 1; j < slices.size(); ++j) {
          const QColor b = slices[j]->color();
          // The distance in the red, green and blue cube. Colours that differ by 40, 40 and 20 are
          // exactly 60 apart and just pass. Each pair is compared once, as j starts after i.
          const double distance = std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
          QVERIFY2(distance >= 60, qPrintable(u"%1 and %2"_s.arg(a.name(), b.name())));
        }
      }
      QVERIFY2(hues.size() >= 4, qPrintable(QString::number(hues.size())));
    }
  }

  void statisticsPictureWriteError() {
    Open(CTestWindow::Setup::Editing);
    CRUNOStatisticsDlg* dialog = Statistics();
    // The folder does not exist, so the file cannot be created there. The name already has its
    // extension, so the message must quote it exactly as given.
    const QString target = w->Path(u"nofolder/figures.png"_s);
    w->fileAnswers << target;
    // A failed save returns false and reports itself once; the caller has no message of its own to
    // add.
    QVERIFY(!dialog->SavePicture());
    QCOMPARE(w->reporter.Messages().size(), std::size_t(1));
    const RUNOMessage& box = w->reporter.Messages().front();
    QCOMPARE(QString::fromStdString(box.text), u"%1 に画像を保存できませんでした。"_s.arg(target));
    QCOMPARE(box.icon, RUNOMessage::iconExclamation);
    QCOMPARE(box.caption, std::string("RUNO"));
    QVERIFY(!QFileInfo::exists(target));
  }

  void exportMenuHoldsTheFormats() {
    Open(CTestWindow::Setup::Plain);
    QMenu* menu = ExportMenu();
    QVERIFY(menu);
    QStringList texts;
    QList<int> ids;
    // Separators stand as "-" in the texts, which fixes their position too. They carry no command,
    // so they are kept out of the ids.
    for (const QAction* action : menu->actions()) {
      texts << (action->isSeparator() ? u"-"_s : action->text());
      if (!action->isSeparator()) ids << action->data().toInt();
    }
    QCOMPARE(texts, (QStringList{u"XML(&X)..."_s, u"-"_s, u"CSV - ディスクごと(&C)..."_s,
                                 u"CSV - トラックごと(&T)..."_s, u"HTML(&H)..."_s}));
    QCOMPARE(ids, (QList<int>{ID_EXPORT_XML, ID_EXPORT_CSV_DISCS, ID_EXPORT_CSV_TRACKS, ID_EXPORT_HTML}));
    // The catalogue's exports are offered whichever pane is active.
    for (int id : {ID_EXPORT_CSV_DISCS, ID_EXPORT_CSV_TRACKS, ID_EXPORT_HTML})
      for (const char* pane : {"tree", "discs", "tracks"})
        QVERIFY2(w->Enabled(w->Pane(QString::fromLatin1(pane)), id), pane);
    QCOMPARE(w->frame->GetAction(ID_EXPORT_HTML)->statusTip(), u"カタログ全体を 1 ページの HTML ファイルに書き出し"_s);
  }

  // Through the menu and the real file dialog, which proposes a name after the catalogue's.
  void exportThroughTheFileDialog_data() {
    // The typed name and the written one differ on purpose in two rows: "discs" and "page" get the
    // extension of their format, while "tracks.csv" has one and must not get a second.
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("head");
    const QStringList csv{u"CSV ファイル (*.csv)"_s, u"すべてのﾌｧｲﾙ (*.*)"_s};
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding. In the literal the escape \xBF ends at "p" because that is no hexadecimal digit; a
    // column name starting with a to f would be swallowed by it.
    QTest::newRow("CSV per disc") << int(ID_EXPORT_CSV_DISCS) << u"sample.csv"_s << csv << u"discs"_s << u"discs.csv"_s
                                  << QByteArray("\xEF\xBB\xBFpath,title,artist,genre,");
    QTest::newRow("CSV per track") << int(ID_EXPORT_CSV_TRACKS) << u"sample-tracks.csv"_s << csv << u"tracks.csv"_s
                                   << u"tracks.csv"_s
                                   << QByteArray("\xEF\xBB\xBFpath,disc,title,artist,index,track,time\r\n");
    QTest::newRow("HTML") << int(ID_EXPORT_HTML) << u"sample.html"_s
                          << QStringList{u"HTML ファイル (*.html *.htm)"_s, u"すべてのﾌｧｲﾙ (*.*)"_s} << u"page"_s
                          << u"page.html"_s << QByteArray("<!DOCTYPE html>");
  }
  void exportThroughTheFileDialog() {
    QFETCH(int, command);
    QFETCH(QString, proposed);
    QFETCH(QStringList, filters);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, head);
    Open(CTestWindow::Setup::Plain);
    // Found in the menu by the command number in its data, so the test triggers the very entry the
    // user sees.
    QAction* action = nullptr;
    for (QAction* a : ExportMenu()->actions())
      if (a->data().toInt() == command) action = a;
    QVERIFY(action);
    // Filled in while the dialog is open and compared after it has closed, since the dialog's
    // widgets can no longer be asked then.
    QString shownName, folder;
    QStringList shownFilters;
    CModalScript script;
    script.Then(IsNamed("fileDialog"), [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return;
      auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
      if (!name) return;
      shownName = name->text();
      if (auto* combo = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s))
        for (int i = 0; i < combo->count(); ++i) shownFilters << combo->itemText(i);
      folder = dialog->directory().absolutePath();
      // The user types a name of their own over the proposed one.
      name->selectAll();
      QTest::keyClicks(name, typed);
      static_cast<QDialog*>(dialog)->accept();
    });
    // Has to come before trigger(), which blocks in the dialog until the script accepts it.
    script.Start();
    action->trigger();
    QVERIFY(script.Done());
    QCOMPARE(shownName, proposed);
    QCOMPARE(shownFilters, filters);
    // The dialog opens in the folder of the catalogue, not in the current directory of the
    // program.
    QCOMPARE(folder, QFileInfo(w->path).absolutePath());
    QVERIFY(w->reporter.Messages().empty());
    const QString path = w->Path(written);
    QCOMPARE(Head(path, static_cast<int>(head.size())), head);
    // The busy cursor shown during the export must be taken back; one left on the stack would stay
    // over the whole application.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY2(w->frame->statusBar()->currentMessage().contains(written),
             qPrintable(w->frame->statusBar()->currentMessage()));
    if (command == ID_EXPORT_HTML) {
      QFile page(path);
      QVERIFY(page.open(QIODevice::ReadOnly));
      const QString text = QString::fromUtf8(page.readAll());
      // The page's title is the catalogue's file name; the sample's records are on it.
      QVERIFY(text.contains(u"<title>sample.runo</title>"_s));
      for (const QString& title : {u"Zeta Disc"_s, u"Second Disc"_s, u"Root Disc"_s, u"ジャズ"_s})
        QVERIFY2(text.contains(title), qPrintable(title));
    } else {
      QFile table(path);
      QVERIFY(table.open(QIODevice::ReadOnly));
      // The text ends with a line break, so splitting leaves an empty last piece. Eight discs give
      // the header, 8 rows and that piece, 10 in all, and taking off 2 leaves the 8.
      const QList<QByteArray> rows = table.readAll().split('\n');
      // The header, then one row per disc (8) or per track (9), each ended by CRLF.
      QCOMPARE(rows.size() - 2, command == ID_EXPORT_CSV_DISCS ? 8 : 9);
      QVERIFY(rows.last().isEmpty());
    }
  }

  // The CSV save dialog offers the guard against formulas, on by default; turned off, the
  // texts are written untouched. The HTML dialog has no such box.
  void csvDialogGuardsFormulasUnlessTurnedOff_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("untick");
    QTest::addColumn<QByteArray>("cell");
    // The commas on both sides are part of the expected bytes, so the guard's apostrophe has to be
    // the first character of the field and nothing may follow the text.
    QTest::newRow("per disc, guarded") << int(ID_EXPORT_CSV_DISCS) << false << QByteArray(",'=1+1,");
    QTest::newRow("per disc, raw") << int(ID_EXPORT_CSV_DISCS) << true << QByteArray(",=1+1,");
    QTest::newRow("per track, guarded") << int(ID_EXPORT_CSV_TRACKS) << false << QByteArray(",'=1+1,");
    // The page has no such guard, so the text is looked for without an apostrophe or commas around
    // it.
    QTest::newRow("HTML") << int(ID_EXPORT_HTML) << false << QByteArray("=1+1");
  }
  void csvDialogGuardsFormulasUnlessTurnedOff() {
    QFETCH(int, command);
    QFETCH(bool, untick);
    QFETCH(QByteArray, cell);
    Open(CTestWindow::Setup::Plain);
    // The root's first disc also has a track, so its title shows up in both the table per disc and
    // the one per track.
    CRUNODisc* disc = *w->doc.GetRoot()->Discs().begin();
    QVERIFY(disc);
    disc->SetTitle("=1+1");
    // Both stay false when the dialog has no such box, which is what the HTML row expects.
    bool shown = false, checked = false;
    CModalScript script;
    script.Then(IsNamed("fileDialog"), [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) return;
      if (auto* guard = dialog->findChild<QCheckBox*>(u"csvFormulaGuard"_s)) {
        shown = true;
        checked = guard->isChecked();
        if (untick) guard->setChecked(false);
      }
      if (auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)) name->setText(u"out"_s);
      static_cast<QDialog*>(dialog)->accept();
    });
    script.Start();
    w->Run(w->Tree(), command);
    QVERIFY(script.Done());
    // The box is present, and ticked at first, exactly for the two CSV commands; its state is read
    // before the script changes it.
    QCOMPARE(shown, command != ID_EXPORT_HTML);
    QCOMPARE(checked, command != ID_EXPORT_HTML);
    QFile file(w->Path(command == ID_EXPORT_HTML ? u"out.html"_s : u"out.csv"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.contains(cell), bytes.constData());
    // The opposite form must be missing as well, so a file that held the title both guarded and
    // raw would fail.
    if (command != ID_EXPORT_HTML) QVERIFY(untick ? !bytes.contains("'=1+1") : !bytes.contains(",=1+1"));
  }

  void exportOfAnUntitledCatalogue() {
    Open(CTestWindow::Setup::Editing);
    w->reporter.SetAnswer(answerNo);
    w->Run(w->Tree(), ID_FILE_NEW);
    QString proposed;
    // The hook takes the place of the file dialog: it receives the command and the proposed name
    // and returns the path to write. The name is noted only for the HTML command, so another
    // request cannot overwrite it.
    w->frame->SetFileDialogHook([&](int command, const QString& name) {
      if (command == ID_EXPORT_HTML) proposed = name;
      return w->Path(u"untitled.html"_s);
    });
    w->Run(w->Tree(), ID_EXPORT_HTML);
    // A catalogue that was never saved has no file name to build on, so both the proposal and the
    // page's title use 無題.
    QCOMPARE(QFileInfo(proposed).fileName(), u"無題.html"_s);
    QFile page(w->Path(u"untitled.html"_s));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(page.readAll()).contains(u"<title>無題</title>"_s));
  }

  void exportErrorsAndCancel_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("boxShown");
    for (int command : {int(ID_EXPORT_CSV_DISCS), int(ID_EXPORT_CSV_TRACKS), int(ID_EXPORT_HTML)}) {
      QTest::addRow("%d cancelled", command) << command << QString() << false;
      QTest::addRow("%d into a missing folder", command) << command << u"nofolder/out.txt"_s << true;
    }
  }
  void exportErrorsAndCancel() {
    QFETCH(int, command);
    QFETCH(QString, answer);
    QFETCH(bool, boxShown);
    Open(CTestWindow::Setup::Editing);
    // An empty answer is passed on as it is and stands for cancelling; otherwise the path leads
    // into a folder that does not exist.
    const QString target = answer.isEmpty() ? QString() : w->Path(answer);
    w->fileAnswers << target;
    // Taken before the export, so that any file left behind, a temporary one included, shows up as
    // a difference afterwards.
    const QStringList before = QDir(w->folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    w->Run(w->Tree(), command);
    QCOMPARE(w->reporter.Messages().size(), std::size_t(boxShown ? 1 : 0));
    if (boxShown) {
      const RUNOMessage& box = w->reporter.Messages().front();
      QCOMPARE(QString::fromStdString(box.text), u"%1 が見つかりませんでした。"_s.arg(target));
      QCOMPARE(box.caption, std::string("RUNO"));
      QCOMPARE(box.icon, RUNOMessage::iconExclamation);
      QVERIFY(!QFileInfo::exists(target));
    }
    // No file, no note of success, the cursor back.
    QCOMPARE(QDir(w->folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(w->frame->statusBar()->currentMessage().isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    // Exporting only reads the catalogue, so even a failed or cancelled one must not mark it as
    // changed.
    QVERIFY(!w->doc.IsModified());
  }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the generated moc
// code has to be included after it in this same file.
RUNO_GUI_TEST_MAIN(TestReports)
#include "tst_reports.moc"
