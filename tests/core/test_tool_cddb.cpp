// runo-tool cd-info and lookup against the test server.

#include <gtest/gtest.h>

#include "cddbtestsupport.h"

namespace {

class ToolCddb : public ::testing::Test {
 protected:
  void SetUp() override { WriteCddbConfig(dir, server.Url()); }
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
  const std::string cue = WriteAudioImage(dir, "x", {2250, 3000, 3750});
  std::string out;
  ASSERT_EQ(Tool("cd-info --drive " + cue, &out), 0);
  EXPECT_EQ(out,
            "{\"mediaId\":\"10007803\",\"toc\":\"150 2400 5400 9150\",\"tracks\":[{\"index\":\"1\",\"time\":\"00:30\"},"
            "{\"index\":\"2\",\"time\":\"00:40\"},{\"index\":\"3\",\"time\":\"00:50\"}]}\n");
  EXPECT_EQ(Tool("cd-info --drive " + dir.File("none.cue"), &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("(MCI エラー: 263)"), std::string::npos);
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
  EXPECT_TRUE(FileExists(dir.File("runo/cddb/rock/10007803")));
}

TEST_F(ToolCddb, SeveralMatchesListCandidatesOrTakeTheChosenOne) {
  std::string out;
  EXPECT_EQ(Tool("lookup --toc '150 10000 20000 30000 40000'", &out), 3);
  EXPECT_EQ(out,
            "[{\"category\":\"jazz\",\"discid\":\"1b021304\",\"title\":\"Blue Session\"},"
            "{\"category\":\"misc\",\"discid\":\"1b021304\",\"title\":\"Another Disc\"}]\n");
  // A choice beyond the candidates is an error that lists them, not "no match".
  out.clear();
  EXPECT_EQ(Tool("lookup --toc '150 10000 20000 30000 40000' --choose 5", &out), 1);
  EXPECT_NE(out.find("Blue Session"), std::string::npos) << out;
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("only 2 candidates"), std::string::npos);
  out.clear();
  EXPECT_EQ(Tool("lookup --toc '150 10000 20000 30000 40000' --choose 1", &out), 0);
  EXPECT_NE(out.find("\"title\":\"Blue Session\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"title\":\"Coda\""), std::string::npos) << out;
}

TEST_F(ToolCddb, NoMatchExitsWithFourAndErrorsWithOne) {
  std::string out;
  EXPECT_EQ(Tool("lookup --toc '150 3000 6000 9000'", &out), 4);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("該当するディスク情報が見つかりませんでした。"), std::string::npos);
  EXPECT_EQ(Tool("lookup --toc '150 7000 14000'", &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("402 Server error"), std::string::npos);
  EXPECT_EQ(Tool("lookup --toc '150 x'", &out), 1);
  EXPECT_EQ(Tool("lookup --toc '150 300' --drive x", &out), 2);
  EXPECT_EQ(Tool("lookup", &out), 2);
  EXPECT_EQ(Tool("lookup --toc '150 300' --choose 0", &out), 2);
}
