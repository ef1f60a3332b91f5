#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunosearch.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
#include "runotestsupport.h"

namespace {

std::string Tool() { return RUNO_TOOL_PATH; }

RUNOSearch::FoldedText FoldOf(const char* utf8) { return RUNOSearch::Fold(RUNOCodec::Utf8ToCp932(utf8)); }

// Texts that fold alike, and texts that must stay apart.
struct FoldCase {
  const char* a;
  const char* b;
  bool same;
};

class SearchFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(SearchFolding, FoldsWidthCaseAndKana) {
  EXPECT_EQ(FoldOf(GetParam().a) == FoldOf(GetParam().b), GetParam().same) << GetParam().a << " / " << GetParam().b;
  // What is typed folds as what is stored.
  EXPECT_EQ(RUNOSearch::FoldUtf8(GetParam().a), FoldOf(GetParam().a));
}

INSTANTIATE_TEST_SUITE_P(Table, SearchFolding,
                         ::testing::Values(FoldCase{"ｶﾞ", "ガ", true}, FoldCase{"ガ", "が", true},
                                           FoldCase{"Ａ", "A", true}, FoldCase{"A", "a", true},
                                           FoldCase{"ﾃｽﾄ", "テスト", true}, FoldCase{"テスト", "てすと", true},
                                           FoldCase{"ﾊﾟﾋﾞ", "ぱび", true}, FoldCase{"ｳﾞｧ", "ヴァ", true},
                                           FoldCase{"ＡＢＣ　ｄｅｆ", "abc DEF", true}, FoldCase{"ｰ", "ー", true},
                                           FoldCase{"カ", "ガ", false}, FoldCase{"ハ", "パ", false},
                                           FoldCase{"ﾊﾞ", "パ", false}, FoldCase{"a", "b", false},
                                           FoldCase{"①", "1", false}));

std::unique_ptr<CRUNODisc> MakeDisc(CRUNOArtist* parent, const char* title, const char* artist, const char* toc,
                                    std::initializer_list<const char*> tracks = {}) {
  auto disc = std::make_unique<CRUNODisc>(parent);
  disc->SetTitle(RUNOCodec::Utf8ToCp932(title));
  disc->SetArtist(RUNOCodec::Utf8ToCp932(artist));
  disc->SetToc(toc);
  for (const char* t : tracks) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetTitle(RUNOCodec::Utf8ToCp932(t));
    disc->AddTrack(std::move(track));
  }
  return disc;
}

// CD / ﾃｽﾄ楽団 (discs: "Live テスト" with tracks, "Other") / ﾃｽﾄ楽団 / 子 (disc "すとーむ")
std::unique_ptr<CRUNOArtist> SearchFixture() {
  auto root = std::make_unique<CRUNOArtist>();
  root->SetName("CD");
  CRUNOArtist* band = AddArtistUtf8(*root, "ﾃｽﾄ楽団");
  CRUNOArtist* child = AddArtistUtf8(*band, "子");
  child->AddDisc(MakeDisc(child, "すとーむ", "", ""));
  band->AddDisc(MakeDisc(band, "Other", "nobody", "", {"a", "b"}));
  auto live = MakeDisc(band, "Live テスト", "テスト楽団", "", {"Opening", "ＴＥＳＴ", "てすとの歌"});
  live->SetNotes(RUNOCodec::Utf8ToCp932("recorded in Tokyo"));
  band->AddDisc(std::move(live));
  return root;
}

std::string Describe(const std::vector<RUNOSearch::Hit>& hits) {
  std::string out;
  for (const RUNOSearch::Hit& h : hits)
    out += RUNOCodec::Cp932ToUtf8(h.path) + "#" + std::to_string(h.nDisc) + "." + std::to_string(h.nTrack) + "=" +
           RUNOCodec::Cp932ToUtf8(h.text) + ";";
  return out;
}

