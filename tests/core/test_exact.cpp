// Texts code page 932 cannot hold: stored in Windows' best-fit form, kept exactly beside the
// catalogue, and shown exactly while the stored bytes are that form.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunosearch.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunoxml.h"
#include "io/crunocodec.h"
#include "runotestsupport.h"

namespace {

const char kArtist[] = "Jörgen Gustafsson, Eva Österberg & Andy Cowle";
const char kArtistStored[] = "Jorgen Gustafsson, Eva Osterberg & Andy Cowle";
const char kTrack[] = "sid. 6–7";
const char kTrackStored[] = "sid. 6?7";

std::string Utf8Of(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::string BytesOf(unsigned code) {
  std::string out;
  if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
  return out;
}

// Every record of the WCTABLE of Windows' best-fit table (all of it, in the test data) is
// what a character is stored as; a surrogate is no character of UTF-8 and stands apart.
TEST(BestFit, EveryTableRecordIsTheStoredForm) {
  std::ifstream in(RUNO_TEST_DATA "/codec/bestfit932-wctable.txt");
  ASSERT_TRUE(in);
  std::string line;
  int records = 0, checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line.substr(0, line.find(';')));
    std::string key, value;
    int count = 1;
    if (!(fields >> key >> value)) continue;
    fields >> count;
    for (int i = 0; i < count; ++i, ++records) {
      const auto cp = static_cast<std::uint32_t>(std::stoul(key, nullptr, 16)) + static_cast<std::uint32_t>(i);
      const auto code = static_cast<unsigned>(std::stoul(value, nullptr, 16)) + static_cast<unsigned>(i);
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      SCOPED_TRACE(testing::Message() << std::hex << cp << " " << code);
      EXPECT_EQ(RUNOCodec::Utf8ToCp932(Utf8Of(cp)), BytesOf(code));
      ++checked;
    }
  }
  EXPECT_EQ(records, 9486);
  EXPECT_EQ(checked, records);
}

struct StoredCase {
  const char* name;
  const char* utf8;
  const char* stored;
  bool exact;  // the stored bytes read back as the text
};

class StoredForm : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredForm, IsWindowsBestFit) {
  bool exact = false;
  EXPECT_EQ(RUNOExact::Stored(GetParam().utf8, &exact), GetParam().stored);
  EXPECT_EQ(exact, GetParam().exact);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredForm,
                         ::testing::Values(StoredCase{"umlauts", "Björk Ärzte é", "Bjork Arzte e", false},
                                           StoredCase{"en_dash_has_no_entry", "6–7", "6?7", false},
                                           StoredCase{"emoji_has_no_entry", "a\xF0\x9F\x98\x80", "a?", false},
                                           StoredCase{"wave_dash_one_way", "〜", "\x81\x60", false},
                                           StoredCase{"japanese_is_exact", "日本語", "\x93\xFA\x96\x7B\x8C\xEA", true},
                                           StoredCase{"ascii_is_exact", "Bjork", "Bjork", true}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ExactText, ShownWhileTheStoredBytesAreItsForm) {
  CRUNODisc disc;
  RUNOExact::SetText(disc, CRUNODisc::kTitle, "Björk");
  EXPECT_EQ(disc.GetTitle(), "Bjork");
  EXPECT_EQ(RUNOExact::Text(disc, CRUNODisc::kTitle), "Björk");
  EXPECT_EQ(RUNOExact::StoredIfInexact(disc, CRUNODisc::kTitle), "Bjork");
  // A copy (undo, paste, drag) takes the exact text along.
  CRUNODisc copy;
  copy.CopyFrom(disc);
  EXPECT_EQ(RUNOExact::Text(copy, CRUNODisc::kTitle), "Björk");
  // Stored bytes changed behind its back: the stored text shows.
  disc.SetTitle("Bjorn");
  EXPECT_EQ(RUNOExact::Text(disc, CRUNODisc::kTitle), "Bjorn");
  EXPECT_EQ(RUNOExact::StoredIfInexact(disc, CRUNODisc::kTitle), "");
  // A text that needs no best fit keeps no exact text.
  RUNOExact::SetText(disc, CRUNODisc::kTitle, "Bjork");
  EXPECT_TRUE(disc.ExactView().empty());

  CRUNOTrack& track = copy.AppendTrack();
  RUNOExact::SetText(track, CRUNOTrack::kTitle, kTrack);
  track.SetTime("3:00");
  EXPECT_EQ(track.GetTitle(), kTrackStored);
  EXPECT_EQ(RUNOExact::Text(track, CRUNOTrack::kTitle), kTrack);
}

class ExactCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    auto artist = std::make_unique<CRUNOArtist>(doc.GetRoot());
    RUNOExact::SetName(*artist, kArtist);
    auto disc = std::make_unique<CRUNODisc>(artist.get());
    disc->SetMediaId("10007803");
    disc->SetToc("150 2400 5400 9150");
    RUNOExact::SetText(*disc, CRUNODisc::kTitle, "Die Ärzte");
    RUNOExact::SetText(disc->AppendTrack(), CRUNOTrack::kTitle, kTrack);
    artist->AddDisc(std::move(disc));
    doc.GetRoot()->AddSubArtist(std::move(artist));
  }
  static const CRUNOArtist& FirstArtist(const CRUNODoc& d) { return **d.GetRoot()->SubArtists().begin(); }
  static const CRUNODisc& FirstDisc(const CRUNODoc& d) { return **FirstArtist(d).Discs().begin(); }
  CTempDir dir;
  CRUNODoc doc;
};

