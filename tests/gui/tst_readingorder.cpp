// The orders of 表示 > 並べ替え: the tree's artists and the disc list's sorted title and artist
// columns by the names (the default) or by their readings in the gojūon order; the choice is
// kept for the next start, and the catalogue's stored order never changes. The search dock
// finds names by their readings and says which form matched.

#include <QtTest>
#include <QtWidgets>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoreadings.h"
#include "io/crunocodec.h"
#include "runoguitest.h"
#include "settings/crunoviewsettings.h"
#include "testwindow.h"
#include "ui/crunoartisttree.h"
#include "ui/crunoartisttreemodel.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunodiscsortmodel.h"
#include "ui/crunodisctablemodel.h"
#include "ui/crunosearchpane.h"

using namespace Qt::StringLiterals;

namespace {

CRUNOArtist* AddNamed(CRUNOArtist* parent, const char* utf8, const char* reading) {
  CRUNOArtist* artist = AddArtistUtf8(*parent, utf8);
  if (reading) RUNOReadings::SetArtist(*artist, reading);
  return artist;
}

}  // namespace

class TestReadingOrder : public QObject {
  Q_OBJECT

  std::unique_ptr<CTestWindow> w;

  // Japanese and Latin artists below the sample catalogue's root, each with its reading.
  void AddArtists() {
    CRUNOArtist* root = w->doc.GetRoot();
    AddNamed(root, "宇多田ヒカル", "ウタダヒカル");
    AddNamed(root, "ゆず", nullptr);
    AddNamed(root, "スピッツ", nullptr);
    AddNamed(root, "The Beatles", "Beatles, The");
    AddNamed(root, "椎名林檎", "シイナリンゴ");
    AddNamed(root, "Carpenters", nullptr);
    AddNamed(root, "いきものがかり", nullptr);
    w->doc.UpdateAllViews(nullptr, HINT_REBUILD);
  }
  QStringList TopLabels() const { return CTestWindow::Labels(w->Tree()->GetRootItem()); }

 private slots:
  void init() {
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
  }
  void cleanup() {
    w.reset();
    QVERIFY(RUNOViewSettings::SaveReadingOrder(false));
  }

  void theTreeSortsByReadingWhenAsked() {
    AddArtists();
    const QStringList stored = CTestWindow::SubNames(w->doc.GetRoot());
    // The names' order: Latin letters by case-blind code, then hiragana, katakana, kanji.
    const QStringList byName{u"alpha"_s,          u"Beta"_s, u"Carpenters"_s, u"The Beatles"_s,  u"zeta"_s,
                             u"いきものがかり"_s, u"ゆず"_s, u"スピッツ"_s,   u"宇多田ヒカル"_s, u"椎名林檎"_s};
    QCOMPARE(TopLabels(), byName);
    QVERIFY(!w->frame->IsReadingOrder());
    w->frame->UpdateCommandUI();
    QVERIFY(w->frame->GetAction(ID_VIEW_ORDER_NAME)->isChecked());
    // Inner stays open and selected across the change.
    w->Select(u"Inner"_s);
    const QPersistentModelIndex inner = w->Tree()->GetCurrentItem();
    w->frame->GetAction(ID_VIEW_ORDER_READING)->trigger();
    QVERIFY(w->frame->IsReadingOrder());
    QVERIFY(w->frame->GetAction(ID_VIEW_ORDER_READING)->isChecked());
    QVERIFY(!w->frame->GetAction(ID_VIEW_ORDER_NAME)->isChecked());
    // The gojūon order: Latin sort forms first ("The Beatles" under B), then い, さ/し, す, う...
    const QStringList byReading{u"alpha"_s,          u"The Beatles"_s,  u"Beta"_s,     u"Carpenters"_s, u"zeta"_s,
                                u"いきものがかり"_s, u"宇多田ヒカル"_s, u"椎名林檎"_s, u"スピッツ"_s,   u"ゆず"_s};
    QCOMPARE(TopLabels(), byReading);
    // Readings derived or set later (the document tells its observers) move the rows.
    RUNOReadings::SetArtist(*w->Artist(u"zeta"_s), "ゼータ");
    w->doc.ReadingsChanged();
    QCOMPARE(TopLabels().mid(4, 4),
             (QStringList{u"いきものがかり"_s, u"宇多田ヒカル"_s, u"椎名林檎"_s, u"スピッツ"_s}));
    QCOMPARE(TopLabels().mid(8), (QStringList{u"zeta"_s, u"ゆず"_s}));
    RUNOReadings::SetArtist(*w->Artist(u"zeta"_s), "");
    w->doc.ReadingsChanged();
    QCOMPARE(TopLabels(), byReading);
    QVERIFY(inner.isValid());
    QCOMPARE(w->Tree()->GetCurrentItem(), QModelIndex(inner));
    QVERIFY(w->Tree()->isExpanded(inner.parent()));
    // A new artist goes to its place by its reading.
    CRUNOArtist* added = w->Tree()->GetArtist(w->Tree()->AddNewArtist(w->Tree()->GetRootItem()));
    QVERIFY(added);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    RUNOReadings::SetArtist(*added, "アイミョン");
    w->doc.RenameArtist(added, RUNOCodec::Utf8ToCp932("あいみょん"));
    QCOMPARE(TopLabels().indexOf(u"あいみょん"_s), byReading.indexOf(u"いきものがかり"_s));
    // Back to the names' order; the records kept their stored order all along.
    w->frame->GetAction(ID_VIEW_ORDER_NAME)->trigger();
    QCOMPARE(TopLabels().mid(0, 5), byName.mid(0, 5));
    QCOMPARE(CTestWindow::SubNames(w->doc.GetRoot()), stored + QStringList{u"あいみょん"_s});
  }

