// The installation data of the look-up services: found wherever the program runs, read over
// built-in defaults, never an error for a missing file.

#include <gtest/gtest.h>

#include <cstdlib>

#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "runotestsupport.h"

TEST(CddbConfig, AMissingFileGivesTheDefaults) {
  for (const std::string& path : {std::string(), std::string("/nonexistent/cddb.ini")}) {
    const RUNOCddbClientInfo info = RUNOCddbConfig::Load(path);
    EXPECT_EQ(info.server, "http://gnudb.gnudb.org/~cddb/cddb.cgi") << path;
    EXPECT_EQ(info.user, "");
    EXPECT_EQ(info.client, "RUNO");
    EXPECT_EQ(info.mbServer, "https://musicbrainz.org");
    EXPECT_EQ(info.coverartServer, "https://coverartarchive.org");
    EXPECT_EQ(info.caFile, "");  // the system's certificates
    EXPECT_EQ(RUNOCddbConfig::SubmitAddress(path), "http://gnudb.gnudb.org/~cddb/submit.cgi");
  }
}

TEST(CddbConfig, TheFileOverridesWhatItNames) {
  CTempDir dir;
  WriteFileBytes(dir.File("cddb.ini"),
                 "; comment\n[cddb]\nuser = admin@example.org\nserver =\nsubmit = http://127.0.0.1:11/submit.cgi\n"
                 "[musicbrainz]\nserver = http://127.0.0.1:9/\n"
                 "contact = https://example.org/runo\n[coverart]\nserver = http://127.0.0.1:10/\n[other]\nserver = x\n"
                 "submit = elsewhere\ncafile = /elsewhere.pem\n[network]\ncafile = /etc/runo/ca.pem\n");
  const RUNOCddbClientInfo info = RUNOCddbConfig::Load(dir.File("cddb.ini"));
  EXPECT_EQ(info.server, "http://gnudb.gnudb.org/~cddb/cddb.cgi");  // an empty value keeps the default
  EXPECT_EQ(info.user, "admin@example.org");
  EXPECT_EQ(info.mbServer, "http://127.0.0.1:9/");
  EXPECT_EQ(info.mbContact, "https://example.org/runo");
  EXPECT_EQ(info.coverartServer, "http://127.0.0.1:10/");
  EXPECT_EQ(info.caFile, "/etc/runo/ca.pem");
  EXPECT_EQ(RUNOCddbConfig::SubmitAddress(dir.File("cddb.ini")), "http://127.0.0.1:11/submit.cgi");
  WriteFileBytes(dir.File("empty.ini"), "[cddb]\nsubmit =\n");
  EXPECT_EQ(RUNOCddbConfig::SubmitAddress(dir.File("empty.ini")), "http://gnudb.gnudb.org/~cddb/submit.cgi");
  // The control's requests, every service's, trust that file.
  CRUNOCddbControl control;
  RUNOSetUpCddbControl(control, info, RUNOCddbSettings());
  EXPECT_EQ(control.GetOptions().caFile, "/etc/runo/ca.pem");
}

TEST(CddbConfig, ABuildTreeFindsItsOwnCopy) {
  ::unsetenv("RUNO_CDDB_CONFIG");
  // The installed file, or the build tree's copy beside the test program.
  const std::string path = RUNOCddbConfig::ConfigPath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(FileExists(path)) << path;
  EXPECT_NE(path.find("share/runo/cddb.ini"), std::string::npos) << path;
  const RUNOCddbClientInfo info = RUNOCddbConfig::Load(path);
  EXPECT_FALSE(info.server.empty());
  EXPECT_EQ(info.mbServer, "https://musicbrainz.org");
  EXPECT_EQ(RUNOCddbConfig::SubmitAddress(path), "http://gnudb.gnudb.org/~cddb/submit.cgi");
  // The environment names another file.
  ::setenv("RUNO_CDDB_CONFIG", "/nonexistent/x.ini", 1);
  EXPECT_EQ(RUNOCddbConfig::ConfigPath(), "/nonexistent/x.ini");
}