TEST_F(ExactCatalogue, SavedAndReopenedExactlyWhileTheFileHoldsTheBestFitBytes) {
  const std::string path = dir.File("music.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_TRUE(FileExists(CRUNOSidecar::FileFor(path)));
  const std::string bytes = ReadFileBytes(path);
  EXPECT_NE(bytes.find(kArtistStored), std::string::npos);
  EXPECT_NE(bytes.find(kTrackStored), std::string::npos);
  EXPECT_NE(bytes.find("Die Arzte"), std::string::npos);

  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_EQ(RUNOExact::Name(FirstArtist(other)), kArtist);
  EXPECT_EQ(RUNOExact::Text(FirstDisc(other), CRUNODisc::kTitle), "Die Ärzte");
  EXPECT_EQ(RUNOExact::Text(*FirstDisc(other).GetTrackAt(0), CRUNOTrack::kTitle), kTrack);

  // Save As to another name takes the exact texts along.
  const std::string copy = dir.File("copy.runo");
  ASSERT_TRUE(other.OnSaveDocument(copy));
  CRUNODoc third;
  ASSERT_TRUE(third.OnOpenDocument(copy));
  EXPECT_EQ(RUNOExact::Name(FirstArtist(third)), kArtist);
}

// A catalogue of many artists, each with sub-artists and discs, some texts exact and some
// not: the sidecar lists every exact text in the order of a walk over the tree (each
// artist's name, its discs' texts, then its sub-artists), however many threads look at the
// discs, and each text comes back to its own record.
TEST(ExactTexts, ManyArtistsKeepTheirOrderAndComeBackToTheirRecords) {
  CTempDir dir;
  CRUNODoc doc;
  const auto name = [](int a) { return "Björk " + std::to_string(a); };
  const auto title = [](int a, int d) { return "sid. " + std::to_string(a) + "–" + std::to_string(d); };
  for (int a = 0; a < 600; ++a) {
    auto artist = std::make_unique<CRUNOArtist>(doc.GetRoot());
    RUNOExact::SetName(*artist, a % 3 ? name(a) : "Plain " + std::to_string(a));
    for (int d = 0; d < 3; ++d) {
      auto disc = std::make_unique<CRUNODisc>(artist.get());
      disc->SetMediaId(std::to_string(a * 10 + d));
      disc->SetToc("150 " + std::to_string(300 + a * 10 + d));
      RUNOExact::SetText(*disc, CRUNODisc::kTitle, (a + d) % 4 ? title(a, d) : "Plain");
      RUNOExact::SetText(disc->AppendTrack(), CRUNOTrack::kTitle, d == 1 ? "Jörgen" : "Track");
      artist->AddDisc(std::move(disc));
    }
    if (a % 50 == 0) {
      auto sub = std::make_unique<CRUNOArtist>(artist.get());
      RUNOExact::SetName(*sub, "Österberg " + std::to_string(a));
      artist->AddSubArtist(std::move(sub));
    }
    doc.GetRoot()->AddSubArtist(std::move(artist));
  }
  // The order of a walk, built here one record after the other.
  std::vector<std::string> expected;
  for (int a = 0; a < 600; ++a) {
    if (a % 3) expected.push_back(name(a));
    for (int d = 0; d < 3; ++d) {
      if ((a + d) % 4) expected.push_back(title(a, d));
      if (d == 1) expected.push_back("Jörgen");
    }
    if (a % 50 == 0) expected.push_back("Österberg " + std::to_string(a));
  }
  std::vector<std::string> listed;
  for (const CRUNOSidecar::ExactText& text : CRUNOSidecar::TextsOf(*doc.GetRoot())) listed.push_back(text.text);
  EXPECT_EQ(listed, expected);

  const std::string path = dir.File("many.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  int a = 0;
  for (const CRUNOArtist* artist : other.GetRoot()->SubArtists()) {
    EXPECT_EQ(RUNOExact::Name(*artist), a % 3 ? name(a) : "Plain " + std::to_string(a));
    int d = 0;
    for (const CRUNODisc* disc : artist->Discs()) {
      EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kTitle), (a + d) % 4 ? title(a, d) : "Plain") << a << " " << d;
      EXPECT_EQ(RUNOExact::Text(*disc->GetTrackAt(0), CRUNOTrack::kTitle), d == 1 ? "Jörgen" : "Track");
      ++d;
    }
    ++a;
  }
  EXPECT_EQ(a, 600);
}

