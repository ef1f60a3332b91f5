#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadingcache.h"
#include "catalogue/crunoreadingedit.h"
#include "catalogue/crunoreadingkeeper.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
#include "io/crunosafefile.h"
#include "runotestsupport.h"

namespace {

using RUNOCodec::Utf8ToCp932;

CRUNOArtist* AddArtist(CRUNOArtist& parent, const std::string& utf8) {
  auto artist = std::make_unique<CRUNOArtist>(&parent);
  RUNOExact::SetName(*artist, utf8);
  CRUNOArtist* raw = artist.get();
  parent.AddSubArtist(std::move(artist));
  return raw;
}

CRUNODisc* AddDisc(CRUNOArtist& owner, const std::string& title, const std::string& artist,
                   const std::string& mediaId = "0a0b0c0d") {
  auto disc = std::make_unique<CRUNODisc>(&owner);
  disc->SetMediaId(mediaId);
  disc->SetToc("150 20000 40000");
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, title);
  RUNOExact::SetText(*disc, CRUNODisc::kArtist, artist);
  CRUNODisc* raw = disc.get();
  owner.AddDisc(std::move(disc));
  return raw;
}

CRUNOReadingDeriver& Deriver() {
  static CRUNOReadingDeriver deriver;
  return deriver;
}

TEST(Readings, DerivedReadingsFollowTheirNameAndSetOnesStay) {
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtist(root, "宇多田ヒカル");
  CRUNODisc* disc = AddDisc(*artist, "First Love", "宇多田ヒカル");
  EXPECT_EQ(RUNOReadings::Artist(*artist), "");
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 3u);
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ウタダヒカル");
  EXPECT_EQ(RUNOReadings::Title(*disc), "First Love");
  EXPECT_EQ(RUNOReadings::DiscArtist(*disc), "ウタダヒカル");
  EXPECT_FALSE(RUNOReadings::IsSet(*artist));
  EXPECT_FALSE(RUNOReadings::IsTitleSet(*disc));
  // Nothing is missing any more.
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 0u);

  // A changed name makes its derived reading stale, and it is derived anew.
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, "The Beatles");
  EXPECT_EQ(RUNOReadings::Title(*disc), "");
  EXPECT_EQ(RUNOReadings::DeriveMissing(*disc, Deriver()), 1u);
  EXPECT_EQ(RUNOReadings::Title(*disc), "Beatles, The");

  // A set reading (hiragana kept as katakana) stays through renames and derivations.
  RUNOReadings::SetArtist(*artist, "うただ ひかる");
  EXPECT_TRUE(RUNOReadings::IsSet(*artist));
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ウタダ ヒカル");
  RUNOExact::SetName(*artist, "ヒカル");
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 0u);
  EXPECT_FALSE(RUNOReadings::SetDerived(*artist, "ヒカル"));
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ウタダ ヒカル");
  // Cleared, it is derived again.
  RUNOReadings::SetArtist(*artist, "  ");
  EXPECT_FALSE(RUNOReadings::IsSet(*artist));
  EXPECT_EQ(RUNOReadings::DeriveAllMissing(root, Deriver()), 1u);
  EXPECT_EQ(RUNOReadings::Artist(*artist), "ヒカル");
}

TEST(Readings, ReadingsLiveBesideExactTextsAndGoWithCopies) {
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtist(root, "Björk");
  CRUNODisc* disc = AddDisc(*artist, "Homogénic", "Björk");
  RUNOReadings::SetTitle(*disc, "ホモジェニック");
  RUNOReadings::DeriveAllMissing(root, Deriver());
  EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kTitle), "Homogénic");
  EXPECT_EQ(RUNOReadings::DiscArtist(*disc), "Björk");
  // Pruning the exact texts keeps the readings.
  RUNOExact::Prune(root);
  EXPECT_EQ(RUNOReadings::Title(*disc), "ホモジェニック");
  EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kTitle), "Homogénic");

  CRUNOArtist copy;
  copy.CopyFrom(*artist);
  const CRUNODisc* copied = *copy.Discs().begin();
  EXPECT_EQ(RUNOReadings::Title(*copied), "ホモジェニック");
  EXPECT_TRUE(RUNOReadings::IsTitleSet(*copied));
  EXPECT_EQ(RUNOReadings::Artist(copy), "Björk");
}

