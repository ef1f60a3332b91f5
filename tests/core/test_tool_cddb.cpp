// runo-tool cd-info and lookup against the test server.

#include <gtest/gtest.h>

#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"

namespace {

// Runs the real runo-tool binary through a shell and checks its exit status, standard output and
// error text. gtest builds the fixture anew for each test, so the server, settings and look-up
// cache start fresh; calls within one test share them, and several tests rely on the cache an
// earlier call left behind.
class ToolCddb : public ::testing::Test {
 protected:
  // The server member is already constructed when SetUp runs, so its address can go into the
  // settings file before the first call of the tool.
  void SetUp() override { WriteCddbConfig(dir, server.Url()); }
  // Settings and cache are pointed into the temporary folder through the environment. The shell
  // splits args, so a value with spaces needs its own quotes. Each call overwrites the err file,
  // so a message must be read before the next call.
  int Tool(const std::string& args, std::string* out) {
    return RunCommand("RUNO_CDDB_CONFIG=" + dir.File("cddb.ini") + " XDG_CACHE_HOME=" + dir.Path() + " " +
                          RUNO_TOOL_PATH + " " + args + " 2>" + dir.File("err"),
                      out);
  }
  CTestCddbServer server;
  CTempDir dir;
};

}  // namespace

TEST_F(ToolCddb, CdInfoReadsAnImage) {
  // Track lengths are in frames, 75 to the second: 2250, 3000 and 3750 give the 30, 40 and 50
  // seconds expected below.
  const std::string cue = WriteAudioImage(dir, "x", {2250, 3000, 3750});
  std::string out;
  ASSERT_EQ(Tool("cd-info --drive " + cue, &out), 0);
  // The toc adds the lengths to the 150-frame start: 2400, 5400, then the lead-out 9150. In the
  // mediaId, the starts at 2, 32 and 72 seconds have digit sums 2+5+9 = 16 (hex 10), the playing
  // time is 122-2 = 120 seconds (hex 0078), and there are 03 tracks.
  EXPECT_EQ(out,
            "{\"mediaId\":\"10007803\",\"toc\":\"150 2400 5400 9150\",\"mbDiscId\":\"DfIO.4YQZ06WY10N5dH3VXE_ATo-\","
            "\"barcode\":\"\",\"tracks\":[{\"index\":\"1\",\"time\":\"00:30\"},"
            "{\"index\":\"2\",\"time\":\"00:40\"},{\"index\":\"3\",\"time\":\"00:50\"}]}\n");
  EXPECT_EQ(Tool("cd-info --drive " + dir.File("none.cue"), &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("(MCI エラー: 263)"), std::string::npos);
}

TEST_F(ToolCddb, CdInfoGivesAnEnhancedCdTheIdOfItsAudioTracks) {
  const std::string cue = WriteAudioImage(dir, "enhanced", {14850, 15000, 26400, 3600});
  std::string sheet = ReadFileBytes(cue);
  // The image writer makes audio tracks only, so the sheet is edited to turn the last one into
  // data. The 14 is the length of the text being replaced.
  sheet.replace(sheet.find("TRACK 04 AUDIO"), 14, "TRACK 04 MODE1/2352");
  WriteFileBytes(cue, sheet);
  std::string out;
  // The data track starts at 150+14850+15000+26400 = 56400. Less 11400 this gives an audio
  // lead-out of 45000, so the id is that of the plain three-track toc 150 15000 30000 45000, which
  // a MusicBrainz test further down looks up.
  ASSERT_EQ(Tool("cd-info --drive " + cue, &out), 0);
  // The id MusicBrainz is asked by: the audio tracks', lead-out 11400 frames before the data.
  EXPECT_NE(out.find("\"mbDiscId\":\"ohhlX44vA82K1SAvWfO52oJ_ZxQ-\""), std::string::npos) << out;
}

TEST_F(ToolCddb, LookupByDriveFillsTheDiscAndCachesIt) {
  const std::string cue = WriteAudioImage(dir, "x", {2250, 3000, 3750});
  std::string out;
  ASSERT_EQ(Tool("lookup --drive " + cue, &out), 0);
  EXPECT_NE(out.find("\"title\":\"夜明けのアルバム\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"genre\":\"ロック\""), std::string::npos) << out;
  EXPECT_NE(out.find("{\"index\":\"2\",\"title\":\"A Title Split Over Two Lines\",\"time\":\"00:40\"}"),
            std::string::npos)
      << out;
  // The cache files an entry by category and disc id below XDG_CACHE_HOME. The folder is the
  // category rock, not the translated genre shown in the output.
  EXPECT_TRUE(FileExists(dir.File("runo/cddb/rock/10007803")));
}

TEST_F(ToolCddb, SeveralMatchesListCandidatesOrTakeTheChosenOne) {
  std::string out;
  // Exit status 3 means several matches and no choice made. Both entries share one disc id, so
  // only the category tells them apart: the starts at 2, 133, 266 and 400 seconds have digit sums
  // 2+7+14+4 = 27 (hex 1b), and 533-2 = 531 seconds is hex 213.
  EXPECT_EQ(Tool("lookup --toc '150 10000 20000 30000 40000'", &out), 3);
  EXPECT_EQ(out,
            "[{\"source\":\"cddb\",\"match\":\"exact\",\"category\":\"jazz\",\"discid\":\"1b021304\","
            "\"artist\":\"Quartet\",\"title\":\"Blue "
            "Session\",\"year\":\"1961\",\"label\":\"\",\"country\":\"\",\"tracks\":4,\"barcode\":\"\",\"catno\":\"\"},"
            "{\"source\":\"cddb\",\"match\":\"exact\",\"category\":\"misc\",\"discid\":\"1b021304\","
            "\"artist\":\"Someone Else\",\"title\":\"Another Disc\",\"year\":\"2004\",\"label\":\"\",\"country\":\"\","
            "\"tracks\":4,\"barcode\":\"\",\"catno\":\"\"}]\n");
  // A choice beyond the candidates is an error that lists them, not "no match".
  out.clear();
  EXPECT_EQ(Tool("lookup --toc '150 10000 20000 30000 40000' --choose 5", &out), 1);
  EXPECT_NE(out.find("Blue Session"), std::string::npos) << out;
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("only 2 candidates"), std::string::npos);
  out.clear();
  EXPECT_EQ(Tool("lookup --toc '150 10000 20000 30000 40000' --choose 1", &out), 0);
  EXPECT_NE(out.find("\"title\":\"Blue Session\""), std::string::npos) << out;
  // This title is not in the candidate list, which gives only a track count, so it shows that the
  // chosen entry itself was fetched.
  EXPECT_NE(out.find("\"title\":\"Coda\""), std::string::npos) << out;
}

