// The MusicBrainz source: the disc id, the request forms and the reply mapping, against the
// test MusicBrainz server on 127.0.0.1 with an injected clock for the request spacing and the
// back-off; and the look-up's order of sources around it (cache, CDDB with and without an
// e-mail address).

#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunomusicbrainz.h"
#include "runoversion.h"

namespace {

constexpr const char* kJapaneseToc = "150 15000 30000 45000";
constexpr const char* kJapaneseId = "ohhlX44vA82K1SAvWfO52oJ_ZxQ-";
constexpr const char* kTwoDiscToc = "150 20000 40000 60000 80000";
constexpr const char* kFuzzyToc = "150 10000 20000 30000 40000 50000";
constexpr const char* kNoneToc = "150 11000 22000 33000";
constexpr const char* kBusyToc = "150 12000 24000 36000";
constexpr const char* kGarbageToc = "150 13000 26000 39000";
constexpr const char* kCutOffToc = "150 14000 28000 42000";
constexpr const char* kOversizeToc = "150 16000 32000 48000";
constexpr const char* kSlowToc = "150 17000 34000 51000";
constexpr const char* kAlways503Toc = "150 18000 36000 54000";
constexpr const char* kCddbExactToc = "150 2400 5400 9150";  // known to the test CDDB server
constexpr const char* kRetryAfterToc = "150 19000 38000 57000";
constexpr const char* kRetryLongToc = "150 21000 42000 63000";
constexpr const char* kDripToc = "150 23000 46000 69000";

long long TotalMs(const std::vector<long long>& waits) {
  long long total = 0;
  for (long long w : waits) total += w;
  return total;
}

const std::string kIncludes = "inc=recordings+artist-credits+aliases+labels+release-groups+genres&fmt=json";

// Keeps the progress lines and can cancel the look-up when a line names a step.
class CProgressLines final : public IRUNOCddbUI {
 public:
  void ShowProgress(const std::string& text) override {
    lines.push_back(text);
    if (pCancel && !cancelOn.empty() && text.find(cancelOn) != std::string::npos) pCancel->Cancel();
  }
  void ShowNote(const std::string& text) override {
    notes.push_back(text);
    ShowProgress(text);
  }
  bool Has(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::vector<std::string> lines;
  std::vector<std::string> notes;  // the lines kept for the end of the fetch
  CRUNOCddbControl* pCancel = nullptr;
  std::string cancelOn;
};

class MusicBrainz : public ::testing::Test {
 protected:
  // A control set up as the program sets it: installation data pointing at the test servers,
  // the caches in a folder of the test, the user's order and e-mail address.
  void SetUpControl(const std::vector<std::string>& order, const std::string& email = {},
                    const std::string& cddbUrl = {}) {
    const std::string cddb = cddbUrl.empty() ? LoopbackUrl(FreeLoopbackPort()) : cddbUrl;
    RUNOCddbClientInfo info = RUNOCddbConfig::Load(WriteCddbConfig(dir, cddb, server.Url()));
    info.user.clear();  // the address comes from the options, or not at all
    control.SetClientInfo(info);
    RUNOCddbOptions options;
    options.cacheFolder = dir.File("cddb");
    options.mbCacheFolder = dir.File("mb");
    options.connectTimeoutMs = 2000;
    options.transferTimeoutMs = 10000;
    control.SetOptions(options);
    RUNOLookupOptions lookup;
    lookup.order = order;
    lookup.email = email;
    control.SetLookupOptions(lookup);
    control.SetClock(&clock, &spacing);
    control.SetUI(&progress);
    RUNOWaitForCddb(control);
  }
  CComError LookupError(const std::string& toc) {
    try {
      control.LookupCandidates(toc);
    } catch (const CComError& e) {
      return e;
    }
    ADD_FAILURE() << "the look-up of " << toc << " did not fail";
    return CComError(0);
  }

