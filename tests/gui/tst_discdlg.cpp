// The disc information dialog, driven through its real widgets with the test CDDB server
// and generated disc images: fetches with one, several and no matches, failures and their
// message boxes, OK and Cancel, track retitling, the genre and language pick lists, the
// choice among candidates, the user's own CDDB address.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "app/crunoapp.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "io/crunocodec.h"
#include "kit/crunomessagebox.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunotakein.h"
#include "lookup/gui/crunocddbchoosedlg.h"
#include "lookup/gui/crunocddbeditdlg.h"
#include "lookup/gui/crunodiscdlg.h"
#include "lookup/gui/crunoprogressdlg.h"
#include "lookup/gui/crunotocsourcedlg.h"
#include "modalscript.h"
#include "runotestsupport.h"
#include "settings/crunosettings.h"
#include "standinsource.h"
#include "ui/crunoframe.h"

using namespace Qt::StringLiterals;

namespace {

// CRUNODisc and CRUNOTrack take and return their text as CP932 bytes, while the widgets work with
// QString. A Japanese literal therefore goes through here before a setter, and a getter's result
// goes through Text before it is compared. Plain Latin letters and digits are the same bytes in
// both encodings, so tests compare "1999" or "First Light" directly as std::string.
std::string Cp932(const char* utf8) { return RUNOCodec::Utf8ToCp932(utf8); }
QString Text(const std::string& cp932) { return QString::fromUtf8(RUNOCodec::Cp932ToUtf8(cp932)); }

// Track lengths in frames of the discs the test server knows.
const std::vector<std::uint32_t> kRockDisc = {2250, 3000, 3750};            // 10007803, one match
// At 75 frames a second after the usual two-second lead-in, these tracks start at 2, 133, 266 and
// 400 seconds. Their digit sums 2 + 7 + 14 + 4 make 27, 1b in hex; the 39825 frames last 531
// seconds, 0213 in hex; four tracks give the final 04. Changing any length changes the id, and the
// server would no longer find the entries.
const std::vector<std::uint32_t> kTwoMatches = {9850, 10000, 10000, 9975};  // 1b021304, jazz and misc
const std::vector<std::uint32_t> kUnknownDisc = {3000, 3000};               // no match
// Total length and track count equal those of kRockDisc, so both ids end in 007803. Only the
// checksum part differs: starts at 2, 42 and 82 seconds give 2 + 6 + 10 = 18, 12 in hex, where the
// rock disc's 2, 32 and 72 give 16, 10 in hex.
const std::vector<std::uint32_t> kCloseDisc = {3000, 3000, 3000};           // 12007803, close matches only
const std::vector<std::uint32_t> kCutOffDisc = {7850, 8000};                // 0900d302, reply cut off
// Track lengths of the disc the MusicBrainz-like test server knows once (a two-disc set).
const std::vector<std::uint32_t> kLiveDisc = {19850, 20000, 20000, 20000};

// Installation data without a usable hello user, pointed at by RUNO_CDDB_CONFIG.
void WriteConfigWithUser(const CTempDir& dir, const std::string& url, const std::string& user) {
  const std::string path = dir.File("cddb.ini");
  // The user is written as it comes, so an empty one leaves a "user" key with no value, which is
  // how the tests express an installation without an address. The last argument of setenv replaces
  // a path set before; the variable belongs to the whole process and nothing here unsets it.
  WriteFileBytes(path, "[cddb]\nserver = " + url + "\nuser = " + user + "\nhost = localhost\nclient = RUNO\n");
  ::setenv("RUNO_CDDB_CONFIG", path.c_str(), 1);
}

// Every column of every row of the choice dialog's list, joined by "|".
QStringList ChoiceRows(QWidget* w) {
  // The rows come in the order shown, top to bottom, so a comparison also checks the sorting. An
  // empty cell still adds its separator: nine columns always give eight bars, as in
  // "CDDB|Quartet|Blue Session|ジャズ|1961|||4|ディスク ID", where label and country are empty. The
  // widget passed in must contain the list, because the lookup's result is used unchecked.
  QStringList rows;
  auto* list = w->findChild<QTreeWidget*>(QStringLiteral("discList"));
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

// A message box as the user saw it.
struct CSeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

// Builds a script step that records a message box and then presses one of its buttons. The step
// keeps only the pointer, so the CSeenBox must outlive the script's run; pass null when the
// contents do not matter. The button must be one the box really has, since its pointer is used
// unchecked. On a widget that is not a message box the step does nothing.
CModalScript::Action Press(CSeenBox* seen, QMessageBox::StandardButton button = QMessageBox::Ok) {
  return [seen, button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return;
    // Copied before the click, because the click ends the box and its contents may be gone
    // afterwards.
    if (seen) *seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
    box->button(button)->click();
  };
}

bool IsBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

// Searches the whole tree below the widget by type and object name and gives null when there is no
// match. Callers use the result directly, so renaming a widget in a dialog crashes the test that
// looks for it. Several dialogs have a "titleEdit" or an "okButton", so the search has to start
// from the dialog that the script step was handed.
template <class T>
T* Child(QWidget* w, const char* name) {
  return w->findChild<T*>(QString::fromLatin1(name));
}

// The button's slots run before click() returns, so anything the test wants to read from the
// dialog must be read before OK or Cancel is clicked. A disabled button ignores the call.
void Click(QWidget* w, const char* button) { Child<QPushButton>(w, button)->click(); }

// The disc dialog is up again once the fetch has ended, its steps and the choice between them.
bool FetchEnded(QWidget* w) {
  const auto* dlg = qobject_cast<CRUNODiscDlg*>(w);
  return dlg && !dlg->IsFetching();
}

// The dialog's fetch, then OK once it has ended.
void FetchThenOk(CModalScript& script) {
  // Only appends the two steps; nothing happens until Run starts the script. There is no step for
  // a message box or the list of candidates, so this suits only fetches expected to fill the
  // dialog without asking anything.
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); }).Then(FetchEnded, [](QWidget* w) {
    Click(w, "okButton");
  });
}

// The HTTP control with a genre list of its own (the lists are the control's to give).
class CListControl final : public IRUNOCddbControl {
 public:
  explicit CListControl(std::vector<CRUNOCddbList::Entry> genres) { m_genres.m_entries = std::move(genres); }
  void SetClientInfo(const RUNOCddbClientInfo& info) override { m_http.SetClientInfo(info); }
  RUNOCddbOptions GetOptions() const override { return m_http.GetOptions(); }
  void SetOptions(const RUNOCddbOptions& options) override { m_http.SetOptions(options); }
  void Startup() override {}
  bool GetStatus(int) override { return true; }
  void Shutdown() override {}
  void SetUI(IRUNOCddbUI* ui) override { m_http.SetUI(ui); }
  void SetRunner(IRUNOCddbRunner* runner) override { m_http.SetRunner(runner); }
  void Cancel() override { m_http.Cancel(); }
  std::string GetCDTOC(IRUNOCdAudio& device) override { return m_http.GetCDTOC(device); }
  int LookupMediaByToc(const std::string& toc, int flags) override { return m_http.LookupMediaByToc(toc, flags); }
  CRUNOCddbDiscPtr GetMatchedDisc() override { return m_http.GetMatchedDisc(); }
  CRUNOCddbDiscsPtr GetMatchedDiscs() override { return m_http.GetMatchedDiscs(); }
  CRUNOCddbDiscPtr GetFullDiscInfo(const CRUNOCddbDisc& disc, int flags) override {
    return m_http.GetFullDiscInfo(disc, flags);
  }
  CRUNOCddbDiscPtr CreateDiscForToc(const std::string& toc, const std::string& c, const std::string& d) override {
    return m_http.CreateDiscForToc(toc, c, d);
  }
  const CRUNOCddbList& GetGenreList(int) override { return m_genres; }
  const CRUNOCddbList& GetLanguageList(int flags) override { return m_http.GetLanguageList(flags); }

 private:
  CRUNOCddbControl m_http;
  CRUNOCddbList m_genres;
};

// How long a cancelled look-up may take to give the window back, and the program to leave
// its event loop after SIGTERM.
constexpr qint64 kCancelBoundMs = 1000;

// The program's part in the SIGTERM test, run as a child process of this test program:
// the application object as `runo` starts it, and the disc dialog fetching from `url` with
// a disc image in the drive. Prints "quit" when the event loop has ended.
int RunFetchUntilQuit(int argc, char** argv) {
  // The temporary home comes before the application object, so that nothing Qt or the program
  // reads at start-up comes from the real one. Being the first local, it is also destroyed last.
  CTestHome home;
  QApplication app(argc, argv);
  CTempDir dir;
  WriteCddbConfig(dir, argv[2]);
  CRUNOApp runo;
  // A start that fails ends with 2, which the parent test tells apart from the 0 it expects after
  // SIGTERM.
  if (!runo.InitInstance({})) return 2;
  CRUNOSettings settings;
  settings.SetHostName(QString());
  settings.SetDrive(QString::fromStdString(WriteAudioImage(dir, "rock", kRockDisc)));
  auto* dlg = new CRUNODiscDlg(runo.GetMainFrame());  // the frame's, as in the program
  CRUNODisc disc;
  CModalScript script;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); });
  // The dialog has to open from inside the application's event loop, as it would for a user. If
  // dlg->exec() were called straight away, a quit would end only the dialog's own loop, and
  // QApplication::exec() would then start a fresh loop that nobody ends. The locals captured by
  // reference stay valid because exec() below returns before they go out of scope.
  QTimer::singleShot(0, dlg, [&] {
    dlg->SetSettings(&settings);
    dlg->SetDisc(&disc);
    script.Start();
    dlg->exec();
  });
  const int code = QApplication::exec();
  // Printed as soon as the loop has ended and before ExitInstance, so that the parent can time the
  // end of the loop apart from the rest of the shutdown. Standard output is a pipe here and
  // therefore buffered; without the flush the word would arrive only when the process exits.
  std::fputs("quit\n", stdout);
  std::fflush(stdout);
  return runo.ExitInstance(code);
}

}  // namespace

