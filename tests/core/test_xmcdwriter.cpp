// The xmcd entries written for a CDDB submission: the layout the servers take, escapes, long
// values over several lines, and the refusals before anything is sent.

#include <gtest/gtest.h>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunoxmcdwriter.h"

namespace {

// Splits at line feeds. A final line feed starts no further line, so "a\nb\n" gives two lines and
// an empty text none, while a last line without one is still kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// An entry that passes every refusal check, so that each refusal case can spoil one thing. The
// last of the four numbers in the TOC is the lead-out, which leaves three tracks to match the
// three titles.
RUNOXmcdEntry SmallEntry() {
  RUNOXmcdEntry entry;
  entry.toc = CRUNOCddbToc::Parse("150 2400 5400 9150");
  entry.artist = "テスト・アーティスト";
  entry.title = "夜明けのアルバム";
  entry.year = "1999";
  entry.genre = "rock";
  entry.extended = "Line one\nLine two";
  entry.trackTitles = {"First Light", "Tab\tand\\backslash", "Third"};
  return entry;
}

struct EscapeCase {
  const char* value;
  const char* escaped;
};

class XmcdEscape : public ::testing::TestWithParam<EscapeCase> {};

struct SplitCase {
  const char* name;
  std::string key;
  std::string value;
};

// Lets GoogleTest print a failing parameter by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.name; }

class XmcdLongValue : public ::testing::TestWithParam<SplitCase> {};

struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*change)(RUNOXmcdEntry&);
  const char* says;  // a part of the refusal; empty = none
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class XmcdRefusal : public ::testing::TestWithParam<RefusalCase> {};

}  // namespace

TEST_P(XmcdEscape, EscapesLineBreaksTabsAndBackslashes) {
  EXPECT_EQ(RUNOXmcdWriter::Escape(GetParam().value), GetParam().escaped);
}

// CR LF and a lone CR each become a single \n escape. Backslashes are doubled, so a typed
// backslash followed by n stays different from a real line break.
INSTANTIATE_TEST_SUITE_P(Values, XmcdEscape,
                         ::testing::Values(EscapeCase{"plain", "plain"}, EscapeCase{"a\\b", "a\\\\b"},
                                           EscapeCase{"one\ntwo", "one\\ntwo"}, EscapeCase{"t\tt", "t\\tt"},
                                           EscapeCase{"crlf\r\nnext", "crlf\\nnext"},
                                           EscapeCase{"cr\rnext", "cr\\nnext"}, EscapeCase{"\\n", "\\\\n"},
                                           EscapeCase{"", ""}));