  CTestMbServer server;
  CTempDir dir;
  CTestClock clock;
  RUNORequestSpacing spacing;
  CProgressLines progress;
  // Declared last and therefore destroyed first: the control holds pointers to clock, spacing and
  // progress, which have to outlive it.
  CRUNOCddbControl control;
};

}  // namespace

TEST(MusicBrainzDiscId, WorkedExampleAndTrailingDataTrack) {
  const CRUNOCddbToc example = CRUNOCddbToc::Parse("150 15363 32314 46592 63414 80489 95462");
  EXPECT_EQ(RUNOMusicBrainz::DiscId(example), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
  // The same audio with a data session after it: the data track starts 11400 frames after
  // the audio's lead-out, and the id is the audio's.
  const CRUNOCddbToc enhanced = CRUNOCddbToc::Parse("150 15363 32314 46592 63414 80489 106862 130000");
  // With the flag the last track is left out and the lead-out moves to 106862 - 11400 = 95462,
  // which gives the same six tracks and lead-out as the example above. Without the flag the data
  // track counts as a seventh track and the id differs.
  EXPECT_EQ(RUNOMusicBrainz::DiscId(enhanced, true), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
  EXPECT_NE(RUNOMusicBrainz::DiscId(enhanced), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
  EXPECT_TRUE(RUNOMusicBrainz::IsValidDiscId("49HHV7Eb8UKF3aQiNmu1GR8vKTY-"));
  // An id becomes a file name in the MusicBrainz cache folder, so a text with slashes must be
  // refused. This one has 28 characters like a real id, so a check of the length alone would let
  // it pass.
  EXPECT_FALSE(RUNOMusicBrainz::IsValidDiscId("../../../../etc/passwd/xxxxx"));
}

TEST(MusicBrainzRequest, AddressesAndUserAgent) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 15363 32314 95462");
  EXPECT_EQ(RUNOMusicBrainz::TocParameter(toc), "1+3+95462+150+15363+32314");
  EXPECT_EQ(RUNOMusicBrainz::DiscIdUrl("https://musicbrainz.org/", "abc-"),
            "https://musicbrainz.org/ws/2/discid/abc-?cdstubs=no&" + kIncludes);
  EXPECT_EQ(RUNOMusicBrainz::FuzzyUrl("https://musicbrainz.org", toc),
            "https://musicbrainz.org/ws/2/discid/-?toc=1+3+95462+150+15363+32314&cdstubs=no&" + kIncludes);
  EXPECT_EQ(RUNOMusicBrainz::UserAgent("me@example.org"),
            std::string("RUNO/") + RUNO_VERSION_TEXT + " ( me@example.org )");
  EXPECT_EQ(RUNOMusicBrainz::UserAgent(""), std::string("RUNO/") + RUNO_VERSION_TEXT);
}

// One fixture's expected mapping: the first candidate's fields.
struct MbCase {
  const char* name;
  const char* toc;
  std::size_t count;
  RUNOLookupMatch match;
  const char* title;
  const char* artist;
  const char* year;
  const char* label;
  const char* country;
  const char* barcode;
  const char* genre;
  const char* language;
  int tracks;
  std::vector<std::string> trackTitles;
  const char* artistReading;  // from the credited artists' aliases and sort names
};

// Adds the table row to the fixture in a class of its own, so the TEST_F tests can go on using
// MusicBrainz without a parameter.
class MusicBrainzReply : public MusicBrainz, public ::testing::WithParamInterface<MbCase> {};

TEST_P(MusicBrainzReply, MapsTheFirstCandidate) {
  const MbCase& row = GetParam();
  SetUpControl({"mb"});
  const auto found = control.LookupCandidates(row.toc);
  ASSERT_EQ(found.size(), row.count);
  const CRUNOCddbDisc& disc = *found.front();
  EXPECT_EQ(disc.m_source, "mb");
  EXPECT_EQ(disc.m_match, row.match);
  EXPECT_EQ(disc.m_strTitle, row.title);
  EXPECT_EQ(disc.m_strArtist, row.artist);
  EXPECT_EQ(disc.m_strYear, row.year);
  EXPECT_EQ(disc.m_strLabel, row.label);
  EXPECT_EQ(disc.m_strCountry, row.country);
  EXPECT_EQ(disc.m_strBarcode, row.barcode);
  EXPECT_EQ(disc.m_strGenreId, row.genre);
  EXPECT_EQ(disc.m_strLanguageId, row.language);
  EXPECT_EQ(disc.GetCandidateTrackCount(), row.tracks);
  EXPECT_EQ(disc.m_trackTitles, row.trackTitles);
  EXPECT_EQ(disc.m_strArtistReading, row.artistReading);
  EXPECT_EQ(disc.m_strToc, row.toc);
  EXPECT_TRUE(disc.m_bComplete);
  EXPECT_FALSE(disc.m_strMbReleaseId.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MusicBrainzReply,
                         ::testing::Values(MbCase{"japaneseTwoPressings",
                                                  kJapaneseToc,
                                                  2,
                                                  RUNOLookupMatch::exact,
                                                  "夜明けの街 ～ベスト①～",
                                                  "山田花子 feat. ｽｽﾞｷ",
                                                  "1995",
                                                  "東芝EMI (TOCT-8000)",
                                                  "JP",
                                                  "4988006123456",
                                                  "j-pop",
                                                  "ja",
                                                  3,
                                                  {"朝の光①", "波の音～海へ", "夜明け"},
                                                  "ヤマダハナコ feat. スズキ"},
                                           MbCase{"twoDiscSetSecondMedium",
                                                  kTwoDiscToc,
                                                  1,
                                                  RUNOLookupMatch::exact,
                                                  "Live at Budokan",
                                                  "The Examples",
                                                  "1989",
                                                  "Example Records (EXM 2)",
                                                  "GB",
                                                  "5012345678900",
                                                  "rock",
                                                  "en",
                                                  4,
                                                  {"Second Set", "Ballad", "Encore", "Goodnight"},
                                                  "Examples, The"},
                                           MbCase{"fuzzyByTrackCount",
                                                  kFuzzyToc,
                                                  1,
                                                  RUNOLookupMatch::fuzzy,
                                                  "Five Easy Pieces",
                                                  "Die Beispiele & Gäste",
                                                  "2010",
                                                  "BSP-5",
                                                  "DE",
                                                  "",
                                                  "krautrock",
                                                  "de",
                                                  5,
                                                  {"Eins", "Zwei", "Drei", "Vier", "Fünf"},
                                                  "Die Beispiele & Gäste"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MusicBrainz, AnEnhancedCdIsAskedByItsAudioTracks) {
  // The Japanese release's audio with a data session after it, as libcdio reads the image.
  const std::string cue = WriteAudioImage(dir, "enhanced", {14850, 15000, 26400, 3600});
  std::string sheet = ReadFileBytes(cue);
  sheet.replace(sheet.find("TRACK 04 AUDIO"), 14, "TRACK 04 MODE1/2352");
  WriteFileBytes(cue, sheet);
  CCdAudio cd;
  ASSERT_EQ(cd.Open(cue), 0u);
  const std::string toc = cd.ReadTableOfContents();
  ASSERT_EQ(toc, "150 15000 30000 56400 60000");
  EXPECT_TRUE(cd.IsLastTrackData());

  SetUpControl({"mb"});
  control.SetLastTrackData(true);
  const auto found = control.LookupCandidates(toc);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->m_strToc, toc);
  EXPECT_EQ(found[0]->m_trackTitles, (std::vector<std::string>{"朝の光①", "波の音～海へ", "夜明け", ""}));
  EXPECT_NE(server.Requests().front().find(kJapaneseId), std::string::npos);
  // Found again offline by the same audio id.
  RUNOLookupOptions lookup = control.GetLookupOptions();
  lookup.order = {"cache"};
  control.SetLookupOptions(lookup);
  control.SetLastTrackData(true);
  EXPECT_EQ(control.LookupCandidates(toc).size(), 2u);

  // An audio disc of the same length is no enhanced CD.
  const std::string plain = WriteAudioImage(dir, "plain", {14850, 15000, 26400, 3600});
  CCdAudio audio;
  ASSERT_EQ(audio.Open(plain), 0u);
  EXPECT_FALSE(audio.IsLastTrackData());
}

TEST_F(MusicBrainz, TheSecondPressingKeepsItsOwnFacts) {
  SetUpControl({"mb"});
  const auto found = control.LookupCandidates(kJapaneseToc);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1]->m_strYear, "2005");
  EXPECT_EQ(found[1]->m_strLabel, "EMIミュージック・ジャパン");
  EXPECT_EQ(found[1]->m_strBarcode, "4988006654321");
  // Only the release group's genre, which the list does not know: kept as it is.
  EXPECT_EQ(found[1]->m_strGenreId, "city pop");
  EXPECT_EQ(found[1]->GetTrackTitle(3), "夜明け (2005 Remaster)");
  EXPECT_EQ(found[1]->m_trackLengths, (std::vector<std::uint32_t>{198000, 200000, 199000}));
  // Two candidates are a choice, not a fill.
  EXPECT_EQ(control.LookupMediaByToc(kJapaneseToc, 0), matchMultiple);
}

// The credited artists' readings: a Japanese primary alias written in kana wins over the
// English one and over a search hint; a name credited otherwise than the artist's own is
// read only as written. They fill the disc as set readings; a pressing whose credits give no
// reading leaves the disc artist's reading to be derived.
TEST_F(MusicBrainz, TheCreditedArtistsReadingsFillTheDiscAsSetReadings) {
  SetUpControl({"mb"});
  const auto found = control.LookupCandidates(kJapaneseToc);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->m_strArtistReading, "ヤマダハナコ feat. スズキ");
  EXPECT_EQ(found[1]->m_strArtistReading, "");
  EXPECT_EQ(found[0]->m_strTitleReading, "");

  CRUNODisc disc;
  RUNOReadings::SetTitle(disc, "フルイタイトル");
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse(kJapaneseToc));
  CRUNOCddbFetch fetch(nullptr, cd);
  fetch.SetDisc(&disc);
  fetch.FillFromCddbDisc(*found[0]);
  EXPECT_EQ(RUNOReadings::DiscArtist(disc), "ヤマダハナコ feat. スズキ");
  EXPECT_TRUE(RUNOReadings::IsDiscArtistSet(disc));
  // The old title's reading went with the old title.
  EXPECT_FALSE(RUNOReadings::IsTitleSet(disc));
  EXPECT_EQ(RUNOReadings::Title(disc), "");
  fetch.FillFromCddbDisc(*found[1]);
  EXPECT_FALSE(RUNOReadings::IsDiscArtistSet(disc));
  CRUNOReadingDeriver deriver;
  EXPECT_EQ(RUNOReadings::DeriveMissing(disc, deriver), 2u);
  EXPECT_EQ(RUNOReadings::DiscArtist(disc), "ヤマダハナコ feat. スズキ");
}

// A credit by another name than the artist's: its aliases and sort name are not its reading.
TEST(MusicBrainzMapping, ACreditUnderAnotherNameIsReadAsWritten) {
  const std::string reply = R"({"id":"x","releases":[{"id":"r","title":"T","artist-credit":[
      {"name":"ヒカル","joinphrase":" & ","artist":{"name":"宇多田ヒカル","sort-name":"Utada, Hikaru",
        "aliases":[{"name":"宇多田ヒカル","sort-name":"うただ ひかる","locale":"ja","primary":true}]}},
      {"name":"宇多田ヒカル","joinphrase":"","artist":{"name":"宇多田ヒカル","sort-name":"Utada, Hikaru",
        "aliases":[{"name":"宇多田ヒカル","sort-name":"うただ ひかる","locale":"ja","primary":true}]}}],
      "media":[{"position":1,"track-count":1,"discs":[{"id":"x"}],"tracks":[{"title":"a"}]}]}]})";
  const auto discs = RUNOMusicBrainz::ParseReply(reply, "x", CRUNOCddbToc::Parse("150 300"));
  ASSERT_TRUE(discs && discs->size() == 1u);
  EXPECT_EQ(discs->front()->m_strArtistReading, "ヒカル & ウタダヒカル");
}