class TstDiscDlg final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void arrangement();
  void draggedColumnWidthsAreRemembered();
  void fetchOneMatch();
  void fetchSeveralMatches_data();
  void fetchSeveralMatches();
  void choiceSortsExactMatchesFirst();
  void choiceOffersARegisteredSource();
  void fetchNoMatchEditor();
  void fetchFailures_data();
  void fetchFailures();
  void transferFailureTexts_data();
  void transferFailureTexts();
  void typedTextStaysWhenNothingIsFetched_data();
  void typedTextStaysWhenNothingIsFetched();
  void emptyGenreOrLanguageIsUnknown_data();
  void emptyGenreOrLanguageIsUnknown();
  void usersAddressIsTheHelloUser_data();
  void usersAddressIsTheHelloUser();
  void freshHomeFillsFromMusicBrainz();
  void barcodeSearch_data();
  void barcodeSearch();
  void fetchWithoutDriveSearchesByTitle();
  void fetchPreselectsTheDiscsOwnBarcode_data();
  void fetchPreselectsTheDiscsOwnBarcode();
  void aFilledDiscKeepsTheFetchsNotes();
  void everyFieldIsShownAndEdited();
  void noDriveOffersTheImageChooser();
  void imageOrTocFillsFromMusicBrainz_data();
  void imageOrTocFillsFromMusicBrainz();
  void chooserSaysWhatTheTextGives();
  void coverNoteFitsAtEveryLength_data();
  void coverNoteFitsAtEveryLength();
  void everySourceIsAskedWhenSet_data();
  void everySourceIsAskedWhenSet();
  void addressSetBetweenOpeningsIsUsed();
  void cancelAfterFetch();
  void escapeCancelsAHungLookup_data();
  void escapeCancelsAHungLookup();
  void sigtermDuringAHungLookupEndsTheProgram();
  void retitleTrack();
  void editedArtistWins();
  void comboText_data();
  void comboText();
  void reusedForEveryDisc();
  void messageBoxes_data();
  void editorTabGoesTopToBottom();
  void messageBoxes();

 private:
  // Runs the dialog on `disc` through `script`; returns the dialog's result.
  int Run(CRUNODiscDlg& dlg, CRUNODisc& disc, CModalScript& script);
  // Writes a disc image into the test's own directory and returns its path in the form SetDrive
  // takes. It needs m_pDir, so it works only between init and cleanup. Use a name other than
  // "rock", which init has already written.
  QString Image(const char* name, const std::vector<std::uint32_t>& frames) const {
    return QString::fromStdString(WriteAudioImage(*m_pDir, name, frames));
  }

  std::unique_ptr<CTestCddbServer> m_pServer;
  std::unique_ptr<CTempDir> m_pDir;
  std::unique_ptr<CRUNOSettings> m_pSettings;
};

// One server answers for the whole run. Tests of a dead or silent server therefore write another
// address into the configuration and leave this one running.
void TstDiscDlg::initTestCase() { m_pServer = std::make_unique<CTestCddbServer>(); }

void TstDiscDlg::init() {
  // Must come first: the cache, the configuration and the disc image written below all live in
  // this directory.
  m_pDir = std::make_unique<CTempDir>();
  // A fresh lookup cache for every test, so each one asks the server.
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(m_pDir->File("cache")));
  WriteCddbConfig(*m_pDir, m_pServer->Url());
  m_pSettings = std::make_unique<CRUNOSettings>();
  m_pSettings->SetHostName(QString());
  // The disc most tests fetch without setting a drive: one match, titled 夜明けのアルバム. Tests that need
  // another outcome replace the drive after init.
  m_pSettings->SetDrive(Image("rock", kRockDisc));
  // These tests drive the CDDB path: the other sources are off (the MusicBrainz test turns
  // them on again).
  m_pSettings->SetLookupOrder({{u"cdtext"_s, false}, {u"mb"_s, false}, {u"cddb"_s, true}});
}

// XDG_CACHE_HOME still names the removed directory after this, until the next init sets it again.
// State that is not held in these two objects, such as the saved window layout, is not undone
// here.
void TstDiscDlg::cleanup() {
  m_pSettings.reset();
  m_pDir.reset();
}

// The script has to be started before exec(), which returns only when the dialog closes. Settings
// and disc are handed over again on each call, so one dialog can be run several times with other
// discs or changed settings. The dialog works through pointers, so `disc` holds the outcome once
// this returns.
int TstDiscDlg::Run(CRUNODiscDlg& dlg, CRUNODisc& disc, CModalScript& script) {
  dlg.SetSettings(m_pSettings.get());
  dlg.SetDisc(&disc);
  script.Start();
  return dlg.exec();
}

void TstDiscDlg::arrangement() {
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.AddTrack(std::make_unique<CRUNOTrack>());
  // A long index and time: their columns fit them whole.
  auto last = std::make_unique<CRUNOTrack>();
  last->SetIndex("100");
  last->SetTime("109:59");
  disc.AddTrack(std::move(last));
  bool narrowFit = false;
  CModalScript script;
  QStringList headings;
  int titleWidth = 0, listWidth = 0, narrowWidths = 0;
  bool editEnabled = true;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    auto* list = Child<QTableWidget>(w, "trackList");
    for (int c = 0; c < list->columnCount(); ++c) headings << list->horizontalHeaderItem(c)->text();
    dlg.UpdateControls();
    titleWidth = list->columnWidth(1);
    listWidth = list->viewport()->width();
    narrowWidths = list->columnWidth(0) + list->columnWidth(2);
    const QAbstractItemView* view = list;  // the size hint is public on the base class
    narrowFit = list->columnWidth(0) >= std::max(40, view->sizeHintForColumn(0)) &&
                list->columnWidth(2) >= std::max(40, view->sizeHintForColumn(2));
    editEnabled = Child<QPushButton>(w, "editButton")->isEnabled();
    Click(w, "cancelButton");
  });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(dlg.windowTitle(), QString::fromUtf8("ディスク情報"));
  QCOMPARE(headings, QStringList({QStringLiteral("index"), QString::fromUtf8("曲名"), QStringLiteral("Time")}));
  // Index and time fit their text; the title takes the rest of the list.
  QCOMPARE(titleWidth, listWidth - narrowWidths);
  QVERIFY(narrowFit);
  // The editor opens on the fetched disc, or on a new entry of what the dialog shows.
  QVERIFY(editEnabled);
  QCOMPARE(Child<QPushButton>(&dlg, "fetchButton")->text(), QString::fromUtf8("取得"));
  QCOMPARE(Child<QPushButton>(&dlg, "editButton")->text(), QString::fromUtf8("編集"));
}

void TstDiscDlg::draggedColumnWidthsAreRemembered() {
  CRUNODisc disc;
  disc.AddTrack(std::make_unique<CRUNOTrack>());
  int fittedIndex = 0;
  {
    CRUNODiscDlg dlg;
    CModalScript script;
    script.Then(IsNamed("discDlg"), [&](QWidget* w) {
      auto* list = Child<QTableWidget>(w, "trackList");
      // Measured before the drag, as the reference for what a fitted index column looks like in
      // the second dialog.
      fittedIndex = list->columnWidth(0);
      list->horizontalHeader()->resizeSection(2, 150);  // as the user's drag of the divider does
      Click(w, "cancelButton");
    });
    QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
    QVERIFY(script.Done());
  }
  // The stored text holds the index and time columns in that order, and 0 stands for a column that
  // was not dragged. Here only the time column was moved to 150, hence "0,150". The title column
  // has no entry, since it takes whatever width is left.
  QCOMPARE(CRUNOSettings::LoadWindowLayout().discDlgColumns, QByteArray("0,150"));
  // A new dialog (as after a restart) and a new disc: the dragged width stays, the other
  // column still fits its text.
  CRUNODiscDlg dlg;
  CModalScript script;
  int index = 0, time = 0;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    auto* list = Child<QTableWidget>(w, "trackList");
    index = list->columnWidth(0);
    time = list->columnWidth(2);
    Click(w, "cancelButton");
  });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QCOMPARE(time, 150);
  QCOMPARE(index, fittedIndex);
  // The layout is loaded and saved through static calls, not through m_pSettings, so cleanup does
  // not reset it. Loading it, clearing one field and saving it again leaves the other parts of the
  // layout as they were.
  CRUNOSettings::WindowLayout layout = CRUNOSettings::LoadWindowLayout();
  layout.discDlgColumns.clear();  // the other tests see fitted columns
  QVERIFY(CRUNOSettings::SaveWindowLayout(layout));
}