TEST_F(ToolCddb, CandidatesKeepTheirNumbersWhenTheCacheAnswers) {
  // The server lists misc before jazz; the cache answers the second look-up offline, and
  // must number the candidates as the server did, so --choose takes the same disc.
  const std::string lookup = "lookup --toc '150 300 750'";
  std::string online, offline;
  EXPECT_EQ(Tool(lookup, &online), 3);
  ASSERT_LT(online.find("\"category\":\"misc\""), online.find("\"category\":\"jazz\"")) << online;
  // The first call left both entries in the cache, so the same command is now answered from there,
  // still with status 3.
  EXPECT_EQ(Tool(lookup, &offline), 3);
  EXPECT_NE(offline.find("\"source\":\"cache\""), std::string::npos) << offline;
  EXPECT_LT(offline.find("\"category\":\"misc\""), offline.find("\"category\":\"jazz\"")) << offline;
  // With the server gone, the choice can succeed only if the cache holds the full entry as well as
  // the list. Number 2 is jazz, because misc came first online.
  server.Stop();
  std::string chosen;
  ASSERT_EQ(Tool(lookup + " --choose 2", &chosen), 0) << ReadFileBytes(dir.File("err"));
  EXPECT_NE(chosen.find("\"title\":\"Short Jazz\""), std::string::npos) << chosen;
}

