// The release seed of a catalogue disc and its page (the page in a browser:
// tests/scripts/test_release_seed.py).

#include <gtest/gtest.h>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "disc/ccomerror.h"
#include "io/crunocodec.h"
#include "lookup/crunoreleaseseed.h"

namespace {

// The table of contents is stored as given and not compared with the number of tracks, which lets
// a test hand over one that does not match. Titles are converted from the UTF-8 of the literals to
// code page 932, while times go in as they are.
void FillDisc(CRUNODisc& disc, const std::string& toc, const std::vector<std::pair<std::string, std::string>>& tracks) {
  disc.SetToc(toc);
  for (const auto& [title, time] : tracks) {
    CRUNOTrack& track = disc.AppendTrack();
    track.SetTitle(RUNOCodec::Utf8ToCp932(title));
    track.SetTime(time);
  }
}

// A month or day of 0 means that the seed has none.
struct DateCase {
  const char* text;
  int year, month, day;
};

class SeedDate : public ::testing::TestWithParam<DateCase> {};

}  // namespace

TEST_P(SeedDate, ReadsTheYearField) {
  CRUNODisc disc;
  disc.SetYear(RUNOCodec::Utf8ToCp932(GetParam().text));
  const RUNOReleaseSeed seed = RUNOReleaseSeeding::FromDisc(disc, "");
  EXPECT_EQ(seed.year, GetParam().year);
  EXPECT_EQ(seed.month, GetParam().month);
  EXPECT_EQ(seed.day, GetParam().day);
}

// A part out of range takes the parts after it along: "1999-13-01" keeps only the year, because
// month 13 is refused and the day cannot stand without a month, while "1999-02-40" keeps year and
// month. A year that is not four digits, or a fourth group as in "1999-01-02-03", drops the whole
// date.
INSTANTIATE_TEST_SUITE_P(Texts, SeedDate,
                         ::testing::Values(DateCase{"1999", 1999, 0, 0}, DateCase{"1999-03-21", 1999, 3, 21},
                                           DateCase{"1999/3/21", 1999, 3, 21}, DateCase{"1999年3月", 1999, 3, 0},
                                           DateCase{"1999-13-01", 1999, 0, 0}, DateCase{"1999-02-40", 1999, 2, 0},
                                           DateCase{"99", 0, 0, 0}, DateCase{"12345", 0, 0, 0}, DateCase{"", 0, 0, 0},
                                           DateCase{"1999-01-02-03", 0, 0, 0}));

TEST(ReleaseSeed, TakesTheDiscsTextsAndLengths) {
  CRUNODisc disc;
  // Four numbers fit three tracks: a start for each track and the end of the last. The times
  // differ from the lengths these give (40 s against 40.013 s for the second track), so the checks
  // below show which source wins.
  FillDisc(disc, "150 2400 5401 9150", {{"一曲目", "00:30"}, {"Two", "00:40"}, {"Three", "00:50"}});
  disc.SetTitle(RUNOCodec::Utf8ToCp932("月の歌～①"));
  disc.SetArtist(RUNOCodec::Utf8ToCp932("歌手"));
  disc.SetLabel(RUNOCodec::Utf8ToCp932("レーベル"));
  disc.SetLanguage(RUNOCodec::Utf8ToCp932("日本語"));
  const RUNOReleaseSeed seed = RUNOReleaseSeeding::FromDisc(disc, "4988002526745");
  EXPECT_EQ(seed.name, "月の歌～①");
  EXPECT_EQ(seed.artistCredit, "歌手");
  EXPECT_EQ(seed.label, "レーベル");
  EXPECT_EQ(seed.barcode, "4988002526745");
  EXPECT_EQ(seed.catalogNumber, "");
  EXPECT_EQ(seed.language, "jpn");
  EXPECT_EQ(seed.script, "Jpan");
  EXPECT_EQ(seed.editNote, RUNOReleaseSeeding::EditNote());
  ASSERT_EQ(seed.tracks.size(), 3u);
  // The table of contents gives the lengths: 2250, 3001 and 3749 frames.
  EXPECT_EQ(seed.tracks[0].name, "一曲目");
  EXPECT_EQ(seed.tracks[0].lengthMs, 30000u);
  // A second has 75 frames and the fraction of a millisecond is dropped: 3001 * 1000 / 75 =
  // 40013.33 gives 40013, and 3749 * 1000 / 75 = 49986.67 gives 49986, not 49987.
  EXPECT_EQ(seed.tracks[1].lengthMs, 40013u);
  EXPECT_EQ(seed.tracks[2].lengthMs, 49986u);
}

