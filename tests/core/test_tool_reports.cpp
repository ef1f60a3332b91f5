/*
 * Runs the command-line tool against a small catalogue saved by the fixture and checks its
 * standard output, written files, error text and exit status. The fixture builds the artist tree
 * in memory and writes it to a temporary folder, so each test has the same data twice: the file
 * the tool reads and the tree the core functions take. The statistics tests compare with literal
 * JSON, while the export tests run the core export on the tree and require equal bytes. The
 * failure test needs its output path to stay absent until every failing command has run, and only
 * then creates it as a read-only file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunoshownorder.h"
#include "io/crunocodec.h"
#include "runotestsupport.h"

namespace {

// Each command line is joined from plain strings and read by a shell, as the quotes and
// redirections in the tests need. This path and the temporary folder go in unquoted, so neither
// may hold spaces or shell characters.
std::string Tool() { return RUNO_TOOL_PATH; }

// Takes UTF-8 and stores code page 932, the form the disc's texts are kept in here. An empty time
// adds no track at all, which is why the fixture has four discs but three tracks.
void AddDisc(CRUNOArtist& artist, const char* title, const char* genre, const char* year, const char* time) {
  auto disc = std::make_unique<CRUNODisc>(&artist);
  disc->SetTitle(RUNOCodec::Utf8ToCp932(title));
  disc->SetGenre(RUNOCodec::Utf8ToCp932(genre));
  disc->SetYear(year);
  disc->SetLanguage(RUNOCodec::Utf8ToCp932("日本語"));
  if (*time) disc->AppendTrack().SetTime(time);
  artist.AddDisc(std::move(disc));
}

// CD / 山田 (2 discs) / 山田/ライブ① (1), Other (1)
class ToolReports : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root.SetName("CD");
    CRUNOArtist* yamada = m_pYamada = AddArtistUtf8(m_root, "山田");
    CRUNOArtist* live = AddArtistUtf8(*yamada, "ライブ①");
    CRUNOArtist* other = AddArtistUtf8(m_root, "Other \"x\"");
    AddDisc(*yamada, "一", "ポップ～", "1999", "03:00");
    AddDisc(*yamada, "二", "", "", "1:00:00");
    AddDisc(*live, "三", "ポップ～", "1999", "74:12");
    AddDisc(*other, "四", "Rock", "2001", "");
    RUNOCatalogueFile::Write(m_root, m_catalogue);
  }

  CTempDir m_dir;
  // Must stay declared after m_dir: members are initialised in declaration order and this path is
  // built from that folder.
  const std::string m_catalogue = m_dir.File("c.runo");
  CRUNOArtist m_root;
  // Points into the tree owned by m_root; SetUp fills it before each test.
  CRUNOArtist* m_pYamada = nullptr;
};

// The seconds are 180 + 4452 = 4632: the track of 1:00:00 is counted as a track but adds no time.
// The root CD is neither counted nor part of a path, and topArtists gives each artist's own discs,
// so 山田 has 2 and not 3. Artists with equal counts follow in tree order. The quotes in the last
// name check the JSON escaping.
TEST_F(ToolReports, StatsPrintsTheFiguresAsJson) {
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " stats " + m_catalogue, &out), 0);
  EXPECT_EQ(out,
            "{\"artists\":3,\"discs\":4,\"tracks\":3,\"seconds\":4632,"
            "\"byYear\":{\"\":1,\"1999\":2,\"2001\":1},\"byGenre\":{\"\":1,\"Rock\":1,\"ポップ～\":2},"
            "\"byLanguage\":{\"日本語\":4},"
            "\"topArtists\":[{\"path\":\"山田\",\"discs\":2},{\"path\":\"山田/ライブ①\",\"discs\":1},"
            "{\"path\":\"Other \\\"x\\\"\",\"discs\":1}]}\n");
}

// Here artists counts those below the chosen one, so 山田 gives 1 and its childless sub-artist gives
// 0, although topArtists does list the chosen artist itself. Paths still start from the top of the
// catalogue.
TEST_F(ToolReports, StatsOfAnArtistsSubtree) {
  std::string out;
  ASSERT_EQ(RunCommand(Tool() + " stats " + m_catalogue + " --artist 山田", &out), 0);
  EXPECT_EQ(out,
            "{\"artists\":1,\"discs\":3,\"tracks\":3,\"seconds\":4632,"
            "\"byYear\":{\"\":1,\"1999\":2},\"byGenre\":{\"\":1,\"ポップ～\":2},\"byLanguage\":{\"日本語\":3},"
            "\"topArtists\":[{\"path\":\"山田\",\"discs\":2},{\"path\":\"山田/ライブ①\",\"discs\":1}]}\n");
  out.clear();
  ASSERT_EQ(RunCommand(Tool() + " stats " + m_catalogue + " --artist '山田/ライブ①'", &out), 0);
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(out.rfind("{\"artists\":0,\"discs\":1,", 0), 0u) << out;
}

// The command line writes what the window's export writes, per disc by default.
TEST_F(ToolReports, ExportsWriteWhatTheCoreWrites) {
  struct Case {
    const char* args;
    RUNOCsvRows rows;
  };
  for (const Case& c : {Case{"", RUNOCsvRows::kPerDisc}, Case{" --per disc", RUNOCsvRows::kPerDisc},
                        Case{" --per track", RUNOCsvRows::kPerTrack}}) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(RunCommand(Tool() + " export-csv " + m_catalogue + " " + m_dir.File("tool.csv") + c.args), 0);
    // The core works on the tree in memory and the tool on the saved file, so equal bytes also
    // need the catalogue file to keep everything the export shows.
    RUNOExportCsv(m_root, m_root, c.rows, m_dir.File("core.csv"));
    EXPECT_EQ(ReadFileBytes(m_dir.File("tool.csv")), ReadFileBytes(m_dir.File("core.csv")));
  }
  ASSERT_EQ(
      RunCommand(Tool() + " export-csv " + m_catalogue + " " + m_dir.File("a.csv") + " --per track --artist 山田"), 0);
  RUNOExportCsv(m_root, *m_pYamada, RUNOCsvRows::kPerTrack, m_dir.File("core.csv"));
  EXPECT_EQ(ReadFileBytes(m_dir.File("a.csv")), ReadFileBytes(m_dir.File("core.csv")));

  ASSERT_EQ(RunCommand(Tool() + " export-html " + m_catalogue + " " + m_dir.File("tool.html")), 0);
  RUNOExportHtml(m_root, m_root, {}, m_dir.File("core.html"));
  EXPECT_EQ(ReadFileBytes(m_dir.File("tool.html")), ReadFileBytes(m_dir.File("core.html")));
  // The artists as the window's tree shows them, by name or by reading.
  for (const auto order : {CRUNOShownOrder::Order::label, CRUNOShownOrder::Order::reading}) {
    const bool reading = order == CRUNOShownOrder::Order::reading;
    SCOPED_TRACE(reading);
    ASSERT_EQ(RunCommand(Tool() + " export-html " + m_catalogue + " " + m_dir.File("tool.html") + " --order " +
                         (reading ? "reading" : "name")),
              0);
    CRUNOReadingDeriver deriver;
    auto derived = std::make_unique<CRUNOArtist>();
    // Readings are derived on a copy, so m_root keeps its own state for the cover comparison
    // further down.
    derived->CopyFrom(m_root);
    RUNOReadings::DeriveAllMissing(*derived, deriver);
    const CRUNOShownOrder shown(order);
    RUNOHtmlOptions ordered;
    // The options hold only a pointer, so `shown` has to live until the export below has returned.
    ordered.order = &shown;
    RUNOExportHtml(*derived, *derived, ordered, m_dir.File("core.html"));
    EXPECT_EQ(ReadFileBytes(m_dir.File("tool.html")), ReadFileBytes(m_dir.File("core.html")));
  }

  // A cover beside the catalogue: the tool's page links it as the core's does.
  auto pos = m_pYamada->GetFirstDiscPosition();
  const CRUNODisc& disc = *m_pYamada->GetNext(pos);
  CRUNOCoverStore covers;
  covers.Attach(m_catalogue);
  ASSERT_EQ(covers.Set(disc.GetMediaId(), disc.GetToc(), std::string("\x89PNG\r\n\x1A\n....", 12)),
            CRUNOCoverStore::Result::ok);
  ASSERT_TRUE(covers.SaveTo(m_catalogue));  // the staged cover goes beside the catalogue
  ASSERT_EQ(RunCommand(Tool() + " export-html " + m_catalogue + " " + m_dir.File("tool.html")), 0);
  RUNOHtmlOptions options;
  options.coverUrl = RUNOHtmlCovers(CRUNOCoverStore::FolderFor(m_catalogue), m_dir.File("core.html"), false);
  RUNOExportHtml(m_root, m_root, options, m_dir.File("core.html"));
  const std::string page = ReadFileBytes(m_dir.File("tool.html"));
  EXPECT_EQ(page, ReadFileBytes(m_dir.File("core.html")));
  // Equal pages alone would also pass if neither linked a cover, so the link itself is looked for.
  EXPECT_NE(page.find(".runo.d/covers/" + CRUNOCoverStore::FileStem(disc.GetMediaId(), disc.GetToc()) + ".png"),
            std::string::npos);
}

TEST_F(ToolReports, FailuresExitWithOneAndBadUsageWithTwo) {
  struct Case {
    std::string args;
    int status;
    std::string message;  // part of stderr
  };
  const std::string none = m_dir.File("none.runo");
  const std::string out = m_dir.File("out");
  // Status 1 is for a well-formed command that fails when carried out: an unknown artist, a
  // missing catalogue, a folder that does not exist. Status 2 is for a command line that cannot be
  // accepted: a missing or extra argument, an option without its value, one that belongs to
  // another command, one given twice, or an unknown value.
  const Case cases[] = {
      {"stats " + m_catalogue + " --artist Nobody", 1, "Nobody: no such artist"},
      {"stats " + m_catalogue + " --artist 山田/Nobody", 1, "山田/Nobody: no such artist"},
      {"export-csv " + m_catalogue + " " + out + " --artist Nobody", 1, "Nobody: no such artist"},
      {"export-html " + m_catalogue + " " + out + " --artist Nobody", 1, "Nobody: no such artist"},
      {"stats " + none, 1, none + " が見つかりませんでした。"},
      {"export-csv " + none + " " + out, 1, none + " が見つかりませんでした。"},
      {"export-html " + none + " " + out, 1, none + " が見つかりませんでした。"},
      {"export-csv " + m_catalogue + " " + m_dir.File("no/such/folder.csv"), 1, "no/such/folder.csv"},
      {"export-html " + m_catalogue + " " + m_dir.File("no/such/folder.html"), 1, "no/such/folder.html"},
      {"stats", 2, "usage:"},
      {"stats " + m_catalogue + " --artist", 2, "usage:"},
      {"stats " + m_catalogue + " extra", 2, "usage:"},
      {"stats " + m_catalogue + " --per disc", 2, "usage:"},
      {"export-csv " + m_catalogue, 2, "usage:"},
      {"export-csv " + m_catalogue + " " + out + " --per album", 2, "usage:"},
      {"export-csv " + m_catalogue + " " + out + " --per disc --per track", 2, "usage:"},
      {"export-html " + m_catalogue + " " + out + " --per disc", 2, "usage:"},
      {"export-html " + m_catalogue, 2, "usage:"},
      {"export-html " + m_catalogue + " " + out + " --order gojuon", 2, "usage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string err;
    // Standard error is joined to standard output because the helper hands back only the latter.
    EXPECT_EQ(RunCommand(Tool() + " " + c.args + " 2>&1", &err), c.status);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // Several cases above name this path as their output, so a failing command must not even leave
  // an empty file.
  EXPECT_FALSE(FileExists(out));

  // An output that cannot be replaced stays as it was.
  WriteFileBytes(out, "old");
  ::chmod(out.c_str(), 0444);
  std::string err;
  EXPECT_EQ(RunCommand(Tool() + " export-csv " + m_catalogue + " " + out + " 2>&1", &err), 1);
  EXPECT_NE(err.find(out + " へのｱｸｾｽは拒否されました。"), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(out), "old");
}

}  // namespace