TEST_F(MusicBrainz, RequestsCarryTheUserAgentAndTheDocumentedForms) {
  SetUpControl({"mb"});
  ASSERT_EQ(control.LookupCandidates(kFuzzyToc).size(), 1u);
  const std::string agent = std::string("RUNO/") + RUNO_VERSION_TEXT + " ( tests@example.org )";
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(kFuzzyToc);
  EXPECT_EQ(server.Requests(),
            (std::vector<std::string>{
                agent + "\t/ws/2/discid/" + RUNOMusicBrainz::DiscId(toc) + "?cdstubs=no&" + kIncludes,
                agent + "\t/ws/2/discid/-?toc=1+5+50000+150+10000+20000+30000+40000&cdstubs=no&" + kIncludes}));
  // The user's contact wins over the installation data's.
  RUNOLookupOptions lookup = control.GetLookupOptions();
  lookup.contact = "someone@example.net";
  control.SetLookupOptions(lookup);
  ASSERT_EQ(control.LookupCandidates(kJapaneseToc).size(), 2u);
  EXPECT_EQ(server.Requests().back().substr(0, server.Requests().back().find('\t')),
            std::string("RUNO/") + RUNO_VERSION_TEXT + " ( someone@example.net )");
}

TEST_F(MusicBrainz, RequestsAreOneSecondApart) {
  SetUpControl({"mb"});
  // The fuzzy look-up asks twice at once: the second request waits out the second.
  ASSERT_EQ(control.LookupCandidates(kFuzzyToc).size(), 1u);
  EXPECT_EQ(clock.m_waits, (std::vector<long long>{1000}));
  clock.Advance(std::chrono::milliseconds(400));
  ASSERT_EQ(control.LookupCandidates(kTwoDiscToc).size(), 1u);
  EXPECT_EQ(clock.m_waits, (std::vector<long long>{1000, 600}));
  clock.Advance(std::chrono::milliseconds(1500));
  ASSERT_EQ(control.LookupCandidates(kTwoDiscToc).size(), 1u);
  EXPECT_EQ(clock.m_waits.size(), 2u);
  EXPECT_TRUE(progress.Has("1 秒"));
}