void TstDiscDlg::fetchOneMatch() {
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  bool barShown = false;
  QString shownArtist;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsNamed("progressDlg"), [&](QWidget* w) { barShown = w->isVisible(); })
      .Then(FetchEnded, [&](QWidget* w) {
        shownArtist = Child<QLineEdit>(w, "artistEdit")->text();
        Click(w, "okButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QVERIFY(barShown);
  QCOMPARE(shownArtist, QString::fromUtf8("テスト・アーティスト"));
  QCOMPARE(disc.GetMediaId(), std::string("10007803"));
  QCOMPARE(Text(disc.GetTitle()), QString::fromUtf8("夜明けのアルバム"));
  QCOMPARE(Text(disc.GetArtist()), QString::fromUtf8("テスト・アーティスト"));
  QCOMPARE(Text(disc.GetGenre()), QString::fromUtf8("ロック"));
  // The disc had no language when the dialog opened. An empty language is shown as 不明, and OK
  // stores what the box shows, so the unknown entry ends up in the disc and not an empty string.
  QCOMPARE(Text(disc.GetLanguage()), QString::fromUtf8("不明"));
  QCOMPARE(disc.GetYear(), std::string("1999"));
  QCOMPARE(disc.GetTrackCount(), std::size_t(3));
  // GetNext returns the track at the position and moves the position on, so the two calls below
  // read the first and second track. Their order matters.
  auto pos = disc.GetFirstTrackPosition();
  QCOMPARE(disc.GetNext(pos)->GetTitle(), std::string("First Light"));
  QCOMPARE(disc.GetNext(pos)->GetTitle(), std::string("A Title Split Over Two Lines"));
}

void TstDiscDlg::fetchSeveralMatches_data() {
  QTest::addColumn<QString>("image");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("title");  // of the second row, chosen
  QTest::addColumn<QString>("genre");
  QTest::addColumn<QString>("year");
  QTest::addColumn<QString>("firstTrack");
  // Each row shows its own entry's genre and year, not the category of the query line.
  QTest::newRow("same disc id")
      << "two"
      << QStringList{QString::fromUtf8("CDDB|Quartet|Blue Session||ジャズ|1961|||||4|ディスク ID"),
                     QString::fromUtf8("CDDB|Someone Else|Another Disc||Shibuya-kei|2004|||||4|ディスク ID")}
      << "Another Disc"
      << "Shibuya-kei"
      << "2004"
      << "Uno";
  QTest::newRow("close matches")
      << "close"
      << QStringList{QString::fromUtf8("CDDB|テスト・アーティスト|夜明けのアルバム||ロック|1999|||||3|近い TOC"),
                     QString::fromUtf8("CDDB|Quartet|Blue Session||ジャズ|1961|||||4|近い TOC")}
      << "Blue Session" << QString::fromUtf8("ジャズ") << "1961"
      << "So Blue";
}

void TstDiscDlg::fetchSeveralMatches() {
  QFETCH(QString, image);
  QFETCH(QStringList, rows);
  if (image == QLatin1String("two")) m_pSettings->SetDrive(Image("two", kTwoMatches));
  if (image == QLatin1String("close")) m_pSettings->SetDrive(Image("close", kCloseDisc));
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  QStringList shown, headings;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsNamed("cddbChooseDlg"),
            [&](QWidget* w) {
              shown = ChoiceRows(w);
              auto* list = Child<QTreeWidget>(w, "discList");
              for (int c = 0; c < list->columnCount(); ++c) headings << list->headerItem()->text(c);
              list->setCurrentItem(list->topLevelItem(1));
              Click(w, "okButton");
            })
      .Then(FetchEnded, [](QWidget* w) { Click(w, "okButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(headings,
           QString::fromUtf8("ソース|アーチスト|タイトル|ディスク|ジャンル|年|国|レーベル|品番|バーコード|曲数|一致")
               .split(QLatin1Char('|')));
  QCOMPARE(shown, rows);
  QTEST(Text(disc.GetTitle()), "title");
  QTEST(QString::fromStdString(disc.GetYear()), "year");
  // A genre no entry begins with is kept, not replaced by the list's first entry.
  QTEST(Text(disc.GetGenre()), "genre");
  auto pos = disc.GetFirstTrackPosition();
  QTEST(QString::fromStdString(disc.GetNext(pos)->GetTitle()), "firstTrack");
}

void TstDiscDlg::choiceSortsExactMatchesFirst() {
  // Candidates of several sources as a look-up over all of them finds them, ranked by the
  // look-up's one rule; the choice shows them in that order.
  CRUNOCddbDiscs discs;
  auto add = [&discs](const char* source, const char* title, RUNOLookupMatch match) {
    auto disc = std::make_shared<CRUNOCddbDisc>();
    disc->m_source = source;
    disc->m_strTitle = title;
    disc->m_strLabel = "Label (CAT-1)";
    disc->m_strCatalogNumber = "CAT-1";
    disc->m_strBarcode = "4988002123452";
    disc->m_strCountry = "JP";
    disc->m_nTrackCount = 12;
    disc->m_strGenreId = "rock";
    disc->m_match = match;
    discs.m_discs.push_back(std::move(disc));
  };
  add("mb", "close one", RUNOLookupMatch::fuzzy);
  add("cddb", "exact cddb", RUNOLookupMatch::exact);
  add("cdtext", "from the disc", RUNOLookupMatch::cdtext);
  add("mb", "exact mb", RUNOLookupMatch::exact);
  RUNOLookup::RankCandidates(discs.m_discs);
  CRUNOCddbChooseDlg dlg;
  dlg.SetDiscs(discs, CRUNOCddbList::Genres());
  const QString rock = QString::fromUtf8("ロック");
  // No year; the country, label, catalogue number, barcode and track count.
  const QString kPressing = u"||JP|Label (CAT-1)|CAT-1|4988002123452|12|"_s;
  QCOMPARE(
      ChoiceRows(&dlg),
      QStringList({QString::fromUtf8("CDDB||exact cddb||") + rock + kPressing + QString::fromUtf8("ディスク ID"),
                   QString::fromUtf8("MusicBrainz||exact mb||") + rock + kPressing + QString::fromUtf8("ディスク ID"),
                   QString::fromUtf8("CD-Text||from the disc||") + rock + kPressing + QString::fromUtf8("CD-Text"),
                   QString::fromUtf8("MusicBrainz||close one||") + rock + kPressing + QString::fromUtf8("近い TOC")}));
  // The choice is the candidate's place in the ranked list: the disc of the row picked.
  const QStringList titles = {QStringLiteral("exact cddb"), QStringLiteral("exact mb"), QStringLiteral("from the disc"),
                              QStringLiteral("close one")};
  for (int row = 0; row < titles.size(); ++row) {
    CModalScript script;
    script.Then(IsNamed("cddbChooseDlg"), [row](QWidget* w) {
      auto* list = Child<QTreeWidget>(w, "discList");
      list->setCurrentItem(list->topLevelItem(row));
      Click(w, "okButton");
    });
    script.Start();
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    QVERIFY(script.Done());
    const CRUNOCddbDiscPtr chosen = discs.GetDisc(dlg.GetChoice());
    QVERIFY(chosen);
    QCOMPARE(QString::fromStdString(chosen->m_strTitle), titles[row]);
  }
}

void TstDiscDlg::choiceOffersARegisteredSource() {
  // A source registered beside the program's is asked in the user's order and its
  // candidates offered under its own title; the one chosen is completed by it.
  const CRegisteredStandIn standIn;
  m_pSettings->SetLookupOrder({{u"standin"_s, true}, {u"cdtext"_s, false}, {u"mb"_s, false}, {u"cddb"_s, false}});
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  QStringList shown;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsNamed("cddbChooseDlg"),
            [&](QWidget* w) {
              shown = ChoiceRows(w);
              auto* list = Child<QTreeWidget>(w, "discList");
              list->setCurrentItem(list->topLevelItem(1));
              Click(w, "okButton");
            })
      .Then(FetchEnded, [](QWidget* w) { Click(w, "okButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  const QString title = QString::fromUtf8(CStandInSource::kTitle);
  QCOMPARE(shown, QStringList({title + QString::fromUtf8("|Stand-in Artist|Stand-in One||ジャズ||||||3|ディスク ID"),
                               title + QString::fromUtf8("|Stand-in Artist|Stand-in Two||ジャズ||||||3|近い TOC")}));
  QCOMPARE(Text(disc.GetTitle()), QStringLiteral("Stand-in Two"));
  auto pos = disc.GetFirstTrackPosition();
  QCOMPARE(QString::fromStdString(disc.GetNext(pos)->GetTitle()), QStringLiteral("Completed"));
  CRUNOSidecar::Entry facts;
  QVERIFY(dlg.GetFetchedFacts(facts));
  QCOMPARE(QString::fromStdString(facts.source), QStringLiteral("standin"));
}

void TstDiscDlg::fetchNoMatchEditor() {
  m_pSettings->SetDrive(Image("none", kUnknownDisc));
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  CSeenBox seen;
  QString shownTitle, shownTrack;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsBox, Press(&seen))
      .Then(IsNamed("cddbEditDlg"),
            [](QWidget* w) {
              Child<QLineEdit>(w, "artistEdit")->setText(QString::fromUtf8("自作のアーチスト"));
              Child<QLineEdit>(w, "titleEdit")->setText(QString::fromUtf8("自作のディスク"));
              Child<QLineEdit>(w, "yearEdit")->setText(QStringLiteral("2001"));
              auto* genre = Child<QComboBox>(w, "genreCombo");
              genre->setCurrentIndex(genre->findText(QString::fromUtf8("ジャズ")));
              Child<QTableWidget>(w, "trackTable")->item(1, 0)->setText(QStringLiteral("Second"));
              Click(w, "okButton");
            })
      .Then(FetchEnded, [&](QWidget* w) {
        shownTitle = Child<QLineEdit>(w, "titleEdit")->text();
        shownTrack = Child<QTableWidget>(w, "trackList")->item(1, 1)->text();
        Click(w, "okButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(seen.text, QString::fromUtf8("該当するディスク情報が見つかりませんでした。"));
  QCOMPARE(seen.caption, QString::fromUtf8("情報"));
  QCOMPARE(seen.icon, QMessageBox::Information);
  QCOMPARE(shownTitle, QString::fromUtf8("自作のディスク"));
  QCOMPARE(shownTrack, QStringLiteral("Second"));
  QCOMPARE(Text(disc.GetArtist()), QString::fromUtf8("自作のアーチスト"));
  QCOMPARE(Text(disc.GetTitle()), QString::fromUtf8("自作のディスク"));
  QCOMPARE(Text(disc.GetGenre()), QString::fromUtf8("ジャズ"));
  QCOMPARE(disc.GetYear(), std::string("2001"));
  QCOMPARE(disc.GetTrackCount(), std::size_t(2));
}

void TstDiscDlg::fetchFailures_data() {
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("icon");
  QTest::newRow("server down") << "server" << QString::fromUtf8("CDDB: サーバに接続できませんでした。\nCDDB サーバ ")
                               << int(QMessageBox::Warning);
  QTest::newRow("drive empty") << "missing"
                               << QString::fromUtf8(
                                      "オーディオデバイスを開けません。ドライブにオーディオ CD "
                                      "が入っているか確認してください。\n(MCI エラー: 263)")
                               << int(QMessageBox::Warning);
}

void TstDiscDlg::fetchFailures() {
  QFETCH(QString, failure);
  QFETCH(QString, text);
  QFETCH(int, icon);
  if (failure == QLatin1String("server")) WriteCddbConfig(*m_pDir, LoopbackUrl(FreeLoopbackPort()));
  if (failure == QLatin1String("missing")) m_pSettings->SetDrive(QString::fromStdString(m_pDir->File("absent.cue")));
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetTitle(Cp932("元のタイトル"));
  CModalScript script;
  CSeenBox seen;
  QString shownTitle;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsBox, Press(&seen))
      .Then(FetchEnded, [&](QWidget* w) {
        shownTitle = Child<QLineEdit>(w, "titleEdit")->text();
        Click(w, "cancelButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(seen.caption, QString::fromUtf8("エラー"));
  QVERIFY2(seen.text.startsWith(text), qPrintable(seen.text));
  QCOMPARE(int(seen.icon), icon);
  QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(shownTitle, QString::fromUtf8("元のタイトル"));
}

void TstDiscDlg::transferFailureTexts_data() {
  QTest::addColumn<QString>("failure");
  QTest::addColumn<int>("port");
  QTest::addColumn<QString>("text");
  // Japanese first, saying which source failed, what happened and what to do; libcurl's words
  // and the code only in parentheses after it.
  const int free = FreeLoopbackPort();
  QTest::newRow("refused") << "refused" << free
                           << QString::fromUtf8(
                                  "CDDB: サーバに接続できませんでした。\nCDDB サーバ 127.0.0.1:%1 に接続できません。"
                                  "サーバが止まっているか、ネットワークにつながっていません。\n"
                                  "(Couldn't connect to server)\n(COM エラー 80040303)")
                                  .arg(free);
  QTest::newRow("cut off")
      << "cutoff" << m_pServer->Port()
      << QString::fromUtf8(
             "CDDB: サーバに接続できませんでした。\nCDDB サーバ 127.0.0.1:%1 の応答が途中で切れました。"
             "もう一度取得してください。\n(Transferred a partial file)\n(COM エラー 80040306)")
             .arg(m_pServer->Port());
  QTest::newRow("not a web address")
      << "ftp" << free
      << QString::fromUtf8(
             "CDDB: サーバに接続できませんでした。\nCDDB サーバのアドレス ftp://127.0.0.1:%1/~cddb/cddb.cgi "
             "が正しくありません。"
             "オプションの CDDB サーバを確認してください。\n(Unsupported protocol)\n(COM エラー 80040301)")
             .arg(free);
}

void TstDiscDlg::transferFailureTexts() {
  QFETCH(QString, failure);
  QFETCH(int, port);
  QFETCH(QString, text);
  if (failure == QLatin1String("cutoff"))
    m_pSettings->SetDrive(Image("cut", kCutOffDisc));
  else if (failure == QLatin1String("ftp"))
    WriteCddbConfig(*m_pDir, "ftp://127.0.0.1:" + std::to_string(port) + "/~cddb/cddb.cgi");
  else
    WriteCddbConfig(*m_pDir, LoopbackUrl(port));
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  CSeenBox seen;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsBox, Press(&seen))
      .Then(FetchEnded, [](QWidget* w) { Click(w, "cancelButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(seen.caption, QString::fromUtf8("エラー"));
  QCOMPARE(seen.text, text);
  QCOMPARE(seen.icon, QMessageBox::Warning);
}

void TstDiscDlg::typedTextStaysWhenNothingIsFetched_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("server down") << "down";
  QTest::newRow("choice cancelled") << "choice";
  QTest::newRow("editor cancelled") << "editor";
}

void TstDiscDlg::typedTextStaysWhenNothingIsFetched() {
  QFETCH(QString, way);
  if (way == QLatin1String("down")) WriteCddbConfig(*m_pDir, LoopbackUrl(FreeLoopbackPort()));
  if (way == QLatin1String("choice")) m_pSettings->SetDrive(Image("two", kTwoMatches));
  if (way == QLatin1String("editor")) m_pSettings->SetDrive(Image("none", kUnknownDisc));
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetTitle(Cp932("元のタイトル"));
  CModalScript script;
  const QStringList typed{QStringLiteral("Typed Artist"), QString::fromUtf8("打ち込んだタイトル"),
                          QString::fromUtf8("ジャズ"), QString::fromUtf8("日本語")};
  auto fields = [](QWidget* w) {
    return QStringList{Child<QLineEdit>(w, "artistEdit")->text(), Child<QLineEdit>(w, "titleEdit")->text(),
                       Child<QComboBox>(w, "genreCombo")->currentText(),
                       Child<QComboBox>(w, "languageCombo")->currentText()};
  };
  QStringList after;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    QTest::keyClicks(Child<QLineEdit>(w, "artistEdit"), typed.at(0));
    Child<QLineEdit>(w, "titleEdit")->setText(typed.at(1));
    auto* genre = Child<QComboBox>(w, "genreCombo");
    genre->setCurrentIndex(genre->findText(typed.at(2)));
    auto* language = Child<QComboBox>(w, "languageCombo");
    language->setCurrentIndex(language->findText(typed.at(3)));
    Click(w, "fetchButton");
  });
  if (way == QLatin1String("down")) script.Then(IsBox, Press(nullptr));
  if (way == QLatin1String("choice"))
    script.Then(IsNamed("cddbChooseDlg"), [](QWidget* w) { Click(w, "cancelButton"); });  // quietly
  if (way == QLatin1String("editor"))
    script.Then(IsBox, Press(nullptr)).Then(IsNamed("cddbEditDlg"), [](QWidget* w) { Click(w, "cancelButton"); });
  script.Then(FetchEnded, [&](QWidget* w) {
    after = fields(w);
    Click(w, "okButton");
  });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(after, typed);
  QCOMPARE(Text(disc.GetArtist()), typed.at(0));
  QCOMPARE(Text(disc.GetTitle()), typed.at(1));
  QCOMPARE(Text(disc.GetGenre()), typed.at(2));
  QCOMPARE(Text(disc.GetLanguage()), typed.at(3));
  // What the fetch read from the CD before it stopped is kept.
  QVERIFY(!disc.GetMediaId().empty());
}

void TstDiscDlg::emptyGenreOrLanguageIsUnknown_data() {
  QTest::addColumn<QString>("genre");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("shownGenre");
  QTest::addColumn<QString>("shownLanguage");
  const QString unknown = QString::fromUtf8("不明");
  QTest::newRow("both empty") << ""
                              << "" << unknown << unknown;
  QTest::newRow("genre empty") << "" << QString::fromUtf8("日本語") << unknown << QString::fromUtf8("日本語");
  QTest::newRow("language empty") << QString::fromUtf8("ジャズ") << "" << QString::fromUtf8("ジャズ") << unknown;
}

void TstDiscDlg::emptyGenreOrLanguageIsUnknown() {
  QFETCH(QString, genre);
  QFETCH(QString, language);
  QFETCH(QString, shownGenre);
  QFETCH(QString, shownLanguage);
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetGenre(RUNOCodec::Utf8ToCp932(genre.toStdString()));
  disc.SetLanguage(RUNOCodec::Utf8ToCp932(language.toStdString()));
  CModalScript script;
  QString seenGenre, seenLanguage;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    seenGenre = Child<QComboBox>(w, "genreCombo")->currentText();
    seenLanguage = Child<QComboBox>(w, "languageCombo")->currentText();
    Click(w, "okButton");
  });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(seenGenre, shownGenre);
  QCOMPARE(seenLanguage, shownLanguage);
  // OK with the combos as shown keeps the record's texts: nothing was changed.
  QCOMPARE(Text(disc.GetGenre()), genre);
  QCOMPARE(Text(disc.GetLanguage()), language);
}

void TstDiscDlg::usersAddressIsTheHelloUser_data() {
  QTest::addColumn<QString>("installedUser");
  QTest::addColumn<QString>("address");  // the user's setting
  QTest::addColumn<QString>("box");      // the start of the message shown, or empty
  // Without an address CDDB is not asked (a line in the progress text says so): nothing is
  // found, and the editor opens as for any disc that no source knows.
  QTest::newRow("no address anywhere") << ""
                                       << ""
                                       << QString::fromUtf8(
                                              "該当するディスク情報が見つかりませんでした。\n\nCDDB: 電子メール "
                                              "アドレスが設定されていないため問い合わせません。");
  QTest::newRow("the user's address") << ""
                                      << "taro@example.jp"
                                      << "";
  QTest::newRow("the user's address over a refused one") << "runo@localhost"
                                                         << "taro@example.jp"
                                                         << "";
  QTest::newRow("the installation's address alone") << "admin@example.org"
                                                    << ""
                                                    << "";
}

void TstDiscDlg::usersAddressIsTheHelloUser() {
  QFETCH(QString, installedUser);
  QFETCH(QString, address);
  QFETCH(QString, box);
  WriteConfigWithUser(*m_pDir, m_pServer->Url(), installedUser.toStdString());
  m_pSettings->SetCddbEmail(address);
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  CSeenBox seen;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); });
  // Rows with an empty `box` get no step for a message. If one appeared all the same, the script
  // would not get past it.
  if (!box.isEmpty())
    script.Then(IsBox, Press(&seen)).Then(IsNamed("cddbEditDlg"), [](QWidget* w) { Click(w, "cancelButton"); });
  script.Then(FetchEnded, [](QWidget* w) { Click(w, "okButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  if (box.isEmpty()) {
    QCOMPARE(Text(disc.GetTitle()), QString::fromUtf8("夜明けのアルバム"));
  } else {
    QCOMPARE(seen.text, box);
    // OK was pressed although nothing had been found, so the disc is accepted and its title stays
    // empty.
    QVERIFY(disc.GetTitle().empty());
  }
}

// CDDB first but no address: MusicBrainz fills the disc with no box, and the dialog keeps a
// line saying CDDB was skipped; the next fetch starts without it.
void TstDiscDlg::aFilledDiscKeepsTheFetchsNotes() {
  CTestMbServer mb;
  // No address in the installation data either.
  WriteFileBytes(m_pDir->File("cddb.ini"), "[cddb]\nserver = " + m_pServer->Url() +
                                               "\nuser =\nhost = localhost\nclient = RUNO\n[musicbrainz]\nserver = " +
                                               mb.Url() + "\ncontact = tests@example.org\n");
  ::setenv("RUNO_CDDB_CONFIG", m_pDir->File("cddb.ini").c_str(), 1);
  m_pSettings->SetLookupOrder({{u"cddb"_s, true}, {u"mb"_s, true}});
  m_pSettings->SetCddbEmail(QString());
  m_pSettings->SetDrive(Image("live", kLiveDisc));
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  QString note;
  bool shown = false;
  CModalScript script;
  QString artistReading;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); }).Then(FetchEnded, [&](QWidget* w) {
    const auto* label = Child<QLabel>(w, "fetchNote");
    note = label->text();
    shown = label->isVisible();
    artistReading = Child<QLineEdit>(w, "artistReadingEdit")->text();
    Click(w, "okButton");
  });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(Text(disc.GetTitle()), u"Live at Budokan"_s);
  // The credited artist's reading came with the release, and shows as a set one.
  QCOMPARE(artistReading, u"Examples, The"_s);
  QVERIFY(RUNOReadings::IsDiscArtistSet(disc));
  QCOMPARE(note, QString::fromUtf8("CDDB: 電子メール アドレスが設定されていないため問い合わせません。"));
  QVERIFY(shown);

  m_pSettings->SetCddbEmail(QStringLiteral("taro@example.jp"));
  m_pSettings->SetLookupOrder({{u"cddb"_s, true}});
  m_pSettings->SetDrive(Image("rock", kRockDisc));
  CModalScript again;
  again.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); }).Then(FetchEnded, [&](QWidget* w) {
    shown = Child<QLabel>(w, "fetchNote")->isVisible();
    Click(w, "okButton");
  });
  CRUNODisc other;
  QCOMPARE(Run(dlg, other, again), int(QDialog::Accepted));
  QVERIFY(again.Done());
  QCOMPARE(Text(other.GetTitle()), QString::fromUtf8("夜明けのアルバム"));
  QVERIFY(!shown);
}