TEST(Readings, AJobGivesReadingsOnlyToRecordsStillAsTheyWere) {
  CRUNOArtist root;
  CRUNOArtist* artist = AddArtist(root, "椎名林檎");
  CRUNODisc* kept = AddDisc(*artist, "無罪モラトリアム", "椎名林檎");
  CRUNODisc* renamed = AddDisc(*artist, "勝訴ストリップ", "椎名林檎");
  CRUNODisc* set = AddDisc(*artist, "加爾基 精液 栗ノ花", "椎名林檎");
  CRUNODisc* removed = AddDisc(*artist, "三毒史", "椎名林檎");
  CRUNOReadingJob job(root);
  // The artist, and the title and artist of four discs.
  EXPECT_EQ(job.Count(), 9u);
  job.Derive(Deriver());
  // Meanwhile the records change.
  RUNOExact::SetText(*renamed, CRUNODisc::kTitle, "日出処");
  RUNOReadings::SetTitle(*set, "カルキ ザーメン クリノハナ");
  artist->RemoveDisc(removed);
  // The removed disc's two, the renamed title and the set title get none.
  EXPECT_EQ(job.Apply(root), 5u);
  EXPECT_EQ(RUNOReadings::Artist(*artist), "シイナリンゴ");
  EXPECT_EQ(RUNOReadings::DiscArtist(*kept), "シイナリンゴ");
  EXPECT_FALSE(RUNOReadings::Title(*kept).empty());
  EXPECT_EQ(RUNOReadings::Title(*renamed), "");
  EXPECT_EQ(RUNOReadings::Title(*set), "カルキ ザーメン クリノハナ");
}

// A catalogue of two artists: one with a set reading, discs with a set title reading, an
// exact (best-fit) title, and names to derive.
void Fill(CRUNOArtist& root) {
  CRUNOArtist* utada = AddArtist(root, "宇多田ヒカル");
  RUNOReadings::SetArtist(*utada, "ウタダ・ヒカル");
  CRUNODisc* first = AddDisc(*utada, "First Love", "宇多田ヒカル", "8a0b2c0d");
  RUNOReadings::SetTitle(*first, "ファースト・ラヴ");
  AddDisc(*utada, "Distance", "宇多田ヒカル", "7c0d1e0f");
  CRUNOArtist* bjork = AddArtist(root, "Björk");
  AddDisc(*bjork, "Homogénic", "Björk", "610b0c0d");
  AddArtist(*bjork, "The Sugarcubes");
}

const CRUNOArtist* ArtistNamed(const CRUNOArtist& parent, const std::string& utf8) {
  for (const CRUNOArtist* artist : parent.SubArtists())
    if (RUNOExact::Name(*artist) == utf8) return artist;
  return nullptr;
}

const CRUNODisc* DiscTitled(const CRUNOArtist& artist, const std::string& utf8) {
  for (const CRUNODisc* disc : artist.Discs())
    if (RUNOExact::Text(*disc, CRUNODisc::kTitle) == utf8) return disc;
  return nullptr;
}

// What the filled catalogue's readings are, whatever it went through.
void ExpectFilledReadings(const CRUNOArtist& root) {
  const CRUNOArtist* utada = ArtistNamed(root, "宇多田ヒカル");
  ASSERT_TRUE(utada);
  EXPECT_EQ(RUNOReadings::Artist(*utada), "ウタダ・ヒカル");
  EXPECT_TRUE(RUNOReadings::IsSet(*utada));
  const CRUNODisc* first = DiscTitled(*utada, "First Love");
  ASSERT_TRUE(first);
  EXPECT_EQ(RUNOReadings::Title(*first), "ファースト・ラヴ");
  EXPECT_TRUE(RUNOReadings::IsTitleSet(*first));
  EXPECT_EQ(RUNOReadings::DiscArtist(*first), "ウタダヒカル");
  EXPECT_FALSE(RUNOReadings::IsDiscArtistSet(*first));
  const CRUNOArtist* bjork = ArtistNamed(root, "Björk");
  ASSERT_TRUE(bjork);
  EXPECT_EQ(RUNOReadings::Artist(*bjork), "Björk");
  const CRUNODisc* homogenic = DiscTitled(*bjork, "Homogénic");
  ASSERT_TRUE(homogenic);
  EXPECT_EQ(RUNOReadings::Title(*homogenic), "Homogénic");
  const CRUNOArtist* sugarcubes = ArtistNamed(*bjork, "The Sugarcubes");
  ASSERT_TRUE(sugarcubes);
  EXPECT_EQ(RUNOReadings::Artist(*sugarcubes), "Sugarcubes, The");
}

TEST(ReadingsSidecar, SetReadingsAreSavedAndReopenedAndDerivedOnesAreNot) {
  CTempDir dir;
  CRUNODoc doc;
  Fill(*doc.GetRoot());
  RUNOReadings::DeriveAllMissing(*doc.GetRoot(), Deriver());
  ExpectFilledReadings(*doc.GetRoot());
  const std::string path = dir.File("music.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string sidecar = ReadFileBytes(CRUNOSidecar::FileFor(path));
  EXPECT_NE(sidecar.find("\"readings\""), std::string::npos);
  EXPECT_NE(sidecar.find("ファースト・ラヴ"), std::string::npos);
  EXPECT_NE(sidecar.find("ウタダ・ヒカル"), std::string::npos);
  // A derived reading is none of the sidecar's business.
  EXPECT_EQ(sidecar.find("ウタダヒカル"), std::string::npos);
  EXPECT_EQ(sidecar.find("Sugarcubes, The"), std::string::npos);

  // The set readings come back with the sidecar alone: only the seven derived names lack one.
  const auto reopenAndCheck = [](const std::string& file) {
    CRUNODoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(file));
    EXPECT_EQ(CRUNOReadingJob(*reopened.GetRoot()).Count(), 7u);
    RUNOReadings::DeriveAllMissing(*reopened.GetRoot(), Deriver());
    ExpectFilledReadings(*reopened.GetRoot());
  };
  reopenAndCheck(path);

  // Save As to another name takes them along, and so does runo-tool copy.
  CRUNODoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(path));
  const std::string other = dir.File("other.runo");
  ASSERT_TRUE(reopened.OnSaveDocument(other));
  reopenAndCheck(other);
  const std::string copied = dir.File("copied.runo");
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " copy " + other + " " + copied), 0);
  reopenAndCheck(copied);
}