// A read on worker threads lists every disc it loaded, at any depth and among the root's own
// discs, with the hash of its key; applying the sidecar's texts over that list gives the
// records the same exact texts as the walk over the tree does. Two discs of one key both
// take their texts, and a text whose stored form was changed stays stored.
TEST(ExactTexts, TextsAppliedOverTheDiscsAReadListedMatchTheWalk) {
  CTempDir dir;
  CRUNODoc doc;
  CRUNOArtist& root = *doc.GetRoot();
  const auto addDisc = [](CRUNOArtist& artist, const std::string& id, const std::string& title) {
    auto disc = std::make_unique<CRUNODisc>(&artist);
    disc->SetMediaId(id);
    disc->SetToc("150 " + id + "00");
    RUNOExact::SetText(*disc, CRUNODisc::kTitle, title);
    RUNOExact::SetText(disc->AppendTrack(), CRUNOTrack::kTitle, "Jörgen " + id);
    disc->AppendTrack().SetTitle("plain");
    artist.AddDisc(std::move(disc));
  };
  for (int a = 0; a < 60; ++a) {
    auto artist = std::make_unique<CRUNOArtist>(&root);
    RUNOExact::SetName(*artist, "Björk " + std::to_string(a));
    for (int d = 0; d < 5; ++d)
      addDisc(*artist, std::to_string(a * 10 + d), d % 2 ? "sid. " + std::to_string(d) + "–7" : "Plain");
    auto sub = std::make_unique<CRUNOArtist>(artist.get());
    sub->SetName("sub");
    addDisc(*sub, std::to_string(5000 + a), "Die Ärzte " + std::to_string(a));
    artist->AddSubArtist(std::move(sub));
    root.AddSubArtist(std::move(artist));
  }
  addDisc(root, "9000", "Österberg");
  addDisc(root, "9000", "Österberg");  // the same key twice
  const std::string path = dir.File("listed.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));

  // A stored text changed behind the sidecar's back: its exact text no longer applies.
  std::unique_ptr<CRUNOArtist> changed = RUNOCatalogueFile::Read(path);
  (*std::next((*changed->SubArtists().begin())->Discs().begin()))->SetTitle("Other");
  RUNOCatalogueFile::Write(*changed, path);
  CRUNOSidecar sidecar;
  CRUNOFileStamp stamp;
  RUNOCatalogueFile::Read(path, stamp);
  RUNOCatalogueFile::Tuning tuning;
  tuning.minBytes = 0;
  tuning.groupBytes = 512;
  tuning.threads = 4;
  RUNOCatalogueFile::LoadedDiscs loaded;
  RUNOCatalogueFile::TuningReport report;
  std::unique_ptr<CRUNOArtist> listed = RUNOCatalogueFile::Read(path, tuning, &report, &loaded);
  ASSERT_GT(report.groups, 2u);
  ASSERT_TRUE(loaded.complete);
  std::vector<const CRUNODisc*> walked;
  const auto collect = [&](auto& self, const CRUNOArtist& artist) -> void {
    for (const CRUNODisc* disc : artist.Discs()) walked.push_back(disc);
    for (const CRUNOArtist* child : artist.SubArtists()) self(self, *child);
  };
  collect(collect, *listed);
  ASSERT_EQ(loaded.discs.size(), walked.size());
  ASSERT_EQ(walked.size(), 60u * 6 + 2);
  for (const auto& [hash, disc] : loaded.discs) {
    EXPECT_NE(std::find(walked.begin(), walked.end(), disc), walked.end());
    EXPECT_EQ(hash,
              RUNOCatalogueFile::DiscKeyHash(disc->TextView(CRUNODisc::kMediaId), disc->TextView(CRUNODisc::kToc)));
  }
  // The sidecar was written for the file before the change: it is made the one of the
  // changed file by writing it again for these contents.
  ASSERT_EQ(sidecar.Read(path, stamp), CRUNOSidecar::Found::other);
  CRUNOSidecar fresh;
  std::string bytes = ReadFileBytes(CRUNOSidecar::FileFor(path));
  ASSERT_TRUE(fresh.Load(bytes));
  ASSERT_TRUE(fresh.Write(path));
  ASSERT_EQ(sidecar.Read(path, stamp), CRUNOSidecar::Found::matching);
  sidecar.ApplyTexts(*listed, loaded);
  std::unique_ptr<CRUNOArtist> walkedRoot = RUNOCatalogueFile::Read(path);
  sidecar.ApplyTexts(*walkedRoot);
  const std::vector<CRUNOSidecar::ExactText> fromList = CRUNOSidecar::TextsOf(*listed);
  EXPECT_EQ(fromList, CRUNOSidecar::TextsOf(*walkedRoot));
  // Every exact text of the saved catalogue but the changed title.
  EXPECT_EQ(fromList.size(), CRUNOSidecar::TextsOf(root).size() - 1);
  const CRUNODisc& second = **std::next((*listed->SubArtists().begin())->Discs().begin());
  EXPECT_EQ(RUNOExact::Text(second, CRUNODisc::kTitle), "Other");
  EXPECT_EQ(RUNOExact::Text(*second.GetTrackAt(0), CRUNOTrack::kTitle), "Jörgen 1");
  int twice = 0;
  for (const CRUNODisc* disc : listed->Discs()) twice += RUNOExact::Text(*disc, CRUNODisc::kTitle) == "Österberg";
  EXPECT_EQ(twice, 2);

  // A disc without ids is known by its place, which only the walk gives: with its text in
  // the sidecar, the texts go over the tree instead of the list, and every one still comes.
  auto bare = std::make_unique<CRUNODisc>(&root);
  RUNOExact::SetText(*bare, CRUNODisc::kTitle, "Åsa");
  root.AddDisc(std::move(bare));
  ASSERT_TRUE(doc.OnSaveDocument(path));
  loaded = {};
  listed = RUNOCatalogueFile::Read(path, tuning, nullptr, &loaded);
  ASSERT_TRUE(loaded.complete);
  RUNOCatalogueFile::Read(path, stamp);
  ASSERT_EQ(sidecar.Read(path, stamp), CRUNOSidecar::Found::matching);
  sidecar.ApplyTexts(*listed, loaded);
  EXPECT_EQ(CRUNOSidecar::TextsOf(*listed), CRUNOSidecar::TextsOf(root));
  const CRUNODisc* last = nullptr;
  for (const CRUNODisc* disc : listed->Discs()) last = disc;
  ASSERT_TRUE(last);
  EXPECT_EQ(RUNOExact::Text(*last, CRUNODisc::kTitle), "Åsa");
}

// Discs typed in by hand or imported without a table of contents have neither a media id
// nor a TOC to be known by: their exact texts come back to them by their places, each to
// its own disc, through the window's open and through runo-tool (an import saves them).
TEST(ExactTexts, DiscsWithoutIdsKeepTheirExactTextsByTheirPlaces) {
  CTempDir dir;
  CRUNODoc doc;
  for (int a = 0; a < 3; ++a) {
    auto artist = std::make_unique<CRUNOArtist>(doc.GetRoot());
    RUNOExact::SetName(*artist, "Artist " + std::to_string(a));
    for (int d = 0; d < 3; ++d) {
      auto disc = std::make_unique<CRUNODisc>(artist.get());
      // The same stored title "Bjork" three times: only the middle disc's is "Björk".
      RUNOExact::SetText(*disc, CRUNODisc::kTitle, d == 1 ? "Björk" : "Bjork");
      RUNOExact::SetText(*disc, CRUNODisc::kNotes, "café " + std::to_string(a) + std::to_string(d));
      RUNOExact::SetText(disc->AppendTrack(), CRUNOTrack::kTitle,
                         "sid. " + std::to_string(a) + "–" + std::to_string(d));
      artist->AddDisc(std::move(disc));
    }
    doc.GetRoot()->AddSubArtist(std::move(artist));
  }
  const std::string path = dir.File("typed.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const auto check = [](const CRUNOArtist& root, const char* how) {
    int a = 0;
    for (const CRUNOArtist* artist : root.SubArtists()) {
      if (artist->NameView() == "Imported") continue;
      int d = 0;
      for (const CRUNODisc* disc : artist->Discs()) {
        EXPECT_EQ(disc->GetTitle(), "Bjork");
        EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kTitle), d == 1 ? "Björk" : "Bjork") << how << a << d;
        EXPECT_EQ(RUNOExact::Text(*disc, CRUNODisc::kNotes), "café " + std::to_string(a) + std::to_string(d)) << how;
        EXPECT_EQ(RUNOExact::Text(*disc->GetTrackAt(0), CRUNOTrack::kTitle),
                  "sid. " + std::to_string(a) + "–" + std::to_string(d))
            << how;
        ++d;
      }
      EXPECT_EQ(d, 3);
      ++a;
    }
    EXPECT_EQ(a, 3);
  };
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  check(*other.GetRoot(), "open ");

  // runo-tool's import reads the catalogue with its sidecar and saves both again.
  const std::string xml = dir.File("more.xml");
  WriteFileBytes(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ARTIST>Imported</ARTIST>\n");
  std::string out;
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " import " + path + " " + xml, &out), 0) << out;
  CRUNODoc third;
  ASSERT_TRUE(third.OnOpenDocument(path));
  ASSERT_EQ(third.GetRoot()->GetSubArtistCount(), 4u);
  check(*third.GetRoot(), "import ");
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " dump " + path, &out), 0);
  EXPECT_NE(out.find("sid. 2–2"), std::string::npos) << out;
  EXPECT_NE(out.find("Björk"), std::string::npos) << out;
}