TEST(Search, FindsEveryFieldInCatalogueOrder) {
  auto root = SearchFixture();
  EXPECT_EQ(Describe(RUNOSearch::Find(*root, "てすと", RUNOSearch::Field::all)),
            "ﾃｽﾄ楽団#0.0=ﾃｽﾄ楽団;ﾃｽﾄ楽団#2.0=Live テスト;ﾃｽﾄ楽団#2.0=テスト楽団;ﾃｽﾄ楽団#2.3=てすとの歌;");
  EXPECT_EQ(Describe(RUNOSearch::Find(*root, "test", RUNOSearch::Field::all)), "ﾃｽﾄ楽団#2.2=ＴＥＳＴ;");
  EXPECT_EQ(Describe(RUNOSearch::Find(*root, "ｽﾄｰ", RUNOSearch::Field::all)), "ﾃｽﾄ楽団/子#1.0=すとーむ;");
}

TEST(Search, FieldChoiceLimitsWhatIsSearched) {
  auto root = SearchFixture();
  const std::pair<RUNOSearch::Field, std::string> cases[] = {
      {RUNOSearch::Field::artist, "ﾃｽﾄ楽団#0.0=ﾃｽﾄ楽団;ﾃｽﾄ楽団#2.0=テスト楽団;"},
      {RUNOSearch::Field::title, "ﾃｽﾄ楽団#2.0=Live テスト;"},
      {RUNOSearch::Field::track, "ﾃｽﾄ楽団#2.3=てすとの歌;"},
      {RUNOSearch::Field::label, ""},
  };
  for (const auto& [field, expected] : cases)
    EXPECT_EQ(Describe(RUNOSearch::Find(*root, "テスト", field)), expected) << static_cast<int>(field);
  EXPECT_EQ(Describe(RUNOSearch::Find(*root, "TOKYO", RUNOSearch::Field::notes)), "ﾃｽﾄ楽団#2.0=recorded in Tokyo;");
}

TEST(Search, NothingMatchesAnEmptyOrUnstorableNeedle) {
  auto root = SearchFixture();
  EXPECT_TRUE(RUNOSearch::Find(*root, "", RUNOSearch::Field::all).empty());
  EXPECT_TRUE(RUNOSearch::Find(*root, "テ😀", RUNOSearch::Field::all).empty());
  EXPECT_TRUE(RUNOSearch::Find(*root, "\xFF", RUNOSearch::Field::all).empty());
  // The root's own name is no result.
  EXPECT_TRUE(RUNOSearch::Find(*root, "CD", RUNOSearch::Field::artist).empty());
  std::atomic<bool> cancel{true};
  EXPECT_TRUE(RUNOSearch::Find(*root, "テスト", RUNOSearch::Field::all, &cancel).empty());
}

// A copied snapshot finds what the records held when it was taken, and keeps finding it after
// the records changed or went: a search over it never reads them.
TEST(Search, ACopiedSnapshotOutlivesItsRecords) {
  auto root = SearchFixture();
  const std::pair<const char*, RUNOSearch::Field> searches[] = {
      {"てすと", RUNOSearch::Field::all},  {"テスト", RUNOSearch::Field::artist}, {"テスト", RUNOSearch::Field::track},
      {"TOKYO", RUNOSearch::Field::notes}, {"ｽﾄｰ", RUNOSearch::Field::title},     {"o", RUNOSearch::Field::all},
  };
  std::vector<std::string> before;
  for (const auto& [needle, field] : searches) before.push_back(Describe(RUNOSearch::Find(*root, needle, field)));

  const RUNOSearch::CSnapshot snapshot(*root, RUNOSearch::CSnapshot::Texts::copied);
  EXPECT_EQ(snapshot.GetArtistCount(), 3u);
  EXPECT_EQ(snapshot.GetDiscCount(), 3u);
  EXPECT_GT(snapshot.GetTextBytes(), 0u);
  // Changed, then gone: every text the snapshot has was overwritten and freed.
  for (CRUNOArtist* artist : root->SubArtists())
    for (CRUNODisc* disc : artist->Discs()) disc->SetTitle("changed");
  root.reset();
  for (std::size_t i = 0; i < std::size(searches); ++i)
    EXPECT_EQ(Describe(RUNOSearch::Find(snapshot, searches[i].first, searches[i].second)), before[i])
        << searches[i].first;
}