// A fresh home: the sources in their default order and no e-mail address. The disc is filled
// from MusicBrainz, with no box on the way.
void TstDiscDlg::freshHomeFillsFromMusicBrainz() {
  CTestMbServer mb;
  WriteCddbConfig(*m_pDir, m_pServer->Url(), mb.Url());
  // An empty order stands for the default one. The check below pins that order and shows that it
  // includes a "cache" entry which the other tests never list.
  m_pSettings->SetLookupOrder({});
  m_pSettings->SetCddbEmail(QString());
  QCOMPARE(m_pSettings->GetLookupSources(), (QStringList{u"cdtext"_s, u"cache"_s, u"mb"_s, u"cddb"_s}));
  m_pSettings->SetDrive(Image("live", kLiveDisc));
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  FetchThenOk(script);
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(Text(disc.GetTitle()), u"Live at Budokan"_s);
  QCOMPARE(Text(disc.GetArtist()), u"The Examples"_s);
  QCOMPARE(disc.GetYear(), std::string("1989"));
  QCOMPARE(disc.GetTrackCount(), std::size_t(4));
  QCOMPARE(Text(disc.GetTrackAt(0)->GetTitle()), u"Second Set"_s);
  // The facts beyond the catalogue's fields, for the sidecar: only from a fetch of this run.
  CRUNOSidecar::Entry facts;
  // The facts have to be read before the dialog is given a disc again. The SetDisc call below
  // drops them, even though it passes the same disc, so facts from one fetch cannot be attached to
  // a later opening.
  QVERIFY(dlg.GetFetchedFacts(facts));
  QVERIFY(!facts.releaseId.empty());
  QCOMPARE(facts.barcode, std::string("5012345678900"));
  QCOMPARE(facts.source, std::string("mb"));
  dlg.SetDisc(&disc);
  QVERIFY(!dlg.GetFetchedFacts(facts));
  // The service was asked with the program's User-Agent.
  const std::vector<std::string> requests = mb.Requests();
  QVERIFY(!requests.empty());
  // rfind with position 0 matches only at the very start of the string, so this asks whether the
  // first request begins with "RUNO/".
  QVERIFY2(requests.front().rfind("RUNO/", 0) == 0, requests.front().c_str());
}

