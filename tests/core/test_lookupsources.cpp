// The registry of the look-up's sources: the names it knows, the order of a fresh
// installation, a stand-in registered beside the program's sources, and the one rule that
// ranks every source's candidates.

#include <gtest/gtest.h>

#include <memory>

#include "lookup/crunocddbcontrol.h"
#include "lookup/crunolookup.h"
#include "lookup/crunolookupsources.h"
#include "lookup/irunolookupsource.h"
#include "standinsource.h"

namespace {

struct OrderCase {
  const char* text;
  bool valid;
  std::vector<std::string> order;
};

class LookupOrder : public ::testing::TestWithParam<OrderCase> {};

CRUNOCddbDiscPtr Candidate(const char* title, RUNOLookupMatch match) {
  auto disc = std::make_shared<CRUNOCddbDisc>();
  disc->m_strTitle = title;
  disc->m_match = match;
  return disc;
}

}  // namespace

TEST(LookupSources, TheRegistryGivesTheOrderOfAFreshInstallation) {
  EXPECT_EQ(RUNOLookup::DefaultOrder(), (std::vector<std::string>{"cdtext", "cache", "mb", "cddb"}));
  EXPECT_EQ(RUNOLookup::OrderText(RUNOLookup::DefaultOrder()), "cdtext,cache,mb,cddb");
  // What each source asks for decides where the settings put it and when the look-up skips it.
  for (const IRUNOLookupSource* source : RUNOLookupSources::All()) {
    const std::string name = source->Name();
    EXPECT_EQ(RUNOLookupSources::Find(name), source);
    EXPECT_EQ(source->NeedsNetwork(), name == "mb" || name == "cddb") << name;
    EXPECT_EQ(source->NeedsEmail(), name == "cddb") << name;
    EXPECT_EQ(source->ReadsDisc(), name == "cdtext") << name;
    EXPECT_EQ(source->IsUserChosen(), name != "cache") << name;
  }
  EXPECT_EQ(RUNOLookupSources::Find("standin"), nullptr);
  EXPECT_EQ(RUNOLookupSources::TitleOf("mb"), "MusicBrainz");
  EXPECT_EQ(RUNOLookupSources::TitleOf("gone"), "gone");  // a name no source has any more
}

TEST_P(LookupOrder, ParsesRegisteredNamesOnlyOnceEach) {
  const auto order = RUNOLookup::ParseOrder(GetParam().text);
  ASSERT_EQ(order.has_value(), GetParam().valid) << GetParam().text;
  if (order) {
    EXPECT_EQ(*order, GetParam().order);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, LookupOrder,
                         ::testing::Values(OrderCase{"cdtext,mb", true, {"cdtext", "mb"}},
                                           OrderCase{"cddb", true, {"cddb"}}, OrderCase{"", false, {}},
                                           OrderCase{"mb,mb", false, {}}, OrderCase{"mb,", false, {}},
                                           OrderCase{"freedb", false, {}}, OrderCase{"standin", false, {}}));

TEST(LookupSources, AStandInIsListedAskedAndNamedUntilItGoes) {
  {
    const CRegisteredStandIn standIn;
    EXPECT_EQ(RUNOLookup::DefaultOrder().back(), "standin");
    EXPECT_EQ(RUNOLookup::ParseOrder("standin,cddb"), (std::vector<std::string>{"standin", "cddb"}));
    CRUNOCddbControl control;
    RUNOLookupOptions options;
    options.order = {"standin"};
    control.SetLookupOptions(options);
    const std::vector<CRUNOCddbDiscPtr> found = control.LookupCandidates("150 300 750");
    ASSERT_EQ(found.size(), 2u);
    for (const CRUNOCddbDiscPtr& disc : found) EXPECT_EQ(disc->m_source, "standin");
    // The chosen candidate is completed by its own source.
    EXPECT_EQ(control.GetFullDiscInfo(*found[0], 0)->GetTrackTitle(1), "Completed");
  }
  EXPECT_EQ(RUNOLookupSources::Find("standin"), nullptr);
  EXPECT_EQ(RUNOLookup::DefaultOrder().size(), 4u);
}

TEST(LookupSources, CandidatesAreRankedByMatchKeepingTheSourcesOrder) {
  std::vector<CRUNOCddbDiscPtr> candidates = {
      Candidate("close 1", RUNOLookupMatch::fuzzy), Candidate("exact 1", RUNOLookupMatch::exact),
      Candidate("text", RUNOLookupMatch::cdtext), Candidate("close 2", RUNOLookupMatch::fuzzy),
      Candidate("exact 2", RUNOLookupMatch::exact)};
  RUNOLookup::RankCandidates(candidates);
  std::vector<std::string> titles;
  for (const CRUNOCddbDiscPtr& disc : candidates) titles.push_back(disc->m_strTitle);
  EXPECT_EQ(titles, (std::vector<std::string>{"exact 1", "exact 2", "text", "close 1", "close 2"}));
}

// With every source asked, the cache and MusicBrainz (or the cache and CDDB) give the same
// release: it is one candidate naming both sources; other releases stay apart.
TEST(LookupSources, AReleaseOfTwoSourcesIsOneCandidate) {
  auto make = [](const char* title, const char* source, const char* release, const char* discid,
                 RUNOLookupMatch match) {
    CRUNOCddbDiscPtr disc = Candidate(title, match);
    disc->m_source = source;
    disc->m_strMbReleaseId = release;
    if (*discid) {
      disc->m_strCategory = "rock";
      disc->m_strDiscId = discid;
    }
    return disc;
  };
  std::vector<CRUNOCddbDiscPtr> candidates = {make("cached release", "cache", "rel-1", "", RUNOLookupMatch::fuzzy),
                                              make("cached entry", "cache", "", "10007803", RUNOLookupMatch::exact),
                                              make("release", "mb", "rel-1", "", RUNOLookupMatch::exact),
                                              make("other release", "mb", "rel-2", "", RUNOLookupMatch::exact),
                                              make("entry", "cddb", "", "10007803", RUNOLookupMatch::exact),
                                              make("other entry", "cddb", "", "10007804", RUNOLookupMatch::exact)};
  RUNOLookup::MergeSameReleases(candidates);
  std::vector<std::string> rows;
  for (const CRUNOCddbDiscPtr& disc : candidates) {
    std::string row = disc->m_strTitle + ":" + disc->m_source;
    for (const std::string& also : disc->m_alsoFrom) row += "+" + also;
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"cached release:cache+mb", "cached entry:cache+cddb", "other release:mb",
                                            "other entry:cddb"}));
  // The cached candidate was a close match; MusicBrainz matched the disc id: exact.
  EXPECT_EQ(candidates.front()->m_match, RUNOLookupMatch::exact);
}
