// The MusicBrainz release search: barcodes and their check digits, the query, and the search
// and release forms against the test MusicBrainz server on 127.0.0.1 (several pressings under
// one barcode, a release of two discs, a barcode no release has).

#include <gtest/gtest.h>

#include "cddbtestsupport.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunombsearch.h"
#include "lookup/crunomusicbrainz.h"

namespace {

constexpr const char* kPressings = "4988002123452";                 // two pressings of one release
constexpr const char* kTwoDiscs = "075678164125";                   // UPC-A of a release of two discs
constexpr const char* kTwoDiscToc = "150 20000 40000 60000 80000";  // the second of those discs

struct BarcodeCase {
  const char* text;
  const char* digits;  // null: refused
  const char* why;     // a part of the refusal
};

class Barcode : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(Barcode, IsCheckedBeforeAnyRequest) {
  const BarcodeCase& c = GetParam();
  std::string why;
  const std::optional<std::string> digits = RUNOBarcode::Check(c.text, &why);
  if (c.digits) {
    ASSERT_TRUE(digits) << why;
    EXPECT_EQ(*digits, c.digits);
  } else {
    EXPECT_FALSE(digits);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Barcode,
    ::testing::Values(BarcodeCase{"4988002123452", "4988002123452", nullptr},    // JAN
                      BarcodeCase{"4547366518764", "4547366518764", nullptr},    // JAN of a real release
                      BarcodeCase{"075678164125", "075678164125", nullptr},      // UPC-A
                      BarcodeCase{"0075678164125", "0075678164125", nullptr},    // the same as EAN-13
                      BarcodeCase{"4 988002 123452", "4988002123452", nullptr},  // as printed
                      BarcodeCase{"49-123457", nullptr, "チェック数字"},         // EAN-8 off by one
                      BarcodeCase{"49123456", "49123456", nullptr},              // short JAN
                      BarcodeCase{"4988002123453", nullptr, "2 のはず"},
                      BarcodeCase{"075678164126", nullptr, "5 のはず"}, BarcodeCase{"49880021234", nullptr, "桁数"},
                      BarcodeCase{"", nullptr, "桁数"}, BarcodeCase{"49880O2123452", nullptr, "数字以外"}));

TEST(MusicBrainzSearchQuery, PhrasesAreEscapedAndBarcodesAskedInEveryForm) {
  RUNOLookupSearch search;
  search.title = R"(A "B" \ C)";
  search.artist = "D";
  EXPECT_EQ(RUNOMusicBrainzSearch::Query(search), R"(release:"A \"B\" \\ C" AND artist:"D" AND format:CD)");
  search.catalogNumber = "SKR-1001";
  EXPECT_EQ(RUNOMusicBrainzSearch::Query(search), R"(catno:"SKR-1001" AND format:CD)");
  search.barcode = kTwoDiscs;
  EXPECT_EQ(RUNOMusicBrainzSearch::Query(search), "(barcode:075678164125 OR barcode:0075678164125) AND format:CD");
  search.barcode = kPressings;
  EXPECT_EQ(RUNOMusicBrainzSearch::SearchUrl("http://h/", search),
            "http://h/ws/2/release?query=barcode%3A4988002123452%20AND%20format%3ACD&limit=25&fmt=json");
  EXPECT_EQ(RUNOMusicBrainzSearch::ReleaseUrl("http://h", "../../etc/passwd"), "");
}

TEST(MusicBrainzSearchParse, RefusesWhatIsNoSearchReply) {
  const CRUNOCddbToc none;
  const RUNOLookupSearch search;
  EXPECT_FALSE(RUNOMusicBrainzSearch::ParseReply("<html>", search, none));
  EXPECT_FALSE(RUNOMusicBrainzSearch::ParseReply(R"({"releases":[]})", search, none));
  const auto empty = RUNOMusicBrainzSearch::ParseReply(R"({"count":0,"offset":0,"releases":[]})", search, none);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // A medium that is not a CD is no candidate; one without its count takes the release's.
  const auto vinyl = RUNOMusicBrainzSearch::ParseReply(
      R"({"count":2,"offset":0,"releases":[{"id":"a","title":"V","media":[{"format":"12\" Vinyl"}]},)"
      R"({"id":"b","title":"C","track-count":3,"media":[{"format":"CD"}]}]})",
      search, CRUNOCddbToc::Parse("150 1000 2000 3000"));
  ASSERT_TRUE(vinyl);
  ASSERT_EQ(vinyl->size(), 1u);
  EXPECT_EQ((*vinyl)[0]->m_strTitle, "C");
  EXPECT_EQ((*vinyl)[0]->GetCandidateTrackCount(), 3);
}

class MusicBrainzSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    RUNOCddbClientInfo info = RUNOCddbConfig::Load(WriteCddbConfig(dir, LoopbackUrl(FreeLoopbackPort()), server.Url()));
    control.SetClientInfo(info);
    RUNOCddbOptions options;
    options.cacheFolder = dir.File("cddb");
    options.mbCacheFolder = dir.File("mb");
    control.SetOptions(options);
    RUNOLookupOptions lookup;
    lookup.order = {"cdtext", "cache", "mb", "cddb"};
    lookup.email = "tests@example.org";
    control.SetLookupOptions(lookup);
    control.SetClock(&clock, &spacing);
    RUNOWaitForCddb(control);
  }
  std::vector<CRUNOCddbDiscPtr> Search(const std::string& toc, const RUNOLookupSearch& search) {
    return control.LookupCandidates(toc, search);
  }
  static RUNOLookupSearch ByBarcode(const std::string& code) {
    RUNOLookupSearch search;
    search.barcode = code;
    return search;
  }
  std::string LastPath() const {
    const std::vector<std::string> requests = server.Requests();
    return requests.empty() ? std::string() : requests.back().substr(requests.back().find('\t') + 1);
  }

  CTestMbServer server;
  CTempDir dir;
  CTestClock clock;
  RUNORequestSpacing spacing;
  CRUNOCddbControl control;
};

}  // namespace

TEST_F(MusicBrainzSearch, ABarcodeOfSeveralPressingsOffersEachWithItsFacts) {
  const auto found = Search("", ByBarcode(kPressings));
  // Only the service that can search is asked for a disc without a table of contents.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(LastPath(), "/ws/2/release?query=barcode%3A4988002123452%20AND%20format%3ACD&limit=25&fmt=json");
  ASSERT_EQ(found.size(), 2u);
  for (const auto& d : found) {
    EXPECT_EQ(d->m_source, "mb");
    EXPECT_EQ(d->m_match, RUNOLookupMatch::exact);
    EXPECT_FALSE(d->m_bComplete);
    EXPECT_EQ(d->m_strBarcode, kPressings);
    EXPECT_EQ(d->m_strArtist, "青木 遥");
    EXPECT_EQ(d->GetCandidateTrackCount(), 3);
  }
  EXPECT_EQ(found[0]->m_strCatalogNumber, "SKR-1001");
  EXPECT_EQ(found[1]->m_strCatalogNumber, "SKR-2055");
  EXPECT_EQ(found[1]->m_strYear, "2005");
  EXPECT_EQ(found[1]->m_strLabel, "SKR Records (SKR-2055)");

  // The chosen pressing is read in full by its id, a second after the search.
  const CRUNOCddbDiscPtr full = control.GetFullDiscInfo(*found[1], 0);
  EXPECT_EQ(LastPath(),
            "/ws/2/release/11111111-aaaa-4aaa-8aaa-000000000002"
            "?inc=recordings+artist-credits+aliases+labels+release-groups+genres+discids&fmt=json");
  EXPECT_EQ(clock.m_waits, (std::vector<long long>{1000}));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->m_bComplete);
  EXPECT_EQ(full->m_strMbReleaseId, "11111111-aaaa-4aaa-8aaa-000000000002");
  EXPECT_EQ(full->m_strCatalogNumber, "SKR-2055");
  EXPECT_EQ(full->m_strCountry, "JP");
  EXPECT_EQ(full->m_strLanguageId, "ja");
  EXPECT_EQ(full->m_strGenreId, "pop");
  EXPECT_EQ(full->m_trackTitles, (std::vector<std::string>{"港の灯", "潮風", "夜明けの駅"}));
  EXPECT_EQ(full->m_trackLengths[2], 182000u);
}

