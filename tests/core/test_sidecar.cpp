// The sidecar folder beside a catalogue: its name, its JSON, and the document writing it
// with each save and reading it with each open, while the catalogue file keeps its bytes
// and opens without it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosidecar.h"
#include "runotestsupport.h"

namespace {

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
  sidecar.Set("10007803", "150 2400 5400 9150", {"8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01", "4988006123456", "mb"});
  sidecar.Set("10007803", "150 2400 5400 9151", {"", "", "cdtext"});
  sidecar.Set("20000000", "150 300", {"", "", ""});  // nothing to keep
  EXPECT_EQ(sidecar.Count(), 2u);
  CRUNOSidecar again;
  ASSERT_TRUE(again.Load(sidecar.Store()));
  ASSERT_EQ(again.Count(), 2u);
  const CRUNOSidecar::Entry* entry = again.Find("10007803", "150 2400 5400 9150");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->releaseId, "8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01");
  EXPECT_EQ(entry->barcode, "4988006123456");
  EXPECT_EQ(entry->source, "mb");
  EXPECT_EQ(again.Find("10007803", "150 2400 5400 9151")->source, "cdtext");
  EXPECT_EQ(again.Find("10007803", "150"), nullptr);
  for (const char* bad : {"", "{", "[]", "{\"discs\":3}"}) EXPECT_FALSE(again.Load(bad)) << bad;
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

TEST_F(SidecarDocument, ASidecarThatCannotBeWrittenLeavesTheSaveDone) {
  const std::string path = dir.File("music.runo");
  // A file where the folder would be.
  WriteFileBytes(CRUNOSidecar::FolderFor(path), "in the way");
  doc.GetSidecar().Set("10007803", "150 2400 5400 9150", {"rel-1", "", "mb"});
  EXPECT_TRUE(doc.OnSaveDocument(path));
  EXPECT_EQ(ReadFileBytes(path), RUNOCatalogueFile::Store(*doc.GetRoot()));
  EXPECT_FALSE(doc.IsModified());
}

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