// The statuses a script can tell apart: 4 when the look-up worked but found nothing, 1 when the
// server or the given toc failed, and 2 when the options themselves are wrong.
TEST_F(ToolCddb, NoMatchExitsWithFourAndErrorsWithOne) {
  std::string out;
  EXPECT_EQ(Tool("lookup --toc '150 3000 6000 9000'", &out), 4);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("該当するディスク情報が見つかりませんでした。"), std::string::npos);
  EXPECT_EQ(Tool("lookup --toc '150 7000 14000'", &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("402 Server error"), std::string::npos);
  EXPECT_EQ(Tool("lookup --toc '150 x'", &out), 1);
  EXPECT_EQ(Tool("lookup --toc '150 300' --drive x", &out), 2);
  EXPECT_EQ(Tool("lookup", &out), 2);
  // Candidates are numbered from 1, so 0 is a usage error, unlike a number beyond the list, which
  // is known only after the look-up and ends with 1.
  EXPECT_EQ(Tool("lookup --toc '150 300' --choose 0", &out), 2);
}

// The sources and their order on the command line, against the test MusicBrainz server.
class ToolSources : public ::testing::Test {
 protected:
  // Both services are redirected to local servers, so a test can name either source, or both,
  // without reaching the public ones.
  void SetUp() override { WriteCddbConfig(dir, cddb.Url(), mb.Url()); }
  int Tool(const std::string& args, std::string* out) {
    return RunCommand("RUNO_CDDB_CONFIG=" + dir.File("cddb.ini") + " XDG_CACHE_HOME=" + dir.Path() + " " +
                          RUNO_TOOL_PATH + " " + args + " 2>" + dir.File("err"),
                      out);
  }
  CTestCddbServer cddb;
  CTestMbServer mb;
  CTempDir dir;
};

TEST_F(ToolSources, MusicBrainzFillsTheDiscAndNamesItsSource) {
  std::string out;
  ASSERT_EQ(Tool("lookup --toc '150 20000 40000 60000 80000' --source mb", &out), 0) << ReadFileBytes(dir.File("err"));
  EXPECT_NE(out.find("\"title\":\"Live at Budokan\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"label\":\"Example Records (EXM 2)\""), std::string::npos) << out;
  // A single disc names its source just before its tracks; the candidate lists put it first in
  // each entry.
  EXPECT_NE(out.find("\"source\":\"mb\",\"tracks\":["), std::string::npos) << out;
  EXPECT_NE(out.find("\"title\":\"Second Set\""), std::string::npos) << out;
  // Asked again from the cache only: found offline, named so.
  out.clear();
  ASSERT_EQ(Tool("lookup --toc '150 20000 40000 60000 80000' --source cache", &out), 0);
  EXPECT_NE(out.find("\"source\":\"cache\""), std::string::npos) << out;
}