TEST_F(MusicBrainz, BusyServerIsAskedAgainWithADoublingBackOff) {
  SetUpControl({"mb"});
  ASSERT_EQ(control.LookupCandidates(kBusyToc).size(), 2u);
  // 1 s, then 2 s, each counted down a second at a time.
  EXPECT_EQ(TotalMs(clock.m_waits), 3000);
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_TRUE(progress.Has("2 秒後"));
  EXPECT_TRUE(progress.Has("1 秒後"));
  // Each back-off is kept for the box that ends the fetch, in the same words.
  EXPECT_EQ(progress.notes,
            (std::vector<std::string>(2, "MusicBrainz: サーバが混み合っていたため、待ってから問い合わせ直しました。")));

  // A service that stays busy is given up once the next back-off would pass the look-up's
  // deadline of 60 s: after 1, 2, 4, 8 and 16 s (and the spacing's second) the 32 s wait is not begun.
  clock.m_waits.clear();
  const std::size_t before = server.Requests().size();
  const CComError e = LookupError(kAlways503Toc);
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_SERVER);
  EXPECT_NE(e.Description().find("503"), std::string::npos);
  EXPECT_EQ(TotalMs(clock.m_waits), 1000 + 1000 + 2000 + 4000 + 8000 + 16000);
  EXPECT_EQ(server.Requests().size() - before, 6u);
  EXPECT_FALSE(progress.Has("32 秒後"));
}

