#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosidecar.h"
#include "runotestsupport.h"

namespace {

std::string Tool() { return RUNO_TOOL_PATH; }

}  // namespace

TEST(ToolCatalogue, DumpPrintsTheCatalogueAsJson) {
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " dump " RUNO_TEST_DATA "/example.runo", &out), 0);
  EXPECT_EQ(out,
            "{\"name\":\"CD\",\"artists\":["
            "{\"name\":\"A\",\"artists\":[],\"discs\":[{\"mediaId\":\"1\",\"toc\":\"\",\"title\":\"T\",\"artist\":\"\","
            "\"genre\":\"\",\"language\":\"\",\"label\":\"\",\"year\":\"\",\"notes\":\"\",\"tracks\":["
            "{\"index\":\"1\",\"title\":\"x\",\"time\":\"03:00\"}]}]},"
            "{\"name\":\"B\",\"artists\":[],\"discs\":[]}],\"discs\":[]}\n");
}

TEST(ToolCatalogue, DumpConvertsTextsToUtf8AndEscapes) {
  CTempDir dir;
  // Root name: katakana "テスト" in CP932, a quote and a tab.
  WriteFileBytes(dir.File("j.runo"), FromHex("09 83 65 83 58 83 67 22 09 61 00 00 00 00"));
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " dump " + dir.File("j.runo"), &out), 0);
  EXPECT_EQ(out, "{\"name\":\"テスト\\\"\\ta\",\"artists\":[],\"discs\":[]}\n");
}