// "バーコードで検索" looks the typed barcode up in the MusicBrainz-like test server: several
// pressings under one barcode offer the one whose barcode is the disc's (ranked after another
// edition), a release of two discs offers each disc, a wrong check digit is refused before any
// request, a barcode no release has is said. The chosen one fills the dialog, its pressing shown.
void TstDiscDlg::barcodeSearch_data() {
  QTest::addColumn<QString>("barcode");
  QTest::addColumn<QStringList>("rows");      // each row's disc, country, catalogue number, barcode, tracks
  QTest::addColumn<int>("preselected");       // the row selected when the choice opens
  QTest::addColumn<int>("chosen");            // the row taken
  QTest::addColumn<QString>("box");           // the message instead of a choice
  QTest::addColumn<int>("requests");          // to the service
  QTest::addColumn<QStringList>("pressing");  // the catalogue number, country, disc and barcode shown after
  QTest::newRow("pressings") << u"4988002777006"_s
                             << QStringList{u"|JP|SKR-1001|4988002123452|3"_s, u"|JP|SKR-3003|4988002777006|3"_s,
                                            u"|TW|SKRT-3003|4988002777006|3"_s}
                             << 1 << 1 << QString() << 2
                             << QStringList{u"SKR-3003"_s, u"JP"_s, u"—"_s, u"4988002777006"_s};
  QTest::newRow("two discs, UPC-A") << u"0 75678 16412 5"_s
                                    << QStringList{u"1 / 2|US|ATL 6412-2|075678164125|4"_s,
                                                   u"2 / 2|US|ATL 6412-2|075678164125|4"_s}
                                    << 0 << 1 << QString() << 2
                                    << QStringList{u"ATL 6412-2"_s, u"US"_s, u"2 / 2"_s, u"075678164125"_s};
  QTest::newRow("wrong check digit") << u"4988002777007"_s << QStringList() << -1 << -1
                                     << u"バーコード「4988002777007」のチェック数字が合いません"_s << 0
                                     << QStringList();
  QTest::newRow("no release") << u"4006381333931"_s << QStringList() << -1 << -1
                              << u"該当するディスク情報が見つかりませんでした。"_s << 1 << QStringList();
}

void TstDiscDlg::barcodeSearch() {
  QFETCH(QString, barcode);
  QFETCH(QStringList, rows);
  QFETCH(int, preselected);
  QFETCH(int, chosen);
  QFETCH(QString, box);
  QFETCH(int, requests);
  QFETCH(QStringList, pressing);
  CTestMbServer mb;
  WriteCddbConfig(*m_pDir, m_pServer->Url(), mb.Url());
  m_pSettings->SetLookupOrder({});
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetMediaId("2a00a003");           // a disc the drive read before: its facts are kept by its id
  disc.AppendTrack().SetTitle("typed");  // no table of contents: a search gives the tracks
  CModalScript script;
  QStringList shown;
  int current = -2;
  bool noteShown = false;
  QString match;
  CSeenBox seen;
  QStringList after;
  // The command, or Enter in the field as a scanner ends what it types: the dialog stays.
  const bool byEnter = rows.size() == 2;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    auto* edit = Child<QLineEdit>(w, "barcodeEdit");
    edit->setText(barcode);
    if (byEnter)
      QTest::keyClick(edit, Qt::Key_Return);
    else
      Click(w, "barcodeSearchButton");
  });
  if (box.isEmpty()) {
    script.Then(IsNamed("cddbChooseDlg"), [&](QWidget* w) {
      // The disc, country, catalogue number, barcode and track count of each row.
      for (const QString& row : ChoiceRows(w)) {
        const QStringList cells = row.split(QLatin1Char('|'));
        shown << QStringList{cells[3], cells[6], cells[8], cells[9], cells[10]}.join(QLatin1Char('|'));
      }
      current = static_cast<CRUNOCddbChooseDlg*>(w)->GetCurrentRow();
      if (current >= 0) match = ChoiceRows(w)[current].split(QLatin1Char('|'))[11];
      noteShown = Child<QLabel>(w, "barcodeNote")->isVisible();
      auto* list = Child<QTreeWidget>(w, "discList");
      list->setCurrentItem(list->topLevelItem(chosen));
      Click(w, "okButton");
    });
  } else {
    script.Then(IsBox, Press(&seen));
  }
  script.Then(FetchEnded, [&](QWidget* w) {
    after = QStringList{Child<QLabel>(w, "catnoFact")->text(), Child<QLabel>(w, "countryFact")->text(),
                        Child<QLabel>(w, "mediumFact")->text(), Child<QLineEdit>(w, "barcodeEdit")->text()};
    Click(w, "okButton");
  });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(static_cast<int>(mb.Requests().size()), requests);
  CRUNOSidecar::Entry facts;
  if (!box.isEmpty()) {
    QVERIFY2(seen.text.startsWith(box), qPrintable(seen.text));
    // A barcode refused is the user's to fix; a barcode unknown to the service is news.
    QCOMPARE(seen.icon, requests == 0 ? QMessageBox::Warning : QMessageBox::Information);
    QCOMPARE(Text(disc.GetTitle()), QString());
    QCOMPARE(disc.GetTrackCount(), std::size_t(1));
    // The barcode typed is kept as typed, even one that is no barcode.
    QVERIFY(dlg.GetChangedFacts(facts));
    QCOMPARE(QString::fromStdString(facts.barcode), barcode);
    return;
  }
  QCOMPARE(shown, rows);
  QCOMPARE(current, preselected);
  QVERIFY(noteShown);
  QCOMPARE(match, CRUNOCddbChooseDlg::MatchText(RUNOChoiceRow::Match::barcode));
  QCOMPARE(after, pressing);
  QCOMPARE(Text(disc.GetTitle()), rows.size() == 3 ? QString::fromUtf8("港の灯") : u"Two Rooms"_s);
  QCOMPARE(disc.GetTrackCount(), std::size_t(rows.size() == 3 ? 3 : 4));
  QVERIFY(dlg.GetChangedFacts(facts));
  QCOMPARE(QString::fromStdString(facts.catalogNumber), pressing[0]);
  QCOMPARE(QString::fromStdString(facts.barcode), pressing[3]);
  QCOMPARE(facts.source, std::string("mb"));
}