TEST_F(MusicBrainz, TheBackOffFollowsRetryAfterAndCountsDown) {
  SetUpControl({"mb"});
  ASSERT_EQ(control.LookupCandidates(kRetryAfterToc).size(), 2u);
  // The service asked for 3 s: waited in steps of a second, the line counting down.
  EXPECT_EQ(clock.m_waits, (std::vector<long long>{1000, 1000, 1000}));
  std::vector<std::string> countdown;
  for (const std::string& line : progress.lines)
    if (line.find("秒後にもう一度") != std::string::npos) countdown.push_back(line.substr(line.find("。") + 3));
  EXPECT_EQ(countdown, (std::vector<std::string>{"3 秒後にもう一度問い合わせます…", "2 秒後にもう一度問い合わせます…",
                                                 "1 秒後にもう一度問い合わせます…"}));
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(MusicBrainz, ARetryAfterLongerThanTheLongestBackOffGivesUpAtOnce) {
  SetUpControl({"mb"});
  const CComError e = LookupError(kRetryLongToc);
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_SERVER);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(clock.m_waits.empty());
}

TEST_F(MusicBrainz, ADrippedReplyEndsAtTheLookUpsDeadline) {
  SetUpControl({"mb"});
  // The reply drips in over about three seconds, within each request's own bound; the
  // look-up's deadline, shortened here, ends it.
  RUNOCddbOptions options = control.GetOptions();
  options.lookupDeadlineMs = 800;
  control.SetOptions(options);
  const CComError e = LookupError(kDripToc);
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_TIMEOUT) << e.Description();
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(MusicBrainz, ADiscWhoseTracksBeginAtTwoIsAskedAsItIs) {
  SetUpControl({"mb"});
  // "There Is No 1" as a read of the disc gives it: the text form, tracks from 2.
  control.SetFirstTrack(2);
  EXPECT_TRUE(control.LookupCandidates("150 11512 34143 50747 63640 98491 123534 174410 195438 201127 225781").empty());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("/discid/6RDuz0d7.M5SVMLe1z4DP0yaEC8-?"), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find("toc=2+11+225781+150+11512+"), std::string::npos) << requests[1];
}