TEST_F(ExactCatalogue, AStoredTextChangedBehindTheSidecarShowsAsStored) {
  const std::string path = dir.File("music.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  // Another program changes the title and keeps the rest; the sidecar stays as it was.
  const std::string sidecar = ReadFileBytes(CRUNOSidecar::FileFor(path));
  const_cast<CRUNODisc&>(FirstDisc(doc)).SetTitle("Die Toten Hosen");
  RUNOCatalogueFile::Write(*doc.GetRoot(), path);
  {
    std::ofstream out(CRUNOSidecar::FileFor(path), std::ios::binary | std::ios::trunc);
    out << sidecar;
  }
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  // The sidecar is of other contents now: the stored texts show, and the file still opens.
  EXPECT_EQ(RUNOExact::Text(FirstDisc(other), CRUNODisc::kTitle), "Die Toten Hosen");

  EXPECT_EQ(RUNOExact::Name(FirstArtist(other)), kArtistStored);

  // A stored text changed without its exact text (as a text set from code page 932 is):
  // the stored text shows, and the next save drops the stale entry and keeps the others.
  CRUNODoc fresh;
  ASSERT_TRUE(fresh.OnOpenDocument(path));
  ASSERT_TRUE(doc.OnSaveDocument(path));
  ASSERT_TRUE(fresh.OnOpenDocument(path));
  const_cast<CRUNODisc&>(FirstDisc(fresh)).SetTitle("Die Arzte!");
  EXPECT_EQ(RUNOExact::Text(FirstDisc(fresh), CRUNODisc::kTitle), "Die Arzte!");
  ASSERT_TRUE(fresh.OnSaveDocument(path));
  CRUNOSidecar saved;
  ASSERT_TRUE(saved.Load(ReadFileBytes(CRUNOSidecar::FileFor(path))));
  ASSERT_EQ(saved.Texts().size(), 2u);
  for (const CRUNOSidecar::ExactText& text : saved.Texts()) EXPECT_NE(text.text, "Die Ärzte");
}

TEST_F(ExactCatalogue, ACatalogueWithoutSuchTextsWritesNoSidecar) {
  CRUNODoc plain;
  auto disc = std::make_unique<CRUNODisc>();
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, "日本語 ～");
  plain.GetRoot()->AddDisc(std::move(disc));
  const std::string path = dir.File("plain.runo");
  ASSERT_TRUE(plain.OnSaveDocument(path));
  EXPECT_FALSE(FileExists(CRUNOSidecar::FolderFor(path)));
}