// Without a drive, 取得 on a disc that has neither a table of contents nor a barcode but a
// title and artist searches by them: the candidates in the choice with their pressings, the one
// chosen read in full, the disc given its tracks.
void TstDiscDlg::fetchWithoutDriveSearchesByTitle() {
  CTestMbServer mb;
  WriteCddbConfig(*m_pDir, m_pServer->Url(), mb.Url());
  m_pSettings->SetLookupOrder({});
  m_pSettings->SetDrive(QString());
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetTitle(Cp932("港の灯"));
  disc.SetArtist(Cp932("青木 \"遥\""));
  CModalScript script;
  QStringList shown;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsNamed("cddbChooseDlg"),
            [&](QWidget* w) {
              for (const QString& row : ChoiceRows(w)) {
                const QStringList cells = row.split(QLatin1Char('|'));
                shown << QStringList{cells[5], cells[8], cells[9], cells[11]}.join(QLatin1Char('|'));
              }
              auto* list = Child<QTreeWidget>(w, "discList");
              list->setCurrentItem(list->topLevelItem(1));
              Click(w, "okButton");
            })
      .Then(FetchEnded, [](QWidget* w) { Click(w, "okButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  const QString close = CRUNOCddbChooseDlg::MatchText(RUNOChoiceRow::Match::fuzzy);
  QCOMPARE(shown, (QStringList{u"2001|SKR-1001|4988002123452|"_s + close, u"2005|SKR-2055|4988002123452|"_s + close}));
  QCOMPARE(disc.GetYear(), std::string("2005"));
  QCOMPARE(Text(disc.GetLabel()), u"SKR Records (SKR-2055)"_s);
  QCOMPARE(disc.GetTrackCount(), std::size_t(3));
  QVERIFY(!disc.GetTrackAt(0)->GetTitle().empty());
  const std::vector<std::string> asked = mb.Requests();
  QCOMPARE(asked.size(), std::size_t(2));
  QVERIFY2(asked[0].find("\t/ws/2/release?query=release%3A") != std::string::npos, asked[0].c_str());
  QVERIFY2(asked[1].find("\t/ws/2/release/11111111-aaaa-4aaa-8aaa-000000000002?") != std::string::npos,
           asked[1].c_str());
  // The disc had nothing to keep its facts by: the barcode of the release chosen is its id now.
  CRUNOSidecar::Entry facts;
  QVERIFY(dlg.GetChangedFacts(facts));
  QCOMPARE(facts.catalogNumber, std::string("SKR-2055"));
  QCOMPARE(disc.GetMediaId(), RUNOTakeInBarcodeMediaId("4988002123452"));
}

// A disc id that two pressings share: the choice opens on the one whose barcode is the disc's
// own, typed in the dialog or read from the CD as its catalogue number.
void TstDiscDlg::fetchPreselectsTheDiscsOwnBarcode_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("catalogue");  // the CD's
  QTest::addColumn<int>("preselected");
  QTest::newRow("neither") << QString() << QString() << 0;
  QTest::newRow("typed") << u"4988006654321"_s << QString() << 1;
  QTest::newRow("the CD's catalogue number") << QString() << u"4988006654321"_s << 1;
  QTest::newRow("typed over the CD's") << u"4988006123456"_s << u"4988006654321"_s << 0;
}

void TstDiscDlg::fetchPreselectsTheDiscsOwnBarcode() {
  QFETCH(QString, typed);
  QFETCH(QString, catalogue);
  QFETCH(int, preselected);
  CTestMbServer mb;
  WriteCddbConfig(*m_pDir, m_pServer->Url(), mb.Url());
  m_pSettings->SetLookupOrder({});
  // The table of contents 150 15000 30000 45000, whose disc id the server knows twice.
  const QString cue = Image("pressings", {14850, 15000, 15000});
  if (!catalogue.isEmpty())
    WriteFileBytes(cue.toStdString(), "CATALOG " + catalogue.toStdString() + "\n" + ReadFileBytes(cue.toStdString()));
  m_pSettings->SetDrive(cue);
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  int current = -2;
  script
      .Then(IsNamed("discDlg"),
            [&](QWidget* w) {
              Child<QLineEdit>(w, "barcodeEdit")->setText(typed);
              Click(w, "fetchButton");
            })
      .Then(IsNamed("cddbChooseDlg"),
            [&](QWidget* w) {
              current = static_cast<CRUNOCddbChooseDlg*>(w)->GetCurrentRow();
              QTest::keyClick(w, Qt::Key_Escape);
            })
      .Then(FetchEnded, [](QWidget* w) { Click(w, "cancelButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(current, preselected);
}

// Year, label and notes are edited beside the other fields; the sidecar's facts are shown
// read-only, the release id as a link to its MusicBrainz page; untouched fields keep their bytes.
void TstDiscDlg::everyFieldIsShownAndEdited() {
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetYear("1999");
  disc.SetLabel(Cp932("東芝EMI"));
  disc.SetNotes(Cp932("初回盤\r\n帯つき"));
  CModalScript script;
  QString year, label, notes, source, barcode, release, country, catno, medium;
  bool releaseEditable = true;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    year = Child<QLineEdit>(w, "yearEdit")->text();
    label = Child<QLineEdit>(w, "labelEdit")->text();
    notes = Child<QPlainTextEdit>(w, "notesEdit")->toPlainText();
    source = Child<QLabel>(w, "sourceFact")->text();
    barcode = Child<QLineEdit>(w, "barcodeEdit")->text();
    catno = Child<QLabel>(w, "catnoFact")->text();
    medium = Child<QLabel>(w, "mediumFact")->text();
    release = Child<QLabel>(w, "releaseFact")->text();
    country = Child<QLabel>(w, "countryFact")->text();
    releaseEditable = Child<QLabel>(w, "releaseFact")->textInteractionFlags().testFlag(Qt::TextEditable);
    Child<QLineEdit>(w, "labelEdit")->setText(u"EMIミュージック"_s);
    Click(w, "okButton");
  });
  dlg.SetSettings(m_pSettings.get());
  dlg.SetDisc(&disc);
  CRUNOSidecar::Entry facts;
  facts.releaseId = "8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01";
  facts.barcode = "4988006123456";
  facts.source = "mb";
  facts.country = "JP";
  facts.catalogNumber = "TOCP-1234";
  facts.medium = "2 / 3: ボーナス";
  dlg.SetFacts(facts);
  script.Start();
  QCOMPARE(dlg.exec(), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(year, u"1999"_s);
  QCOMPARE(label, QString::fromUtf8("東芝EMI"));
  QCOMPARE(notes, QString::fromUtf8("初回盤\n帯つき"));
  QCOMPARE(source, u"MusicBrainz"_s);
  QCOMPARE(barcode, u"4988006123456"_s);
  QCOMPARE(country, u"JP"_s);
  QCOMPARE(catno, u"TOCP-1234"_s);
  QCOMPARE(medium, u"2 / 3: ボーナス"_s);
  QVERIFY2(release.contains(u"href=\"https://musicbrainz.org/release/8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01\""_s),
           qPrintable(release));
  QVERIFY(!releaseEditable);
  QCOMPARE(Text(disc.GetLabel()), QString::fromUtf8("EMIミュージック"));
  // The untouched note keeps its line ends, the year its text.
  QCOMPARE(disc.GetNotes(), Cp932("初回盤\r\n帯つき"));
  QCOMPARE(disc.GetYear(), std::string("1999"));
  // An id that is no UUID is shown as text, no link made of it.
  QVERIFY(CRUNODiscDlg::ReleaseUrl("x\"><script>").isEmpty());
  QVERIFY(CRUNODiscDlg::ReleaseUrl("").isEmpty());
}

// No drive is set: "取得" offers the image/TOC chooser, and its Cancel ends the fetch quietly.
void TstDiscDlg::noDriveOffersTheImageChooser() {
  m_pSettings->SetDrive(QString());
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  // A disc with a title (or a barcode) but no table of contents is searched by it instead.
  disc.SetArtist(Cp932("元のアーチスト"));
  CModalScript script;
  QString shownArtist;
  bool chooserShown = false;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsNamed("tocSourceDlg"),
            [&](QWidget* w) {
              chooserShown = true;
              QTest::keyClick(w, Qt::Key_Escape);
            })
      .Then(FetchEnded, [&](QWidget* w) {
        shownArtist = Child<QLineEdit>(w, "artistEdit")->text();
        Click(w, "cancelButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QVERIFY(chooserShown);
  QCOMPARE(shownArtist, QString::fromUtf8("元のアーチスト"));
}

// With no drive, a disc image named in the chooser, an EAC log pasted into it, or the offsets
// typed: the fetch reads that and fills the disc from MusicBrainz.
void TstDiscDlg::imageOrTocFillsFromMusicBrainz_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("tracks");
  QTest::newRow("image file") << "image" << u"Live at Budokan"_s << 4;
  QTest::newRow("pasted EAC log") << "eac" << QString::fromUtf8("宴") << 11;
  QTest::newRow("rip log file") << "logfile" << QString::fromUtf8("宴") << 11;
  QTest::newRow("typed offsets") << "offsets" << u"Live at Budokan"_s << 4;
}

void TstDiscDlg::imageOrTocFillsFromMusicBrainz() {
  QFETCH(QString, given);
  QFETCH(QString, title);
  QFETCH(int, tracks);
  CTestMbServer mb;
  WriteCddbConfig(*m_pDir, m_pServer->Url(), mb.Url());
  m_pSettings->SetLookupOrder({});
  m_pSettings->SetCddbEmail(QString());
  const QString image = Image("live", kLiveDisc);
  m_pSettings->SetDrive(QString());
  const QString eacLog = QString::fromUtf8(RUNO_TEST_DATA "/riplog/eac.log");
  CRUNODiscDlg dlg;
  dlg.SetTocFileHook([&] { return given == u"image"_s ? image : eacLog; });
  CRUNODisc disc;
  CModalScript script;
  QString note;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "imageButton"); })
      .Then(IsNamed("tocSourceDlg"),
            [&](QWidget* w) {
              if (given == u"image"_s || given == u"logfile"_s) {
                Click(w, "browseButton");
              } else if (given == u"eac"_s) {
                QFile log(eacLog);
                QVERIFY(log.open(QIODevice::ReadOnly));
                Child<QPlainTextEdit>(w, "tocEdit")->setPlainText(QString::fromUtf8(log.readAll()));
              } else {
                Child<QPlainTextEdit>(w, "tocEdit")->setPlainText(u"150 20000 40000 60000 80000"_s);
              }
              note = Child<QLabel>(w, "tocNote")->text();
              Click(w, "okButton");
            })
      // The dialog again once the fetch has filled it: between the chooser's closing and the
      // fetch's start it is the active window too, not yet fetching, and an OK then is lost.
      .Then([](QWidget* w) { return FetchEnded(w) && !Child<QLineEdit>(w, "titleEdit")->text().isEmpty(); },
            [](QWidget* w) { Click(w, "okButton"); });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(Text(disc.GetTitle()), title);
  QCOMPARE(disc.GetTrackCount(), std::size_t(tracks));
  if (given == u"eac"_s || given == u"logfile"_s) {
    QCOMPARE(note, QString::fromUtf8("11 トラック、55:25 (EAC / XLD のログの表)"));
    QCOMPARE(disc.GetToc(),
             std::string("150 25803 53856 77559 103289 123659 142562 162871 189124 210727 235030 249553"));
    QCOMPARE(Text(disc.GetArtist()), QString::fromUtf8("凋叶棕"));
  }
  CRUNOSidecar::Entry facts;
  QVERIFY(dlg.GetFetchedFacts(facts));
  QCOMPARE(facts.source, std::string("mb"));
  QVERIFY(!facts.country.empty());
}

// The chooser reads the pasted text as it is typed and keeps OK from taking text that is no
// table of contents.
void TstDiscDlg::chooserSaysWhatTheTextGives() {
  CRUNOTocSourceDlg chooser;
  auto* edit = Child<QPlainTextEdit>(&chooser, "tocEdit");
  auto* note = Child<QLabel>(&chooser, "tocNote");
  edit->setPlainText(u"1 2 30000 150 15000"_s);
  QCOMPARE(note->text(), QString::fromUtf8("2 トラック、6:38 (MusicBrainz 形式のオフセット)"));
  edit->setPlainText(u"Range status and errors"_s);
  QVERIFY2(note->text().startsWith(QString::fromUtf8("目次 (TOC) を読み取れませんでした")), qPrintable(note->text()));
  chooser.show();
  Click(&chooser, "okButton");
  QVERIFY(chooser.isVisible());
  QCOMPARE(chooser.GetChoice(), CRUNOTocSourceDlg::Choice::none);
  edit->clear();
  Child<QLineEdit>(&chooser, "imageEdit")->setText(QString::fromStdString(m_pDir->File("absent.cue")));
  Click(&chooser, "okButton");
  QVERIFY(chooser.isVisible());
  QVERIFY(note->text().contains(u"absent.cue"_s));
  chooser.reject();
}

void TstDiscDlg::coverNoteFitsAtEveryLength_data() {
  QTest::addColumn<QString>("note");
  QTest::addColumn<bool>("elided");
  QTest::newRow("short") << QString::fromUtf8("Cover Art Archive にこのディスクのカバーはありません。") << false;
  QTest::newRow("failure with its detail")
      << QString::fromUtf8(
             "カバーを取得できませんでした: Cover Art Archive サーバ coverartarchive.org が見つかりません。"
             "ネットワークの接続を確認してください。\n(Couldn't resolve host name)")
      << false;
  QTest::newRow("long address") << QStringLiteral("https://coverartarchive.org/release/") + QString(200, u'x') << true;
  QTest::newRow("very long") << QString::fromUtf8("カバーを取得できませんでした。").repeated(20) << true;
}

// The note below the cover stays within the cover's column at every length: its lines fit the
// width, at most kCoverNoteLines of them, the rest elided with the whole text as the tooltip; the cover
// commands stay clear of the cover's frame and of each other.
void TstDiscDlg::coverNoteFitsAtEveryLength() {
  QFETCH(QString, note);
  QFETCH(bool, elided);
  CRUNODiscDlg dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  dlg.SetCoverNote(note);
  QLabel* label = dlg.GetCoverNote();
  const QStringList lines = label->text().split(u'\n');
  QVERIFY(lines.size() <= CRUNODiscDlg::kCoverNoteLines);
  for (const QString& line : lines)
    QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->width(), qPrintable(line));
  QCOMPARE(label->toolTip().isEmpty(), !elided);
  if (elided) QCOMPARE(label->toolTip(), note);
  if (elided) QVERIFY(lines.last().endsWith(QChar(0x2026)));
  // Laid out again with the note: the cover, its buttons and the note do not overlap, and the
  // note stays inside the dialog.
  dlg.adjustSize();
  QCoreApplication::processEvents();
  QRect above = dlg.GetCoverLabel()->geometry();
  for (const char* name : {"coverSetButton", "coverRemoveButton", "coverFetchButton"}) {
    const QRect button = Child<QPushButton>(&dlg, name)->geometry();
    QVERIFY2(button.top() > above.bottom(), name);
    above = button;
  }
  QVERIFY(label->geometry().top() > above.bottom());
  QVERIFY(dlg.rect().contains(label->geometry()));
  QVERIFY(label->height() >= label->sizeHint().height());
}