TEST_F(ToolSources, SeveralPressingsAreListedWithTheirFacts) {
  std::string out;
  // Two pressings share this table of contents, so even an exact match needs a choice. For this
  // source the discid field holds the MusicBrainz id and the category is empty.
  EXPECT_EQ(Tool("lookup --toc '150 15000 30000 45000' --source mb,cddb", &out), 3);
  EXPECT_NE(
      out.find(
          "{\"source\":\"mb\",\"match\":\"exact\",\"category\":\"\",\"discid\":"
          "\"ohhlX44vA82K1SAvWfO52oJ_ZxQ-\",\"artist\":\"山田花子 feat. ｽｽﾞｷ\",\"title\":\"夜明けの街 ～ベスト①～\","
          "\"year\":\"1995\",\"label\":\"東芝EMI (TOCT-8000)\",\"country\":\"JP\",\"tracks\":3,"
          "\"barcode\":\"4988006123456\",\"catno\":\"TOCT-8000\"}"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("\"year\":\"2005\""), std::string::npos) << out;
}

TEST_F(ToolSources, TheEmailAddressDecidesWhetherCddbIsAsked) {
  // The installation data of this test has no address: CDDB is skipped, nothing is found.
  WriteFileBytes(dir.File("cddb.ini"),
                 "[cddb]\nserver = " + cddb.Url() + "\n[musicbrainz]\nserver = " + mb.Url() + "\n");
  std::string out;
  EXPECT_EQ(Tool("lookup --toc '150 2400 5400 9150' --source mb,cddb", &out), 4);
  out.clear();
  // The same look-up now succeeds with the address from the command line, so the empty result
  // before must not stand in the way of a later request.
  ASSERT_EQ(Tool("lookup --toc '150 2400 5400 9150' --source mb,cddb --email me@example.org", &out), 0);
  EXPECT_NE(out.find("\"title\":\"夜明けのアルバム\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"source\":\"cddb\""), std::string::npos) << out;
}

TEST_F(ToolSources, CdTextOfAnImageAndBadSourceLists) {
  // The track lengths are those of the plain image above, so the disc id checked below must be the
  // same: CD-Text and the catalogue number do not enter into it.
  const std::string cue =
      WriteCdTextImage(dir, "x", {2250, 3000, 3750}, "CATALOG 4988006123456\nTITLE \"夜明けの街\"\n");
  std::string out;
  ASSERT_EQ(Tool("lookup --drive " + cue + " --source cdtext", &out), 0);
  EXPECT_NE(out.find("\"title\":\"夜明けの街\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"source\":\"cdtext\""), std::string::npos) << out;
  ASSERT_EQ(Tool("cd-info --drive " + cue, &out), 0);
  EXPECT_NE(out.find("\"mbDiscId\":\"DfIO.4YQZ06WY10N5dH3VXE_ATo-\",\"barcode\":\"4988006123456\""), std::string::npos)
      << out;
  // A source given twice, an unknown one and an empty list are refused. So is cdtext with only a
  // toc, since there is no disc to read the text from.
  for (const char* bad : {"--source mb,mb", "--source web", "--source ''", "--source cdtext"})
    EXPECT_EQ(Tool("lookup --toc '150 300' " + std::string(bad), &out), 2) << bad;
}

TEST_F(ToolSources, ABarcodeWithAWrongCheckDigitIsRefusedBeforeAnyRequest) {
  std::string out;
  // The check digit weights the first twelve digits 1 and 3 in turn: 4+27+8+24+0+0+2+3+2+9+4+15 =
  // 98, so the last digit must be 2 to reach 100, and 3 is refused.
  EXPECT_EQ(Tool("lookup --barcode 4988002123453", &out), 2);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("チェック数字が合いません (最後の桁は 2 のはずです)"),
            std::string::npos)
      << ReadFileBytes(dir.File("err"));
  EXPECT_EQ(Tool("lookup --barcode 12345", &out), 2);
  EXPECT_TRUE(mb.Requests().empty());
  // A search reads no drive, and an artist goes with a title.
  EXPECT_EQ(Tool("lookup --barcode 4988002123452 --drive /dev/null", &out), 2);
  EXPECT_EQ(Tool("lookup --artist 青木", &out), 2);
  EXPECT_EQ(Tool("lookup --barcode 4988002123452 --catno SKR-1001", &out), 2);
  // Checked again after the bad option combinations: they too must be refused before the service
  // is asked.
  EXPECT_TRUE(mb.Requests().empty());
}

TEST_F(ToolSources, ABarcodeOfSeveralPressingsListsThemAndTakesTheChosenOne) {
  std::string out;
  // Spaces as printed under a barcode are accepted; the result carries the bare digits. The discid
  // is empty because the search had no table of contents.
  EXPECT_EQ(Tool("lookup --barcode '4 988002 123452'", &out), 3) << ReadFileBytes(dir.File("err"));
  EXPECT_NE(out.find("{\"source\":\"mb\",\"match\":\"exact\",\"category\":\"\",\"discid\":\"\",\"artist\":\"青木 遥\","
                     "\"title\":\"港の灯\",\"year\":\"2005\",\"label\":\"SKR Records (SKR-2055)\",\"country\":\"JP\","
                     "\"tracks\":3,\"barcode\":\"4988002123452\",\"catno\":\"SKR-2055\"}"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"catno\":\"SKR-1001\""), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Tool("lookup --barcode 4988002123452 --choose 2", &out), 0) << ReadFileBytes(dir.File("err"));
  EXPECT_NE(out.find("\"title\":\"港の灯\""), std::string::npos) << out;
  // The second pressing's own facts, its tracks timed by the service's lengths.
  EXPECT_NE(out.find("\"label\":\"SKR Records (SKR-2055)\",\"year\":\"2005\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"source\":\"mb\""), std::string::npos) << out;
  EXPECT_NE(out.find("{\"index\":\"3\",\"title\":\"夜明けの駅\",\"time\":\"03:02\""), std::string::npos) << out;
}

