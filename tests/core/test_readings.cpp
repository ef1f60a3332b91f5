#include <gtest/gtest.h>

#include <condition_variable>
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
#include "catalogue/crunoreadingedit.h"
#include "catalogue/crunoreadingkeeper.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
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

TEST(ReadingsSidecar, SavedAndReopenedWithoutDerivingAgain) {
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

  CRUNODoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(path));
  ExpectFilledReadings(*reopened.GetRoot());
  // Every reading came back, derived ones too: nothing is left to derive.
  EXPECT_EQ(CRUNOReadingJob(*reopened.GetRoot()).Count(), 0u);

  // Save As to another name takes them along, and so does runo-tool copy.
  const std::string other = dir.File("other.runo");
  ASSERT_TRUE(reopened.OnSaveDocument(other));
  const std::string copied = dir.File("copied.runo");
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " copy " + other + " " + copied), 0);
  CRUNODoc third;
  ASSERT_TRUE(third.OnOpenDocument(copied));
  ExpectFilledReadings(*third.GetRoot());
  EXPECT_EQ(CRUNOReadingJob(*third.GetRoot()).Count(), 0u);
}

TEST(ReadingsSidecar, AReadingOfANameChangedSinceIsDerivedAgainAndASetOneStays) {
  CRUNOArtist root;
  Fill(root);
  RUNOReadings::DeriveAllMissing(root, Deriver());
  CRUNOSidecar sidecar;
  sidecar.SetTexts(CRUNOSidecar::TextsOf(root));
  sidecar.SetReadings(CRUNOSidecar::ReadingsOf(root));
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
  sidecar.SetReadings(CRUNOSidecar::ReadingsOf(root));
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

  // The catalogue had no changes: its sidecar holds the readings now, and a reopen has
  // nothing to derive.
  CRUNODoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(path));
  EXPECT_EQ(CRUNOReadingJob(*reopened.GetRoot()).Count(), 0u);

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