struct FaultCase {
  const char* name;
  const char* toc;
  std::uint32_t error;
  const char* words;
};

class MusicBrainzFault : public MusicBrainz, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MusicBrainzFault, FailsWithWhatHappened) {
  SetUpControl({"mb"});
  const CComError e = LookupError(GetParam().toc);
  EXPECT_EQ(e.Error(), GetParam().error);
  EXPECT_NE(e.Description().find(GetParam().words), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find("MusicBrainz"), std::string::npos) << e.Description();
  // Nothing of a failed reply is kept.
  EXPECT_FALSE(FileExists(dir.File("mb/" + RUNOMusicBrainz::DiscId(CRUNOCddbToc::Parse(GetParam().toc)) + ".json")));
}

INSTANTIATE_TEST_SUITE_P(Faults, MusicBrainzFault,
                         ::testing::Values(FaultCase{"garbage", kGarbageToc, RUNO_E_CDDB_REPLY, "正しくありません"},
                                           FaultCase{"cutOff", kCutOffToc, RUNO_E_CDDB_REPLY, "途中で切れました"},
                                           FaultCase{"oversize", kOversizeToc, RUNO_E_CDDB_REPLY, "大きすぎます"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MusicBrainz, ASlowReplyStillArrives) {
  SetUpControl({"mb"});
  EXPECT_EQ(control.LookupCandidates(kSlowToc).size(), 2u);
}

TEST_F(MusicBrainz, NoMatchIsNoCandidate) {
  SetUpControl({"mb"});
  EXPECT_TRUE(control.LookupCandidates(kNoneToc).empty());
  EXPECT_EQ(control.LookupMediaByToc(kNoneToc, 0), matchNone);
  EXPECT_EQ(server.Requests().size(), 4u);  // id, then TOC, each time
}

TEST_F(MusicBrainz, AReplyUsedIsFoundAgainOffline) {
  SetUpControl({"mb"});
  ASSERT_EQ(control.LookupCandidates(kTwoDiscToc).size(), 1u);
  EXPECT_TRUE(FileExists(dir.File("mb/uLiB6DpXL2KPCmr3WZL_PfyzoY8-.json")));
  const std::size_t asked = server.Requests().size();
  RUNOLookupOptions lookup = control.GetLookupOptions();
  lookup.order = {"cache", "mb"};
  control.SetLookupOptions(lookup);
  ASSERT_EQ(control.LookupMediaByToc(kTwoDiscToc, 0), matchExact);
  const CRUNOCddbDiscPtr disc = control.GetMatchedDisc();
  EXPECT_EQ(disc->m_source, "cache");
  EXPECT_EQ(disc->m_strTitle, "Live at Budokan");
  EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(MusicBrainz, CancelEndsTheLookUp) {
  SetUpControl({"mb"});
  progress.pCancel = &control;
  progress.cancelOn = "MusicBrainz に問い合わせています";
  EXPECT_EQ(LookupError(kJapaneseToc).Error(), RUNO_E_ABORT);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(MusicBrainz, CddbIsSkippedWithoutAnEmailAddress) {
  CTestCddbServer cddb;
  SetUpControl({"mb", "cddb"}, "", cddb.Url());
  EXPECT_FALSE(control.HasEmail());
  // MusicBrainz does not know the disc, CDDB is not asked: no candidate and no error.
  EXPECT_EQ(control.LookupMediaByToc(kCddbExactToc, 0), matchNone);
  EXPECT_TRUE(progress.Has("電子メール アドレスが設定されていない"));
}

TEST_F(MusicBrainz, CddbAnswersWhenTheUserGaveAnAddress) {
  CTestCddbServer cddb;
  SetUpControl({"mb", "cddb"}, "user@example.org", cddb.Url());
  EXPECT_TRUE(control.HasEmail());
  ASSERT_EQ(control.LookupMediaByToc(kCddbExactToc, 0), matchExact);
  EXPECT_EQ(control.GetMatchedDisc()->m_source, "cddb");
  EXPECT_EQ(control.GetMatchedDisc()->m_strTitle, "夜明けのアルバム");
}

TEST_F(MusicBrainz, AFailingSourceGivesWayToTheNext) {
  CTestCddbServer cddb;
  SetUpControl({"mb", "cddb"}, "user@example.org", cddb.Url());
  // MusicBrainz answers garbage for this TOC and CDDB does not know it: not found, the
  // failure a progress line.
  EXPECT_EQ(control.LookupMediaByToc(kGarbageToc, 0), matchNone);
  EXPECT_TRUE(progress.Has("MusicBrainz: "));
  // The disc CDDB knows is found after MusicBrainz failed.
  ASSERT_EQ(control.LookupMediaByToc(kCddbExactToc, 0), matchExact);
  EXPECT_EQ(control.GetMatchedDisc()->m_source, "cddb");
}

TEST_F(MusicBrainz, WhenNoServiceAnswersEveryFailureIsTold) {
  SetUpControl({"mb", "cddb"}, "user@example.org");  // CDDB: nothing listens
  const CComError e = LookupError(kGarbageToc);
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_REPLY);
  EXPECT_NE(e.Description().find("MusicBrainz サーバの応答が正しくありません"), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find("に接続できません"), std::string::npos) << e.Description();
}

TEST_F(MusicBrainz, AllSourcesOffersEveryCandidateExactFirst) {
  CTestCddbServer cddb;
  SetUpControl({"cddb", "mb"}, "user@example.org", cddb.Url());
  RUNOLookupOptions lookup = control.GetLookupOptions();
  lookup.allSources = true;
  control.SetLookupOptions(lookup);
  const auto found = control.LookupCandidates(kFuzzyToc);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back()->m_source, "mb");
  EXPECT_EQ(found.back()->m_match, RUNOLookupMatch::fuzzy);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(MusicBrainzParse, RefusesWhatIsNoReply) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(kJapaneseToc);
  // These texts give no result at all, which is different from the empty list below: a caller can
  // tell a bad reply from a disc that is not known. "[]" is valid JSON but no object, and
  // "releases" has to be a list.
  for (const char* text : {"", "garbage", "[]", "{\"releases\":\"x\"}", "{\"error\":\"Not Found\"}", "{\"a\":"})
    EXPECT_FALSE(RUNOMusicBrainz::ParseReply(text, kJapaneseId, toc)) << text;
  const auto empty = RUNOMusicBrainz::ParseReply("{\"release-count\":0}", kJapaneseId, toc);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // A release without a medium of this disc is no candidate.
  const auto other = RUNOMusicBrainz::ParseReply(
      "{\"id\":\"x\",\"releases\":[{\"title\":\"t\",\"media\":[{\"discs\":[{\"id\":\"other\"}]}]}]}", kJapaneseId, toc);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->empty());
}

TEST(MusicBrainzMapping, LanguagesAndGenres) {
  EXPECT_EQ(RUNOMusicBrainz::LanguageId("jpn"), "ja");
  EXPECT_EQ(RUNOMusicBrainz::LanguageId("ita"), "it");
  // An unknown language becomes empty, while an unknown genre below is kept as it came. For known
  // genres upper and lower case do not matter: "J-Pop" gives "j-pop".
  EXPECT_EQ(RUNOMusicBrainz::LanguageId("tlh"), "");
  EXPECT_EQ(RUNOMusicBrainz::GenreId("Rock"), "rock");
  EXPECT_EQ(RUNOMusicBrainz::GenreId("J-Pop"), "j-pop");
  EXPECT_EQ(RUNOMusicBrainz::GenreId("shoegaze"), "shoegaze");
}

TEST(MusicBrainzParse, ACdStubIsNotFoundHere) {
  // A disc id known only as a CD stub answers with the stub itself: no releases.
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(kJapaneseToc);
  const auto stub = RUNOMusicBrainz::ParseReply(
      R"({"id":"ohhlX44vA82K1SAvWfO52oJ_ZxQ-","title":"Doo","artist":"Various","track-count":3,"tracks":[]})",
      kJapaneseId, toc);
  ASSERT_TRUE(stub);
  EXPECT_TRUE(stub->empty());
}

TEST(MusicBrainzMapping, GenresGoByTheirVotes) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 10000 20000");
  auto genreOf = [&](const std::string& release) {
    const auto discs = RUNOMusicBrainz::ParseReply(
        R"({"release-count":1,"releases":[{"title":"t","media":[{"track-count":2}],)" + release + "}]}", "", toc);
    return discs && discs->size() == 1 ? discs->front()->m_strGenreId : std::string("(none)");
  };
  // The release's and the group's votes are added by name.
  EXPECT_EQ(genreOf(R"("genres":[{"name":"electronic","count":1},{"name":"rock","count":20}],)"
                    R"("release-group":{"genres":[{"name":"rock","count":50},{"name":"electronic","count":3}]})"),
            "rock");
  EXPECT_EQ(genreOf(R"("genres":[{"name":"electronic","count":30}],)"
                    R"("release-group":{"genres":[{"name":"rock","count":20},{"name":"electronic","count":1}]})"),
            "electronic");
  // A name the list does not know loses to one it knows; ties go by the list's order.
  EXPECT_EQ(genreOf(R"("genres":[{"name":"shoegaze","count":90},{"name":"jazz","count":2}])"), "jazz");
  EXPECT_EQ(genreOf(R"("genres":[{"name":"shoegaze","count":90}])"), "shoegaze");
}