TEST_F(ExactCatalogue, ADamagedSidecarNeverStopsTheOpen) {
  const std::string path = dir.File("music.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  {
    std::ofstream out(CRUNOSidecar::FileFor(path), std::ios::binary | std::ios::trunc);
    out << "{\"version\":1,\"discs\":[],\"texts\":[{\"artist\":[1,{}],\"text\":7}";
  }
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_EQ(RUNOExact::Name(FirstArtist(other)), kArtistStored);
}

TEST_F(ExactCatalogue, RunoToolDumpsExactTextsAndStoredOnes) {
  const std::string path = dir.File("music.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  std::string out;
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " dump " + path, &out), 0);
  EXPECT_NE(out.find(kArtist), std::string::npos) << out;
  EXPECT_NE(out.find(kTrack), std::string::npos) << out;
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " dump --stored " + path, &out), 0);
  EXPECT_NE(out.find(kArtistStored), std::string::npos) << out;
  EXPECT_NE(out.find(kTrackStored), std::string::npos) << out;
  // runo-tool copy takes them along.
  const std::string copy = dir.File("copy.runo");
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " copy " + path + " " + copy, &out), 0);
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " dump " + copy, &out), 0);
  EXPECT_NE(out.find(kArtist), std::string::npos) << out;
  EXPECT_NE(out.find("Die Ärzte"), std::string::npos) << out;
  // The other commands read the exact texts too: the CSV export, the XML export, the search.
  const std::string csv = dir.File("tool.csv");
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " export-csv " + copy + " " + csv + " --per track", &out), 0);
  EXPECT_NE(ReadFileBytes(csv).find(kTrack), std::string::npos);
  const std::string xml = dir.File("tool.xml");
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " export " + copy + " " + xml, &out), 0);
  EXPECT_NE(ReadFileBytes(xml).find("sid. 6&#x2013;7"), std::string::npos);
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " find " + copy + " 'Die Ärzte'", &out), 0);
  EXPECT_NE(out.find("\"text\":\"Die Ärzte\""), std::string::npos) << out;
  // A track's hit shows its exact title too.
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " find " + copy + " 'sid. 6'", &out), 0);
  EXPECT_NE(out.find("\"text\":\"sid. 6–7\""), std::string::npos) << out;
}

}  // namespace

namespace {

// The XML export writes exact texts as character references in its Shift_JIS document, and
// the import (both readers) keeps them.
TEST_F(ExactCatalogue, XmlExportCarriesTheExactTextsAndImportKeepsThem) {
  const std::string xml = dir.File("out.xml");
  RUNOXml::ExportArtist(*doc.GetRoot(), xml);
  const std::string bytes = ReadFileBytes(xml);
  EXPECT_NE(bytes.find("J&#xF6;rgen Gustafsson, Eva &#xD6;sterberg &amp; Andy Cowle"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("sid. 6&#x2013;7"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Die &#xC4;rzte"), std::string::npos) << bytes;

  CRUNOArtist target;
  RUNOXml::Import(target, xml);
  ASSERT_EQ(target.GetSubArtistCount(), 1u);
  const CRUNOArtist& root = **target.SubArtists().begin();
  const CRUNOArtist& artist = **root.SubArtists().begin();
  EXPECT_EQ(RUNOExact::Name(artist), kArtist);
  EXPECT_EQ(artist.NameView(), kArtistStored);
  const CRUNODisc& disc = **artist.Discs().begin();
  EXPECT_EQ(RUNOExact::Text(disc, CRUNODisc::kTitle), "Die Ärzte");
  EXPECT_EQ(RUNOExact::Text(*disc.GetTrackAt(0), CRUNOTrack::kTitle), kTrack);
  EXPECT_EQ(disc.GetTrackAt(0)->GetTitle(), kTrackStored);
}

// "Björk" and "Bjork" both find the disc whose stored title is "Bjork"; a character the file
// cannot hold at all ("–", stored as "?") finds the text that has it, and "?" does not; the
// hits show the exact texts and the exact names on their paths; an artist after one with
// exact texts shows its own. Through a borrowed snapshot (runo-tool) and a copied one (the
// window's search) alike.
TEST(ExactSearch, MatchesTheExactTextsAndShowsThem) {
  CRUNOArtist root;
  auto artist = std::make_unique<CRUNOArtist>(&root);
  RUNOExact::SetName(*artist, "Mötley Crüe");
  auto disc = std::make_unique<CRUNODisc>(artist.get());
  RUNOExact::SetText(*disc, CRUNODisc::kTitle, "Björk – Homogenic");
  RUNOExact::SetText(disc->AppendTrack(), CRUNOTrack::kTitle, "sid. 6–7");
  disc->AppendTrack().SetTitle("Why?");
  artist->AddDisc(std::move(disc));
  root.AddSubArtist(std::move(artist));
  auto plain = std::make_unique<CRUNOArtist>(&root);
  plain->SetName("Motley");
  auto plainDisc = std::make_unique<CRUNODisc>(plain.get());
  plainDisc->SetTitle("Plain");
  plainDisc->AppendTrack().SetTitle("sid. 6-7");
  plain->AddDisc(std::move(plainDisc));
  root.AddSubArtist(std::move(plain));
  const RUNOSearch::CSnapshot copied(root, RUNOSearch::CSnapshot::Texts::copied);
  const auto find = [&](bool copy, std::string_view needle) {
    std::vector<std::string> shown;
    const auto hits = copy ? RUNOSearch::Find(copied, needle, RUNOSearch::Field::all)
                           : RUNOSearch::Find(root, needle, RUNOSearch::Field::all);
    for (const RUNOSearch::Hit& hit : hits)
      shown.push_back(RUNOSearch::ShownPath(hit) + ": " + RUNOSearch::ShownText(hit));
    return shown;
  };
  using Shown = std::vector<std::string>;
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copied" : "borrowed");
    EXPECT_EQ(find(copy, "Björk"), Shown{"Mötley Crüe: Björk – Homogenic"});
    EXPECT_EQ(find(copy, "bjork"), Shown{"Mötley Crüe: Björk – Homogenic"});
    EXPECT_EQ(find(copy, "Björn"), Shown{});
    EXPECT_EQ(find(copy, "–"), (Shown{"Mötley Crüe: Björk – Homogenic", "Mötley Crüe: sid. 6–7"}));
    EXPECT_EQ(find(copy, "6–7"), Shown{"Mötley Crüe: sid. 6–7"});
    EXPECT_EQ(find(copy, "6-7"), Shown{"Motley: sid. 6-7"});
    EXPECT_EQ(find(copy, "?"), Shown{"Mötley Crüe: Why?"});
    EXPECT_EQ(find(copy, "motley"), (Shown{"Mötley Crüe: Mötley Crüe", "Motley: Motley"}));
  }
}

}  // namespace

namespace {

// The CSV (per disc and per track) and the HTML page hold the exact texts; a text needing
// quotes and one longer in UTF-8 than three bytes per stored byte (an emoji) among them.
TEST_F(ExactCatalogue, CsvAndHtmlExportsHoldTheExactTexts) {
  CRUNODisc& disc = const_cast<CRUNODisc&>(FirstDisc(doc));
  RUNOExact::SetText(disc, CRUNODisc::kArtist, "\"Ö\" \xF0\x9F\x98\x80\xF0\x9F\x98\x80");
  // A disc of a sub-artist: the paths (the CSV's column, the page's heading) name both exactly.
  CRUNOArtist& artist = const_cast<CRUNOArtist&>(FirstArtist(doc));
  auto live = std::make_unique<CRUNOArtist>(&artist);
  RUNOExact::SetName(*live, "Live – 1999");
  auto liveDisc = std::make_unique<CRUNODisc>(live.get());
  liveDisc->SetTitle("Encore");
  liveDisc->AppendTrack().SetTitle("Encore");
  live->AddDisc(std::move(liveDisc));
  artist.AddSubArtist(std::move(live));
  const std::string livePath = std::string(kArtist) + "/Live – 1999";
  for (const RUNOCsvRows rows : {RUNOCsvRows::kPerDisc, RUNOCsvRows::kPerTrack}) {
    const std::string csv = dir.File("out.csv");
    RUNOExportCsv(*doc.GetRoot(), *doc.GetRoot(), rows, csv);
    const std::string bytes = ReadFileBytes(csv);
    EXPECT_NE(bytes.find("Die Ärzte"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\"\"\"Ö\"\" \xF0\x9F\x98\x80\xF0\x9F\x98\x80\""), std::string::npos) << bytes;
    if (rows == RUNOCsvRows::kPerTrack) {
      EXPECT_NE(bytes.find(kTrack), std::string::npos) << bytes;
    }
    EXPECT_NE(bytes.find("\n\"" + livePath + "\","), std::string::npos) << bytes;
  }
  const std::string html = dir.File("out.html");
  RUNOExportHtml(*doc.GetRoot(), *doc.GetRoot(), {}, html);
  const std::string page = ReadFileBytes(html);
  EXPECT_NE(page.find("Die Ärzte"), std::string::npos);
  EXPECT_NE(page.find(kTrack), std::string::npos);
  EXPECT_NE(page.find("Jörgen Gustafsson, Eva Österberg &amp; Andy Cowle"), std::string::npos);
  EXPECT_NE(page.find("<h2>Jörgen Gustafsson, Eva Österberg &amp; Andy Cowle/Live – 1999</h2>"), std::string::npos)
      << page;
}

}  // namespace

namespace {

// The path column of the CSV and the section headings of the page name the artists as the
// window shows them: "Jörgen", not the stored "Jorgen", and a sub-artist's path likewise.
TEST_F(ExactCatalogue, CsvAndHtmlPathsNameTheArtistsExactly) {
  CRUNOArtist& artist = const_cast<CRUNOArtist&>(FirstArtist(doc));
  auto sub = std::make_unique<CRUNOArtist>(&artist);
  RUNOExact::SetName(*sub, "Live – 1999");
  auto disc = std::make_unique<CRUNODisc>(sub.get());
  disc->SetTitle("Plain");
  disc->AppendTrack().SetTitle("One");
  sub->AddDisc(std::move(disc));
  artist.AddSubArtist(std::move(sub));
  auto plain = std::make_unique<CRUNOArtist>(doc.GetRoot());
  plain->SetName("Plain artist");
  auto plainDisc = std::make_unique<CRUNODisc>(plain.get());
  plainDisc->SetTitle("Plain disc");
  plainDisc->AppendTrack().SetTitle("Two");
  plain->AddDisc(std::move(plainDisc));
  doc.GetRoot()->AddSubArtist(std::move(plain));
  const std::string full = std::string(kArtist), fullSub = full + "/Live – 1999";
  const std::string quoted = "\"" + full + "\"", quotedSub = "\"" + fullSub + "\"";
  for (const RUNOCsvRows rows : {RUNOCsvRows::kPerDisc, RUNOCsvRows::kPerTrack}) {
    const std::string csv = dir.File("paths.csv");
    RUNOExportCsv(*doc.GetRoot(), *doc.GetRoot(), rows, csv);
    const std::string bytes = ReadFileBytes(csv);
    EXPECT_NE(bytes.find("\n" + quotedSub + ","), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\n" + quoted + ","), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\nPlain artist,"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find(kArtistStored), std::string::npos) << bytes;
    // Exported from the artist alone, the path still starts at the catalogue's root.
    RUNOExportCsv(*doc.GetRoot(), **artist.SubArtists().begin(), rows, csv);
    EXPECT_NE(ReadFileBytes(csv).find("\n" + quotedSub + ","), std::string::npos) << ReadFileBytes(csv);
  }
  const std::string html = dir.File("paths.html");
  RUNOExportHtml(*doc.GetRoot(), *doc.GetRoot(), {}, html);
  const std::string page = ReadFileBytes(html);
  EXPECT_NE(page.find("<h2>Jörgen Gustafsson, Eva Österberg &amp; Andy Cowle/Live – 1999</h2>"), std::string::npos)
      << page;
  EXPECT_EQ(page.find("Jorgen"), std::string::npos) << page;
}

// The statistics count a disc under its exact texts and name the artists exactly (apart from
// an artist whose name is stored the same); so does runo-tool stats, whose --artist takes a
// name as shown and its stored form alike.
TEST_F(ExactCatalogue, StatisticsCountTheExactTextsAndToolPathsTakeExactNames) {
  CRUNODisc& disc = const_cast<CRUNODisc&>(FirstDisc(doc));
  RUNOExact::SetText(disc, CRUNODisc::kGenre, "Électro");
  auto plain = std::make_unique<CRUNOArtist>(doc.GetRoot());
  plain->SetName(kArtistStored);
  auto other = std::make_unique<CRUNODisc>(plain.get());
  other->SetGenre("Electro");
  plain->AddDisc(std::move(other));
  doc.GetRoot()->InsertSubArtist(0, std::move(plain));

  const RUNOStatistics stats = RUNOCollectStatistics(*doc.GetRoot(), *doc.GetRoot());
  using Counts = std::vector<std::pair<std::string, std::size_t>>;
  EXPECT_EQ(stats.byGenre, (Counts{{"Electro", 1}, {"Électro", 1}}));
  ASSERT_EQ(stats.topArtists.size(), 2u);
  EXPECT_EQ(stats.topArtists[0].path, kArtistStored);
  EXPECT_EQ(stats.topArtists[1].path, kArtist);

  doc.GetRoot()->RemoveSubArtist(*doc.GetRoot()->SubArtists().begin());
  const std::string path = dir.File("music.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  std::string out;
  const std::string stats1 = std::string(RUNO_TOOL_PATH) + " stats " + path + " --artist ";
  for (const char* name : {kArtist, kArtistStored}) {
    ASSERT_EQ(RunCommand(stats1 + "'" + name + "'", &out), 0);
    EXPECT_NE(out.find("\"byGenre\":{\"Électro\":1}"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("\"path\":\"") + kArtist + "\""), std::string::npos) << out;
  }
  // runo-tool find names the path exactly.
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " find " + path + " 6–7", &out), 0);
  EXPECT_NE(out.find(std::string("\"path\":\"") + kArtist + "\""), std::string::npos) << out;
}

// Titles are the same when they read the same: "A–B" (stored "A?B") is not "A?B", and
// "Björk" is "Bjork" as the search folds them.
TEST(ExactDuplicates, TitlesKeptExactlyAreComparedAsTheyRead) {
  CRUNOArtist root;
  const auto add = [&](std::string_view title, bool exact, const char* toc) {
    auto disc = std::make_unique<CRUNODisc>(&root);
    if (exact)
      RUNOExact::SetText(*disc, CRUNODisc::kTitle, title);
    else
      disc->SetTitle(std::string(title));
    disc->SetToc(toc);
    root.AddDisc(std::move(disc));
  };
  add("A–B", true, "150 300");
  add("A?B", false, "150 400");
  add("Björk", true, "150 500");
  add("bjork ", false, "150 600");
  const RUNOSearch::Duplicates found = RUNOSearch::FindDuplicates(root);
  ASSERT_EQ(found.sameTitle.size(), 1u);
  ASSERT_EQ(found.sameTitle[0].size(), 2u);
  EXPECT_EQ(found.sameTitle[0][0].nDisc, 3u);
  EXPECT_EQ(found.sameTitle[0][1].nDisc, 4u);
}

TEST_F(ExactCatalogue, RunoToolDuplicatesShowsExactTexts) {
  CRUNOArtist& artist = const_cast<CRUNOArtist&>(FirstArtist(doc));
  auto twin = std::make_unique<CRUNODisc>(&artist);
  twin->CopyFrom(FirstDisc(doc));
  artist.AddDisc(std::move(twin));
  const std::string path = dir.File("twins.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  std::string out;
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " duplicates " + path, &out), 0);
  EXPECT_NE(out.find("\"title\":\"Die Ärzte\""), std::string::npos) << out;
}

}  // namespace