void TstDiscDlg::everySourceIsAskedWhenSet_data() {
  QTest::addColumn<bool>("all");
  QTest::newRow("first source that answers") << false;
  QTest::newRow("every source") << true;
}

void TstDiscDlg::everySourceIsAskedWhenSet() {
  QFETCH(bool, all);
  CTestMbServer mb;
  WriteCddbConfig(*m_pDir, m_pServer->Url(), mb.Url());
  // CDDB comes first and knows the rock disc. MusicBrainz is therefore reached only when the
  // dialog is set to ask every source, and this is what the two rows tell apart.
  m_pSettings->SetLookupOrder({{u"cddb"_s, true}, {u"mb"_s, true}, {u"cdtext"_s, false}});
  m_pSettings->SetCddbEmail(u"taro@example.jp"_s);
  m_pSettings->SetLookupAll(all);
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  FetchThenOk(script);
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  // CDDB knows the disc; MusicBrainz, asked after it, does not: the one candidate fills it.
  QCOMPARE(Text(disc.GetTitle()), QString::fromUtf8("夜明けのアルバム"));
  // With `all` false the MusicBrainz server must have seen no request, so true is compared with
  // true. With `all` true it must have seen at least one, so false is compared with false.
  QCOMPARE(mb.Requests().empty(), !all);
}

void TstDiscDlg::addressSetBetweenOpeningsIsUsed() {
  WriteConfigWithUser(*m_pDir, m_pServer->Url(), "");
  CRUNODiscDlg dlg;  // one dialog for every disc, as the frame keeps it
  CRUNODisc first, second;
  CModalScript before;
  CSeenBox seen;
  before.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsBox, Press(&seen))
      .Then(IsNamed("cddbEditDlg"), [](QWidget* w) { Click(w, "cancelButton"); })
      .Then(FetchEnded, [](QWidget* w) { Click(w, "okButton"); });
  QCOMPARE(Run(dlg, first, before), int(QDialog::Accepted));
  QVERIFY(before.Done());
  // No address yet: CDDB was not asked, so nothing was found, and the box says why.
  QCOMPARE(seen.text, QString::fromUtf8("該当するディスク情報が見つかりませんでした。\n\nCDDB: 電子メール "
                                        "アドレスが設定されていないため問い合わせません。"));
  QVERIFY(first.GetTitle().empty());

  m_pSettings->SetCddbEmail(QStringLiteral("taro@example.jp"));  // as the options dialog leaves it
  CModalScript after;
  FetchThenOk(after);
  QCOMPARE(Run(dlg, second, after), int(QDialog::Accepted));
  QVERIFY(after.Done());
  QCOMPARE(Text(second.GetTitle()), QString::fromUtf8("夜明けのアルバム"));
}