// The seed carries the texts as the user has them, beyond code page 932 too.
TEST(ReleaseSeed, TakesTheExactTexts) {
  CRUNODisc disc;
  FillDisc(disc, "150 9150", {{"x", "02:00"}});
  RUNOExact::SetText(disc, CRUNODisc::kArtist, "Björk");
  RUNOExact::SetText(disc, CRUNODisc::kTitle, "Café ☕");
  auto pos = disc.GetFirstTrackPosition();
  RUNOExact::SetText(*disc.GetNext(pos), CRUNOTrack::kTitle, "Hyperballad ♫");
  RUNOExact::SetText(disc, CRUNODisc::kLabel, "Smekkleysa ★");
  // If the stored field could hold the exact text, the checks below would pass without the exact
  // texts being read at all.
  ASSERT_NE(disc.GetArtist(), "Björk");  // the file stores a best fit
  const RUNOReleaseSeed seed = RUNOReleaseSeeding::FromDisc(disc, "");
  EXPECT_EQ(seed.label, "Smekkleysa ★");
  EXPECT_EQ(seed.artistCredit, "Björk");
  EXPECT_EQ(seed.name, "Café ☕");
  ASSERT_EQ(seed.tracks.size(), 1u);
  EXPECT_EQ(seed.tracks[0].name, "Hyperballad ♫");
}

TEST(ReleaseSeed, TrackTimesStandInForATableOfContentsThatDoesNotFit) {
  for (const char* toc : {"", "150 9150", "x"}) {
    CRUNODisc disc;
    // None of the three tables fits six tracks, so the times count: "3:25" is 205 s and "1:02:03"
    // is 3723 s. Seconds above 59, a bare number, letters and an empty text give 0, which means
    // unknown.
    FillDisc(disc, toc, {{"a", "3:25"}, {"b", "1:02:03"}, {"c", "abc"}, {"d", "03:75"}, {"e", ""}, {"f", "12"}});
    const RUNOReleaseSeed seed = RUNOReleaseSeeding::FromDisc(disc, "");
    std::vector<std::uint32_t> lengths;
    for (const RUNOReleaseSeed::Track& track : seed.tracks) lengths.push_back(track.lengthMs);
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{205000, 3723000, 0, 0, 0, 0})) << toc;
  }
}

// The script comes from the characters of the title and not from the language: kana with an
// unknown language still give "Jpan", and Greek letters give no script although the language is
// known.
TEST(ReleaseSeed, TheScriptAndLanguageFollowTheTexts) {
  struct Case {
    const char* title;
    const char* language;
    const char* iso6393;
    const char* script;
  };
  for (const Case& c :
       {Case{"Blue Session", "英語", "eng", "Latn"}, Case{"ガンマ", "不明", "", "Jpan"},
        Case{"漢字", "ja", "jpn", "Jpan"}, Case{"Пётр", "ロシア語", "rus", ""}, Case{"ΑΒΓ", "フランス語", "fra", ""}}) {
    CRUNODisc disc;
    disc.SetTitle(RUNOCodec::Utf8ToCp932(c.title));
    disc.SetLanguage(RUNOCodec::Utf8ToCp932(c.language));
    const RUNOReleaseSeed seed = RUNOReleaseSeeding::FromDisc(disc, "");
    EXPECT_EQ(seed.language, c.iso6393) << c.title;
    EXPECT_EQ(seed.script, c.script) << c.title;
  }
}

TEST(ReleaseSeed, FieldsLeaveOutWhatIsNotKnown) {
  RUNOReleaseSeed seed;
  seed.name = "N";
  seed.catalogNumber = "VICL-1";
  seed.year = 2001;
  // The second track has neither name nor length and so must add no field.
  seed.tracks = {{"One", 1000}, {"", 0}};
  const std::vector<std::pair<std::string, std::string>> expected = {{"name", "N"},
                                                                     {"labels.0.catalog_number", "VICL-1"},
                                                                     {"events.0.date.year", "2001"},
                                                                     {"mediums.0.format", "CD"},
                                                                     {"mediums.0.track.0.name", "One"},
                                                                     {"mediums.0.track.0.length", "1000"}};
  EXPECT_EQ(RUNOReleaseSeeding::Fields(seed), expected);
}

TEST(ReleaseSeed, ThePageGoesOnlyToAWebAddress) {
  RUNOReleaseSeed seed;
  seed.name = "x";
  // The scheme is recognised in either letter case but written back as given, and the slashes at
  // the end are removed before the path is added.
  const std::string page = RUNOReleaseSeeding::Page("HTTPS://mb.example.org//", seed);
  EXPECT_NE(page.find("action=\"HTTPS://mb.example.org/release/add\""), std::string::npos) << page;
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  for (const char* bad : {"javascript:alert(1)//", "file:///tmp", "data:text/html,x", "", "https://"})
    EXPECT_THROW(RUNOReleaseSeeding::Page(bad, seed), CComError) << bad;
}

TEST(ReleaseSeed, EscapesEverythingThatCouldBeMarkup) {
  EXPECT_EQ(RUNOReleaseSeeding::EscapeHtml("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
  // The explicit length passes the five control characters as a std::string. They must come out as
  // numeric references; a raw carriage return, for one, would be turned into a line feed by an
  // HTML parser.
  EXPECT_EQ(RUNOReleaseSeeding::EscapeHtml(std::string("\t\n\r\x01\x7F", 5)), "&#9;&#10;&#13;&#1;&#127;");
  EXPECT_EQ(RUNOReleaseSeeding::EscapeHtml("夜明け ①"), "夜明け ①");
}