// A sidecar written when sidecars kept the derived readings too: they are used, and the
// next save leaves them out.
TEST(ReadingsSidecar, AnOlderSidecarsDerivedReadingsAreUsedAndTheNextSaveDropsThem) {
  CTempDir dir;
  const std::string path = dir.File("music.runo");
  {
    CRUNODoc doc;
    Fill(*doc.GetRoot());
    RUNOReadings::DeriveAllMissing(*doc.GetRoot(), Deriver());
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CRUNOSidecar old;
    old.SetTexts(CRUNOSidecar::TextsOf(*doc.GetRoot()));
    old.SetReadings(CRUNOSidecar::ReadingsOf(*doc.GetRoot(), true));
    ASSERT_TRUE(old.Write(path));
  }
  ASSERT_NE(ReadFileBytes(CRUNOSidecar::FileFor(path)).find("Sugarcubes, The"), std::string::npos);
  CRUNODoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(CRUNOReadingJob(*doc.GetRoot()).Count(), 0u);
  ExpectFilledReadings(*doc.GetRoot());
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string saved = ReadFileBytes(CRUNOSidecar::FileFor(path));
  EXPECT_EQ(saved.find("Sugarcubes, The"), std::string::npos);
  EXPECT_EQ(saved.find("ウタダヒカル"), std::string::npos);
  EXPECT_NE(saved.find("ファースト・ラヴ"), std::string::npos);
}

TEST(ReadingsSidecar, AReadingOfANameChangedSinceIsDerivedAgainAndASetOneStays) {
  CRUNOArtist root;
  Fill(root);
  RUNOReadings::DeriveAllMissing(root, Deriver());
  // A sidecar as they were written before the cache kept the derived readings.
  CRUNOSidecar sidecar;
  sidecar.SetTexts(CRUNOSidecar::TextsOf(root));
  sidecar.SetReadings(CRUNOSidecar::ReadingsOf(root, true));
  const std::string bytes = sidecar.Store();

  // The same catalogue with its names changed behind the sidecar: both Utada discs' titles
  // and the sub-artist's name.
  CRUNOArtist changed;
  Fill(changed);
  for (CRUNOArtist* artist : changed.SubArtists())
    for (CRUNODisc* disc : artist->Discs())
      if (RUNOExact::Text(*disc, CRUNODisc::kTitle) != "Homogénic")
        RUNOExact::SetText(*disc, CRUNODisc::kTitle, "初恋");
  CRUNOSidecar read;
  ASSERT_TRUE(read.Load(bytes));
  read.ApplyTexts(changed);
  const CRUNOArtist* utada = ArtistNamed(changed, "宇多田ヒカル");
  ASSERT_TRUE(utada);
  int titles = 0;
  for (const CRUNODisc* disc : utada->Discs()) {
    ++titles;
    // The set title reading stays with its disc; the derived one of "Distance" is stale.
    if (disc->GetMediaId() == "8a0b2c0d") {
      EXPECT_EQ(RUNOReadings::Title(*disc), "ファースト・ラヴ");
    } else {
      EXPECT_EQ(RUNOReadings::Title(*disc), "");
    }
    EXPECT_EQ(RUNOReadings::DiscArtist(*disc), "ウタダヒカル");
  }
  EXPECT_EQ(titles, 2);
  // Only the stale one is derived again.
  CRUNOReadingJob job(changed);
  EXPECT_EQ(job.Count(), 1u);
  job.Derive(Deriver());
  EXPECT_EQ(job.Apply(changed), 1u);
  for (const CRUNODisc* disc : utada->Discs())
    if (disc->GetMediaId() != "8a0b2c0d") {
      EXPECT_EQ(RUNOReadings::Title(*disc), "ハツコイ");
    }
}