void TstDiscDlg::cancelAfterFetch() {
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetTitle(Cp932("元のタイトル"));
  disc.SetGenre(Cp932("ジャズ"));
  CModalScript script;
  QString fetchedTitle;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsNamed("progressDlg"), [](QWidget*) {})
      .Then(FetchEnded, [&](QWidget* w) {
        fetchedTitle = Child<QLineEdit>(w, "titleEdit")->text();
        Click(w, "cancelButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  QVERIFY(script.Done());
  QCOMPARE(fetchedTitle, QString::fromUtf8("夜明けのアルバム"));
  // The fetched values were visible in the dialog, yet Cancel must leave the caller's disc alone:
  // old title and genre, no media id, no tracks. The dialog therefore has to fetch into a disc of
  // its own and copy it over only on OK.
  QCOMPARE(Text(disc.GetTitle()), QString::fromUtf8("元のタイトル"));
  QCOMPARE(Text(disc.GetGenre()), QString::fromUtf8("ジャズ"));
  QVERIFY(disc.GetMediaId().empty());
  QCOMPARE(disc.GetTrackCount(), std::size_t(0));
}

void TstDiscDlg::escapeCancelsAHungLookup_data() {
  QTest::addColumn<bool>("closeBox");
  QTest::newRow("Esc") << false;
  QTest::newRow("close request") << true;
}

void TstDiscDlg::escapeCancelsAHungLookup() {
  QFETCH(bool, closeBox);
  CSilentCddbServer server;
  QVERIFY(server.IsListening());
  WriteCddbConfig(*m_pDir, server.Url());
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  disc.SetTitle(Cp932("元のタイトル"));
  disc.SetGenre(Cp932("ジャズ"));
  auto track = std::make_unique<CRUNOTrack>();
  track->SetTitle("only");
  disc.AddTrack(std::move(track));
  CModalScript script;
  QStringList before, after;
  auto fields = [](QWidget* w) {
    auto* list = Child<QTableWidget>(w, "trackList");
    QStringList texts{Child<QLineEdit>(w, "artistEdit")->text(), Child<QLineEdit>(w, "titleEdit")->text(),
                      Child<QComboBox>(w, "genreCombo")->currentText(),
                      Child<QComboBox>(w, "languageCombo")->currentText(), QString::number(list->rowCount())};
    // Cells without an item count as empty text. With the one track of this test the list holds
    // the four fields, the row count and three cells, eight strings in all, so a track added or
    // lost by the cancelled fetch shows up too.
    for (int row = 0; row < list->rowCount(); ++row)
      for (int column = 0; column < list->columnCount(); ++column)
        texts << (list->item(row, column) ? list->item(row, column)->text() : QString());
    return texts;
  };
  QElapsedTimer sinceCancel;
  qint64 nClosedAfterMs = -1;
  bool bInLookup = false;
  script
      .Then(IsNamed("discDlg"),
            [&](QWidget* w) {
              // Typed but not yet confirmed: a cancelled fetch leaves this too.
              Child<QLineEdit>(w, "artistEdit")->setText(QStringLiteral("typed artist"));
              before = fields(w);
              Click(w, "fetchButton");
            })
      // Cancelled while the look-up waits for the server.
      .Then([&](QWidget* w) { return w->objectName() == QLatin1String("progressDlg") && server.Connections() > 0; },
            [&](QWidget* w) {
              bInLookup = true;
              // Started just before the cancel and read when the script sees the disc dialog
              // again, so the time includes everything the user would wait for.
              sinceCancel.start();
              if (closeBox)
                w->close();
              else
                QTest::keyClick(w, Qt::Key_Escape);
            })
      .Then(FetchEnded, [&](QWidget* w) {
        nClosedAfterMs = sinceCancel.elapsed();
        after = fields(w);
        Click(w, "cancelButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Rejected));
  // Checked before the time limit: had the last step not run, nClosedAfterMs would still be -1 and
  // would pass the comparison below.
  QVERIFY(script.Done());  // no message box came up on the way
  QVERIFY(bInLookup);
  QVERIFY2(nClosedAfterMs <= kCancelBoundMs, qPrintable(QStringLiteral("closed after %1 ms").arg(nClosedAfterMs)));
  QVERIFY(!dlg.GetProgressDlg()->isVisible());
  QCOMPARE(after, before);
  QCOMPARE(before.at(0), QStringLiteral("typed artist"));
  // A cancelled fetch leaves no trace even in the dialog's own disc. That is stricter than for a
  // failed one, which keeps the media id it read from the CD, as
  // typedTextStaysWhenNothingIsFetched checks.
  QVERIFY(dlg.GetWorkingDisc().GetMediaId().empty());
  QCOMPARE(dlg.GetWorkingDisc().GetTrackCount(), std::size_t(1));
  QCOMPARE(Text(disc.GetTitle()), QString::fromUtf8("元のタイトル"));

  // The dialog fetches normally again afterwards.
  WriteCddbConfig(*m_pDir, m_pServer->Url());
  // A new dialog in the same process with the same settings, so anything the cancelled look-up
  // left behind outside the first dialog would show here.
  CRUNODiscDlg again;
  CRUNODisc fresh;
  CModalScript second;
  FetchThenOk(second);
  QCOMPARE(Run(again, fresh, second), int(QDialog::Accepted));
  QVERIFY(second.Done());
  QCOMPARE(Text(fresh.GetTitle()), QString::fromUtf8("夜明けのアルバム"));
}

void TstDiscDlg::sigtermDuringAHungLookupEndsTheProgram() {
  CSilentCddbServer server;
  QVERIFY(server.IsListening());
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Starts this same test executable again. main recognises the option and runs RunFetchUntilQuit
  // in place of the tests. A separate process is needed because the signal would otherwise end the
  // test run itself.
  program.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--fetch-until-quit"), QString::fromStdString(server.Url())});
  QVERIFY(program.waitForStarted());
  // The look-up is waiting for the server.
  QTRY_VERIFY_WITH_TIMEOUT(server.Connections() > 0, 20000);
  QByteArray output;
  // Connected before the signal is sent, so that no output is missed. The waiting macros below
  // keep the event loop running, and it is this that delivers the output.
  QObject::connect(&program, &QProcess::readyReadStandardOutput, &program,
                   [&] { output += program.readAllStandardOutput(); });
  program.terminate();  // SIGTERM
  QTRY_VERIFY_WITH_TIMEOUT(output.contains("quit"), kCancelBoundMs);
  // Then the process ends normally, through the handler, long before the transfer timeout.
  QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 10000);
  // A process killed by the signal's default action would be reported as a crash. A normal exit
  // with code 0 shows that the program caught the signal and left through its usual shutdown.
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(program.exitCode(), 0);
}

void TstDiscDlg::retitleTrack() {
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  for (const char* title : {"one", "two"}) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetTitle(title);
    track->SetTime("03:00");
    disc.AddTrack(std::move(track));
  }
  CModalScript script;
  QString rowText;
  script
      .Then(IsNamed("discDlg"),
            [](QWidget* w) {
              auto* list = Child<QTableWidget>(w, "trackList");
              list->selectRow(1);
              // Sends the list's own signal in place of a simulated mouse double-click, so the
              // test does not depend on where the row is drawn. The row is selected first, as a
              // real double-click would do.
              emit list->cellDoubleClicked(1, 1);
            })
      .Then(IsNamed("trackDlg"),
            [](QWidget* w) {
              Child<QLineEdit>(w, "titleEdit")->setText(QString::fromUtf8("二曲目"));
              Click(w, "okButton");
            })
      .Then(IsNamed("discDlg"), [&](QWidget* w) {
        rowText = Child<QTableWidget>(w, "trackList")->item(1, 1)->text();
        Click(w, "okButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(rowText, QString::fromUtf8("二曲目"));
  auto pos = disc.GetFirstTrackPosition();
  // The first track is checked as well, to show that the new title went to the selected row only.
  QCOMPARE(disc.GetNext(pos)->GetTitle(), std::string("one"));
  QCOMPARE(Text(disc.GetNext(pos)->GetTitle()), QString::fromUtf8("二曲目"));
}

void TstDiscDlg::editedArtistWins() {
  CRUNODiscDlg dlg;
  CRUNODisc disc;
  CModalScript script;
  script.Then(IsNamed("discDlg"), [](QWidget* w) { Click(w, "fetchButton"); })
      .Then(IsNamed("progressDlg"), [](QWidget*) {})
      .Then(FetchEnded, [](QWidget* w) {
        auto* artist = Child<QLineEdit>(w, "artistEdit");
        // Typing adds to what the field holds, so the fetched artist has to be cleared first or
        // the result would be both names together.
        artist->clear();
        QTest::keyClicks(artist, QStringLiteral("My Artist"));
        Click(w, "okButton");
      });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(disc.GetArtist(), std::string("My Artist"));
  QCOMPARE(Text(disc.GetTitle()), QString::fromUtf8("夜明けのアルバム"));
}

void TstDiscDlg::comboText_data() {
  QTest::addColumn<QString>("genre");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<int>("entries");
  // Both "Rockabilly" and "Rock" begin with this text, and the list given in the test has
  // "Rockabilly" first. The whole entry must still win over the earlier one that only starts the
  // same way.
  QTest::newRow("Rock") << "Rock"
                        << "Rock" << 3;
  QTest::newRow("letter case") << "rock"
                               << "Rock" << 3;
  QTest::newRow("prefix") << "Rocka"
                          << "Rockabilly" << 3;
  // A text that matches no entry is added to the list, so the count goes from 3 to 4, and the disc
  // keeps its genre.
  QTest::newRow("no entry begins with it") << "Jazz"
                                           << "Jazz" << 4;
}

void TstDiscDlg::comboText() {
  QFETCH(QString, genre);
  QFETCH(QString, shown);
  QFETCH(int, entries);
  CRUNODiscDlg dlg;
  dlg.SetCddbControl(std::make_unique<CListControl>(
      std::vector<CRUNOCddbList::Entry>{{"rockabilly", "Rockabilly"}, {"rock", "Rock"}, {"pop", "Pop"}}));
  CRUNODisc disc;
  disc.SetGenre(genre.toStdString());
  CModalScript script;
  QString current;
  int count = 0;
  script.Then(IsNamed("discDlg"), [&](QWidget* w) {
    auto* combo = Child<QComboBox>(w, "genreCombo");
    current = combo->currentText();
    count = combo->count();
    Click(w, "okButton");
  });
  QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
  QVERIFY(script.Done());
  QCOMPARE(current, shown);
  QCOMPARE(count, entries);
  // Left as shown, the record keeps its own text.
  QCOMPARE(QString::fromStdString(disc.GetGenre()), genre);
  // An entry chosen is stored as the entry's text.
  CModalScript choose;
  choose.Then(IsNamed("discDlg"), [&](QWidget* w) {
    auto* combo = Child<QComboBox>(w, "genreCombo");
    combo->setCurrentIndex(combo->findText(QStringLiteral("Pop")));
    Click(w, "okButton");
  });
  QCOMPARE(Run(dlg, disc, choose), int(QDialog::Accepted));
  QCOMPARE(QString::fromStdString(disc.GetGenre()), QStringLiteral("Pop"));
}

void TstDiscDlg::reusedForEveryDisc() {
  CRUNODiscDlg dlg;
  int genres[2] = {0, 0};
  QString titles[2];
  for (int i = 0; i < 2; ++i) {
    CRUNODisc disc;
    disc.SetTitle(i == 0 ? "first" : "second");
    disc.SetLanguage(Cp932("日本語"));
    CModalScript script;
    script.Then(IsNamed("discDlg"), [&, i](QWidget* w) {
      // Counted on each opening: a dialog that filled its list again without emptying it would
      // show twice as many genres the second time. The last check compares the count with the
      // catalogue's own list as well, so an equal but wrong number in both runs is caught.
      genres[i] = Child<QComboBox>(w, "genreCombo")->count();
      titles[i] = Child<QLineEdit>(w, "titleEdit")->text();
      Click(w, "okButton");
    });
    QCOMPARE(Run(dlg, disc, script), int(QDialog::Accepted));
    QCOMPARE(Text(disc.GetLanguage()), QString::fromUtf8("日本語"));
  }
  QCOMPARE(titles[0], QStringLiteral("first"));
  QCOMPARE(titles[1], QStringLiteral("second"));
  QCOMPARE(genres[1], genres[0]);
  QCOMPARE(genres[0], CRUNOCddbList::Genres().GetCount());
}

void TstDiscDlg::messageBoxes_data() {
  QTest::addColumn<int>("kind");  // 0 numbered, 1 MCI
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("icon");
  QTest::addColumn<bool>("twoButtons");
  // A failure is captioned "エラー" with the warning icon, a report "情報" with the information icon.
  const int W = QMessageBox::Warning, I = QMessageBox::Information;
  for (auto [code, icon] : std::vector<std::pair<int, int>>{
           {11, W}, {12, W}, {13, W}, {22, W}, {23, W}, {35, I}, {36, W}, {41, I}, {24, W}})
    QTest::addRow("error %d", code) << 0 << code << icon << (code == 41);
  for (auto [code, icon] : std::vector<std::pair<int, int>>{{21, W}, {31, W}, {32, W}, {33, W}, {34, W}, {99, W}})
    QTest::addRow("mci %d", code) << 1 << code << icon << false;
}

void TstDiscDlg::messageBoxes() {
  QFETCH(int, kind);
  QFETCH(int, code);
  QFETCH(int, icon);
  QFETCH(bool, twoButtons);
  QWidget owner;
  CRUNOMessageBox boxes(&owner);
  const RUNOMessage message =
      kind == 0 ? CRUNOErrorReporter::ErrorMessage(code) : CRUNOErrorReporter::MciErrorMessage(code, 263);
  CModalScript script;
  CSeenBox seen;
  QWidget* parent = nullptr;
  const auto pressed = twoButtons ? QMessageBox::Cancel : QMessageBox::Ok;
  script.Then(IsBox, [&, pressed](QWidget* w) {
    parent = w->parentWidget();
    Press(&seen, pressed)(w);
  });
  script.Start();
  const int answer = boxes.ShowMessage(message);
  QVERIFY(script.Done());
  QCOMPARE(seen.caption, QString::fromUtf8(icon == QMessageBox::Information ? "情報" : "エラー"));
  QCOMPARE(seen.text, QString::fromStdString(message.text));
  QCOMPARE(int(seen.icon), icon);
  QCOMPARE(seen.buttons,
           twoButtons ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(parent, &owner);
  QCOMPARE(answer, int(twoButtons ? answerCancel : answerOK));
}

// The CDDB editor's fields take the focus in the order they stand, top to bottom.
void TstDiscDlg::editorTabGoesTopToBottom() {
  CRUNOCddbEditDlg dlg;
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  QVERIFY(QTest::qWaitForWindowActive(&dlg));
  dlg.findChild<QLineEdit*>(QStringLiteral("artistEdit"))->setFocus();
  QStringList order;
  for (int i = 0; i < 9; ++i) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    order << focus->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  QCOMPARE(order, (QStringList{u"artistEdit"_s, u"titleEdit"_s, u"genreCombo"_s, u"categoryCombo"_s, u"languageCombo"_s,
                               u"labelEdit"_s, u"yearEdit"_s, u"notesEdit"_s, u"trackTable"_s}));
}

int main(int argc, char** argv) {
  // Has to come before anything else: the child process sets up its own home and application
  // object, a process can have only one of the latter, and Qt Test would reject the unknown
  // option. The count of three guarantees the address that RunFetchUntilQuit reads from argv[2].
  if (argc == 3 && std::string_view(argv[1]) == "--fetch-until-quit") return RunFetchUntilQuit(argc, argv);
  CTestHome home;
  QApplication app(argc, argv);
  TstDiscDlg test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_discdlg.moc"