TEST(MusicBrainzMapping, EveryLabelAndTheMediumsPlace) {
  // A real two-medium release (4 tracks, then 3) with four label entries; the fuzzy reply's
  // 3-track TOC is the second medium.
  const std::string reply = ReadFileBytes(std::string(RUNO_TEST_DIR) + "/data/mb/real/multidisc-labels.json");
  const auto discs = RUNOMusicBrainz::ParseReply(reply, "", CRUNOCddbToc::Parse("150 18825 19900 22200"));
  ASSERT_TRUE(discs);
  ASSERT_EQ(discs->size(), 1u);
  const CRUNOCddbDisc& disc = *discs->front();
  EXPECT_EQ(disc.m_strLabel, "naïve (NJ628311) / naïve");
  EXPECT_EQ(disc.m_nMediumPosition, 2);
  EXPECT_EQ(disc.m_nMediumCount, 2);
  EXPECT_EQ(disc.m_trackTitles.front(), "ケアレス (Music Video)");
  // The 4-track first medium.
  const auto first = RUNOMusicBrainz::ParseReply(reply, "", CRUNOCddbToc::Parse("150 19350 39075 58725 77775"));
  ASSERT_TRUE(first && first->size() == 1u);
  EXPECT_EQ(first->front()->m_nMediumPosition, 1);
  EXPECT_EQ(first->front()->m_trackTitles.front(), "ケアレス");
}