// Sidecars of older versions (no readings) are read as they were; readings of a damaged
// form are passed over one by one.
TEST(ReadingsSidecar, OlderSidecarsAndDamagedReadingsAreRead) {
  CRUNOSidecar older;
  ASSERT_TRUE(older.Load(R"({"version":1,"discs":[{"mediaId":"0a0b0c0d","toc":"150","source":"mb"}],
      "texts":[{"artist":["Bjork"],"text":"Björk"}]})"));
  EXPECT_EQ(older.Count(), 1u);
  EXPECT_EQ(older.Texts().size(), 1u);
  EXPECT_TRUE(older.Readings().empty());

  CRUNOSidecar damaged;
  ASSERT_TRUE(damaged.Load(R"({"version":1,"discs":[],"readings":[
      {"artist":["A"],"reading":"エー","set":true},
      {"artist":["B"],"reading":"ビー","of":"nothex!!"},
      {"artist":["C"],"reading":"","set":true},
      {"artist":[],"reading":"ディー","set":true},
      {"disc":["0a0b0c0d","150","title","タイトル","set","genre","ジャンル","set","artist","アーティスト","0000002a"]},
      {"disc":["0a0b0c0d","150","title"]},
      {"reading":"ノー"},
      {"artist":["E\"q\\"],"reading":"エ\"\\\t\u0001","set":true}]})"));
  ASSERT_EQ(damaged.Readings().size(), 3u);
  EXPECT_EQ(damaged.Readings()[2].artist, std::vector<std::string>{"E\"q\\"});
  EXPECT_EQ(damaged.Readings()[2].kept[0].reading, "エ\"\\\t\x01");
  const CRUNOSidecar::Reading& artist = damaged.Readings()[0];
  EXPECT_EQ(artist.artist, std::vector<std::string>{"A"});
  EXPECT_TRUE(artist.kept[0].set);
  const CRUNOSidecar::Reading& disc = damaged.Readings()[1];
  EXPECT_TRUE(disc.has[0] && disc.has[1]);
  EXPECT_EQ(disc.kept[0].reading, "タイトル");
  EXPECT_EQ(disc.kept[1].of, 0x2au);
  // Stored and loaded again, they are the same.
  CRUNOSidecar again;
  ASSERT_TRUE(again.Load(damaged.Store()));
  EXPECT_EQ(again.Readings(), damaged.Readings());
}

// Discs entered by hand have no key: their readings are known by their artist's path and
// their place among its discs (the root's own by an empty path).
TEST(ReadingsSidecar, DiscsWithoutAKeyAreKnownByTheirPlace) {
  const auto fill = [](CRUNOArtist& root) {
    CRUNOArtist* artist = AddArtist(root, "椎名林檎");
    AddDisc(*artist, "無罪モラトリアム", "椎名林檎", "");
    AddDisc(*artist, "勝訴ストリップ", "椎名林檎", "");
    AddDisc(root, "三毒史", "椎名林檎", "");
    for (CRUNODisc* disc : artist->Discs()) disc->SetToc("");
    for (CRUNODisc* disc : root.Discs()) disc->SetToc("");
  };
  CRUNOArtist root;
  fill(root);
  CRUNODisc* second = *std::next((*root.SubArtists().begin())->Discs().begin());
  RUNOReadings::SetTitle(*second, "ショウソストリップ");
  RUNOReadings::DeriveAllMissing(root, Deriver());
  CRUNOSidecar sidecar;
  sidecar.SetReadings(CRUNOSidecar::ReadingsOf(root, true));
  CRUNOSidecar read;
  ASSERT_TRUE(read.Load(sidecar.Store()));
  EXPECT_EQ(read.Readings(), sidecar.Readings());

  CRUNOArtist again;
  fill(again);
  read.ApplyTexts(again);
  EXPECT_EQ(CRUNOReadingJob(again).Count(), 0u);
  const CRUNOArtist& artist = **again.SubArtists().begin();
  const CRUNODisc& first = **artist.Discs().begin();
  EXPECT_EQ(RUNOReadings::Title(first), "ムザイモラトリアム");
  const CRUNODisc& secondAgain = **std::next(artist.Discs().begin());
  EXPECT_EQ(RUNOReadings::Title(secondAgain), "ショウソストリップ");
  EXPECT_TRUE(RUNOReadings::IsTitleSet(secondAgain));
  EXPECT_EQ(RUNOReadings::DiscArtist(**again.Discs().begin()), "シイナリンゴ");
}

// The record operations of the window, through the document: each leaves the readings
// with their records.
struct Operation {
  const char* name;
  std::function<void(CRUNODoc&, CTempDir&)> run;
};

class ReadingsSurvive : public ::testing::TestWithParam<Operation> {};

CRUNOArtist* Mutable(const CRUNOArtist* artist) { return const_cast<CRUNOArtist*>(artist); }

TEST_P(ReadingsSurvive, TheOperation) {
  CTempDir dir;
  CRUNODoc doc;
  Fill(*doc.GetRoot());
  RUNOReadings::DeriveAllMissing(*doc.GetRoot(), Deriver());
  GetParam().run(doc, dir);
  ExpectFilledReadings(*doc.GetRoot());
}