TEST_F(MusicBrainzSearch, ATwoDiscReleaseOffersEachDiscAndTakesTheOneOfTheDiscsId) {
  // Without a table of contents each disc is a candidate of its own.
  const auto found = Search("", ByBarcode(kTwoDiscs));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->m_nMediumPosition, 1);
  EXPECT_EQ(found[1]->m_nMediumPosition, 2);
  EXPECT_EQ(found[1]->m_nMediumCount, 2);
  const CRUNOCddbDiscPtr second = control.GetFullDiscInfo(*found[1], 0);
  EXPECT_EQ(second->m_trackTitles, (std::vector<std::string>{"Cellar", "Well", "Gate", "Yard"}));
  EXPECT_EQ(second->m_nMediumPosition, 2);

  // With the disc's table of contents the medium holding its disc id is taken, whichever of
  // the two (both of four tracks) was chosen.
  const auto withToc = Search(kTwoDiscToc, ByBarcode("0075678164125"));
  ASSERT_EQ(withToc.size(), 2u);
  const CRUNOCddbDiscPtr byId = control.GetFullDiscInfo(*withToc[0], 0);
  EXPECT_EQ(byId->m_nMediumPosition, 2);
  EXPECT_EQ(byId->m_strToc, CRUNOCddbToc::Parse(kTwoDiscToc).Text());
  EXPECT_EQ(byId->m_strDiscId, "uLiB6DpXL2KPCmr3WZL_PfyzoY8-");
  EXPECT_EQ(byId->m_trackTitles.front(), "Cellar");
  // A disc of another track count is none of its discs.
  EXPECT_TRUE(Search("150 1000 2000 3000", ByBarcode(kTwoDiscs)).empty());
}

TEST_F(MusicBrainzSearch, ABarcodeNoReleaseHasIsNotFound) {
  EXPECT_TRUE(Search("", ByBarcode("4988999000019")).empty());
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(MusicBrainzSearch, CatalogueNumberAndTitleAreCloseMatches) {
  RUNOLookupSearch byNumber;
  byNumber.catalogNumber = "SKR-1001";
  const auto numbered = Search("", byNumber);
  ASSERT_EQ(numbered.size(), 1u);
  EXPECT_EQ(numbered[0]->m_match, RUNOLookupMatch::fuzzy);
  EXPECT_EQ(numbered[0]->m_strMbReleaseId, "11111111-aaaa-4aaa-8aaa-000000000001");

  // The artist's quotes are escaped by the search syntax: the server knows the query only so.
  RUNOLookupSearch byTitle;
  byTitle.title = "港の灯";
  byTitle.artist = "青木 \"遥\"";
  const auto titled = Search("", byTitle);
  ASSERT_EQ(titled.size(), 2u);
  EXPECT_EQ(titled[0]->m_match, RUNOLookupMatch::fuzzy);
  EXPECT_EQ(titled[1]->m_strCountry, "JP");
  byTitle.artist.clear();
  EXPECT_EQ(Search("", byTitle).size(), 2u);
}

TEST_F(MusicBrainzSearch, AReleaseTheServiceDoesNotHaveFailsWithWhatHappened) {
  CRUNOCddbDisc gone;
  gone.m_source = "mb";
  gone.m_strMbReleaseId = "99999999-aaaa-4aaa-8aaa-000000000009";
  EXPECT_THROW(control.GetFullDiscInfo(gone, 0), CComError);
  gone.m_strMbReleaseId = "../x";
  EXPECT_THROW(control.GetFullDiscInfo(gone, 0), CComError);
  EXPECT_EQ(server.Requests().size(), 1u);  // the bad id never went out
}