TEST(ToolCatalogue, CopyIsByteIdentical) {
  CTempDir dir;
  ASSERT_EQ(RunCommand(Tool() + " copy " RUNO_TEST_DATA "/example.runo " + dir.File("out.runo")), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.runo")), ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
}

TEST(ToolCatalogue, CopyTakesTheSidecarAndTheCoversAlong) {
  CTempDir dir;
  const std::string in = dir.File("in.runo");
  WriteFileBytes(in, ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
  CRUNOSidecar sidecar;
  sidecar.Set("1", "", {"0a1b2c3d-0000-4000-8000-000000000001", "4988001234567", "mb"});
  ASSERT_TRUE(sidecar.Write(in));
  CRUNOCoverStore covers;
  covers.Attach(in);
  const std::string png("\x89PNG\r\n\x1A\n....", 12);
  ASSERT_EQ(covers.Set("1", "", png), CRUNOCoverStore::Result::ok);
  ASSERT_TRUE(covers.SaveTo(in));  // the staged cover goes beside the catalogue

  ASSERT_EQ(RunCommand(Tool() + " copy " + in + " " + dir.File("out.runo")), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.runo")), ReadFileBytes(in));
  EXPECT_EQ(ReadFileBytes(CRUNOSidecar::FileFor(dir.File("out.runo"))), ReadFileBytes(CRUNOSidecar::FileFor(in)));
  const std::string copied = CRUNOCoverStore::FindIn(CRUNOCoverStore::FolderFor(dir.File("out.runo")), "1", "");
  ASSERT_FALSE(copied.empty());
  EXPECT_EQ(ReadFileBytes(copied), png);
  // A catalogue with nothing beside it gets nothing beside its copy.
  ASSERT_EQ(RunCommand(Tool() + " copy " RUNO_TEST_DATA "/example.runo " + dir.File("bare.runo")), 0);
  struct stat st;
  EXPECT_NE(::stat(CRUNOSidecar::FolderFor(dir.File("bare.runo")).c_str(), &st), 0);
}

// A catalogue whose texts are long enough to live on the heap, at every alignment the
// records give them, is copied unchanged. The tool leaves its catalogue to the end of the
// process on purpose; under the sanitizer build the leak checker runs at that end and
// fails the command if it finds any record it cannot reach.
TEST(ToolCatalogue, CopyOfLongTextsIsByteIdenticalAndLeavesNothingUnreachable) {
  CRUNOArtist root(nullptr);
  root.SetName(std::string(300, 'r'));
  for (int d = 0; d < 20; ++d) {
    auto artist = std::make_unique<CRUNOArtist>(&root);
    artist->SetName(std::string(static_cast<std::size_t>(40 + d), 'a'));
    auto disc = std::make_unique<CRUNODisc>(artist.get());
    disc->SetNotes(std::string(static_cast<std::size_t>(30 + d), 'n'));
    for (int t = 0; t < d; ++t) disc->AppendTrack().SetTitle(std::string(static_cast<std::size_t>(35 + t), 't'));
    artist->AddDisc(std::move(disc));
    root.AddSubArtist(std::move(artist));
  }
  CTempDir dir;
  RUNOCatalogueFile::Write(root, dir.File("in.runo"));
  ASSERT_EQ(RunCommand(Tool() + " copy " + dir.File("in.runo") + " " + dir.File("out.runo")), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out.runo")), ReadFileBytes(dir.File("in.runo")));
}

// The command line refuses to replace a read-only catalogue, as the window does.
TEST(ToolCatalogue, CopyDoesNotReplaceAReadOnlyFile) {
  CTempDir dir;
  const std::string out = dir.File("out.runo");
  WriteFileBytes(out, "old");
  ::chmod(out.c_str(), 0444);
  std::string err;
  EXPECT_EQ(RunCommand(Tool() + " copy " RUNO_TEST_DATA "/example.runo " + out + " 2>&1", &err), 1);
  EXPECT_NE(err.find(out + " へのｱｸｾｽは拒否されました。"), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(out), "old");
}

// Under a file-size limit the copy fails as on a full disk, naming the file, and the
// destination keeps what it had; the signal the limit raises does not end the tool.
TEST(ToolCatalogue, CopyUnderAFileSizeLimitIsAFullDisk) {
  CTempDir dir;
  CRUNOArtist root(nullptr);
  root.SetName("CD");
  for (int i = 0; i < 100; ++i) AddArtistUtf8(root, std::string(100, 'a'));
  RUNOCatalogueFile::Write(root, dir.File("in.runo"));
  const std::string out = dir.File("out.runo");
  WriteFileBytes(out, ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
  std::string err;
  // ulimit -f counts blocks of 1024 bytes.
  EXPECT_EQ(RunCommand("ulimit -f 4; " + Tool() + " copy " + dir.File("in.runo") + " " + out + " 2>&1", &err), 1);
  EXPECT_NE(err.find(out + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。"), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
}

// Each copy carries the sidecar of its catalogue along with it, and a copy of another
// catalogue over it leaves no facts of the first behind.
TEST(ToolCatalogue, CopyWritesTheSidecarWithTheCatalogue) {
  CTempDir dir;
  const std::string in = dir.File("in.runo");
  WriteFileBytes(in, ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
  CRUNOSidecar sidecar;
  sidecar.Set("1", "", {"rel-1", "", "mb"});
  ASSERT_TRUE(sidecar.Write(in));
  const std::string out = dir.File("out.runo");
  ASSERT_EQ(RunCommand(Tool() + " copy " + in + " " + out), 0);
  CRUNODoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(out));
  ASSERT_TRUE(doc.GetSidecar().Find("1", ""));
  EXPECT_EQ(doc.GetSidecar().Find("1", "")->releaseId, "rel-1");
  // Another catalogue with no facts of its own, copied over it.
  CRUNOArtist root(nullptr);
  root.SetName("CD");
  auto disc = std::make_unique<CRUNODisc>(&root);
  disc->SetMediaId("1");
  root.AddDisc(std::move(disc));
  RUNOCatalogueFile::Write(root, dir.File("bare.runo"));
  ASSERT_EQ(RunCommand(Tool() + " copy " + dir.File("bare.runo") + " " + out), 0);
  ASSERT_TRUE(doc.OnOpenDocument(out));
  EXPECT_TRUE(doc.GetSidecar().Empty());
}

// An unreadable sidecar is not written over by the save of a command that takes it along: it
// is put aside first, and the command says where.
TEST(ToolCatalogue, ADamagedSidecarIsKeptAsideBeforeTheSave) {
  CTempDir dir;
  const std::string in = dir.File("in.runo");
  WriteFileBytes(in, ReadFileBytes(RUNO_TEST_DATA "/example.runo"));
  CRUNOSidecar sidecar;
  sidecar.Set("1", "", {"rel-1", "", "mb"});
  ASSERT_TRUE(sidecar.Write(in));
  const std::string damaged = ReadFileBytes(CRUNOSidecar::FileFor(in)).substr(0, 30);
  WriteFileBytes(CRUNOSidecar::FileFor(in), damaged);
  const std::string err = dir.File("err.txt");
  ASSERT_EQ(RunCommand(Tool() + " import " + in + " " RUNO_TEST_DATA "/xml/example.xml 2>" + err), 0);
  std::string aside;
  for (const auto& entry : std::filesystem::directory_iterator(CRUNOSidecar::FolderFor(in)))
    if (entry.path().filename().string().starts_with("discs.json.damaged-")) aside = entry.path().string();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(ReadFileBytes(aside), damaged);
  EXPECT_NE(
      ReadFileBytes(err).find(CRUNOSidecar::FileFor(in) + " を読み込めなかったので使いませんでした。元のファイルは " +
                              aside + " として残しました。"),
      std::string::npos)
      << ReadFileBytes(err);
  // The save wrote a sidecar of its own beside it, which the next open uses.
  CRUNODoc doc;
  std::vector<std::string> notes;
  doc.SetNoteSink([&notes](const std::string& note) { notes.push_back(note); });
  ASSERT_TRUE(doc.OnOpenDocument(in));
  EXPECT_TRUE(notes.empty());
}

TEST(ToolCatalogue, FailuresAndBadUsage) {
  CTempDir dir;
  WriteFileBytes(dir.File("bad.runo"), FromHex("05 43"));
  std::string out;
  EXPECT_EQ(RunCommand(Tool() + " dump " + dir.File("bad.runo") + " 2>&1", &out), 1);
  EXPECT_NE(out.find("予期しないﾌｧｲﾙ形式です。"), std::string::npos);
  out.clear();
  EXPECT_EQ(RunCommand(Tool() + " dump " + dir.File("none.runo") + " 2>&1", &out), 1);
  EXPECT_NE(out.find(dir.File("none.runo") + " が見つかりませんでした。"), std::string::npos);
  EXPECT_EQ(RunCommand(Tool() + " copy only-one 2>/dev/null"), 2);
  EXPECT_EQ(RunCommand(Tool() + " frobnicate 2>/dev/null"), 2);
  EXPECT_FALSE(FileExists(dir.File("x.runo")));
}