INSTANTIATE_TEST_SUITE_P(Table, ReadingsSurvive,
                         ::testing::Values(
                             // Copy and paste: a deep copy appended under the root, then the original removed (cut).
                             Operation{"CutAndPaste",
                                       [](CRUNODoc& doc, CTempDir&) {
                                         CRUNOArtist* utada = Mutable(ArtistNamed(*doc.GetRoot(), "宇多田ヒカル"));
                                         auto copy = std::make_unique<CRUNOArtist>(nullptr);
                                         copy->CopyFrom(*utada);
                                         doc.RemoveArtist(utada);
                                         std::vector<std::unique_ptr<CRUNOArtist>> artists;
                                         artists.push_back(std::move(copy));
                                         doc.AppendRecords(doc.GetRoot(), std::move(artists), {});
                                       }},
                             // Dragging discs to another artist: a holder of copies, appended there, the
                             // originals removed; then the drag undone and redone.
                             Operation{"DragDiscsUndoRedo",
                                       [](CRUNODoc& doc, CTempDir&) {
                                         CRUNOArtist* utada = Mutable(ArtistNamed(*doc.GetRoot(), "宇多田ヒカル"));
                                         CRUNOArtist* bjork = Mutable(ArtistNamed(*doc.GetRoot(), "Björk"));
                                         std::vector<std::unique_ptr<CRUNODisc>> discs;
                                         std::vector<CRUNODisc*> originals;
                                         for (CRUNODisc* disc : utada->Discs()) {
                                           discs.push_back(std::make_unique<CRUNODisc>(nullptr));
                                           discs.back()->CopyFrom(*disc);
                                           originals.push_back(disc);
                                         }
                                         doc.BeginEdit("移動");
                                         doc.AppendRecords(bjork, {}, std::move(discs));
                                         doc.RemoveDiscs(originals);
                                         doc.EndEdit();
                                         doc.Undo();
                                         doc.Redo();
                                         doc.Undo();
                                       }},
                             // The disc dialog's OK: the disc's fields replaced, recorded, undone, redone.
                             Operation{"EditDiscUndoRedo",
                                       [](CRUNODoc& doc, CTempDir&) {
                                         const CRUNOArtist* utada = ArtistNamed(*doc.GetRoot(), "宇多田ヒカル");
                                         CRUNODisc* first = const_cast<CRUNODisc*>(DiscTitled(*utada, "First Love"));
                                         auto before = std::make_unique<CRUNODisc>(nullptr);
                                         before->CopyFrom(*first);
                                         RUNOExact::SetText(*first, CRUNODisc::kGenre, "J-Pop");
                                         doc.ChangedDisc(first, std::move(before));
                                         doc.Undo();
                                         doc.Redo();
                                       }},
                             // A rename and its undo: the set reading stays, the derived one comes back with the name.
                             Operation{"RenameUndo",
                                       [](CRUNODoc& doc, CTempDir&) {
                                         CRUNOArtist* bjork = Mutable(ArtistNamed(*doc.GetRoot(), "Björk"));
                                         doc.RenameArtist(bjork, "Bjork Gudmundsdottir");
                                         EXPECT_EQ(RUNOReadings::Artist(*bjork), "");
                                         doc.Undo();
                                       }},
                             // Save As and reopen into the same document.
                             Operation{"SaveAsAndReopen",
                                       [](CRUNODoc& doc, CTempDir& dir) {
                                         ASSERT_TRUE(doc.OnSaveDocument(dir.File("as.runo")));
                                         ASSERT_TRUE(doc.OnOpenDocument(dir.File("as.runo")));
                                         // The set readings came with the sidecar; the
                                         // derived ones are the keeper's to give again.
                                         RUNOReadings::DeriveAllMissing(*doc.GetRoot(), Deriver());
                                       }}),
                         [](const ::testing::TestParamInfo<Operation>& param) {
                           return std::string(param.param.name);
                         });

TEST(ReadingEdit, AnArtistsReadingIsSetAsAnEditThatUndoes) {
  CRUNODoc doc;
  Fill(*doc.GetRoot());
  RUNOReadings::DeriveAllMissing(*doc.GetRoot(), Deriver());
  CRUNOArtist* bjork = Mutable(ArtistNamed(*doc.GetRoot(), "Björk"));
  RUNOReadingEdit::SetArtist(doc, bjork, "びょーく");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetUndoStack().GetUndoName(), "読みの設定");
  EXPECT_EQ(RUNOReadings::Artist(*bjork), "ビョーク");
  doc.Undo();
  EXPECT_EQ(RUNOReadings::Artist(*bjork), "Björk");
  EXPECT_FALSE(RUNOReadings::IsSet(*bjork));
  doc.Redo();
  EXPECT_EQ(RUNOReadings::Artist(*bjork), "ビョーク");
  // The same reading again is no edit.
  doc.Undo();
  doc.Redo();
  RUNOReadingEdit::SetArtist(doc, bjork, "ビョーク");
  doc.Undo();
  EXPECT_EQ(RUNOReadings::Artist(*bjork), "Björk");
}