// Checks the rules that hold for any value, whatever the exact cuts are: the line limit, the
// repeated keyword, whole characters, whole escapes, and parts that join to the escaped value
// again.
TEST_P(XmcdLongValue, GoesOnInLinesOfItsKeywordNeverSplittingACharacterOrAnEscape) {
  const SplitCase& c = GetParam();
  const std::string lines = RUNOXmcdWriter::ValueLines(c.key, c.value);
  // Even an empty value must give its keyword line; stopping here also keeps back() off an empty
  // string.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), '\n');
  std::string joined;
  for (const std::string& line : Lines(lines)) {
    // The limit includes the line feed, which Lines has removed; hence the + 1.
    EXPECT_LE(line.size() + 1, RUNOXmcdWriter::kMaxLineBytes) << line;
    // Stops the test on a mismatch, because the substr below throws if the line is shorter than
    // the keyword.
    ASSERT_EQ(line.rfind(c.key + "=", 0), 0u) << line;
    const std::string part = line.substr(c.key.size() + 1);
    // Each line's part is whole UTF-8 and ends on no half of an escape.
    EXPECT_TRUE(RUNOCodec::IsValidUtf8(part)) << line;
    // Counts the backslashes at the end of the part. Whole escapes of a backslash come in pairs,
    // so an odd count means that an escape was cut after its first half: "a\\" ends in two and is
    // whole, "a\" ends in one and is not.
    std::size_t backslashes = 0;
    while (backslashes < part.size() && part[part.size() - 1 - backslashes] == '\\') ++backslashes;
    EXPECT_EQ(backslashes % 2, 0u) << line;
    joined += part;
  }
  EXPECT_EQ(joined, RUNOXmcdWriter::Escape(c.value));
  // The project's own reader gets the value back.
  const CRUNOCddbDisc disc = CRUNOCddbDisc::FromXmcd("DTITLE=a / b\n" + lines, "misc", "00000000");
  // Only EXTD is compared, as it is the keyword that fills m_strNotes. The EXTD values must hold
  // no CR, since Escape turns it into a line feed and the original could not come back.
  if (c.key == "EXTD") {
    EXPECT_EQ(disc.m_strNotes, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, XmcdLongValue,
    ::testing::Values(SplitCase{"empty", "EXTD", ""}, SplitCase{"fitsExactly", "DTITLE", std::string(248, 'a')},
                      SplitCase{"oneOver", "DTITLE", std::string(249, 'a')},
                      SplitCase{"kana", "TTITLE10",
                                [] {
                                  std::string s;
                                  // TTITLE10= and the line feed take 10 of the 256 bytes, leaving
                                  // 246, exactly 82 characters of three bytes. The 900 bytes
                                  // therefore need four lines.
                                  for (int i = 0; i < 300; ++i) s += "あ";
                                  return s;
                                }()},
                      SplitCase{"fourByte", "EXTD",
                                [] {
                                  // EXTD= and the line feed leave 250 bytes. The single x puts the
                                  // four-byte characters out of step, so the first line holds 1 +
                                  // 62 × 4 = 249 bytes and the next character must move on whole.
                                  std::string s = "x";
                                  for (int i = 0; i < 200; ++i) s += "\xF0\x9F\x8E\xB5";
                                  return s;
                                }()},
                      SplitCase{"escapes", "EXTD", std::string(250, '\\') + std::string(250, '\n')},
                      SplitCase{"mixed", "EXTD",
                                [] {
                                  std::string s;
                                  for (int i = 0; i < 120; ++i) s += "a\t①\\";
                                  return s;
                                }()}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

// DTITLE= takes 7 bytes and the line feed 1, so 248 bytes of value make a full line of 256.
TEST(XmcdWriter, ExactLengthsCutWhereTheLineIsFull) {
  EXPECT_EQ(RUNOXmcdWriter::ValueLines("DTITLE", std::string(248, 'a')), "DTITLE=" + std::string(248, 'a') + "\n");
  EXPECT_EQ(RUNOXmcdWriter::ValueLines("DTITLE", std::string(249, 'a')),
            "DTITLE=" + std::string(248, 'a') + "\nDTITLE=a\n");
  // 82 three-byte characters fill 246 bytes; the 83rd does not fit in the two left.
  std::string kana;
  for (int i = 0; i < 83; ++i) kana += "あ";
  EXPECT_EQ(RUNOXmcdWriter::ValueLines("DTITLE", kana), "DTITLE=" + kana.substr(0, 246) + "\nDTITLE=あ\n");
  // An escape does not part: 247 letters and "\n" leave one byte, too few for both halves.
  EXPECT_EQ(RUNOXmcdWriter::ValueLines("DTITLE", std::string(247, 'a') + "\n"),
            "DTITLE=" + std::string(247, 'a') + "\nDTITLE=\\n\n");
}

// The numbers follow from the TOC at 75 frames a second. The lead-out 9150 gives the length of 122
// seconds and is not listed as an offset. The tracks start at 2, 32 and 72 seconds, whose digits
// add up to 2 + 5 + 9 = 16, hex 10; from first track to lead-out is 120 seconds, hex 0078; with 3
// tracks the id is 10007803.
TEST(XmcdWriter, WritesTheEntryInTheServersOrder) {
  RUNOXmcdEntry entry = SmallEntry();
  entry.revision = 3;
  // One text fewer than there are tracks: EXTT2 must still be written, with an empty value.
  entry.trackExtended = {"", "extra"};
  EXPECT_EQ(RUNOXmcdWriter::Write(entry, "RUNO 1.0.0.1"),
            "# xmcd\n#\n# Track frame offsets:\n#\t150\n#\t2400\n#\t5400\n#\n# Disc length: 122 seconds\n#\n"
            "# Revision: 3\n# Submitted via: RUNO 1.0.0.1\n#\n"
            "DISCID=10007803\nDTITLE=テスト・アーティスト / 夜明けのアルバム\nDYEAR=1999\nDGENRE=rock\n"
            "TTITLE0=First Light\nTTITLE1=Tab\\tand\\\\backslash\nTTITLE2=Third\nEXTD=Line one\\nLine two\n"
            "EXTT0=\nEXTT1=extra\nEXTT2=\nPLAYORDER=\n");
  // What the project's reader and the offsets reader make of it.
  const std::string text = RUNOXmcdWriter::Write(entry, "RUNO 1.0.0.1");
  const CRUNOCddbDisc disc = CRUNOCddbDisc::FromXmcd(text, "rock", "10007803");
  // DTITLE holds both names, so the reader has to part them again at the " / " between them.
  EXPECT_EQ(disc.m_strArtist, entry.artist);
  EXPECT_EQ(disc.m_strTitle, entry.title);
  EXPECT_EQ(disc.m_trackTitles, entry.trackTitles);
  EXPECT_EQ(disc.m_strNotes, entry.extended);
  EXPECT_EQ(CRUNOCddbDisc::XmcdOffsets(text), (std::vector<unsigned long>{150, 2400, 5400}));
  EXPECT_EQ(RUNOXmcdWriter::ReadRevision(text), 3);
}

// The space after the colon may be absent and a CR may end the line. No revision line, or one
// without a number, gives -1, which stays distinct from revision 0.
TEST(XmcdWriter, ReadsTheRevisionOfAnEntry) {
  EXPECT_EQ(RUNOXmcdWriter::ReadRevision("# xmcd\n#\n# Revision: 12\r\n#\n"), 12);
  EXPECT_EQ(RUNOXmcdWriter::ReadRevision("# xmcd\n# Revision:7\nDISCID=1\n"), 7);
  EXPECT_EQ(RUNOXmcdWriter::ReadRevision("# xmcd\nDISCID=10007803\n"), -1);
  EXPECT_EQ(RUNOXmcdWriter::ReadRevision("# Revision: x\n"), -1);
  EXPECT_EQ(RUNOXmcdWriter::ReadRevision(""), -1);
}

TEST(XmcdWriter, TakesACatalogueDiscsTexts) {
  CRUNODisc disc;
  disc.SetTitle(RUNOCodec::Utf8ToCp932("月の歌～①"));
  disc.SetArtist(RUNOCodec::Utf8ToCp932("歌手"));
  disc.SetGenre(RUNOCodec::Utf8ToCp932("ロック"));
  disc.SetYear("1999");
  disc.SetNotes("one\r\ntwo");
  disc.AppendTrack().SetTitle(RUNOCodec::Utf8ToCp932("一"));
  disc.AppendTrack().SetTitle("Two");
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 2400 9150");
  RUNOXmcdEntry entry = RUNOXmcdWriter::FromDisc(disc, toc, 2);
  EXPECT_EQ(entry.title, "月の歌～①");
  EXPECT_EQ(entry.artist, "歌手");
  EXPECT_EQ(entry.genre, "rock");
  EXPECT_EQ(entry.year, "1999");
  // The line break is still CR LF here: FromDisc only gathers the texts, and escaping happens when
  // the lines are written.
  EXPECT_EQ(entry.extended, "one\r\ntwo");
  EXPECT_EQ(entry.trackTitles, (std::vector<std::string>{"一", "Two"}));
  EXPECT_EQ(entry.revision, 2);
  EXPECT_EQ(entry.toc.Text(), "150 2400 9150");
  // The unknown genre is none; a genre the list lacks is kept; a year that is not four digits is left out.
  for (const auto& [genre, cddb] :
       std::vector<std::pair<std::string, std::string>>{{"不明", ""}, {"", ""}, {"Enka", "Enka"}, {"J-POP", "j-pop"}}) {
    // A genre on the list takes the list's spelling, so J-POP becomes j-pop, while Enka goes
    // through with its capital.
    disc.SetGenre(RUNOCodec::Utf8ToCp932(genre));
    EXPECT_EQ(RUNOXmcdWriter::FromDisc(disc, toc, 0).genre, cddb) << genre;
  }
  // Nothing is trimmed to fit: 1999年 gives no year rather than 1999.
  for (const char* year : {"1999年", "99", "19999", ""}) {
    disc.SetYear(RUNOCodec::Utf8ToCp932(year));
    EXPECT_EQ(RUNOXmcdWriter::FromDisc(disc, toc, 0).year, "") << year;
  }
}

// Texts code page 932 cannot hold go to the server as the user has them, not in the
// best-fit form the catalogue file stores.
TEST(XmcdWriter, SendsTheExactTexts) {
  CRUNODisc disc;
  RUNOExact::SetText(disc, CRUNODisc::kArtist, "Björk");
  RUNOExact::SetText(disc, CRUNODisc::kTitle, "Café ☕");
  RUNOExact::SetText(disc.AppendTrack(), CRUNOTrack::kTitle, "Hyperballad ♫");
  RUNOExact::SetText(disc, CRUNODisc::kNotes, "Live in Reykjavík");
  // Shows that the plain getter no longer has the text, so the checks below can pass only if
  // FromDisc takes the exact one.
  ASSERT_NE(disc.GetArtist(), "Björk");  // the file stores a best fit
  const RUNOXmcdEntry entry = RUNOXmcdWriter::FromDisc(disc, CRUNOCddbToc::Parse("150 9150"), 0);
  EXPECT_EQ(entry.extended, "Live in Reykjavík");
  EXPECT_EQ(entry.artist, "Björk");
  EXPECT_EQ(entry.title, "Café ☕");
  EXPECT_EQ(entry.trackTitles, std::vector<std::string>{"Hyperballad ♫"});
}

TEST_P(XmcdRefusal, RefusesWhatTheServersRefuse) {
  RUNOXmcdEntry entry = SmallEntry();
  GetParam().change(entry);
  const std::string refusal = RUNOXmcdWriter::Refusal(entry);
  // An empty expectation needs its own branch, because searching for an empty string succeeds in
  // any text and would let an unwanted refusal pass.
  if (*GetParam().says == '\0') {
    EXPECT_EQ(refusal, "");
  } else {
    EXPECT_NE(refusal.find(GetParam().says), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("送信できません"), std::string::npos) << refusal;
  }
}

// Titles count from 0 in the entry but from 1 in the message, so index 1 is reported as track 2. A
// title of "Track" and a number is refused even if the number is not the track's own, as with
// Track 12 in third place. Text after the number, or no number at all, makes it acceptable.
// Dropping a title leaves 2 against the TOC's 3 tracks.
INSTANTIATE_TEST_SUITE_P(
    Entries, XmcdRefusal,
    ::testing::Values(
        RefusalCase{"complete", [](RUNOXmcdEntry&) {}, ""},
        RefusalCase{"noArtist", [](RUNOXmcdEntry& e) { e.artist.clear(); }, "アーティスト名が空"},
        RefusalCase{"noTitle", [](RUNOXmcdEntry& e) { e.title.clear(); }, "タイトルが空"},
        RefusalCase{"trackN", [](RUNOXmcdEntry& e) { e.trackTitles[1] = "Track 2"; },
                    "トラック 2 のタイトルが「Track 2」のまま"},
        RefusalCase{"otherTrackN", [](RUNOXmcdEntry& e) { e.trackTitles[2] = "Track 12"; }, "「Track 12」"},
        RefusalCase{"trackWithMore", [](RUNOXmcdEntry& e) { e.trackTitles[0] = "Track 1 (live)"; }, ""},
        RefusalCase{"trackWord", [](RUNOXmcdEntry& e) { e.trackTitles[0] = "Track "; }, ""},
        RefusalCase{"fewerTracks", [](RUNOXmcdEntry& e) { e.trackTitles.pop_back(); }, "トラックの数 (2)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });
