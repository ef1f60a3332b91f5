// The sidecar folder beside a catalogue: its name, its JSON, and the document writing it
// with each save and reading it with each open, while the catalogue file keeps its bytes
// and opens without it; the two saved as one, a failed sidecar write failing the save, and
// hostile sidecars that cost little.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosidecar.h"
#include "io/crunofilestamp.h"
#include "io/crunoreadfile.h"
#include "runotestsupport.h"

namespace {

CRUNODisc* FirstDisc(CRUNODoc& doc) { return *doc.GetRoot()->Discs().begin(); }

struct FolderCase {
  const char* catalogue;
  const char* folder;
};

class SidecarFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SidecarFolder, SitsBesideTheCatalogue) {
  EXPECT_EQ(CRUNOSidecar::FolderFor(GetParam().catalogue), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Names, SidecarFolder,
                         ::testing::Values(FolderCase{"/d/music.runo", "/d/music.runo.d"},
                                           FolderCase{"/d/music.cat", "/d/music.cat.runo.d"},
                                           FolderCase{"/d.runo/music", "/d.runo/music.runo.d"},
                                           FolderCase{"music.runo", "music.runo.d"}));

TEST(Sidecar, StoresAndLoadsEveryFact) {
  CRUNOSidecar sidecar;
  sidecar.Set("10007803", "150 2400 5400 9150",
              {"8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01", "4988006123456", "mb", "", "JP"});
  sidecar.Set("10007803", "150 2400 5400 9151", {"", "", "cdtext"});
  sidecar.Set("20000000", "150 300", {"", "", ""});                              // nothing to keep
  sidecar.Set("30000000", "150 400", {"", "", "", "2 / 3: Bonus"});              // a medium's place alone is kept
  sidecar.Set("40000000", "150 500", {"", "", "", "", "GB"});                    // a country alone is a fact
  sidecar.Set("50000000", "150 600", {"", "", "", "", "", "ＳＫＲ－１００１"});  // so is a catalogue number
  EXPECT_EQ(sidecar.Count(), 5u);
  CRUNOSidecar again;
  ASSERT_TRUE(again.Load(sidecar.Store()));
  ASSERT_EQ(again.Count(), 5u);
  ASSERT_TRUE(again.Find("50000000", "150 600"));
  EXPECT_EQ(again.Find("50000000", "150 600")->catalogNumber, "ＳＫＲ－１００１");
  ASSERT_TRUE(again.Find("30000000", "150 400"));
  EXPECT_EQ(again.Find("30000000", "150 400")->medium, "2 / 3: Bonus");
  const CRUNOSidecar::Entry* entry = again.Find("10007803", "150 2400 5400 9150");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->releaseId, "8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01");
  EXPECT_EQ(entry->barcode, "4988006123456");
  EXPECT_EQ(entry->source, "mb");
  EXPECT_EQ(entry->country, "JP");
  EXPECT_EQ(again.Find("10007803", "150 2400 5400 9151")->source, "cdtext");
  ASSERT_TRUE(again.Find("40000000", "150 500"));
  EXPECT_EQ(again.Find("40000000", "150 500")->country, "GB");
  EXPECT_EQ(again.Find("10007803", "150"), nullptr);
  for (const char* bad : {"", "{", "[]", "{\"discs\":3}"}) EXPECT_FALSE(again.Load(bad)) << bad;
  // Written in the layout of the JSON library's own dump, exact texts and a stamp included.
  sidecar.SetTexts({{{"Bjork"}, {}, -1, -1, "Björk \"\\\x01"}, {{}, {"10007803", "150 300"}, 0, 1, "sid. 6–7"}});
  const CRUNOFileStamp stamp{46905157, "c1-00ff"};
  const std::string stored = sidecar.Store(&stamp);
  EXPECT_EQ(stored, nlohmann::json::parse(stored).dump(1, ' ') + "\n");
}

// The sidecar's reader takes a JSON text where the JSON library does and refuses it where the
// library does: in a member the sidecar does not know, any value.
TEST(Sidecar, ReadsJsonAsStrictlyAsTheLibrary) {
  const char* const values[] = {"1",
                                "-0",
                                "0.5e-3",
                                "-12345678901234567890",
                                "18446744073709551616",
                                "01",
                                "-",
                                "1.",
                                ".5",
                                "1e",
                                "+1",
                                "true",
                                "tru",
                                "null",
                                "nul",
                                "\"\\u00e9\\ud83d\\ude00\\n\"",
                                "\"\\ud83d\"",
                                "\"\\ude00\"",
                                "\"\\x\"",
                                "\"\\u12\"",
                                "\"a\tb\"",
                                "\"\xC3\xA9\"",
                                "\"\xC3\"",
                                "\"\xED\xA0\x80\"",
                                "[1,2]",
                                "[1,]",
                                "[,1]",
                                "[]",
                                "{}",
                                "{\"a\":}",
                                "{\"a\" 1}",
                                "{\"a\":1,}",
                                "{1:2}",
                                "[[[]]]",
                                "[1 2]",
                                "\"x\" \"y\""};
  for (const char* value : values) {
    const std::string text = std::string("{\"discs\": [], \"other\": ") + value + "}";
    CRUNOSidecar sidecar;
    EXPECT_EQ(sidecar.Load(text), nlohmann::json::accept(text)) << text;
  }
  CRUNOSidecar sidecar;
  EXPECT_FALSE(sidecar.Load("{\"discs\": []} x"));
  EXPECT_TRUE(sidecar.Load(" {\"discs\": []}\n"));
}

// What was given back to the databases is kept per disc beside the other facts, alone or
// with them; a sidecar written before these records reads as it did.
TEST(Sidecar, KeepsWhatWasSubmitted) {
  CRUNOSidecar sidecar;
  CRUNOSidecar::Entry mb;
  mb.mbSubmitted = "2027-01-02";
  sidecar.Set("10007803", "150 2400 5400 9150", mb);
  CRUNOSidecar::Entry sent;
  sent.source = "cddb";
  sent.cddbSent = "2027-01-03";
  sent.cddbMode = "test";
  sent.cddbAnswer = "200 OK, test submission accepted";
  sidecar.Set("20000000", "150 300", sent);
  CRUNOSidecar::Entry refused;
  refused.cddbSent = "2027-01-04";
  refused.cddbMode = "submit";
  refused.cddbAnswer = "500 Unknown developer email ① ～";
  sidecar.Set("30000000", "150 400", refused);
  CRUNOSidecar again;
  ASSERT_TRUE(again.Load(sidecar.Store()));
  ASSERT_EQ(again.Count(), 3u);
  for (const auto& [key, entry] : sidecar.Entries()) {
    const CRUNOSidecar::Entry* read = again.Find(key.first, key.second);
    ASSERT_TRUE(read) << key.first;
    EXPECT_EQ(*read, entry) << key.first;
    EXPECT_TRUE(read->HasSubmissions());
  }
  // A sidecar of before: its facts as they were, nothing submitted; keys it does not know
  // (a later program's) are passed over.
  CRUNOSidecar older;
  ASSERT_TRUE(older.Load(R"({"version":1,"discs":[{"mediaId":"10007803","toc":"150 2400 5400 9150",)"
                         R"("releaseId":"8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01","source":"mb","later":"x"}]})"));
  const CRUNOSidecar::Entry* read = older.Find("10007803", "150 2400 5400 9150");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->releaseId, "8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01");
  EXPECT_FALSE(read->HasSubmissions());
  // Without the submission records the store is the one a sidecar of before had.
  CRUNOSidecar plain;
  plain.Set("10007803", "150 2400 5400 9150", *read);
  EXPECT_EQ(plain.Store().find("cddb"), std::string::npos);
  EXPECT_EQ(plain.Store().find("Submitted"), std::string::npos);
}

class SidecarDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    auto disc = std::make_unique<CRUNODisc>();
    disc->SetMediaId("10007803");
    disc->SetToc("150 2400 5400 9150");
    disc->SetTitle("Album");
    doc.GetRoot()->AddDisc(std::move(disc));
  }
  CTempDir dir;
  CRUNODoc doc;
};

TEST_F(SidecarDocument, SaveWritesItAndOpenReadsIt) {
  const std::string path = dir.File("music.runo");
  // No facts: no folder.
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_FALSE(FileExists(CRUNOSidecar::FileFor(path)));
  const std::string plain = ReadFileBytes(path);

  doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-1", "4988006123456", "mb"});
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_TRUE(FileExists(dir.File("music.runo.d/discs.json")));
  // The catalogue file is the same bytes with or without the facts.
  EXPECT_EQ(ReadFileBytes(path), plain);
  EXPECT_EQ(ReadFileBytes(path), RUNOCatalogueFile::Store(*doc.GetRoot()));

  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  const CRUNOSidecar::Entry* entry = other.GetSidecar().Find("10007803", "150 2400 5400 9150");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->releaseId, "rel-1");
  other.OnFileNew();
  EXPECT_TRUE(other.GetSidecar().Empty());
}

TEST_F(SidecarDocument, OpensWithoutItOrWithAnUnreadableOne) {
  const std::string path = dir.File("music.runo");
  doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-1", "", "mb"});
  ASSERT_TRUE(doc.OnSaveDocument(path));
  // Garbage in the sidecar: the catalogue opens, with no facts.
  WriteFileBytes(CRUNOSidecar::FileFor(path), "not json");
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_TRUE(other.GetSidecar().Empty());
  EXPECT_EQ(other.GetRoot()->GetDiscCount(), 1u);
  // A catalogue copied without its folder opens too, and an earlier open's facts are gone.
  ASSERT_TRUE(other.OnOpenDocument(path));
  const std::string alone = dir.File("alone.runo");
  WriteFileBytes(alone, ReadFileBytes(path));
  ASSERT_TRUE(doc.OnOpenDocument(alone));
  EXPECT_TRUE(doc.GetSidecar().Empty());
}

// A damaged sidecar is put aside at the open that finds it, once, and said so: the save after
// it writes a fresh sidecar without taking the old bytes with it.
TEST_F(SidecarDocument, ADamagedSidecarIsKeptAsideBeforeTheNextSave) {
  const std::string path = dir.File("music.runo");
  doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-1", "", "mb"});
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string damaged = ReadFileBytes(CRUNOSidecar::FileFor(path)).substr(0, 40);
  WriteFileBytes(CRUNOSidecar::FileFor(path), damaged);
  CRUNODoc other;
  std::vector<std::string> notes;
  other.SetNoteSink([&notes](const std::string& note) { notes.push_back(note); });
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_TRUE(other.GetSidecar().Empty());
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(CRUNOSidecar::FolderFor(path)))
    if (entry.path().filename().string().starts_with("discs.json.damaged-")) aside.push_back(entry.path().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFileBytes(aside[0]), damaged);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], CRUNOSidecar::FileFor(path) + " を読み込めなかったので使いませんでした。元のファイルは " +
                          aside[0] + " として残しました。");
  other.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-2", "", "mb"});
  ASSERT_TRUE(other.OnSaveDocument(path));
  EXPECT_EQ(ReadFileBytes(aside[0]), damaged);
  // The fresh pair opens with its facts and nothing more is put aside.
  notes.clear();
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_TRUE(notes.empty());
  ASSERT_TRUE(other.GetSidecar().Find("10007803", "150 2400 5400 9150"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(CRUNOSidecar::FolderFor(path))) ++files;
  EXPECT_EQ(files, 2u);  // discs.json and the one put aside
}

// A sidecar that cannot be written fails the save: the message names it, the document stays
// modified, and the catalogue and sidecar saved before are untouched.
TEST_F(SidecarDocument, ASidecarThatCannotBeWrittenFailsTheSave) {
  CRecordingReporter reporter;
  doc.SetReporter(&reporter);
  const std::string path = dir.File("music.runo");
  // A file where the folder would be.
  WriteFileBytes(CRUNOSidecar::FolderFor(path), "in the way");
  doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-1", "", "mb"});
  doc.SetModifiedFlag(true);
  EXPECT_FALSE(doc.OnSaveDocument(path));
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text, CRUNOSidecar::FileFor(path) + " には無効なﾊﾟｽが含まれています。");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FolderFor(path)), "in the way");
}

// Room for the catalogue but not for its sidecar (a file-size limit below the sidecar's
// size): the save reports the full disk with the sidecar's path and the old pair stays.
TEST_F(SidecarDocument, ASidecarThatDoesNotFitFailsTheSaveAndKeepsTheOldPair) {
  CRecordingReporter reporter;
  doc.SetReporter(&reporter);
  const std::string path = dir.File("music.runo");
  doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-old", "", "mb"});
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string catalogue = ReadFileBytes(path);
  const std::string sidecar = ReadFileBytes(CRUNOSidecar::FileFor(path));
  FirstDisc(doc)->SetTitle("Changed");
  for (int i = 0; i < 40; ++i) {
    auto disc = std::make_unique<CRUNODisc>(doc.GetRoot());
    disc->SetMediaId("1000780" + std::to_string(i));
    disc->SetToc("150");
    doc.GetRoot()->AddDisc(std::move(disc));
    doc.GetSidecar().Set("1000780" + std::to_string(i), "150", {std::string(4000, 'r'), "", "mb"});
  }
  doc.SetModifiedFlag(true);
  const int status = RunWithFileSizeLimit(32 * 1024, [&] {
    const bool saved = doc.OnSaveDocument(path);
    const bool reported =
        reporter.Messages().size() == 1 &&
        reporter.Messages()[0].text == CRUNOSidecar::FileFor(path) + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。";
    return !saved && reported && doc.IsModified() ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the save did not fail as a full disk of the sidecar";
  EXPECT_EQ(ReadFileBytes(path), catalogue);
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FileFor(path)), sidecar);
  EXPECT_FALSE(FileExists(CRUNOSidecar::PendingFor(path)));
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  ASSERT_TRUE(other.GetSidecar().Find("10007803", "150 2400 5400 9150"));
  EXPECT_EQ(other.GetSidecar().Find("10007803", "150 2400 5400 9150")->releaseId, "rel-old");
}

// The states a save passes through, each as a kill at that moment leaves the files: the
// next open sees the old pair or the new pair, never the new catalogue with the old facts.
class SidecarCommit : public SidecarDocument {
 protected:
  void SetUp() override {
    SidecarDocument::SetUp();
    doc.SetReporter(&reporter);
    doc.SetNoteSink([this](const std::string& note) { notes.push_back(note); });
    path = dir.File("music.runo");
    doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-old", "", "mb"});
    ASSERT_TRUE(doc.OnSaveDocument(path));
    oldCatalogue = ReadFileBytes(path);
    oldSidecar = ReadFileBytes(CRUNOSidecar::FileFor(path));
    // The new pair: another title, another release id.
    FirstDisc(doc)->SetTitle("Changed");
    doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-new", "", "mb"});
    newCatalogue = RUNOCatalogueFile::Store(*doc.GetRoot());
    CRUNOStampHasher hasher;
    hasher.Add(newCatalogue.data(), newCatalogue.size());
    const CRUNOFileStamp stamp = hasher.Finish();
    newSidecar = doc.GetSidecar().Store(&stamp);
  }

  // Opens the catalogue; the title and the release id it then has.
  std::pair<std::string, std::string> Opened() {
    CRUNODoc other;
    other.SetReporter(&reporter);
    other.SetNoteSink([this](const std::string& note) { notes.push_back(note); });
    EXPECT_TRUE(other.OnOpenDocument(path));
    const CRUNOSidecar::Entry* entry = other.GetSidecar().Find("10007803", "150 2400 5400 9150");
    return {FirstDisc(other)->GetTitle(), entry ? entry->releaseId : std::string()};
  }

  CRecordingReporter reporter;
  std::vector<std::string> notes;
  std::string path, oldCatalogue, oldSidecar, newCatalogue, newSidecar;
};

TEST_F(SidecarCommit, APendingSidecarOfTheOldCatalogueIsThrownAway) {
  WriteFileBytes(CRUNOSidecar::PendingFor(path), newSidecar);
  EXPECT_EQ(Opened(), std::make_pair(std::string("Album"), std::string("rel-old")));
  EXPECT_FALSE(FileExists(CRUNOSidecar::PendingFor(path)));
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FileFor(path)), oldSidecar);
  EXPECT_TRUE(notes.empty());
}

TEST_F(SidecarCommit, APendingSidecarOfTheNewCatalogueCompletesTheSave) {
  WriteFileBytes(CRUNOSidecar::PendingFor(path), newSidecar);
  WriteFileBytes(path, newCatalogue);
  EXPECT_EQ(Opened(), std::make_pair(std::string("Changed"), std::string("rel-new")));
  EXPECT_FALSE(FileExists(CRUNOSidecar::PendingFor(path)));
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FileFor(path)), newSidecar);
  EXPECT_TRUE(notes.empty());
}

// A sidecar of other catalogue contents (the catalogue replaced by another program, or an
// older copy) is not used: one note, no message box.
TEST_F(SidecarCommit, ASidecarOfOtherContentsIsNotUsedAndSaidOnce) {
  WriteFileBytes(path, newCatalogue);
  EXPECT_EQ(Opened(), std::make_pair(std::string("Changed"), std::string()));
  ASSERT_EQ(notes.size(), 1u);
  // Its facts are kept aside, where the next save does not write over them.
  std::string aside;
  for (const auto& entry : std::filesystem::directory_iterator(CRUNOSidecar::FolderFor(path)))
    if (entry.path().filename().string().starts_with("discs.json.other-")) aside = entry.path().string();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(ReadFileBytes(aside), oldSidecar);
  EXPECT_FALSE(FileExists(CRUNOSidecar::FileFor(path)));
  EXPECT_EQ(notes[0], CRUNOSidecar::FileFor(path) +
                          " は別の内容のカタログのものなので使いませんでした。元のファイルは " + aside +
                          " として残しました。");
  EXPECT_TRUE(reporter.Messages().empty());
}

// A sidecar written before sidecars recorded their catalogue is used as it is, and the next
// save writes it with the record.
TEST_F(SidecarCommit, AnUnstampedSidecarIsUsedAndTheNextSaveStampsIt) {
  WriteFileBytes(path, newCatalogue);
  WriteFileBytes(CRUNOSidecar::FileFor(path), doc.GetSidecar().Store());
  EXPECT_EQ(Opened(), std::make_pair(std::string("Changed"), std::string("rel-new")));
  EXPECT_TRUE(notes.empty());
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  ASSERT_TRUE(other.OnSaveDocument(path));
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FileFor(path)), newSidecar);
}

// A sidecar written when stamps were BLAKE2b over the whole catalogue is still paired with
// its catalogue, and not with another; the next save records the current form.
TEST_F(SidecarCommit, ASidecarWithTheOlderStampIsPairedByIt) {
  WriteFileBytes(path, newCatalogue);
  CRUNOFileStamp older;
  {
    CRUNOReadFile file(path);
    older = RUNOLegacyStampOfFile(file.Descriptor(), path, file.Size());
  }
  ASSERT_TRUE(older.Legacy());
  WriteFileBytes(CRUNOSidecar::FileFor(path), doc.GetSidecar().Store(&older));
  EXPECT_EQ(Opened(), std::make_pair(std::string("Changed"), std::string("rel-new")));
  EXPECT_TRUE(notes.empty());
  CRUNODoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  ASSERT_TRUE(other.OnSaveDocument(path));
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FileFor(path)), newSidecar);

  // The same older stamp beside other contents of the same length.
  std::string changed = newCatalogue;
  changed[changed.size() / 2] ^= 1;
  WriteFileBytes(path, changed);
  WriteFileBytes(CRUNOSidecar::FileFor(path), doc.GetSidecar().Store(&older));
  EXPECT_EQ(Opened().second, std::string());
  ASSERT_EQ(notes.size(), 1u);
}

// The stamp of a file: the same however its bytes come (in pieces of any length or read
// from the file), and another for any changed, moved or missing byte.
class FileStampOf : public ::testing::TestWithParam<std::size_t> {
 protected:
  static std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      c = static_cast<char>(x);
    }
    return bytes;
  }
  static CRUNOFileStamp InPieces(const std::string& bytes, std::size_t piece) {
    CRUNOStampHasher hasher;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      hasher.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    return hasher.Finish();
  }
  CRUNOFileStamp OfFile(const std::string& bytes) {
    const std::string file = dir.File("stamped");
    WriteFileBytes(file, bytes);
    CRUNOReadFile read(file);
    return RUNOStampOfFile(read.Descriptor(), file, read.Size());
  }
  CTempDir dir;
};

TEST_P(FileStampOf, IsTheSameHoweverReadAndTellsEveryChange) {
  const std::size_t size = GetParam();
  const std::string bytes = Bytes(size);
  const CRUNOFileStamp stamp = InPieces(bytes, bytes.size() + 1);
  EXPECT_EQ(stamp.size, size);
  EXPECT_FALSE(stamp.Legacy());
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{32}, std::size_t{4099}})
    if (size < (std::size_t{1} << 18) || piece > 1) {
      EXPECT_EQ(InPieces(bytes, piece), stamp) << piece;
    }
  EXPECT_EQ(OfFile(bytes), stamp);
  if (size == 0) return;
  for (const std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
    std::string changed = bytes;
    changed[at] ^= 0x40;
    EXPECT_NE(InPieces(changed, 4099), stamp) << at;
    EXPECT_NE(OfFile(changed), stamp) << at;
  }
  EXPECT_NE(InPieces(bytes.substr(0, size - 1), 4099), stamp);
  // The same bytes with two whole chunks (or two words) swapped.
  std::string swapped = bytes;
  const std::size_t part = size >= 2 * CRUNOFileStamp::kChunk ? CRUNOFileStamp::kChunk : 8;
  if (size >= 2 * part) {
    std::swap_ranges(swapped.begin(), swapped.begin() + static_cast<std::ptrdiff_t>(part),
                     swapped.begin() + static_cast<std::ptrdiff_t>(part));
    if (swapped != bytes) {
      EXPECT_NE(OfFile(swapped), stamp);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileStampOf,
                         ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32},
                                           std::size_t{33}, CRUNOFileStamp::kChunk - 1, CRUNOFileStamp::kChunk,
                                           CRUNOFileStamp::kChunk + 33, 3 * CRUNOFileStamp::kChunk + 5));

TEST(FileStamp, TheOlderFormIsBlake2bOfTheBytes) {
  CTempDir dir;
  const std::string file = dir.File("abc");
  WriteFileBytes(file, "abc");
  CRUNOReadFile read(file);
  const CRUNOFileStamp stamp = RUNOLegacyStampOfFile(read.Descriptor(), file, read.Size());
  EXPECT_EQ(stamp.size, 3u);
  EXPECT_EQ(stamp.hash, "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
  EXPECT_TRUE(stamp.Legacy());
}

// Two windows saving the same catalogue at the same time: every save succeeds, and what the
// next open finds is one of them, catalogue and facts together.
TEST(SidecarSaves, SavesAtTheSameTimeAllSucceedAndLeaveAPair) {
  CTempDir dir;
  const std::string path = dir.File("shared.runo");
  constexpr int kRounds = 25;
  std::atomic<int> failed{0};
  const auto saver = [&](const std::string& name) {
    CRUNODoc doc;
    auto disc = std::make_unique<CRUNODisc>(doc.GetRoot());
    disc->SetMediaId("10007803");
    disc->SetToc("150 2400 5400 9150");
    doc.GetRoot()->AddDisc(std::move(disc));
    for (int i = 0; i < kRounds; ++i) {
      const std::string version = name + std::to_string(i);
      doc.GetRoot()->SetName(version);
      doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {version, "", "mb"});
      if (!doc.OnSaveDocument(path)) ++failed;
    }
  };
  std::thread a(saver, "a"), b(saver, "b");
  a.join();
  b.join();
  EXPECT_EQ(failed.load(), 0);
  CRUNODoc reader;
  ASSERT_TRUE(reader.OnOpenDocument(path));
  const CRUNOSidecar::Entry* entry = reader.GetSidecar().Find("10007803", "150 2400 5400 9150");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->releaseId, reader.GetRoot()->GetName());
}

// What a sidecar costs to open stays small whatever it holds: not a regular file, nesting
// without end, texts beyond any fact, facts of discs the catalogue does not have. Each opens
// with the catalogue and no facts.
struct HostileCase {
  const char* name;
  std::function<void(const std::string& file)> make;
  bool said;               // the sidecar is not used, with a note
  bool keptAside = false;  // a regular file, renamed aside so a save does not write over it
};

class HostileSidecar : public SidecarDocument, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSidecar, CostsLittleAndGivesNoFacts) {
  const std::string path = dir.File("music.runo");
  ASSERT_TRUE(doc.OnSaveDocument(path));
  ASSERT_EQ(::mkdir(CRUNOSidecar::FolderFor(path).c_str(), 0755), 0);
  GetParam().make(CRUNOSidecar::FileFor(path));
  CRUNODoc other;
  std::vector<std::string> notes;
  other.SetNoteSink([&notes](const std::string& note) { notes.push_back(note); });
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_EQ(other.GetRoot()->GetDiscCount(), 1u);
  EXPECT_TRUE(other.GetSidecar().Empty());
  EXPECT_EQ(notes.size(), GetParam().said ? 1u : 0u);
  // Only a regular file of its own is put aside; a link, a FIFO or a folder stays where it is.
  std::size_t aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CRUNOSidecar::FolderFor(path)))
    if (entry.path().filename().string().starts_with("discs.json.damaged-")) ++aside;
  EXPECT_EQ(aside, GetParam().keptAside ? 1u : 0u);
  struct stat st;
  EXPECT_EQ(::lstat(CRUNOSidecar::FileFor(path).c_str(), &st) == 0, !GetParam().keptAside);
}

// Bombs whose cost does not grow with their size once the reader stops early, or whose full
// size is measured outside the tests, are smaller here, so the test stays quick under the
// sanitizers.
constexpr std::size_t kSmallerBomb = std::size_t{4} << 20;

std::string Repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes);
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileSidecar,
    ::testing::Values(
        HostileCase{"Fifo", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, true},
        HostileCase{"Folder", [](const std::string& f) { ASSERT_EQ(::mkdir(f.c_str(), 0755), 0); }, true},
        HostileCase{"DeviceLink", [](const std::string& f) { ASSERT_EQ(::symlink("/dev/zero", f.c_str()), 0); }, true},
        HostileCase{"OpenArrays",
                    [](const std::string& f) { WriteFileBytes(f, std::string(CRUNOSidecar::kMaxBytes, '[')); }, true,
                    true},
        HostileCase{
            "NestedObjects",
            [](const std::string& f) { WriteFileBytes(f, "{\"discs\":[]," + Repeated("\"a\":{", kSmallerBomb)); }, true,
            true},
        HostileCase{"TooLarge",
                    [](const std::string& f) {
                      WriteFileBytes(f, "{\"discs\":[]}" + std::string(CRUNOSidecar::kMaxBytes, ' '));
                    },
                    true, true},
        HostileCase{"HugeText",
                    [](const std::string& f) {
                      WriteFileBytes(f,
                                     "{\"discs\":[{\"mediaId\":\"10007803\",\"toc\":\"150 2400 5400 9150\","
                                     "\"releaseId\":\"" +
                                         std::string(CRUNOSidecar::kMaxBytes - 100, 'r') + "\"}]}");
                    },
                    true, true},
        HostileCase{"HugeNumber",
                    [](const std::string& f) {
                      WriteFileBytes(
                          f, "{\"discs\":[],\"version\":" + std::string(CRUNOSidecar::kMaxBytes - 30, '1') + "}");
                    },
                    true, true},
        HostileCase{"DiscsNotInTheCatalogue",
                    [](const std::string& f) {
                      std::string json = "{\"discs\":[";
                      for (int i = 0; json.size() < kSmallerBomb; ++i)
                        json += "{\"toc\":\"" + std::to_string(i) + "\",\"source\":\"mb\"},";
                      json += "{\"toc\":\"x\",\"source\":\"mb\"}]}";
                      WriteFileBytes(f, json);
                    },
                    false}),
    [](const ::testing::TestParamInfo<HostileCase>& c) { return std::string(c.param.name); });

}  // namespace

// The facts a look-up brought are part of the disc's edit: undone and redone with its fields.
TEST_F(SidecarDocument, UndoAndRedoOfADiscEditTakeItsFactsAlong) {
  CRUNODisc* disc = *doc.GetRoot()->Discs().begin();
  const std::string mediaId = disc->GetMediaId(), toc = disc->GetToc();
  doc.GetSidecar().Set(mediaId, toc, {"rel-old", "", "cddb"});
  const auto edit = [&](const char* title, const CRUNOSidecar::Entry& facts) {
    auto before = std::make_unique<CRUNODisc>();
    before->CopyFrom(*disc);
    doc.BeginEdit("ディスクの編集");
    disc->SetTitle(title);
    doc.ChangedDisc(disc, std::move(before));
    doc.SetDiscFacts(mediaId, toc, facts);
    doc.EndEdit();
  };
  edit("Album (remaster)", {"rel-new", "4988006123456", "mb"});
  ASSERT_EQ(doc.GetUndoStack().GetCount(), 1u);
  edit("Album (remaster)", {});  // the facts alone go: still an edit
  ASSERT_EQ(doc.GetUndoStack().GetCount(), 2u);
  EXPECT_EQ(doc.GetSidecar().Find(mediaId, toc), nullptr);

  doc.Undo();
  ASSERT_NE(doc.GetSidecar().Find(mediaId, toc), nullptr);
  EXPECT_EQ(*doc.GetSidecar().Find(mediaId, toc), (CRUNOSidecar::Entry{"rel-new", "4988006123456", "mb"}));
  doc.Undo();
  EXPECT_EQ(disc->GetTitle(), "Album");
  ASSERT_NE(doc.GetSidecar().Find(mediaId, toc), nullptr);
  EXPECT_EQ(*doc.GetSidecar().Find(mediaId, toc), (CRUNOSidecar::Entry{"rel-old", "", "cddb"}));
  doc.Redo();
  EXPECT_EQ(disc->GetTitle(), "Album (remaster)");
  EXPECT_EQ(doc.GetSidecar().Find(mediaId, toc)->releaseId, "rel-new");
  doc.Redo();
  EXPECT_EQ(doc.GetSidecar().Find(mediaId, toc), nullptr);
  // Facts as they are already make no step.
  doc.SetDiscFacts(mediaId, toc, {});
  EXPECT_EQ(doc.GetUndoStack().GetCount(), 2u);
}

TEST_F(SidecarDocument, ADeletedDiscsFactsAreNotWrittenAtTheNextSave) {
  const std::string path = dir.File("music.runo");
  CRUNODisc* disc = *doc.GetRoot()->Discs().begin();
  disc->SetParent(doc.GetRoot());
  // A second disc with facts of its own stays throughout.
  auto other = std::make_unique<CRUNODisc>(doc.GetRoot());
  other->SetMediaId("20001234");
  other->SetToc("150 9000");
  doc.GetRoot()->AddDisc(std::move(other));
  doc.SetDiscFacts("10007803", "150 2400 5400 9150", {"rel-1", "", "mb"});
  doc.SetDiscFacts("20001234", "150 9000", {"rel-2", "", "mb"});
  // Facts of a disc the catalogue never held are not written either.
  doc.SetDiscFacts("30000000", "150", {"rel-3", "", "mb"});
  const auto saved = [&] {
    EXPECT_TRUE(doc.OnSaveDocument(path));
    CRUNODoc reader;
    EXPECT_TRUE(reader.OnOpenDocument(path));
    std::vector<std::string> releases;
    for (const auto& [key, entry] : reader.GetSidecar().Entries()) releases.push_back(entry.releaseId);
    return releases;
  };
  EXPECT_EQ(saved(), (std::vector<std::string>{"rel-1", "rel-2"}));
  doc.RemoveDisc(disc);
  EXPECT_EQ(saved(), (std::vector<std::string>{"rel-2"}));
  // Undone, the disc is back and so are its facts, kept in memory meanwhile.
  doc.Undo();
  EXPECT_EQ(saved(), (std::vector<std::string>{"rel-1", "rel-2"}));
}