// Functions posted to "the GUI thread": run by the test's own loop.
class CPostQueue final {
 public:
  CRUNOReadingKeeper::Post Post() {
    return [this](std::function<void()> f) {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(f));
      m_wake.notify_all();
    };
  }
  // Runs what is posted until `done` holds (waiting for a worker's post as needed).
  bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      std::function<void()> f;
      {
        std::unique_lock lock(m_mutex);
        if (!m_wake.wait_for(lock, std::chrono::seconds(30), [&] { return !m_queue.empty(); })) return false;
        f = std::move(m_queue.front());
        m_queue.pop_front();
      }
      f();
    }
    return done();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
};

class CReadingsTold final : public IRUNORecordObserver {
 public:
  void OnReadingsChanged() override { ++m_nTold; }
  int m_nTold = 0;
};

TEST(ReadingKeeper, DerivesAnOpenedCatalogueOffTheGuiThreadAndKeepsItsReadings) {
  CTempDir dir;
  const std::string path = dir.File("music.runo");
  {
    CRUNODoc doc;
    Fill(*doc.GetRoot());
    ASSERT_TRUE(doc.OnSaveDocument(path));
  }
  CPostQueue queue;
  CRUNODoc doc;
  CReadingsTold told;
  doc.AddRecordObserver(&told);
  CRUNOReadingKeeper keeper(doc, queue.Post());
  ASSERT_TRUE(doc.OnOpenDocument(path));
  // Nothing is derived inside the open: the job starts from the loop.
  EXPECT_EQ(keeper.Finished(), 0u);
  ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() == 1; }));
  EXPECT_FALSE(keeper.Busy());
  // The artist's and the first title's readings were set; seven names derived.
  EXPECT_EQ(keeper.LastGiven(), 7u);
  EXPECT_EQ(told.m_nTold, 1);
  ExpectFilledReadings(*doc.GetRoot());
  EXPECT_FALSE(doc.IsModified());

  // The five distinct names derived went to the cache in the sidecar folder (there for the
  // set readings), the sidecar was left alone; a reopen takes them from the cache, derives
  // nothing and writes nothing.
  const std::string cached = ReadFileBytes(CRUNOReadingCache::FileFor(path));
  EXPECT_FALSE(cached.empty());
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FileFor(path)).find("Sugarcubes, The"), std::string::npos);
  {
    CPostQueue again;
    CRUNODoc reopened;
    CRUNOReadingKeeper reopenedKeeper(reopened, again.Post());
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    ASSERT_TRUE(again.RunUntil([&] { return reopenedKeeper.Finished() == 1; }));
    EXPECT_EQ(reopenedKeeper.LastDerived(), 0u);
    EXPECT_EQ(reopenedKeeper.LastCached(), 5u);
    EXPECT_EQ(reopenedKeeper.LastGiven(), 7u);
    ExpectFilledReadings(*reopened.GetRoot());
    EXPECT_EQ(ReadFileBytes(CRUNOReadingCache::FileFor(path)), cached);
  }

  // A renamed artist gets its reading at once; a set one is never replaced.
  CRUNOArtist* bjork = Mutable(ArtistNamed(*doc.GetRoot(), "Björk"));
  doc.RenameArtist(bjork, Utf8ToCp932("ビョーク"));
  EXPECT_EQ(RUNOReadings::Artist(*bjork), "ビョーク");
  CRUNOArtist* utada = Mutable(ArtistNamed(*doc.GetRoot(), "宇多田ヒカル"));
  doc.RenameArtist(utada, Utf8ToCp932("Utada"));
  EXPECT_EQ(RUNOReadings::Artist(*utada), "ウタダ・ヒカル");
  // A set reading cleared is derived again.
  RUNOReadingEdit::SetArtist(doc, utada, "");
  ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() == 2; }));
  EXPECT_EQ(RUNOReadings::Artist(*utada), "Utada");
  doc.RemoveRecordObserver(&told);
}

// A cache that cannot be used is read as none: every name is derived and the cache written
// anew, a link in its place replaced and its target left alone.
struct SpoiltCache {
  const char* name;
  std::function<void(const std::string& cache, CTempDir& dir)> spoil;
};

class ReadingCacheSpoilt : public ::testing::TestWithParam<SpoiltCache> {};

