/*
 * Checks the catalogue search from folding up to the command-line tool: which fields a needle
 * hits, in what order, and by which form of a name. Small fixtures build a tree of artists, discs
 * and tracks in memory, with record texts stored in CP932 while needles are UTF-8. Searches run on
 * the tree or on a snapshot of it, and the hits are flattened into one string, so that a
 * comparison covers their number, order and content together. The tool tests write a fixture to a
 * temporary directory, run the command on it and compare its JSON output and exit code. Facts such
 * as barcodes come from a sidecar, and matching by reading or romaji has to be switched on in the
 * snapshot options.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosearch.h"
#include "catalogue/crunoshownorder.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
#include "runotestsupport.h"

namespace {

std::string Tool() { return RUNO_TOOL_PATH; }

// Goes through CP932 as a stored text does, which makes it the counterpart of FoldUtf8, the way a
// typed needle is folded.
RUNOSearch::FoldedText FoldOf(const char* utf8) { return RUNOSearch::Fold(RUNOCodec::Utf8ToCp932(utf8)); }

// Texts that fold alike, and texts that must stay apart.
struct FoldCase {
  const char* a;
  const char* b;
  bool same;
};

class SearchFolding : public ::testing::TestWithParam<FoldCase> {};

// Needle and record are folded by different routes, one from UTF-8 and one from CP932. If the two
// results differed for the same text, a search would miss records that hold exactly what was
// typed.
TEST_P(SearchFolding, FoldsWidthCaseAndKana) {
  EXPECT_EQ(FoldOf(GetParam().a) == FoldOf(GetParam().b), GetParam().same) << GetParam().a << " / " << GetParam().b;
  // What is typed folds as what is stored.
  EXPECT_EQ(RUNOSearch::FoldUtf8(GetParam().a), FoldOf(GetParam().a));
}

// Half-width ｶﾞ is two characters, a kana and a voicing mark, and has to fold to the single ガ. The
// mark must not get lost on the way, or ﾊﾞ and パ would meet. ① does not become 1, so this folding
// is narrower than Unicode's compatibility normalization (NFKC).
INSTANTIATE_TEST_SUITE_P(Table, SearchFolding,
                         ::testing::Values(FoldCase{"ｶﾞ", "ガ", true}, FoldCase{"ガ", "が", true},
                                           FoldCase{"Ａ", "A", true}, FoldCase{"A", "a", true},
                                           FoldCase{"ﾃｽﾄ", "テスト", true}, FoldCase{"テスト", "てすと", true},
                                           FoldCase{"ﾊﾟﾋﾞ", "ぱび", true}, FoldCase{"ｳﾞｧ", "ヴァ", true},
                                           FoldCase{"ＡＢＣ　ｄｅｆ", "abc DEF", true}, FoldCase{"ｰ", "ー", true},
                                           FoldCase{"カ", "ガ", false}, FoldCase{"ハ", "パ", false},
                                           FoldCase{"ﾊﾞ", "パ", false}, FoldCase{"a", "b", false},
                                           FoldCase{"①", "1", false}));

// Texts come in as UTF-8 and are stored as CP932; the table of contents is passed on as it is. The
// parent is only handed to the constructor here: the caller still has to move the disc into that
// artist with AddDisc. Tracks keep the order of the list, which gives them their numbers in the
// hits, counted from 1.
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
  // The child is added before the band gets its own discs. The band's discs are numbered in the
  // order they are added, so "Other" is 1 and "Live テスト" is 2, and the expected hits rely on that.
  CRUNOArtist* child = AddArtistUtf8(*band, "子");
  child->AddDisc(MakeDisc(child, "すとーむ", "", ""));
  band->AddDisc(MakeDisc(band, "Other", "nobody", "", {"a", "b"}));
  auto live = MakeDisc(band, "Live テスト", "テスト楽団", "", {"Opening", "ＴＥＳＴ", "てすとの歌"});
  live->SetNotes(RUNOCodec::Utf8ToCp932("recorded in Tokyo"));
  band->AddDisc(std::move(live));
  return root;
}

// Writes each hit as path#disc.track=text; with disc and track counted from 1. A zero means the
// hit is on a level above: #0.0 is the artist itself, #2.0 the second disc, #2.3 its third track.
// The path leaves out the root's name.
std::string Describe(const std::vector<RUNOSearch::Hit>& hits) {
  std::string out;
  for (const RUNOSearch::Hit& h : hits)
    out += RUNOCodec::Cp932ToUtf8(h.path) + "#" + std::to_string(h.nDisc) + "." + std::to_string(h.nTrack) + "=" +
           RUNOCodec::Cp932ToUtf8(h.text) + ";";
  return out;
}

TEST(Search, FindsEveryFieldInCatalogueOrder) {
  auto root = SearchFixture();
  // The order is the artist's name first, then the disc's title, its artist and its tracks. The
  // needle is hiragana, and it finds half-width and full-width katakana as well.
  EXPECT_EQ(Describe(RUNOSearch::Find(*root, "てすと", RUNOSearch::Field::all)),
            "ﾃｽﾄ楽団#0.0=ﾃｽﾄ楽団;ﾃｽﾄ楽団#2.0=Live テスト;ﾃｽﾄ楽団#2.0=テスト楽団;ﾃｽﾄ楽団#2.3=てすとの歌;");
  // Only the full-width ＴＥＳＴ answers to the Latin needle. テスト does not, because a search without
  // readings compares no romaji.
  EXPECT_EQ(Describe(RUNOSearch::Find(*root, "test", RUNOSearch::Field::all)), "ﾃｽﾄ楽団#2.2=ＴＥＳＴ;");
  EXPECT_EQ(Describe(RUNOSearch::Find(*root, "ｽﾄｰ", RUNOSearch::Field::all)), "ﾃｽﾄ楽団/子#1.0=すとーむ;");
}

TEST(Search, FieldChoiceLimitsWhatIsSearched) {
  auto root = SearchFixture();
  // One needle with different fields. The artist choice covers both the artist's own name and the
  // artist credited on a disc, so it gives two hits; no disc in the fixture has a label, so that
  // choice gives none.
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
  // The emoji has no CP932 form and the byte FF is not valid UTF-8. The whole needle then finds
  // nothing; dropping the emoji and searching for the テ that is left would have found テスト.
  EXPECT_TRUE(RUNOSearch::Find(*root, "テ😀", RUNOSearch::Field::all).empty());
  EXPECT_TRUE(RUNOSearch::Find(*root, "\xFF", RUNOSearch::Field::all).empty());
  // The root's own name is no result.
  EXPECT_TRUE(RUNOSearch::Find(*root, "CD", RUNOSearch::Field::artist).empty());
  // The flag is set before the search starts. The same needle has hits in the other tests, so the
  // empty result comes from the cancelling.
  std::atomic<bool> cancel{true};
  EXPECT_TRUE(RUNOSearch::Find(*root, "テスト", RUNOSearch::Field::all, &cancel).empty());
}

// A copied snapshot finds what the records held when it was taken, and keeps finding it after
// the records changed or went: a search over it never reads them.
TEST(Search, ACopiedSnapshotOutlivesItsRecords) {
  auto root = SearchFixture();
  // Between them the searches reach artist names, titles, credits, tracks and notes, so a text the
  // snapshot failed to copy would show up as a missing hit.
  const std::pair<const char*, RUNOSearch::Field> searches[] = {
      {"てすと", RUNOSearch::Field::all},  {"テスト", RUNOSearch::Field::artist}, {"テスト", RUNOSearch::Field::track},
      {"TOKYO", RUNOSearch::Field::notes}, {"ｽﾄｰ", RUNOSearch::Field::title},     {"o", RUNOSearch::Field::all},
  };
  std::vector<std::string> before;
  // The expected hits are taken from the live tree while it is still unchanged. They have to be
  // kept as strings, since the records are gone by the time they are compared.
  for (const auto& [needle, field] : searches) before.push_back(Describe(RUNOSearch::Find(*root, needle, field)));

  const RUNOSearch::CSnapshot snapshot(*root, RUNOSearch::CSnapshot::Texts::copied);
  // The root counts as an artist: CD, ﾃｽﾄ楽団 and 子 make three. The discs are すとーむ, Other and Live
  // テスト.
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
  // A key that does not apply is left out instead of being written as zero: a disc hit has no
  // "track", and an artist hit has neither "disc" nor "track".
  EXPECT_EQ(out,
            "[{\"kind\":\"disc\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"text\":\"Live テスト\",\"matched\":\"text\"}]\n");
  out.clear();
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " ﾃｽﾄ", &out), 0);
  EXPECT_EQ(out,
            "[{\"kind\":\"artist\",\"path\":\"ﾃｽﾄ楽団\",\"text\":\"ﾃｽﾄ楽団\",\"matched\":\"text\"},"
            "{\"kind\":\"disc\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"text\":\"Live テスト\",\"matched\":\"text\"},"
            "{\"kind\":\"disc\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"text\":\"テスト楽団\",\"matched\":\"text\"},"
            "{\"kind\":\"track\",\"path\":\"ﾃｽﾄ楽団\",\"disc\":2,\"track\":3,\"text\":\"てすとの歌\","
            "\"matched\":\"text\"}]\n");
  out.clear();
  // No match is not an error: the command exits with 0 and prints an empty array.
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " nothing-like-it", &out), 0);
  EXPECT_EQ(out, "[]\n");
  // An unknown field name does fail, with exit code 2. Its message goes to /dev/null to keep the
  // test log short.
  EXPECT_EQ(RunCommand(Tool() + " find " + path + " x --field genre 2>/dev/null"), 2);
}

// Two pressings of one album told apart by their barcodes and catalogue numbers, which the
// sidecar keeps beside the catalogue; the label field names the catalogue number too.
std::unique_ptr<CRUNOArtist> PressingsFixture(CRUNOSidecar& sidecar) {
  auto root = std::make_unique<CRUNOArtist>();
  root->SetName("CD");
  CRUNOArtist* artist = AddArtistUtf8(*root, "青木 遥");
  auto first = MakeDisc(artist, "港の灯", "青木 遥", "150 9000");
  // The sidecar finds a disc by media id and table of contents together. The "1" and "150 9000"
  // given to this disc must therefore be the same as in the Set call below, or its barcode and
  // catalogue number would not be found.
  first->SetMediaId("1");
  // Just this disc gets a label, and it repeats the catalogue number. A search over all fields
  // therefore hits the disc twice for SKR-1001, once as label and once as catalogue number.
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

// Each needle is searched in a snapshot that borrows the texts and in one that copies them, and
// both must give the same hits. At the end the tree is searched without a sidecar, where label
// hits may remain but no barcode or catalogue number may turn up.
TEST_P(SearchFacts, FindsDiscsByBarcodeAndCatalogueNumber) {
  CRUNOSidecar sidecar;
  auto root = PressingsFixture(sidecar);
  std::string out;
  for (const auto texts : {RUNOSearch::CSnapshot::Texts::borrowed, RUNOSearch::CSnapshot::Texts::copied}) {
    const RUNOSearch::CSnapshot snapshot(*root, texts, &sidecar);
    std::string described;
    for (const RUNOSearch::Hit& hit : RUNOSearch::Find(snapshot, GetParam().needle, GetParam().field)) {
      EXPECT_EQ(hit.kind, RUNOSearch::Hit::Kind::disc);
      // The field's search name goes after the hit, as in (catno). Without it two hits on one disc
      // could not be told apart by where they were found.
      described += Describe({hit}) + "(" + std::string(RUNODiscFields::SearchField(hit.field)->search.name) + ")";
    }
    EXPECT_EQ(described, GetParam().hits) << GetParam().needle;
  }
  // Without the sidecar the facts are not there to find.
  for (const RUNOSearch::Hit& hit : RUNOSearch::Find(*root, GetParam().needle, GetParam().field))
    EXPECT_TRUE(hit.field != RUNOSearch::Field::barcode && hit.field != RUNOSearch::Field::catalogNumber);
}

// 4988002 begins both barcodes and gives a hit on each disc, but none when the search is limited
// to catalogue numbers. SKR-2055 typed in half-width finds the full-width number, and the hit
// shows the text as it is stored.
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
  // The fixture fills the sidecar through the reference while the argument is evaluated, so the
  // entries are there before SaveWith starts to write. The tool then opens the same path and has
  // to find both the discs and their facts.
  sidecar.SaveWith(*PressingsFixture(sidecar), path);
  // The arguments are added to the command line as they stand. The last case names no field, so
  // the barcode has to be found by the default search over all of them. A fact is reported as
  // matched by "text", like a title.
  const std::pair<const char*, const char*> cases[] = {
      {"654321 --field barcode",
       "[{\"kind\":\"disc\",\"path\":\"青木 遥\",\"disc\":2,\"text\":\"4988002654321\",\"matched\":\"text\"}]\n"},
      {"skr-2055 --field catno",
       "[{\"kind\":\"disc\",\"path\":\"青木 遥\",\"disc\":2,\"text\":\"ＳＫＲ－２０５５\",\"matched\":\"text\"}]\n"},
      {"4988002123452",
       "[{\"kind\":\"disc\",\"path\":\"青木 遥\",\"disc\":1,\"text\":\"4988002123452\",\"matched\":\"text\"}]\n"},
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
  // This disc and "Solo" by Another both have an empty table of contents. They must not count as
  // the same pressing, and as their artists differ they are no title group either.
  a->AddDisc(MakeDisc(a, "Solo", "Someone", ""));
  // Differs from "Album" by Band in width, case and the spaces around it. It still has to join the
  // title group, so titles and artists are compared after folding and trimming.
  b->AddDisc(MakeDisc(b, " ａｌｂｕｍ ", "BAND", "150 9000"));
  b->AddDisc(MakeDisc(b, "Album", "Band", "150 9100"));
  b->AddDisc(MakeDisc(b, "Solo", "Another", ""));
  const RUNOSearch::Duplicates found = RUNOSearch::FindDuplicates(*root);
  // Dump order: B's discs come before A's own.
  ASSERT_EQ(found.sameToc.size(), 1u);
  ASSERT_EQ(found.sameToc[0].size(), 2u);
  // The result points at the artist records themselves, so the tree has to stay alive while it is
  // read. Disc numbers count from 1 within each artist.
  EXPECT_EQ(found.sameToc[0][0].pArtist, b);
  EXPECT_EQ(found.sameToc[0][0].nDisc, 1u);
  EXPECT_EQ(found.sameToc[0][1].pArtist, a);
  ASSERT_EQ(found.sameTitle.size(), 1u);
  // The two discs with equal tables of contents are in this group too: a disc can be listed under
  // both headings. The third one, with 150 9100, is here by title and artist alone.
  EXPECT_EQ(found.sameTitle[0].size(), 3u);

  CTempDir dir;
  const std::string path = dir.File("d.runo");
  RUNOCatalogueFile::Write(*root, path);
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " duplicates " + path, &out), 0);
  // The groups are formed on folded texts, but the output shows the stored ones, down to the
  // spaces around ａｌｂｕｍ.
  EXPECT_EQ(out,
            "{\"sameToc\":[[{\"path\":\"A/B\",\"disc\":1,\"artist\":\"BAND\",\"title\":\" ａｌｂｕｍ \"},"
            "{\"path\":\"A\",\"disc\":1,\"artist\":\"Band\",\"title\":\"Album\"}]],"
            "\"sameTitle\":[[{\"path\":\"A/B\",\"disc\":1,\"artist\":\"BAND\",\"title\":\" ａｌｂｕｍ \"},"
            "{\"path\":\"A/B\",\"disc\":2,\"artist\":\"Band\",\"title\":\"Album\"},"
            "{\"path\":\"A\",\"disc\":1,\"artist\":\"Band\",\"title\":\"Album\"}]]}\n");
}

// CD / 宇多田ヒカル (disc "First Love" by 宇多田ヒカル), The Beatles (disc "Abbey Road" by
// The Beatles), ゆず (disc "夏色", its title's reading set) and 東京事変 with no reading yet.
std::unique_ptr<CRUNOArtist> ReadingFixture() {
  auto root = std::make_unique<CRUNOArtist>();
  root->SetName("CD");
  CRUNOArtist* utada = AddArtistUtf8(*root, "宇多田ヒカル");
  RUNOReadings::SetArtist(*utada, "ウタダヒカル");
  auto love = MakeDisc(utada, "First Love", "宇多田ヒカル", "");
  // The credit on a disc has its own reading, separate from that of the artist record above it.
  // Both are set here, so うただ can hit the artist (#0) as well as the disc (#1).
  RUNOReadings::SetDiscArtist(*love, "ウタダヒカル");
  RUNOReadings::SetTitle(*love, "First Love");
  utada->AddDisc(std::move(love));
  CRUNOArtist* beatles = AddArtistUtf8(*root, "The Beatles");
  RUNOReadings::SetArtist(*beatles, "Beatles, The");
  beatles->AddDisc(MakeDisc(beatles, "Abbey Road", "The Beatles", ""));
  CRUNOArtist* yuzu = AddArtistUtf8(*root, "ゆず");
  auto summer = MakeDisc(yuzu, "夏色", "ゆず", "");
  RUNOReadings::SetTitle(*summer, "ナツイロ");
  yuzu->AddDisc(std::move(summer));
  AddArtistUtf8(*root, "東京事変");
  return root;
}

struct ReadingCase {
  const char* needle;
  RUNOSearch::Field field;
  // The hits as "path#disc=text:matched;".
  const char* expected;
};

class SearchByReading : public ::testing::TestWithParam<ReadingCase> {};

// Like Describe, but with the form that matched in place of the track number. #0 is again a hit on
// the artist itself.
std::string DescribeMatched(const std::vector<RUNOSearch::Hit>& hits) {
  std::string out;
  for (const RUNOSearch::Hit& h : hits)
    out += RUNOCodec::Cp932ToUtf8(h.path) + "#" + std::to_string(h.nDisc) + "=" + RUNOCodec::Cp932ToUtf8(h.text) + ":" +
           RUNONameMatch::FormName(h.matched) + ";";
  return out;
}

TEST_P(SearchByReading, FindsNamesByTextReadingAndRomaji) {
  auto root = ReadingFixture();
  RUNOSearch::CSnapshot::Options options;
  // Readings are off by default; without this line the kana and romaji cases below would find
  // nothing.
  options.readings = true;
  const ReadingCase& c = GetParam();
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(*root, c.needle, c.field, options)), c.expected) << c.needle;
  // A copied snapshot with readings finds the same.
  const RUNOSearch::CSnapshot snapshot(*root, RUNOSearch::CSnapshot::Texts::copied, options);
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(snapshot, c.needle, c.field)), c.expected) << c.needle;
}

// ゆず has no reading, but its name is kana and gives the romaji yuzu by itself. 東京事変 has none
// either, and as kanji give no romaji, toukyou misses while 東京 still hits the text. A hit shows
// the name as written, never the reading that led to it.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchByReading,
    ::testing::Values(ReadingCase{"うただ", RUNOSearch::Field::all,
                                  "宇多田ヒカル#0=宇多田ヒカル:reading;宇多田ヒカル#1=宇多田ヒカル:reading;"},
                      ReadingCase{"ウタダ", RUNOSearch::Field::artist,
                                  "宇多田ヒカル#0=宇多田ヒカル:reading;宇多田ヒカル#1=宇多田ヒカル:reading;"},
                      ReadingCase{"ｳﾀﾀﾞ", RUNOSearch::Field::artist,
                                  "宇多田ヒカル#0=宇多田ヒカル:reading;宇多田ヒカル#1=宇多田ヒカル:reading;"},
                      ReadingCase{"utada", RUNOSearch::Field::all,
                                  "宇多田ヒカル#0=宇多田ヒカル:romaji;宇多田ヒカル#1=宇多田ヒカル:romaji;"},
                      ReadingCase{"UTADA hikaru", RUNOSearch::Field::artist,
                                  "宇多田ヒカル#0=宇多田ヒカル:romaji;宇多田ヒカル#1=宇多田ヒカル:romaji;"},
                      // The text matches first: ヒカル is in the name itself.
                      ReadingCase{"ひかる", RUNOSearch::Field::artist,
                                  "宇多田ヒカル#0=宇多田ヒカル:text;宇多田ヒカル#1=宇多田ヒカル:text;"},
                      ReadingCase{"beatles", RUNOSearch::Field::all,
                                  "The Beatles#0=The Beatles:text;The Beatles#1=The Beatles:text;"},
                      // A title's reading, by kana and by romaji; the title choice leaves the artists out.
                      ReadingCase{"なついろ", RUNOSearch::Field::title, "ゆず#1=夏色:reading;"},
                      ReadingCase{"natsuiro", RUNOSearch::Field::all, "ゆず#1=夏色:romaji;"},
                      ReadingCase{"yuzu", RUNOSearch::Field::artist, "ゆず#0=ゆず:romaji;ゆず#1=ゆず:romaji;"},
                      ReadingCase{"natsuiro", RUNOSearch::Field::artist, ""},
                      // Without a reading the name stands for itself: its kana and romaji are not guessed.
                      ReadingCase{"toukyou", RUNOSearch::Field::all, ""},
                      ReadingCase{"東京", RUNOSearch::Field::all, "東京事変#0=東京事変:text;"}));

TEST(Search, WithoutReadingsOnlyTheTextsMatch) {
  auto root = ReadingFixture();
  // The fixture does have the reading ウタダヒカル, but the default options leave readings out of the
  // search.
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(*root, "utada", RUNOSearch::Field::all)), "");
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(*root, "beatles", RUNOSearch::Field::all)),
            "The Beatles#0=The Beatles:text;The Beatles#1=The Beatles:text;");
}

// A snapshot taken again after a change folds the readings that changed and takes the others
// over: what it finds is what a fresh one finds.
TEST(Search, ASnapshotTakenAgainFollowsChangedReadings) {
  auto root = ReadingFixture();
  RUNOSearch::CSnapshot::Options options;
  options.readings = true;
  const RUNOSearch::CSnapshot first(*root, RUNOSearch::CSnapshot::Texts::copied, options);
  CRUNOArtist* tokyo = nullptr;
  // Names are stored in CP932, so the UTF-8 literal is converted before it is compared.
  for (CRUNOArtist* artist : root->SubArtists())
    if (artist->NameView() == RUNOCodec::Utf8ToCp932("東京事変")) tokyo = artist;
  // Stops the test here if the artist was not found, since the pointer is used on the next line.
  ASSERT_NE(tokyo, nullptr);
  RUNOReadings::SetArtist(*tokyo, "トウキョウジヘン");
  // The options hold just a pointer, so first has to be alive while the next snapshot is built
  // from it.
  options.previous = &first;
  const RUNOSearch::CSnapshot second(*root, RUNOSearch::CSnapshot::Texts::copied, options);
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(second, "tokyo", RUNOSearch::Field::all)), "東京事変#0=東京事変:romaji;");
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(second, "utada", RUNOSearch::Field::artist)),
            "宇多田ヒカル#0=宇多田ヒカル:romaji;宇多田ヒカル#1=宇多田ヒカル:romaji;");
  // The earlier snapshot stays as it was taken: the reading set since then does not reach it.
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(first, "tokyo", RUNOSearch::Field::all)), "");

  // Folded later (as a worker does, the records no longer read): the texts are found at once,
  // the readings once folded; a folding cancelled leaves them to fold again.
  options.foldLater = true;
  // The options still name first as the earlier snapshot, but FoldReadings is given its own,
  // second, which already has the new reading of 東京事変.
  RUNOSearch::CSnapshot later(*root, RUNOSearch::CSnapshot::Texts::copied, options);
  EXPECT_TRUE(later.NeedsFolding());
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(later, "tokyo", RUNOSearch::Field::all)), "");
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(later, "東京", RUNOSearch::Field::all)), "東京事変#0=東京事変:text;");
  const std::atomic<bool> cancelled{true};
  // The flag is set beforehand, so the folding gives up and the snapshot must go on saying that it
  // needs it. Were it marked as done here, the readings would never be found.
  later.FoldReadings(&second, &cancelled);
  EXPECT_TRUE(later.NeedsFolding());
  // The records go before the folding that counts, so it can only work from the texts the snapshot
  // copied.
  root.reset();
  later.FoldReadings(&second);
  EXPECT_FALSE(later.NeedsFolding());
  EXPECT_EQ(DescribeMatched(RUNOSearch::Find(later, "tokyo", RUNOSearch::Field::all)), "東京事変#0=東京事変:romaji;");
}

// The hits come in the order the tree shows the artists when one is given: by name, or by
// reading (ウ, ト, ユ in the gojūon order).
TEST(Search, HitsFollowTheShownOrder) {
  // Each artist gets a disc titled "Best", so one search gives one hit per artist and the paths
  // alone show the order. 東京事変 needs its reading for the last part, where it has to sort under ト.
  auto root = ReadingFixture();
  for (CRUNOArtist* artist : root->SubArtists()) {
    if (artist->NameView() == RUNOCodec::Utf8ToCp932("東京事変")) RUNOReadings::SetArtist(*artist, "トウキョウジヘン");
    artist->AddDisc(MakeDisc(artist, "Best", "", ""));
  }
  const auto paths = [](const std::vector<RUNOSearch::Hit>& hits) {
    std::string out;
    for (const RUNOSearch::Hit& h : hits) out += RUNOCodec::Cp932ToUtf8(h.path) + ";";
    return out;
  };
  // Without an order the hits follow the catalogue, here the order in which the fixture added the
  // artists.
  EXPECT_EQ(paths(RUNOSearch::Find(*root, "best", RUNOSearch::Field::title)),
            "宇多田ヒカル;The Beatles;ゆず;東京事変;");
  RUNOSearch::CSnapshot::Options options;
  // By name, Latin comes first, then kana, then kanji, so ゆず stands before 宇多田ヒカル. The options
  // only point to the order, which has to outlive the search.
  const CRUNOShownOrder byName(CRUNOShownOrder::Order::label);
  options.order = &byName;
  EXPECT_EQ(paths(RUNOSearch::Find(*root, "best", RUNOSearch::Field::title, options)),
            "The Beatles;ゆず;宇多田ヒカル;東京事変;");
  // By reading, 宇多田ヒカル sorts as ウ and 東京事変 as ト. ゆず has no reading and takes its place by its own
  // kana, which puts it last.
  const CRUNOShownOrder byReading(CRUNOShownOrder::Order::reading);
  options.order = &byReading;
  EXPECT_EQ(paths(RUNOSearch::Find(*root, "best", RUNOSearch::Field::title, options)),
            "The Beatles;宇多田ヒカル;東京事変;ゆず;");
}

TEST(Search, ToolFindsByReadingAndSaysWhichFormMatched) {
  CTempDir dir;
  const std::string path = dir.File("r.runo");
  // The file keeps no readings: the command derives them (宇多田 reads ウタダ).
  RUNOCatalogueFile::Write(*ReadingFixture(), path);
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " utada --field artist", &out), 0);
  EXPECT_EQ(
      out,
      "[{\"kind\":\"artist\",\"path\":\"宇多田ヒカル\",\"text\":\"宇多田ヒカル\",\"matched\":\"romaji\"},"
      "{\"kind\":\"disc\",\"path\":\"宇多田ヒカル\",\"disc\":1,\"text\":\"宇多田ヒカル\",\"matched\":\"romaji\"}]\n");
  out.clear();
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " うただ --field artist", &out), 0);
  // The needle is kana, so it must match as a reading. It would fit as romaji too, but the earlier
  // form is the one reported.
  EXPECT_NE(out.find("\"matched\":\"reading\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\"matched\":\"romaji\""), std::string::npos) << out;
  // A reading the sidecar keeps is used as it is: a set one is never derived over.
  auto root = ReadingFixture();
  // The title can be compared with a plain literal because these letters and the space have the
  // same bytes in CP932 as in ASCII.
  for (CRUNOArtist* artist : root->SubArtists())
    for (CRUNODisc* disc : artist->Discs())
      if (disc->GetTitle() == "Abbey Road") {
        // The sidecar knows a disc by its id and table of contents.
        disc->SetToc("150 9000");
        RUNOReadings::SetTitle(*disc, "アビーロード");
      }
  const std::string kept = dir.File("kept.runo");
  CRUNOSidecar sidecar;
  // The readings are collected from the records and put in the sidecar before it is saved; set
  // afterwards, they would not be in the file the tool reads.
  sidecar.SetReadings(CRUNOSidecar::ReadingsOf(*root));
  sidecar.SaveWith(*root, kept);
  out.clear();
  // アビーロード becomes abīrōdo, and folding drops the length marks, which leaves abirodo. The English
  // title could not give this match, so the hit shows that the kept reading was used.
  ASSERT_EQ(RunCommand(Tool() + " find " + kept + " abirodo", &out), 0);
  EXPECT_EQ(
      out,
      "[{\"kind\":\"disc\",\"path\":\"The Beatles\",\"disc\":1,\"text\":\"Abbey Road\",\"matched\":\"romaji\"}]\n");
  out.clear();
  // Back to the first file, saved without readings. The needle stands in the name itself, so the
  // answer is "text" whatever reading is derived for it.
  ASSERT_EQ(RunCommand(Tool() + " find " + path + " beatles --field artist", &out), 0);
  EXPECT_EQ(out,
            "[{\"kind\":\"artist\",\"path\":\"The Beatles\",\"text\":\"The Beatles\",\"matched\":\"text\"},"
            "{\"kind\":\"disc\",\"path\":\"The Beatles\",\"disc\":1,\"text\":\"The Beatles\",\"matched\":\"text\"}]\n");
}

}  // namespace
