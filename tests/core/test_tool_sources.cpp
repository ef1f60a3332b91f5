// runo-tool lookup's own function with a source of the test's registered: --source takes
// whatever the registry holds, and the candidates and the filled disc name it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cddbtestsupport.h"
#include "standinsource.h"
#include "toolcommands.h"

namespace {

class ToolStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing listens at the installation data's server: only the stand-in can answer.
    setenv("RUNO_CDDB_CONFIG", WriteCddbConfig(dir, LoopbackUrl(FreeLoopbackPort())).c_str(), 1);
  }
  void TearDown() override { unsetenv("RUNO_CDDB_CONFIG"); }

  // RunLookup with its output in `out`.
  int Lookup(const RUNOToolArgs& args, std::string& out) {
    const std::string path = dir.File("out");
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    FILE* file = std::fopen(path.c_str(), "wb");
    dup2(fileno(file), STDOUT_FILENO);
    const int status = RunLookup(args);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);
    out = ReadFileBytes(path);
    return status;
  }

  CTempDir dir;
};

}  // namespace

TEST_F(ToolStandIn, ARegisteredSourceIsTakenByName) {
  std::string out;
  // Unknown until registered: bad usage.
  EXPECT_EQ(Lookup({"--toc", "150 300 750", "--source", "standin"}, out), 2);
  const CRegisteredStandIn standIn;
  ASSERT_EQ(Lookup({"--toc", "150 300 750", "--source", "standin"}, out), 3);
  EXPECT_EQ(
      out,
      "[{\"source\":\"standin\",\"match\":\"exact\",\"category\":\"\",\"discid\":\"\",\"artist\":\"Stand-in "
      "Artist\",\"title\":\"Stand-in One\",\"year\":\"\",\"label\":\"\",\"country\":\"\",\"tracks\":2,\"barcode\":\"\","
      "\"catno\":\"\"},"
      "{\"source\":\"standin\",\"match\":\"fuzzy\",\"category\":\"\",\"discid\":\"\",\"artist\":\"Stand-in "
      "Artist\",\"title\":\"Stand-in "
      "Two\",\"year\":\"\",\"label\":\"\",\"country\":\"\",\"tracks\":2,\"barcode\":\"\",\"catno\":\"\"}]\n");
  // The chosen one is completed by the source and fills the disc, which names it.
  ASSERT_EQ(Lookup({"--toc", "150 300 750", "--source", "standin", "--choose", "2"}, out), 0);
  EXPECT_NE(out.find("\"title\":\"Stand-in Two\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"source\":\"standin\""), std::string::npos) << out;
  EXPECT_NE(out.find("{\"index\":\"1\",\"title\":\"Completed\""), std::string::npos) << out;
  // Beside the program's own sources, in the order given.
  ASSERT_EQ(Lookup({"--toc", "150 300 750", "--source", "cache,standin"}, out), 3);
  EXPECT_NE(out.find("Stand-in One"), std::string::npos) << out;
}