TEST_P(ReadingCacheSpoilt, IsIgnoredAndWrittenAnew) {
  CTempDir dir;
  const std::string path = dir.File("music.runo");
  {
    CRUNODoc doc;
    Fill(*doc.GetRoot());
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CPostQueue queue;
    CRUNOReadingKeeper keeper(doc, queue.Post());
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() == 1; }));
    ASSERT_EQ(keeper.LastDerived(), 5u);
  }
  const std::string cache = CRUNOReadingCache::FileFor(path);
  GetParam().spoil(cache, dir);

  CPostQueue queue;
  CRUNODoc doc;
  CRUNOReadingKeeper keeper(doc, queue.Post());
  ASSERT_TRUE(doc.OnOpenDocument(path));
  ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() == 1; }));
  EXPECT_EQ(keeper.LastCached(), 0u);
  EXPECT_EQ(keeper.LastDerived(), 5u);
  ExpectFilledReadings(*doc.GetRoot());
  CRUNOReadingCache rebuilt;
  ASSERT_TRUE(rebuilt.Read(path, Deriver().Version()));
  EXPECT_EQ(rebuilt.Count(), 5u);
  ASSERT_TRUE(rebuilt.Find("The Sugarcubes"));
  EXPECT_EQ(*rebuilt.Find("The Sugarcubes"), "Sugarcubes, The");
  struct stat st;
  ASSERT_EQ(::lstat(cache.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  if (FileExists(dir.File("elsewhere"))) {
    EXPECT_EQ(ReadFileBytes(dir.File("elsewhere")), "not to be read");
  }
}

void Rewrite(const std::string& cache, const std::function<void(std::string&)>& change) {
  std::string bytes = ReadFileBytes(cache);
  change(bytes);
  ASSERT_TRUE(RUNOWriteFileSafely(cache, bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadingCacheSpoilt,
    ::testing::Values(
        SpoiltCache{"Truncated",
                    [](const std::string& c, CTempDir&) { Rewrite(c, [](std::string& b) { b.pop_back(); }); }},
        SpoiltCache{"LongerThanItSays",
                    [](const std::string& c, CTempDir&) { Rewrite(c, [](std::string& b) { b += '\0'; }); }},
        SpoiltCache{
            "AReadingChanged",
            [](const std::string& c, CTempDir&) { Rewrite(c, [](std::string& b) { b[b.find("Sugarcubes")] = 'X'; }); }},
        SpoiltCache{"Empty", [](const std::string& c, CTempDir&) { Rewrite(c, [](std::string& b) { b.clear(); }); }},
        SpoiltCache{"NoCache", [](const std::string& c,
                                  CTempDir&) { Rewrite(c, [](std::string& b) { b = "{\"readings\": []}"; }); }},
        // Readings of another deriver (rules or dictionary) are not used.
        SpoiltCache{"AnotherVersion",
                    [](const std::string& c, CTempDir&) {
                      CRUNOReadingCache other;
                      other.Put("The Sugarcubes", "wrong");
                      ASSERT_TRUE(RUNOWriteFileSafely(c, other.Store("rules 0; another dictionary")));
                    }},
        SpoiltCache{"ALink",
                    [](const std::string& c, CTempDir& dir) {
                      const std::string target = dir.File("elsewhere");
                      ASSERT_TRUE(RUNOWriteFileSafely(target, "not to be read"));
                      ASSERT_EQ(std::remove(c.c_str()), 0);
                      ASSERT_EQ(::symlink(target.c_str(), c.c_str()), 0);
                    }}),
    [](const ::testing::TestParamInfo<SpoiltCache>& param) { return std::string(param.param.name); });

TEST(ReadingCache, StoredAndLoadedAsItWas) {
  CRUNOReadingCache cache;
  cache.Put("宇多田ヒカル", "ウタダヒカル");
  cache.Put("The Sugarcubes", "Sugarcubes, The");
  cache.Put("", "");
  const std::string bytes = cache.Store("v");
  CRUNOReadingCache read;
  ASSERT_TRUE(read.Load(bytes, "v"));
  EXPECT_EQ(read.Count(), 3u);
  ASSERT_TRUE(read.Find("宇多田ヒカル"));
  EXPECT_EQ(*read.Find("宇多田ヒカル"), "ウタダヒカル");
  EXPECT_EQ(read.Find("Björk"), nullptr);
  // Every cut of the bytes is refused, never read as some of the entries.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(read.Load(std::string_view(bytes).substr(0, n), "v")) << n;
  EXPECT_TRUE(read.Empty());
  EXPECT_FALSE(read.Load(bytes, "w"));
}

// A catalogue big enough for a cache of its own: beside it in a folder it could be saved
// in, the cache makes the sidecar folder (and nothing else); in a read-only folder the
// catalogue opens and gets its readings all the same, with nothing written.
TEST(ReadingCache, MakesItsFolderOnlyWhereTheCatalogueCouldBeSaved) {
  CTempDir dir;
  const auto make = [](const std::string& path) {
    CRUNODoc doc;
    CRUNOArtist* artist = AddArtist(*doc.GetRoot(), "Many");
    for (std::size_t i = 0; i < CRUNOReadingCache::kFolderWorth + 10; ++i)
      AddDisc(*artist, "Disc " + std::to_string(i), "Many");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    ASSERT_FALSE(FileExists(CRUNOSidecar::FolderFor(path)));
  };
  const auto open = [](const std::string& path, std::size_t derived) {
    CPostQueue queue;
    CRUNODoc doc;
    CRUNOReadingKeeper keeper(doc, queue.Post());
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() == 1; }));
    EXPECT_EQ(keeper.LastDerived(), derived);
    EXPECT_EQ(keeper.LastGiven(), 2 * (CRUNOReadingCache::kFolderWorth + 10) + 1);
    const CRUNOArtist& artist = **doc.GetRoot()->SubArtists().begin();
    EXPECT_EQ(RUNOReadings::Title(**artist.Discs().begin()), "Disc 0");
  };
  const std::string writable = dir.File("music.runo");
  make(writable);
  open(writable, CRUNOReadingCache::kFolderWorth + 11);
  EXPECT_TRUE(FileExists(CRUNOReadingCache::FileFor(writable)));
  EXPECT_FALSE(FileExists(CRUNOSidecar::FileFor(writable)));
  open(writable, 0);

  ASSERT_EQ(::mkdir(dir.File("shelf").c_str(), 0755), 0);
  const std::string locked = dir.File("shelf/music.runo");
  make(locked);
  ASSERT_EQ(::chmod(dir.File("shelf").c_str(), 0555), 0);
  open(locked, CRUNOReadingCache::kFolderWorth + 11);
  // The superuser may write any folder; for anyone else the read-only one stays as it was.
  if (::geteuid() != 0) {
    EXPECT_FALSE(FileExists(CRUNOSidecar::FolderFor(locked)));
  }
  ASSERT_EQ(::chmod(dir.File("shelf").c_str(), 0755), 0);
}