TEST(MusicBrainzDiscId, RealDiscsAsLibdiscidGivesThem) {
  // Ladyhawke (an enhanced CD: 12 audio tracks and a data track), from whipper's tests.
  const CRUNOCddbToc ladyhawke =
      CRUNOCddbToc::Parse("150 15687 31841 51016 66616 81352 99559 116070 133243 149997 161710 177832 207256 210535");
  EXPECT_EQ(ladyhawke.GetDiscIdText(), "c60af50d");
  EXPECT_EQ(RUNOMusicBrainz::DiscId(ladyhawke, 1), "KnpGsLhvH.lPrNc1PBL21lb9Bg4-");
  EXPECT_EQ(RUNOMusicBrainz::TocParameter(RUNOMusicBrainz::AudioToc(ladyhawke, 1)),
            "1+12+195856+150+15687+31841+51016+66616+81352+99559+116070+133243+149997+161710+177832");
  // Two data tracks at the end: both are left out, the lead-out before the first of them.
  const CRUNOCddbToc twoData = CRUNOCddbToc::Parse(
      "150 15687 31841 51016 66616 81352 99559 116070 133243 149997 161710 177832 207256 208000 210535");
  EXPECT_EQ(RUNOMusicBrainz::DiscId(twoData, 2), "KnpGsLhvH.lPrNc1PBL21lb9Bg4-");
  // "There Is No 1": the tracks are numbered 2 to 11 (python-discid's test data).
  const CRUNOCddbToc lunar({150, 11512, 34143, 50747, 63640, 98491, 123534, 174410, 195438, 201127}, 225781, 2);
  EXPECT_EQ(RUNOMusicBrainz::DiscId(lunar), "6RDuz0d7.M5SVMLe1z4DP0yaEC8-");
  EXPECT_EQ(RUNOMusicBrainz::TocParameter(lunar),
            "2+11+225781+150+11512+34143+50747+63640+98491+123534+174410+195438+201127");
}