TEST(Search, ToolPrintsTheMatches) {
  CTempDir dir;
  const std::string path = dir.File("s.runo");
  RUNOCatalogueFile::Write(*SearchFixture(), path);
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " てすと --field title", &out), 0);
  EXPECT_EQ(out, "[{\"kind\":\"disc\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"text\":\"Live テスト\"}]\n");
  out.clear();
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " ﾃｽﾄ", &out), 0);
  EXPECT_EQ(out,
            "[{\"kind\":\"artist\",\"path\":\"ﾃｽﾄ楽団\",\"text\":\"ﾃｽﾄ楽団\"},"
            "{\"kind\":\"disc\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"text\":\"Live テスト\"},"
            "{\"kind\":\"disc\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"text\":\"テスト楽団\"},"
            "{\"kind\":\"track\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"track\":3,\"text\":\"てすとの歌\"}]\n");
  out.clear();
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " nothing-like-it", &out), 0);
  EXPECT_EQ(out, "[]\n");
  EXPECT_EQ(RunCommand(Tool() + " find " + path + " x --field genre 2>/dev/null"), 2);
}

// Two pressings of one album told apart by their barcodes and catalogue numbers, which the
// sidecar keeps beside the catalogue; the label field names the catalogue number too.
std::unique_ptr<CRUNOArtist> PressingsFixture(CRUNOSidecar& sidecar) {
  auto root = std::make_unique<CRUNOArtist>();
  root->SetName("CD");
  CRUNOArtist* artist = AddArtistUtf8(*root, "青木 遥");
  auto first = MakeDisc(artist, "港の灯", "青木 遥", "150 9000");
  first->SetMediaId("1");
  first->SetLabel("SKR Records (SKR-1001)");
  auto second = MakeDisc(artist, "港の灯", "青木 遥", "150 9100");
  second->SetMediaId("2");
  artist->AddDisc(std::move(first));
  artist->AddDisc(std::move(second));
  CRUNOSidecar::Entry a, b;
  a.barcode = "4988002123452";
  a.catalogNumber = "SKR-1001";
  b.barcode = "4988002654321";
  b.catalogNumber = "ＳＫＲ－２０５５";  // as some pressings print it, full-width
  sidecar.Set("1", "150 9000", a);
  sidecar.Set("2", "150 9100", b);
  return root;
}

struct FactCase {
  const char* needle;
  RUNOSearch::Field field;
  const char* hits;  // Describe's text, each hit's field after it
};

class SearchFacts : public ::testing::TestWithParam<FactCase> {};