// Records that come (a paste, an import) get their readings from a job of their own; a disc
// whose title an edit changed gets its new one at once, a set one staying.
TEST(ReadingKeeper, AddedAndChangedRecordsGetTheirReadings) {
  CPostQueue queue;
  CRUNODoc doc;
  CRUNOReadingKeeper keeper(doc, queue.Post());
  keeper.DeriveAllLater();
  ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() == 1; }));
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  artists.push_back(std::make_unique<CRUNOArtist>(nullptr));
  RUNOExact::SetName(*artists.back(), "椎名林檎");
  CRUNODisc* disc = AddDisc(*artists.back(), "無罪モラトリアム", "椎名林檎");
  CRUNOArtist* added = artists.back().get();
  doc.AppendRecords(doc.GetRoot(), std::move(artists), {});
  EXPECT_EQ(RUNOReadings::Artist(*added), "");
  ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() == 2; }));
  EXPECT_EQ(keeper.LastGiven(), 3u);
  EXPECT_EQ(RUNOReadings::Artist(*added), "シイナリンゴ");

  RUNOReadings::SetDiscArtist(*disc, "シイナ・リンゴ");
  auto before = std::make_unique<CRUNODisc>(nullptr);
  before->CopyFrom(*disc);
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, "勝訴ストリップ");
  RUNOExact::SetText(*disc, CRUNODisc::kArtist, "東京事変");
  doc.ChangedDisc(disc, std::move(before));
  EXPECT_EQ(RUNOReadings::Title(*disc), "ショウソストリップ");
  EXPECT_EQ(RUNOReadings::DiscArtist(*disc), "シイナ・リンゴ");
  // Undone, the disc has its old title's reading back.
  doc.Undo();
  EXPECT_EQ(RUNOReadings::Title(*disc), "ムザイモラトリアム");
  EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kTitle), "無罪モラトリアム");
}

TEST(ReadingKeeper, AJobOfACatalogueThatWentGivesNothing) {
  CTempDir dir;
  const std::string path = dir.File("music.runo");
  {
    CRUNODoc doc;
    Fill(*doc.GetRoot());
    ASSERT_TRUE(doc.OnSaveDocument(path));
  }
  CPostQueue queue;
  CRUNODoc doc;
  CRUNOReadingKeeper keeper(doc, queue.Post());
  ASSERT_TRUE(doc.OnOpenDocument(path));
  // The open's job starts, then File New replaces the catalogue before it is given.
  ASSERT_TRUE(queue.RunUntil([&] { return keeper.Busy(); }));
  doc.OnFileNew();
  ASSERT_TRUE(queue.RunUntil([&] { return keeper.Finished() >= 1 && !keeper.Busy(); }));
  EXPECT_EQ(keeper.LastGiven(), 0u);
  EXPECT_EQ(doc.GetRoot()->GetSubArtistCount(), 0u);
}

TEST(ReadingsTool, DumpWithReadingsShowsEveryArtistsAndDiscsReading) {
  CTempDir dir;
  const std::string path = dir.File("music.runo");
  CRUNODoc doc;
  Fill(*doc.GetRoot());
  ASSERT_TRUE(doc.OnSaveDocument(path));
  std::string out;
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " dump --readings " + path, &out), 0);
  EXPECT_NE(out.find(R"("name":"宇多田ヒカル","reading":"ウタダ・ヒカル")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("name":"The Sugarcubes","reading":"Sugarcubes, The")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("reading":"ファースト・ラヴ","artistReading":"ウタダヒカル")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("reading":"Distance","artistReading":"ウタダヒカル")"), std::string::npos) << out;
  // Without the option the dump is as it was.
  std::string plain;
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " dump " + path, &plain), 0);
  EXPECT_EQ(plain.find("reading"), std::string::npos) << plain;
}

}  // namespace