  void theOrderIsKeptForTheNextStart() {
    AddArtists();
    QVERIFY(w->frame->DoSave(false));
    const std::string before = ReadFileBytes(w->doc.GetPathName());
    w->frame->GetAction(ID_VIEW_ORDER_READING)->trigger();
    // Sorting is no change of the catalogue: nothing to save, the file as it was.
    QVERIFY(!w->doc.IsModified());
    QVERIFY(w->frame->DoSave(false));
    QCOMPARE(ReadFileBytes(w->doc.GetPathName()), before);
    QVERIFY(RUNOViewSettings::LoadReadingOrder());
    w.reset();
    w = std::make_unique<CTestWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(w->frame.get()));
    QVERIFY(w->frame->IsReadingOrder());
    AddArtists();
    QCOMPARE(TopLabels().mid(0, 2), (QStringList{u"alpha"_s, u"The Beatles"_s}));
  }

  void aHeaderClickSortsTitlesAndArtistsByReading() {
    CRUNOArtist* beta = w->Artist(u"Beta"_s);
    const struct {
      const char* title;
      const char* titleReading;
      const char* artist;
      const char* artistReading;
    } discs[] = {
        {"夏色", "ナツイロ", "ゆず", nullptr},
        {"Abbey Road", nullptr, "The Beatles", "Beatles, The"},
        {"あいのうた", nullptr, "宇多田ヒカル", "ウタダヒカル"},
        {"雨", "アメ", "Carpenters", nullptr},
    };
    for (const auto& d : discs) {
      CRUNODisc* disc = AddDisc(beta, RUNOCodec::Utf8ToCp932(d.title));
      disc->SetArtist(RUNOCodec::Utf8ToCp932(d.artist));
      if (d.titleReading) RUNOReadings::SetTitle(*disc, d.titleReading);
      if (d.artistReading) RUNOReadings::SetDiscArtist(*disc, d.artistReading);
    }
    w->Select(u"alpha"_s);
    w->Select(u"Beta"_s);
    CRUNODiscList* list = w->Discs();
    list->ShowColumnKeys({u"title"_s, u"artist"_s});
    const auto column = [&](int c) {
      QStringList texts;
      for (int row = 0; row < list->GetRowCount(); ++row) texts << list->model()->index(row, c).data().toString();
      return texts;
    };
    QHeaderView* header = list->horizontalHeader();
    const auto click = [&](int section) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    };
    click(0);
    QCOMPARE(column(0), (QStringList{u"Abbey Road"_s, u"あいのうた"_s, u"夏色"_s, u"雨"_s}));
    w->frame->SetReadingOrder(true);
    // The sorted column takes the readings' order at once.
    QCOMPARE(column(0), (QStringList{u"Abbey Road"_s, u"あいのうた"_s, u"雨"_s, u"夏色"_s}));
    // A reading set later moves its row: 夏色 read as アキイロ comes between アイ and アメ.
    CRUNODisc* summer = list->GetDiscModel()->GetDisc(0);
    RUNOReadings::SetTitle(*summer, "アキイロ");
    w->doc.ReadingsChanged();
    QCOMPARE(column(0), (QStringList{u"Abbey Road"_s, u"あいのうた"_s, u"夏色"_s, u"雨"_s}));
    RUNOReadings::SetTitle(*summer, "ナツイロ");
    w->doc.ReadingsChanged();
    click(1);
    QCOMPARE(column(1), (QStringList{u"The Beatles"_s, u"Carpenters"_s, u"宇多田ヒカル"_s, u"ゆず"_s}));
    click(1);
    QCOMPARE(column(1), (QStringList{u"ゆず"_s, u"宇多田ヒカル"_s, u"Carpenters"_s, u"The Beatles"_s}));
    w->frame->SetReadingOrder(false);
    QCOMPARE(column(1), (QStringList{u"宇多田ヒカル"_s, u"ゆず"_s, u"The Beatles"_s, u"Carpenters"_s}));
    // The records stay in their stored order.
    QCOMPARE(CTestWindow::DiscTitles(beta), (QStringList{u"夏色"_s, u"Abbey Road"_s, u"あいのうた"_s, u"雨"_s}));
  }

  void theSearchFindsByReadingAndSaysHow() {
    AddArtists();
    CRUNOSearchPane* pane = w->frame->GetSearchPane();
    QSignalSpy ready(pane, &CRUNOSearchPane::resultsReady);
    w->frame->OnCommand(ID_EDIT_FIND);
    const struct {
      QString typed;
      QString matched;
    } cases[] = {
        {u"utada"_s, u"ローマ字"_s}, {u"うただ"_s, u"読み"_s}, {u"ウタダ"_s, u"読み"_s}, {u"宇多田"_s, u"文字"_s}};
    for (const auto& c : cases) {
      pane->GetSearchBox()->setText(c.typed);
      QTRY_VERIFY(!pane->IsPending() && pane->GetResultCount() == 1);
      QAbstractItemModel* results = pane->GetResultView()->model();
      QCOMPARE(results->index(0, 1).data().toString(), u"宇多田ヒカル"_s);
      QCOMPARE(results->index(0, 3).data().toString(), c.matched);
      QCOMPARE(results->headerData(3, Qt::Horizontal).toString(), u"一致"_s);
    }
    // A reading that comes later (as the readings are derived after an open) is found at once.
    pane->GetSearchBox()->setText(u"tokyo"_s);
    QTRY_VERIFY(!pane->IsPending() && pane->GetResultCount() == 0);
    CRUNOArtist* tokyo = AddNamed(w->doc.GetRoot(), "東京事変", nullptr);
    w->doc.UpdateAllViews(nullptr, HINT_REBUILD);
    QTRY_VERIFY(!pane->IsPending());
    QCOMPARE(pane->GetResultCount(), 0);
    RUNOReadings::SetArtist(*tokyo, "トウキョウジヘン");
    w->doc.ReadingsChanged();
    QTRY_VERIFY(!pane->IsPending() && pane->GetResultCount() == 1);
    QCOMPARE(pane->GetResultView()->model()->index(0, 3).data().toString(), u"ローマ字"_s);
    // "beatles" finds "The Beatles" by its text.
    pane->GetSearchBox()->setText(u"beatles"_s);
    QTRY_VERIFY(!pane->IsPending() && pane->GetResultCount() == 1);
    QVERIFY(pane->ShowResult(0));
    QCOMPARE(w->Tree()->GetCurrentItem(), QModelIndex(w->Item(u"The Beatles"_s)));
  }
};

RUNO_GUI_TEST_MAIN(TestReadingOrder)
#include "tst_readingorder.moc"