TEST_P(SearchFacts, FindsDiscsByBarcodeAndCatalogueNumber) {
  CRUNOSidecar sidecar;
  auto root = PressingsFixture(sidecar);
  std::string out;
  for (const auto texts : {RUNOSearch::CSnapshot::Texts::borrowed, RUNOSearch::CSnapshot::Texts::copied}) {
    const RUNOSearch::CSnapshot snapshot(*root, texts, &sidecar);
    std::string described;
    for (const RUNOSearch::Hit& hit : RUNOSearch::Find(snapshot, GetParam().needle, GetParam().field)) {
      EXPECT_EQ(hit.kind, RUNOSearch::Hit::Kind::disc);
      described += Describe({hit}) + "(" + std::string(RUNODiscFields::SearchField(hit.field)->search.name) + ")";
    }
    EXPECT_EQ(described, GetParam().hits) << GetParam().needle;
  }
  // Without the sidecar the facts are not there to find.
  for (const RUNOSearch::Hit& hit : RUNOSearch::Find(*root, GetParam().needle, GetParam().field))
    EXPECT_TRUE(hit.field != RUNOSearch::Field::barcode && hit.field != RUNOSearch::Field::catalogNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchFacts,
    ::testing::Values(FactCase{"4988002", RUNOSearch::Field::all,
                               "青木 遥#1.0=4988002123452;(barcode)青木 遥#2.0=4988002654321;(barcode)"},
                      FactCase{"654321", RUNOSearch::Field::barcode, "青木 遥#2.0=4988002654321;(barcode)"},
                      FactCase{"skr-1001", RUNOSearch::Field::all,
                               "青木 遥#1.0=SKR Records (SKR-1001);(label)青木 遥#1.0=SKR-1001;(catno)"},
                      FactCase{"SKR-2055", RUNOSearch::Field::catalogNumber, "青木 遥#2.0=ＳＫＲ－２０５５;(catno)"},
                      FactCase{"SKR", RUNOSearch::Field::label, "青木 遥#1.0=SKR Records (SKR-1001);(label)"},
                      FactCase{"4988002", RUNOSearch::Field::catalogNumber, ""}));

TEST(Search, ToolFindsDiscsByTheirFacts) {
  CTempDir dir;
  const std::string path = dir.File("p.runo");
  CRUNOSidecar sidecar;
  sidecar.SaveWith(*PressingsFixture(sidecar), path);
  const std::pair<const char*, const char*> cases[] = {
      {"654321 --field barcode", "[{\"kind\":\"disc\",\"path\":\"青木 遥\",\"disc\":2,\"text\":\"4988002654321\"}]\n"},
      {"skr-2055 --field catno",
       "[{\"kind\":\"disc\",\"path\":\"青木 遥\",\"disc\":2,\"text\":\"ＳＫＲ－２０５５\"}]\n"},
      {"4988002123452", "[{\"kind\":\"disc\",\"path\":\"青木 遥\",\"disc\":1,\"text\":\"4988002123452\"}]\n"},
  };
  for (const auto& [args, expected] : cases) {
    std::string out;
    ASSERT_EQ(RunCommand(Tool() + " find " + path + " " + args, &out), 0) << args;
    EXPECT_EQ(out, expected) << args;
  }
}

// Three pressings of one album (two the same), a disc without a table of contents, and two
// discs that share only a title with different artists.
TEST(Search, DuplicatesGroupPressingsAndTitles) {
  auto root = std::make_unique<CRUNOArtist>();
  root->SetName("CD");
  CRUNOArtist* a = AddArtistUtf8(*root, "A");
  CRUNOArtist* b = AddArtistUtf8(*a, "B");
  a->AddDisc(MakeDisc(a, "Album", "Band", "150 9000"));
  a->AddDisc(MakeDisc(a, "Solo", "Someone", ""));
  b->AddDisc(MakeDisc(b, " ａｌｂｕｍ ", "BAND", "150 9000"));
  b->AddDisc(MakeDisc(b, "Album", "Band", "150 9100"));
  b->AddDisc(MakeDisc(b, "Solo", "Another", ""));
  const RUNOSearch::Duplicates found = RUNOSearch::FindDuplicates(*root);
  // Dump order: B's discs come before A's own.
  ASSERT_EQ(found.sameToc.size(), 1u);
  ASSERT_EQ(found.sameToc[0].size(), 2u);
  EXPECT_EQ(found.sameToc[0][0].pArtist, b);
  EXPECT_EQ(found.sameToc[0][0].nDisc, 1u);
  EXPECT_EQ(found.sameToc[0][1].pArtist, a);
  ASSERT_EQ(found.sameTitle.size(), 1u);
  EXPECT_EQ(found.sameTitle[0].size(), 3u);

  CTempDir dir;
  const std::string path = dir.File("d.runo");
  RUNOCatalogueFile::Write(*root, path);
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " duplicates " + path, &out), 0);
  EXPECT_EQ(out,
            "{\"sameToc\":[[{\"path\":\"A/B\",\"disc\":1,\"artist\":\"BAND\",\"title\":\" ａｌｂｕｍ \"},"
            "{\"path\":\"A\",\"disc\":1,\"artist\":\"Band\",\"title\":\"Album\"}]],"
            "\"sameTitle\":[[{\"path\":\"A/B\",\"disc\":1,\"artist\":\"BAND\",\"title\":\" ａｌｂｕｍ \"},"
            "{\"path\":\"A/B\",\"disc\":2,\"artist\":\"Band\",\"title\":\"Album\"},"
            "{\"path\":\"A\",\"disc\":1,\"artist\":\"Band\",\"title\":\"Album\"}]]}\n");
}

}  // namespace
