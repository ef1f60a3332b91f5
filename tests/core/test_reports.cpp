/*
 * Checks the figures counted over a tree of artists and discs, and the CSV and HTML files written
 * from it. A test builds its tree in memory, from the ReportsCatalogue fixture or by hand, and
 * runs the collector or an exporter on it. Both take the catalogue's root, which the paths are
 * counted from, and the artist to start at, so a subtree keeps its full paths. Texts start as
 * UTF-8 literals, are mostly stored as code page 932 and must come out as UTF-8 again. Exported
 * files go to a temporary folder and are compared byte for byte or searched for fragments. The
 * last tests run the exporters from one shared table against writes that must fail.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunoshownorder.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "runotestsupport.h"

namespace {

std::string Cp932(const char* utf8) { return RUNOCodec::Utf8ToCp932(utf8); }

// The empty defaults let a test name only the fields it cares about. Designated initializers must
// follow the order of declaration, so moving a field here breaks the calls that name it together
// with its neighbours.
struct DiscTexts {
  const char* title = "";
  const char* artist = "";
  const char* genre = "";
  const char* language = "";
  const char* label = "";
  const char* year = "";
  const char* mediaId = "";
  const char* toc = "";
  const char* notes = "";
};

// A disc with the texts (UTF-8, stored as CP932) and tracks {index, title, time}.
CRUNODisc* AddDisc(CRUNOArtist& artist, const DiscTexts& texts,
                   std::initializer_list<std::initializer_list<const char*>> tracks = {}) {
  auto disc = std::make_unique<CRUNODisc>(&artist);
  disc->SetTitle(Cp932(texts.title));
  disc->SetArtist(Cp932(texts.artist));
  disc->SetGenre(Cp932(texts.genre));
  disc->SetLanguage(Cp932(texts.language));
  disc->SetLabel(Cp932(texts.label));
  disc->SetYear(Cp932(texts.year));
  // The media ID and the table of contents are passed on without conversion, so they have to be
  // plain ASCII here.
  disc->SetMediaId(texts.mediaId);
  disc->SetToc(texts.toc);
  disc->SetNotes(Cp932(texts.notes));
  for (const auto& t : tracks) {
    CRUNOTrack& track = disc->AppendTrack();
    // Each inner list must hold all three texts, because they are read by position with no check
    // of the length.
    const char* const* f = t.begin();
    track.SetIndex(Cp932(f[0]));
    track.SetTitle(Cp932(f[1]));
    track.SetTime(Cp932(f[2]));
  }
  // The pointer has to be taken before the move, which leaves the unique_ptr null. The artist owns
  // the disc from then on, so the returned pointer is good only while the artist keeps it.
  CRUNODisc* raw = disc.get();
  artist.AddDisc(std::move(disc));
  return raw;
}

// ---- Track times ----------------------------------------------------------------------------

struct TimeCase {
  const char* text;  // CP932 bytes
  // 0 stands both for a real "0:00" and for a text that is not a time, so the result alone cannot
  // tell the two apart.
  std::uint64_t seconds;
};

class TrackSeconds : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TrackSeconds, ReadsMinutesAndSeconds) {
  EXPECT_EQ(RUNOTrackSeconds(GetParam().text), GetParam().seconds) << '"' << GetParam().text << '"';
}

// Accepted are blanks around the text, digits for the minutes, a colon and exactly two digits from
// 00 to 59: "74:12" is 74 * 60 + 12 = 4452. Minutes may pass 59 since there is no hours part. Nine
// digits of minutes are read and ten are refused; the largest case, 59999999999 seconds, no longer
// fits 32 bits, hence the 64-bit result.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackSeconds,
    ::testing::Values(TimeCase{"03:00", 180}, TimeCase{"3:05", 185}, TimeCase{"0:00", 0}, TimeCase{"00:59", 59},
                      TimeCase{"74:12", 4452}, TimeCase{"120:05", 7205}, TimeCase{" 3:05 ", 185},
                      TimeCase{"\t4:00", 240}, TimeCase{"999999999:59", 999999999ull * 60 + 59},
                      // Not minutes:seconds: counted as nothing.
                      TimeCase{"3:7", 0}, TimeCase{"3:007", 0}, TimeCase{"-1:00", 0}, TimeCase{"+1:00", 0},
                      TimeCase{"1:60", 0}, TimeCase{"1:99", 0}, TimeCase{"1:5a", 0}, TimeCase{":30", 0},
                      TimeCase{"3:", 0}, TimeCase{"3", 0}, TimeCase{"", 0}, TimeCase{"   ", 0}, TimeCase{"1:02:03", 0},
                      TimeCase{"3: 05", 0}, TimeCase{"3 :05", 0}, TimeCase{"3.05", 0}, TimeCase{"1234567890:00", 0},
                      // Full-width digits and colon in CP932 (３：０５).
                      TimeCase{"\x82\x52\x81\x46\x82\x4f\x82\x54", 0}));

// ---- Statistics -----------------------------------------------------------------------------

// CD (1 disc of its own)
//   A (3 discs), A/B (1), C (3), D (none), E ①～ (2)
class ReportsCatalogue : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so a test may rename artists or add discs
  // without disturbing the others. The figures expected below depend on every disc here: a change
  // to one moves several totals at once.
  void SetUp() override {
    m_root.SetName("CD");
    AddDisc(m_root, {.title = "Root", .genre = "Rock", .year = "1999"}, {{"1", "r", "10:00"}});
    m_pA = AddArtistUtf8(m_root, "A");
    m_pB = AddArtistUtf8(*m_pA, "B");
    m_pC = AddArtistUtf8(m_root, "C");
    m_pD = AddArtistUtf8(m_root, "D");
    m_pE = AddArtistUtf8(m_root, "E ①～");
    // The second time lacks a digit in its seconds, so the track is counted but adds no time.
    // "1:60" in b1 and "-1:00" in e1 serve the same purpose.
    AddDisc(*m_pA, {.title = "a1", .genre = "Rock", .language = "日本語", .year = "1999"},
            {{"1", "x", "03:00"}, {"2", "y", "3:7"}});
    AddDisc(*m_pA, {.title = "a2", .genre = "ジャンル①", .year = "2001"}, {{"1", "x", "74:12"}});
    AddDisc(*m_pA, {.title = "a3", .language = "English", .year = ""});
    AddDisc(*m_pB, {.title = "b1", .genre = "Rock", .language = "日本語", .year = "1999"},
            {{"1", "x", "1:60"}, {"2", "y", "0:30"}});
    AddDisc(*m_pC, {.title = "c1", .genre = "Jazz", .year = "1985"});
    AddDisc(*m_pC, {.title = "c2", .genre = "Jazz", .year = "1985"});
    AddDisc(*m_pC, {.title = "c3", .genre = "", .year = "1985"});
    AddDisc(*m_pE, {.title = "e1", .genre = "Jazz"}, {{"1", "x", "-1:00"}});
    AddDisc(*m_pE, {.title = "e2", .genre = "Jazz"});
  }

  // The root owns the whole tree; the pointers after it only refer to artists inside it and must
  // not be deleted.
  CRUNOArtist m_root;
  CRUNOArtist* m_pA = nullptr;
  CRUNOArtist* m_pB = nullptr;
  CRUNOArtist* m_pC = nullptr;
  CRUNOArtist* m_pD = nullptr;
  CRUNOArtist* m_pE = nullptr;
};

using Counts = std::vector<std::pair<std::string, std::size_t>>;

// Reduces the ranking to path and count so that it can be compared with a literal list. The artist
// pointers are checked separately where they matter.
std::vector<std::pair<std::string, std::size_t>> TopOf(const RUNOStatistics& stats) {
  std::vector<std::pair<std::string, std::size_t>> top;
  for (const auto& t : stats.topArtists) top.emplace_back(t.path, t.discs);
  return top;
}

TEST_F(ReportsCatalogue, StatisticsOfTheWholeCatalogue) {
  const RUNOStatistics stats = RUNOCollectStatistics(m_root, m_root);
  // The artist at which counting starts is not counted itself, although its own discs are: five
  // artists lie below the root, and the ten discs include the root's one.
  EXPECT_EQ(stats.artists, 5u);
  EXPECT_EQ(stats.discs, 10u);
  EXPECT_EQ(stats.tracks, 7u);
  // 10:00 + 03:00 + 74:12 + 0:30; "3:7", "1:60" and "-1:00" count nothing.
  EXPECT_EQ(stats.seconds, 600u + 180u + 4452u + 30u);
  // Discs without a year or genre count under "", keys (as shown, UTF-8) in byte order.
  EXPECT_EQ(stats.byYear, (Counts{{"", 3}, {"1985", 3}, {"1999", 3}, {"2001", 1}}));
  EXPECT_EQ(stats.byGenre, (Counts{{"", 2}, {"Jazz", 4}, {"Rock", 3}, {"ジャンル①", 1}}));
  EXPECT_EQ(stats.byLanguage, (Counts{{"", 7}, {"English", 1}, {"日本語", 2}}));
  // Ties in dump order: the root before its artists, A before C, B (inside A) before C.
  EXPECT_EQ(TopOf(stats), (Counts{{"A", 3}, {"C", 3}, {"E ①～", 2}, {"", 1}, {"A/B", 1}}));
  EXPECT_EQ(stats.topArtists[0].artist, m_pA);
  EXPECT_EQ(stats.topArtists[3].artist, &m_root);
}

TEST_F(ReportsCatalogue, StatisticsOfASubtreeKeepTheirPathsFromTheRoot) {
  const RUNOStatistics stats = RUNOCollectStatistics(m_root, *m_pA);
  // Only B counts, as A is the starting point, yet the ranking below has "A/B" and not "B" because
  // paths are still built from the first argument.
  EXPECT_EQ(stats.artists, 1u);
  EXPECT_EQ(stats.discs, 4u);
  EXPECT_EQ(stats.tracks, 5u);
  EXPECT_EQ(stats.seconds, 180u + 4452u + 30u);
  EXPECT_EQ(stats.byYear, (Counts{{"", 1}, {"1999", 2}, {"2001", 1}}));
  EXPECT_EQ(TopOf(stats), (Counts{{"A", 3}, {"A/B", 1}}));

  // Without discs the lists stay empty; there is no entry with a count of 0.
  const RUNOStatistics empty = RUNOCollectStatistics(m_root, *m_pD);
  EXPECT_EQ(empty.artists, 0u);
  EXPECT_EQ(empty.discs, 0u);
  EXPECT_TRUE(empty.byYear.empty());
  EXPECT_TRUE(empty.topArtists.empty());
}

TEST(ReportsStatistics, TopArtistsAreTheTenWithMostDiscsTiesInDumpOrder) {
  CRUNOArtist root;
  // Disc counts of the artists in the order they are added. Every third one goes below the
  // one before it; the last goes below the first, so in dump order it comes second.
  const std::size_t counts[] = {1, 4, 0, 2, 4, 1, 3, 2, 5, 1, 2, 0, 4, 1};
  std::vector<CRUNOArtist*> artists;
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    // Index 2 goes below 1, 5 below 4, 8 below 7 and 11 below 10. Index 13 would otherwise land
    // under the root, since 13 % 3 is 1. The parent is always in the vector already, because it
    // has a smaller index.
    CRUNOArtist& parent = i == 13 ? *artists[0] : i % 3 == 2 ? *artists[i - 1] : root;
    CRUNOArtist* artist = AddArtistUtf8(parent, std::to_string(i).c_str());
    for (std::size_t d = 0; d < counts[i]; ++d) AddDisc(*artist, {.title = "t"});
    artists.push_back(artist);
  }
  const RUNOStatistics stats = RUNOCollectStatistics(root, root);
  EXPECT_EQ(stats.artists, 14u);
  // Of the four with one disc, "0" and "0/13" come first in dump order; "4/5" and "9" are out.
  EXPECT_EQ(
      TopOf(stats),
      (Counts{
          {"7/8", 5}, {"1", 4}, {"4", 4}, {"12", 4}, {"6", 3}, {"3", 2}, {"7", 2}, {"10", 2}, {"0", 1}, {"0/13", 1}}));
  // The last place goes to the artist added last, which shows that ties follow the position in the
  // tree and not the order of creation.
  EXPECT_EQ(stats.topArtists[9].artist, artists[13]);
}

// ---- CSV --------------------------------------------------------------------------------------

TEST_F(ReportsCatalogue, CsvPerDiscQuotesWhereNeededAndConverts) {
  // A tree of its own hides the fixture's, so that the whole file can be written out below.
  CRUNOArtist root;
  root.SetName("CD");
  CRUNOArtist* artist = AddArtistUtf8(root, "Sato, \"Jr\"");
  CRUNOArtist* nested = AddArtistUtf8(*artist, "①～");
  AddDisc(*nested,
          {.title = "青い空 ～ Blue",
           .artist = "a\"b",
           .genre = "J-Pop",
           .language = "日本語",
           .label = "L,1",
           .year = "1999",
           .mediaId = "0a0b0c0d",
           .toc = "150 200 300",
           .notes = "kept, \"quoted\"\nover two lines"},
          {{"1", "x", "03:00"}, {"2", "y", "1:05"}});
  // A lone carriage return or line feed is enough to require quotes, even without a comma or
  // quotation mark in the cell.
  AddDisc(*artist, {.title = "two\nlines", .artist = "cr\rhere"});
  CTempDir dir;
  RUNOExportCsv(root, root, RUNOCsvRows::kPerDisc, dir.File("d.csv"));
  // The file starts with a UTF-8 byte order mark. Rows end in CR LF, while line breaks inside a
  // quoted cell stay as stored. Quotation marks are doubled, and cells that need no quotes get
  // none, empty ones included. The seconds are the sum of the tracks: 180 + 65 = 245. The nested
  // artist's disc comes before the disc of the artist that contains it.
  EXPECT_EQ(ReadFileBytes(dir.File("d.csv")),
            "\xEF\xBB\xBF"
            "path,title,artist,genre,language,label,year,tracks,seconds,mediaId,toc,notes\r\n"
            "\"Sato, \"\"Jr\"\"/①～\",青い空 ～ Blue,\"a\"\"b\",J-Pop,日本語,\"L,1\",1999,2,245,0a0b0c0d,150 200 "
            "300,\"kept, \"\"quoted\"\"\nover two lines\"\r\n"
            "\"Sato, \"\"Jr\"\"\",\"two\nlines\",\"cr\rhere\",,,,,0,0,,,\r\n");
}

// A cell that a spreadsheet would run as a formula gets an apostrophe in front, inside the
// quotes where the cell has them; raw cells stay exactly as stored.
TEST_F(ReportsCatalogue, CsvGuardsCellsThatASpreadsheetWouldRun) {
  CRUNOArtist root;
  root.SetName("CD");
  CRUNOArtist* artist = AddArtistUtf8(root, "@artist");
  // Each leading character that must be guarded appears once at least: =, +, -, @, tab and
  // carriage return. The year "a=b" has its sign in the middle and must stay as it is.
  AddDisc(*artist,
          {.title = "=HYPERLINK(\"x\")",
           .artist = "+1",
           .genre = "-",
           .language = "\tx",
           .label = "\ry",
           .year = "a=b",
           .notes = "=notes"},
          {{"-1", "=t", "1:00"}});
  CTempDir dir;
  RUNOExportCsv(root, root, RUNOCsvRows::kPerDisc, dir.File("g.csv"));
  // The label needs both treatments: the apostrophe goes in front of the carriage return, and the
  // quotes go around the two together. A tab alone asks for the apostrophe but not for quotes.
  EXPECT_EQ(ReadFileBytes(dir.File("g.csv")),
            "\xEF\xBB\xBF"
            "path,title,artist,genre,language,label,year,tracks,seconds,mediaId,toc,notes\r\n"
            "'@artist,\"'=HYPERLINK(\"\"x\"\")\",'+1,'-,'\tx,\"'\ry\",a=b,1,60,,,'=notes\r\n");
  RUNOExportCsv(root, root, RUNOCsvRows::kPerTrack, dir.File("t.csv"));
  EXPECT_NE(ReadFileBytes(dir.File("t.csv")).find("'@artist,1,\"'=HYPERLINK(\"\"x\"\")\",'+1,'-1,'=t,1:00\r\n"),
            std::string::npos);
  // Guarding is the default, as the calls above leave the last argument out. The raw form drops
  // only the apostrophes; quotes still follow the CSV rules, or the file could not be split into
  // cells again.
  RUNOExportCsv(root, root, RUNOCsvRows::kPerDisc, dir.File("r.csv"), RUNOCsvCells::kRaw);
  EXPECT_EQ(ReadFileBytes(dir.File("r.csv")),
            "\xEF\xBB\xBF"
            "path,title,artist,genre,language,label,year,tracks,seconds,mediaId,toc,notes\r\n"
            "@artist,\"=HYPERLINK(\"\"x\"\")\",+1,-,\tx,\"\ry\",a=b,1,60,,,=notes\r\n");
}

TEST_F(ReportsCatalogue, CsvPerTrackNumbersTheDiscsInTheirArtist) {
  CTempDir dir;
  // The disc number starts again at 1 for each artist and the path is still counted from the root.
  // Times are written as stored, so "1:60" and "3:7" appear even though the statistics count them
  // as nothing.
  RUNOExportCsv(m_root, *m_pA, RUNOCsvRows::kPerTrack, dir.File("t.csv"));
  // A's sub-artist B comes first, as in the dump; a disc without tracks gives no row.
  EXPECT_EQ(ReadFileBytes(dir.File("t.csv")),
            "\xEF\xBB\xBF"
            "path,disc,title,artist,index,track,time\r\n"
            "A/B,1,b1,,1,x,1:60\r\n"
            "A/B,1,b1,,2,y,0:30\r\n"
            "A,1,a1,,1,x,03:00\r\n"
            "A,1,a1,,2,y,3:7\r\n"
            "A,2,a2,,1,x,74:12\r\n");
}

TEST_F(ReportsCatalogue, CsvOfTheWholeCatalogueHasEveryDiscInDumpOrder) {
  CTempDir dir;
  RUNOExportCsv(m_root, m_root, RUNOCsvRows::kPerDisc, dir.File("d.csv"));
  const std::string csv = ReadFileBytes(dir.File("d.csv"));
  std::vector<std::string> firstFields;
  // Starts behind the header row and steps from one CR LF to the next. That works only because no
  // cell of this catalogue contains a CR LF and the last row ends in one too; otherwise the end
  // would not be found.
  for (std::size_t at = csv.find("\r\n") + 2; at < csv.size();) {
    const std::size_t end = csv.find("\r\n", at);
    const std::string row = csv.substr(at, end - at);
    // Cuts the row at its second comma, leaving path and title. This needs both cells to be free
    // of commas.
    firstFields.push_back(row.substr(0, row.find(',', row.find(',') + 1)));
    at = end + 2;
  }
  // An artist's own discs follow those of its sub-artists, which puts the root's disc last. The
  // sections of the HTML page go the other way, with the root first.
  EXPECT_EQ(firstFields, (std::vector<std::string>{"A/B,b1", "A,a1", "A,a2", "A,a3", "C,c1", "C,c2", "C,c3", "E ①～,e1",
                                                   "E ①～,e2", ",Root"}));
}

// ---- HTML -------------------------------------------------------------------------------------

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ReportsCatalogue, HtmlEscapesEveryTextAndConverts) {
  // The title already contains "&amp;" as typed text. It must be escaped again, to "&amp;amp;", or
  // the browser would show a bare ampersand instead of what the user entered.
  AddDisc(*m_pD, {.title = "<b>T&amp;</b> \"q\" 'a' ①～", .artist = "x<y", .label = "L&L", .notes = "n>1"},
          {{"1<", "<script>alert(1)</script>", "03:00"}});
  m_pD->SetName("D<&>");
  RUNOHtmlOptions options;
  options.title = "My <discs> & \"more\"";
  CTempDir dir;
  RUNOExportHtml(m_root, m_root, options, dir.File("p.html"));
  const std::string html = ReadFileBytes(dir.File("p.html"));
  // Searching backwards from position 0 can match only at the very start, so this also rules out a
  // byte order mark, which the CSV files do have.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_TRUE(Has(html, "<meta charset=\"utf-8\">"));
  EXPECT_TRUE(Has(html, "<title>My &lt;discs&gt; &amp; &#34;more&#34;</title>"));
  EXPECT_TRUE(Has(html, "<h1>My &lt;discs&gt; &amp; &#34;more&#34;</h1>"));
  EXPECT_TRUE(Has(html, "&lt;b&gt;T&amp;amp;&lt;/b&gt; &#34;q&#34; &#39;a&#39; ①～"));
  EXPECT_TRUE(Has(html, "x&lt;y"));
  EXPECT_TRUE(Has(html, "L&amp;L"));
  EXPECT_TRUE(Has(html, "n&gt;1"));
  EXPECT_TRUE(Has(html, "<td>1&lt;</td><td>&lt;script&gt;alert(1)&lt;/script&gt;</td><td>03:00</td>"));
  EXPECT_TRUE(Has(html, "D&lt;&amp;&gt;"));
  // These search the whole page, so they hold only while the page's own markup does not use a bare
  // "<b>" either.
  EXPECT_FALSE(Has(html, "<b>"));
  EXPECT_FALSE(Has(html, "alert(1)</script>"));
  EXPECT_FALSE(Has(html, "D<&>"));
  // Nothing from outside the page.
  EXPECT_FALSE(Has(html, "http:"));
  EXPECT_FALSE(Has(html, "https:"));
  EXPECT_FALSE(Has(html, "<link"));
  EXPECT_FALSE(Has(html, "<script src"));
}

TEST_F(ReportsCatalogue, HtmlHasOneSectionPerArtistAndAnIndexOfThem) {
  RUNOHtmlOptions options;
  CTempDir dir;
  RUNOExportHtml(m_root, m_root, options, dir.File("p.html"));
  const std::string html = ReadFileBytes(dir.File("p.html"));
  // The root's own discs, then every artist in dump order; the title falls back to the name.
  const char* headings[] = {"CD", "A", "A/B", "C", "D", "E ①～"};
  std::size_t last = 0;
  for (std::size_t i = 0; i < std::size(headings); ++i) {
    const std::string id = "a" + std::to_string(i + 1);
    SCOPED_TRACE(id);
    EXPECT_TRUE(Has(html, "<a href=\"#" + id + "\">"));
    const std::size_t at = html.find("<section id=\"" + id + "\">\n<h2>" + headings[i] + "</h2>");
    ASSERT_NE(at, std::string::npos);
    // The positions must grow from one heading to the next, which proves the order as well as the
    // presence of the sections.
    EXPECT_GT(at, last);
    last = at;
  }
  EXPECT_FALSE(Has(html, "<section id=\"a7\""));
  EXPECT_TRUE(Has(html, "<title>CD</title>"));
  EXPECT_TRUE(Has(html, "<input type=\"search\" id=\"q\""));
  EXPECT_TRUE(Has(html, "@media print{"));
  EXPECT_TRUE(Has(html, "10 枚"));
  std::size_t discs = 0;
  for (std::size_t at = html.find("<article class=\"disc\">"); at != std::string::npos;
       at = html.find("<article class=\"disc\">", at + 1))
    ++discs;
  EXPECT_EQ(discs, 10u);

  // A subtree's page: its artists only, headed by their paths from the catalogue's root.
  RUNOExportHtml(m_root, *m_pA, options, dir.File("a.html"));
  const std::string sub = ReadFileBytes(dir.File("a.html"));
  EXPECT_TRUE(Has(sub, "<section id=\"a1\">\n<h2>A</h2>"));
  EXPECT_TRUE(Has(sub, "<section id=\"a2\">\n<h2>A/B</h2>"));
  EXPECT_FALSE(Has(sub, "<section id=\"a3\""));
  // The title of one of C's discs stands for everything outside the subtree. The search covers the
  // markup and styles too, so "c1" must not occur there.
  EXPECT_FALSE(Has(sub, "c1"));
  EXPECT_TRUE(Has(sub, "4 枚"));
}

// The page's contents and sections list the artists as the tree shows them when asked to:
// by name (letter case ignored) or by reading, each artist's sub-artists in the same order.
TEST(ReportsHtml, ContentsFollowTheShownOrder) {
  CRUNOArtist root;
  root.SetName("CD");
  const auto add = [](CRUNOArtist& parent, const char* name, const char* reading) {
    CRUNOArtist* artist = AddArtistUtf8(parent, name);
    // Without a reading the artist is sorted by its name.
    if (reading) RUNOReadings::SetArtist(*artist, reading);
    auto disc = std::make_unique<CRUNODisc>(artist);
    disc->SetTitle("Disc");
    artist->AddDisc(std::move(disc));
    return artist;
  };
  add(root, "zeta", nullptr);
  add(root, "ゆず", "ユズ");
  CRUNOArtist* beatles = add(root, "The Beatles", "Beatles, The");
  add(*beatles, "Wings", nullptr);
  add(*beatles, "Anthology", nullptr);
  add(root, "宇多田ヒカル", "ウタダヒカル");
  add(root, "Carpenters", nullptr);
  const auto headings = [&root](const CRUNOShownOrder* order) {
    RUNOHtmlOptions options;
    // The options keep only a pointer, so the order object has to live until the export is done.
    // Null leaves the artists in the order of the tree.
    options.order = order;
    CTempDir dir;
    RUNOExportHtml(root, root, options, dir.File("p.html"));
    const std::string html = ReadFileBytes(dir.File("p.html"));
    std::string out;
    // Searching starts at the main element so that headings before it are not picked up. The 4 is
    // the length of "<h2>", which leaves just the text between the tags.
    for (std::size_t at = html.find("<h2>", html.find("<main>")); at != std::string::npos;
         at = html.find("<h2>", at + 1))
      out += html.substr(at + 4, html.find("</h2>", at) - at - 4) + ";";
    return out;
  };
  // The root has no discs of its own here, so no heading "CD" is expected, unlike in the fixture's
  // page.
  EXPECT_EQ(headings(nullptr),
            "zeta;ゆず;The Beatles;The Beatles/Wings;The Beatles/Anthology;宇多田ヒカル;Carpenters;");
  const CRUNOShownOrder byName(CRUNOShownOrder::Order::label);
  EXPECT_EQ(headings(&byName),
            "Carpenters;The Beatles;The Beatles/Anthology;The Beatles/Wings;zeta;ゆず;宇多田ヒカル;");
  // Latin sort forms before the kana, kana in the gojūon order; "The Beatles" under B.
  const CRUNOShownOrder byReading(CRUNOShownOrder::Order::reading);
  // The readings swap the last two artists compared with the order by name, because ウ comes before
  // ユ. Artists without a reading take their place among the others by name.
  EXPECT_EQ(headings(&byReading),
            "The Beatles;The Beatles/Anthology;The Beatles/Wings;Carpenters;zeta;宇多田ヒカル;ゆず;");
}

// Counts on the page are grouped by thousands, as in the window: the header's, the index's,
// and the one the page's own search writes.
TEST(ReportsHtml, CountsAreGrouped) {
  CRUNOArtist root;
  auto artist = std::make_unique<CRUNOArtist>(&root);
  artist->SetName("Many");
  // Counting from 0 matters: the last title is "Disc 1233", so the check that "1234" occurs
  // nowhere can fail only because of an ungrouped count.
  for (int i = 0; i < 1234; ++i) {
    auto disc = std::make_unique<CRUNODisc>(artist.get());
    disc->SetTitle("Disc " + std::to_string(i));
    artist->AddDisc(std::move(disc));
  }
  root.AddSubArtist(std::move(artist));
  CTempDir dir;
  RUNOExportHtml(root, root, RUNOHtmlOptions(), dir.File("p.html"));
  const std::string html = ReadFileBytes(dir.File("p.html"));
  EXPECT_TRUE(Has(html, ">1,234 枚</p>"));
  EXPECT_TRUE(Has(html, "Many</a> (1,234)</li>"));
  EXPECT_FALSE(Has(html, "1234"));
  // The page's script is not run here, so its source text is checked instead.
  EXPECT_TRUE(Has(html, "grouped(discs.length) + ' 枚'"));
}

struct CoverCase {
  const char* url;
  const char* src;  // the img's src as written, or null for no img
};

class HtmlCovers : public ::testing::TestWithParam<CoverCase> {};

TEST_P(HtmlCovers, OnlyRelativePathsAndDataImagesAreShown) {
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtistUtf8(root, "A");
  CRUNODisc* withCover = AddDisc(*artist, {.title = "with"});
  AddDisc(*artist, {.title = "without"});
  RUNOHtmlOptions options;
  // An empty string means that the disc has no cover. Discs are told apart by address, so only the
  // first one is given the address under test.
  options.coverUrl = [&](const CRUNODisc& disc) { return &disc == withCover ? GetParam().url : std::string(); };
  CTempDir dir;
  RUNOExportHtml(root, root, options, dir.File("p.html"));
  const std::string html = ReadFileBytes(dir.File("p.html"));
  std::size_t images = 0;
  for (std::size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at + 1)) ++images;
  if (GetParam().src) {
    EXPECT_EQ(images, 1u);
    // The closing bracket right after the value makes the check exact: src has to be the last
    // attribute, with nothing added behind it.
    EXPECT_TRUE(Has(html, std::string("src=\"") + GetParam().src + "\">")) << html;
  } else {
    EXPECT_EQ(images, 0u);
  }
}

// A colon counts as the end of a scheme only before the first slash, so "c/x:y.jpg" is a path
// while "javascript:alert(1)" is not. Of the data addresses only images pass, in either letter
// case. Paths from the root, addresses that begin with a host, and texts with a line break give no
// image at all.
INSTANTIATE_TEST_SUITE_P(Table, HtmlCovers,
                         ::testing::Values(CoverCase{"x.runo.d/covers/1a.jpg", "x.runo.d/covers/1a.jpg"},
                                           CoverCase{"../c d/ジャケ.png", "../c d/ジャケ.png"},
                                           CoverCase{"a\"b'<c>&.jpg", "a&#34;b&#39;&lt;c&gt;&amp;.jpg"},
                                           CoverCase{"data:image/png;base64,iVBO", "data:image/png;base64,iVBO"},
                                           CoverCase{"DATA:image/jpeg;base64,/9j/", "DATA:image/jpeg;base64,/9j/"},
                                           CoverCase{"c/x:y.jpg", "c/x:y.jpg"}, CoverCase{"", nullptr},
                                           CoverCase{"javascript:alert(1)", nullptr},
                                           CoverCase{"http://example.org/c.jpg", nullptr},
                                           CoverCase{"file:///etc/c.jpg", nullptr},
                                           CoverCase{"data:text/html,<b>", nullptr}, CoverCase{"/etc/c.jpg", nullptr},
                                           CoverCase{"//host/c.jpg", nullptr}, CoverCase{"\\\\host\\c.jpg", nullptr},
                                           CoverCase{"c.jpg\nonerror=x", nullptr}));

// ---- Failed writes ----------------------------------------------------------------------------

using Export = std::function<void(const CRUNOArtist&, const std::string&)>;

struct FailCase {
  const char* name;
  Export run;
};

// Both failure tests run over this table, so an exporter added here is covered by both.
const FailCase kExports[] = {
    {"csv per disc",
     [](const CRUNOArtist& root, const std::string& path) { RUNOExportCsv(root, root, RUNOCsvRows::kPerDisc, path); }},
    {"csv per track",
     [](const CRUNOArtist& root, const std::string& path) { RUNOExportCsv(root, root, RUNOCsvRows::kPerTrack, path); }},
    {"html", [](const CRUNOArtist& root, const std::string& path) { RUNOExportHtml(root, root, {}, path); }},
};

// A folder that cannot be opened gives an empty list. The entries come in no fixed order, which
// does not matter to the callers, as they expect a single name.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(dir);
  }
  return names;
}

// The file size limit makes the writes themselves fail part way, after the temporary file
// was made: the old file stays as it was and no temporary file is left behind.
// The covers beside a catalogue, as a page elsewhere links them, or embedded.
TEST(ReportsHtml, CoversOfTheSidecarAreLinkedFromThePageOrEmbedded) {
  CTempDir dir;
  // The space in the folder name is there to show that links are percent-encoded.
  ASSERT_EQ(::mkdir(dir.File("my music").c_str(), 0700), 0);
  const std::string catalogue = dir.File("my music/cds.runo");
  CRUNOCoverStore store;
  store.Attach(catalogue);
  // The literal is split because a, b and c are hexadecimal digits and would otherwise be read as
  // part of the escape \xE0.
  const std::string jpeg(
      "\xFF\xD8\xFF\xE0"
      "abc",
      7);
  ASSERT_EQ(store.Set("1ed02a1c", "150 200", jpeg), CRUNOCoverStore::Result::ok);
  ASSERT_TRUE(store.SaveTo(catalogue));  // the staged cover goes beside the catalogue
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtistUtf8(root, "A");
  const CRUNODisc* covered = AddDisc(*artist, {.title = "Covered", .mediaId = "1ed02a1c", .toc = "150 200"});
  // The same media ID with another table of contents must find no cover: the two together identify
  // a disc.
  const CRUNODisc* bare = AddDisc(*artist, {.title = "Bare", .mediaId = "1ed02a1c", .toc = "150 300"});
  ASSERT_EQ(::mkdir(dir.File("pages").c_str(), 0700), 0);

  const std::string stem = CRUNOCoverStore::FileStem("1ed02a1c", "150 200");
  // The link is worked out from the folder of the page, which does not have to exist as a file
  // yet; it is written only at the end of this test.
  const auto linked = RUNOHtmlCovers(CRUNOCoverStore::FolderFor(catalogue), dir.File("pages/list.html"), false);
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked(*covered), "../my%20music/cds.runo.d/covers/" + stem + ".jpg");
  EXPECT_EQ(linked(*bare), "");
  // Beside the catalogue the path starts in the sidecar folder.
  EXPECT_EQ(RUNOHtmlCovers(CRUNOCoverStore::FolderFor(catalogue), dir.File("my music/list.html"), false)(*covered),
            "cds.runo.d/covers/" + stem + ".jpg");
  // Seven bytes make two full groups and one byte over: FF D8 FF gives "/9j/", E0 61 62 gives
  // "4GFi", and 63 gives "Yw" with two padding signs.
  EXPECT_EQ(RUNOHtmlCovers(CRUNOCoverStore::FolderFor(catalogue), dir.File("pages/list.html"), true)(*covered),
            "data:image/jpeg;base64,/9j/4GFiYw==");
  // No covers folder: no covers.
  EXPECT_FALSE(RUNOHtmlCovers(dir.File("none/covers"), dir.File("pages/list.html"), false));

  // The page written with them shows the linked cover.
  RUNOHtmlOptions options;
  options.coverUrl = linked;
  RUNOExportHtml(root, root, options, dir.File("pages/list.html"));
  EXPECT_NE(ReadFileBytes(dir.File("pages/list.html")).find("src=\"../my%20music/cds.runo.d/covers/" + stem + ".jpg\""),
            std::string::npos);
}

TEST_F(ReportsCatalogue, AFailedWriteLeavesTheOldFileUntouched) {
  for (const FailCase& c : kExports) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    const std::string path = dir.File("out");
    WriteFileBytes(path, "old contents");
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, and the exporter has to report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, because an ordinary process cannot raise its hard limit
    // again. 64 bytes are less than any of the three exports needs.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is noted in a flag and checked after the limit is back, since the limit holds
    // for the whole process, including a test log written to a file.
    bool thrown = false;
    try {
      c.run(m_root, path);
    } catch (const CRUNOFileError& e) {
      thrown = true;
      EXPECT_EQ(e.GetPath(), path);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    // Only the old file may be left, so the temporary file has to be removed on the way out of the
    // failure.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out"});
  }
}

TEST_F(ReportsCatalogue, AReadOnlyFileOrAMissingFolderIsAFileError) {
  for (const FailCase& c : kExports) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    const std::string path = dir.File("out");
    WriteFileBytes(path, "old contents");
    ::chmod(path.c_str(), 0444);
    // On POSIX, renaming a new file over this one would need write permission on the folder only,
    // so the exporters have to refuse a read-only target themselves.
    EXPECT_THROW(c.run(m_root, path), CRUNOFileError);
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    EXPECT_THROW(c.run(m_root, dir.File("none/out")), CRUNOFileError);
    // The missing folder must not have been created by the attempt either.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out"});
  }
}

}  // namespace