TEST_F(ToolSources, TheDiscsTableOfContentsPicksItsDiscOfAReleaseOfTwo) {
  std::string out;
  // The toc has four tracks and matches one disc of the release, so the choice gives that disc's
  // tracks and none of the other's.
  ASSERT_EQ(Tool("lookup --barcode 075678164125 --toc '150 20000 40000 60000 80000' --choose 1", &out), 0)
      << ReadFileBytes(dir.File("err"));
  EXPECT_NE(out.find("\"title\":\"Cellar\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\"title\":\"Door\""), std::string::npos) << out;
  // Without it, each disc is a candidate.
  out.clear();
  EXPECT_EQ(Tool("lookup --barcode 075678164125", &out), 3);
  // A candidate is a flat object, so counting opening braces counts the candidates.
  EXPECT_EQ(std::count(out.begin(), out.end(), '{'), 2) << out;
}

TEST_F(ToolSources, CatalogueNumberTitleAndAnUnknownBarcode) {
  std::string out;
  // This barcode has a right check digit (the weighted sum is 111, so 9), which lets it through to
  // the search: the status is 4 for not found, not 2 for refused.
  EXPECT_EQ(Tool("lookup --barcode 4988999000019", &out), 4);
  EXPECT_EQ(Tool("lookup --catno SKR-1001", &out), 3);
  EXPECT_NE(out.find("\"match\":\"fuzzy\""), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(Tool("lookup --catno SKR-1001 --choose 1", &out), 0) << ReadFileBytes(dir.File("err"));
  EXPECT_NE(out.find("\"label\":\"SKR Records (SKR-1001)\""), std::string::npos) << out;
  out.clear();
  // The single quotes are for the shell; the double quotes inside reach the tool as part of the
  // name and must not upset the search.
  EXPECT_EQ(Tool("lookup --title 港の灯 --artist '青木 \"遥\"'", &out), 3) << ReadFileBytes(dir.File("err"));
  EXPECT_NE(out.find("\"year\":\"2001\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"year\":\"2005\""), std::string::npos) << out;
}

TEST_F(ToolSources, FillTakesTheExactMatchesAndSortsOutTheRest) {
  auto root = std::make_unique<CRUNOArtist>();
  root->SetName("CD");
  auto artist = std::make_unique<CRUNOArtist>(root.get());
  artist->SetName("A");
  // Adds a disc whose tracks have only an index, as for a disc not yet looked up. The order of the
  // calls matters, since the report names a disc by its place in the folder, counted from 1.
  auto add = [](CRUNOArtist& to, const std::string& id, const std::string& toc, int tracks, const std::string& title) {
    auto disc = std::make_unique<CRUNODisc>();
    disc->SetMediaId(id);
    disc->SetToc(toc);
    disc->SetTitle(title);
    for (int n = 1; n <= tracks; ++n) {
      auto track = std::make_unique<CRUNOTrack>();
      track->SetIndex(std::to_string(n));
      disc->AddTrack(std::move(track));
    }
    to.AddDisc(std::move(disc));
  };
  add(*artist, "1", "150 20000 40000 60000 80000", 4, "");      // one release: filled
  add(*artist, "2", "150 15000 30000 45000", 3, "");            // two pressings
  add(*artist, "3", "150 3000 6000 9000", 3, "");               // unknown
  add(*artist, "4", "", 0, "");                                 // only its barcode, of two pressings
  add(*artist, "5", "", 0, "");                                 // a mistyped barcode
  add(*artist, "6", "150 20000 40000 60000 80000", 4, "Kept");  // has a title: left alone
  add(*artist, "7", "", 0, "");                                 // nothing to ask by
  auto sub = std::make_unique<CRUNOArtist>(artist.get());
  sub->SetName("B");
  add(*sub, "8", "150 20000 40000 60000 80000", 4, "");
  artist->AddSubArtist(std::move(sub));
  root->AddSubArtist(std::move(artist));
  const std::string path = dir.File("fill.runo");
  RUNOCatalogueFile::Write(*root, path);
  CRUNOSidecar sidecar;
  // Sidecar entries are found by media id and toc together. These discs have no toc, so the empty
  // string is part of their key, and the barcode is all there is to search by.
  sidecar.Set("4", "", {"", "4988002123452", ""});
  sidecar.Set("5", "", {"", "4988002123453", ""});
  ASSERT_TRUE(sidecar.Write(path));

  std::string out;
  // Discs that stay ambiguous, unknown or failed do not make the run fail: the status is 0 and the
  // report sorts them out. Folder A includes its subfolder B.
  ASSERT_EQ(Tool("fill " + path + " --artist A --source mb", &out), 0) << ReadFileBytes(dir.File("err"));
  // The comparison stops before the failed list, whose error text is checked by parts below. Discs
  // 6 and 7 are in none of these three lists: one has a title, the other nothing to ask by.
  EXPECT_EQ(out.substr(0, out.find(",\"failed\"")),
            "{\"filled\":[{\"path\":\"A\",\"disc\":1},{\"path\":\"A/B\",\"disc\":1}],"
            "\"ambiguous\":[{\"path\":\"A\",\"disc\":2,\"candidates\":2},{\"path\":\"A\",\"disc\":4,\"candidates\":2}],"
            "\"notFound\":[{\"path\":\"A\",\"disc\":3}]")
      << out;
  EXPECT_NE(out.find(",\"failed\":[{\"path\":\"A\",\"disc\":5,\"error\":\""), std::string::npos) << out;
  EXPECT_NE(out.find("チェック数字"), std::string::npos) << out;

  // The filled discs are saved with their facts; the others are as they were.
  CRUNOFileStamp stamp;
  // Read fills in the stamp, which the sidecar needs further down to tell whether it belongs to
  // this state of the catalogue.
  const std::unique_ptr<CRUNOArtist> read = RUNOCatalogueFile::Read(path, stamp);
  auto pos = read->GetFirstSubArtistPosition();
  CRUNOArtist* a = read->GetNext(pos);
  auto discs = a->GetFirstDiscPosition();
  const CRUNODisc* first = a->GetNext(discs);
  EXPECT_EQ(first->GetTitle(), "Live at Budokan");
  // GetNext moves the position on, so this is the second disc, the ambiguous one: with two
  // candidates nothing may be written to it.
  EXPECT_TRUE(a->GetNext(discs)->GetTitle().empty());
  CRUNOSidecar after;
  EXPECT_EQ(after.Read(path, stamp), CRUNOSidecar::Found::matching);
  const CRUNOSidecar::Entry* facts = after.Find("1", "150 20000 40000 60000 80000");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->source, "mb");
  EXPECT_FALSE(facts->releaseId.empty());
  // The run rewrote the sidecar, and the barcode of a disc it could not settle must survive that.
  ASSERT_TRUE(after.Find("4", ""));
  EXPECT_EQ(after.Find("4", "")->barcode, "4988002123452");

  // A second run finds only what is still empty: nothing below A/B.
  const std::size_t asked = mb.Requests().size();
  out.clear();
  ASSERT_EQ(Tool("fill " + path + " --artist A/B --source mb", &out), 0);
  EXPECT_EQ(out, "{\"filled\":[],\"ambiguous\":[],\"notFound\":[],\"failed\":[]}\n");
  // The only disc in A/B got its title in the first run, so it is passed over without a request.
  EXPECT_EQ(mb.Requests().size(), asked);
  // A folder that does not exist is a failure of the run (1); a missing file name is a usage error
  // (2).
  EXPECT_EQ(Tool("fill " + path + " --artist Nobody", &out), 1);
  EXPECT_EQ(Tool("fill", &out), 2);
}
