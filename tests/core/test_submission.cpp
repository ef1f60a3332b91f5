// Giving discs back: the MusicBrainz disc-id submission address of runo-tool submit-url,
// compared byte for byte with the one libdiscid itself builds for the same disc, and the CDDB
// submission of runo-tool submit-cddb against a loopback submit.cgi.

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "cddbtestsupport.h"
#include "disc/crunocddbtoc.h"
#include "runoversion.h"

namespace {

// libdiscid's own address for the audio tracks first..last at `offsets` ending at `leadout`.
std::string LibdiscidUrl(int first, const std::vector<int>& offsets, int leadout) {
  // Track numbers are inclusive, so the count is reduced by one: three offsets from track 2 run to
  // 2 + 3 - 1 = 4.
  const int last = first + static_cast<int>(offsets.size()) - 1;
  // discid_put reads the lead-out from entry 0 and track n from entry n, and CD track numbers go
  // up to 99, hence 100 entries. Those below the first track stay zero.
  int table[100] = {};
  table[0] = leadout;
  for (std::size_t i = 0; i < offsets.size(); ++i) table[static_cast<std::size_t>(first) + i] = offsets[i];
  DiscId* disc = discid_new();
  // The address returned belongs to the DiscId object, so it is copied into a std::string before
  // discid_free. If libdiscid turns the table down, the word "refused" takes the address's place,
  // and the comparison in the test fails with it in view.
  std::string url = discid_put(disc, first, last, table) ? discid_get_submission_url(disc) : "refused";
  discid_free(disc);
  return url;
}

// One disc: the track lengths in frames, the first track's number and whether the last track
// is data; or a table of contents text given with --toc.
struct SubmitCase {
  // Doubles as the image's file name and the GoogleTest parameter name, so it has to be unique and
  // made of letters, digits or underscores.
  const char* name;
  // Left empty in the cases with a toc, which takes precedence over it in the test.
  std::vector<std::uint32_t> frames;
  int first = 1;
  bool data = false;
  const char* toc = nullptr;
};

// GoogleTest finds this operator and prints a failing case by its name instead of dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SubmitCase& c) { return out << c.name; }

class SubmitUrl : public ::testing::TestWithParam<SubmitCase> {
 protected:
  // libdiscid's address begins with this server, so the tool is set up with it.
  void SetUp() override { WriteCddbConfig(dir, "http://127.0.0.1:1/", "http://musicbrainz.org"); }
  // Returns the exit status and puts standard output alone in *out. Standard error goes to the
  // file "err", so a message can't disturb the byte comparison and can still be shown when the run
  // fails.
  int Tool(const std::string& args, std::string* out) {
    return RunCommand(std::string(RUNO_TOOL_PATH) + " submit-url " + args + " 2>" + dir.File("err"), out);
  }
  // Writes the case's image: the tracks as the case numbers them, the last as data when asked.
  std::string Image(const SubmitCase& c) {
    const std::string cue = WriteAudioImage(dir, c.name, c.frames);
    std::string sheet = ReadFileBytes(cue);
    const int count = static_cast<int>(c.frames.size());
    for (int n = count; n >= 1; --n) {  // renumber from the last, so no number is renumbered twice
      char from[32], to[32];
      std::snprintf(from, sizeof from, "TRACK %02d AUDIO", n);
      // Track n of the image becomes n + first - 1. With four tracks, first = 5 and data set,
      // track 4 becomes "TRACK 08 MODE1/2352" and track 1 "TRACK 05 AUDIO".
      std::snprintf(to, sizeof to, "TRACK %02d %s", n + c.first - 1, c.data && n == count ? "MODE1/2352" : "AUDIO");
      // The search relies on WriteAudioImage writing exactly "TRACK nn AUDIO"; if that text
      // changed, find would return npos and replace would throw std::out_of_range. The new text
      // may be longer than the old, so the sheet can grow here.
      sheet.replace(sheet.find(from), std::strlen(from), to);
    }
    WriteFileBytes(cue, sheet);
    return cue;
  }
  CTempDir dir;
};

}  // namespace

// Works out the expected offsets and lead-out without the tool, either from the toc text or by
// adding up the track lengths, then lets libdiscid build the address from them.
TEST_P(SubmitUrl, IsLibdiscidsAddress) {
  const SubmitCase& c = GetParam();
  std::vector<int> offsets;
  int leadout = 0;
  std::string args;
  if (c.toc) {
    // The last number of the text is the lead-out and the others are track starts: "150 2400 5400
    // 9150" is three tracks ending at 9150.
    const CRUNOCddbToc toc = CRUNOCddbToc::Parse(c.toc);
    for (std::uint32_t offset : toc.GetOffsets()) offsets.push_back(static_cast<int>(offset));
    leadout = static_cast<int>(toc.GetLeadout());
    // The quotes make the shell hand over the whole table as one argument.
    args = std::string("--toc '") + c.toc + "'";
  } else {
    // Disc offsets count the two seconds before the first track, 150 frames at 75 per second.
    // Lengths of 2250, 3000 and 3750 thus give starts of 150, 2400 and 5400 and a lead-out of
    // 9150, the same disc as the "rock" case.
    int start = 150;
    for (std::uint32_t length : c.frames) {
      offsets.push_back(start);
      start += static_cast<int>(length);
    }
    leadout = start;
    if (c.data) {
      // An enhanced CD: libdiscid reads the audio session alone, which ends 11400 frames
      // before the data track.
      leadout = offsets.back() - 11400;
      // Must come after the lead-out is taken from the data track's start. For "enhanced" the
      // starts are 150, 15000, 30000 and 56400, so the audio ends at 56400 - 11400 = 45000 and
      // three tracks remain.
      offsets.pop_back();
    }
    args = "--drive " + Image(c);
  }
  std::string out;
  ASSERT_EQ(Tool(args, &out), 0) << ReadFileBytes(dir.File("err"));
  EXPECT_EQ(out, LibdiscidUrl(c.first, offsets, leadout) + "\n");
}

// The tables of contents of the test data: the CDDB and MusicBrainz fixtures', the enhanced
// CD of the MusicBrainz tests, and discs whose first track is not 1.
INSTANTIATE_TEST_SUITE_P(
    TestData, SubmitUrl,
    ::testing::Values(SubmitCase{"rock", {}, 1, false, "150 2400 5400 9150"},
                      SubmitCase{"jazz", {}, 1, false, "150 10000 20000 30000 40000"},
                      SubmitCase{"classical", {}, 1, false, "150 5000 12000"},
                      SubmitCase{"mbThree", {}, 1, false, "150 15000 30000 45000"},
                      SubmitCase{"mbFour", {}, 1, false, "150 20000 40000 60000 80000"},
                      SubmitCase{"long", {}, 1, false, "150 21052 41257 300000"},
                      SubmitCase{"enhancedAsAudio", {}, 1, false, "150 15363 32314 46592 63414 80489 106862 130000"},
                      SubmitCase{"oneTrack", {}, 1, false, "150 9000"}, SubmitCase{"image", {2250, 3000, 3750}},
                      SubmitCase{"enhanced", {14850, 15000, 26400, 3600}, 1, true},
                      SubmitCase{"firstTrackTwo", {2250, 3000, 3750}, 2},
                      SubmitCase{"firstTrackFiveEnhanced", {14850, 15000, 26400, 3600}, 5, true}),
    [](const ::testing::TestParamInfo<SubmitCase>& param) { return std::string(param.param.name); });

// The configured server ends with a slash, and the address must still have just one before
// "cdtoc". The toc parameter holds the first track, the last track, the lead-out and then the
// starts.
TEST(SubmitUrlTool, TakesTheConfiguredServerAndRefusesBadUsage) {
  CTempDir dir;
  WriteCddbConfig(dir, "http://127.0.0.1:1/", "https://mb.example.org/");
  const std::string tool = std::string(RUNO_TOOL_PATH) + " submit-url ";
  const std::string err = " 2>" + dir.File("err");
  std::string out;
  ASSERT_EQ(RunCommand(tool + "--toc '150 2400 5400 9150'" + err, &out), 0);
  EXPECT_EQ(
      out, "https://mb.example.org/cdtoc/attach?id=DfIO.4YQZ06WY10N5dH3VXE_ATo-&tracks=3&toc=1+3+9150+150+2400+5400\n");
  // A command line that is wrong in itself ends with status 2: no source, an option without its
  // value, two sources, or one given twice. The checks after this loop have a well-formed command
  // line with a bad table or a file that isn't there, and end with 1.
  for (const char* bad : {"", "--toc", "--toc '150 300' --drive x", "--toc '150 300' --toc '150 300'", "--email a"})
    EXPECT_EQ(RunCommand(tool + bad + err, &out), 2) << bad;
  EXPECT_EQ(RunCommand(tool + "--toc '150 x'" + err, &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("目次"), std::string::npos);
  EXPECT_EQ(RunCommand(tool + "--drive " + dir.File("none.cue") + err, &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("(MCI エラー: 263)"), std::string::npos);
}

namespace {

// runo-tool submit-cddb against the loopback submit.cgi (tests/submitserver.py), which reads
// every entry with a reader of its own and logs what it was sent.
class SubmitCddb : public ::testing::Test {
 protected:
  // Uses dir for the log's path, so dir must be declared before server: members are built in the
  // order of declaration. They go in reverse, so the server also ends before its folder does.
  SubmitCddb() : server({"python3", RUNO_TEST_DIR "/submitserver.py", dir.File("log")}, true) {}
  void SetUp() override {
    // The server's first line is the port it listens on. Text that is no number makes atoi return
    // 0, which stops the set-up here.
    ASSERT_GT(std::atoi(server.FirstLine().c_str()), 0);
    WriteConfig("tester@example.org", "http://127.0.0.1:" + server.FirstLine() + "/~cddb/submit.cgi");
    std::string tracks;
    // The second title holds a tab and a backslash, which an xmcd entry has to escape, and the
    // third needs UTF-8. The entry test expects all three back unchanged.
    for (const char* title : {"First Light", "Tab\tand \\ backslash", "三曲目"})
      tracks += std::string("<TRACK><INDEX>1</INDEX><TITLE>") + title + "</TITLE><TIME>00:30</TIME></TRACK>";
    auto disc = [&](const std::string& artist, const std::string& toc, const std::string& trackList) {
      return "<DISC><MEDIAID>10007803</MEDIAID><TOC>" + toc + "</TOC><TITLE>" + kTitle + "</TITLE><ARTIST>" + artist +
             "</ARTIST><GENRE>ロック</GENRE><YEAR>1999</YEAR><NOTES>" + kNotes + "</NOTES>" + trackList + "</DISC>";
    };
    std::string trackN = tracks;
    trackN.replace(trackN.find("三曲目"), std::strlen("三曲目"), "Track 3");
    // The order matters, since --disc counts these from 1. Disc 1 can be submitted; discs 2, 3 and
    // 4 each differ from it in one thing, the third title, the artist or the table of contents,
    // and are used for the refusals.
    WriteFileBytes(dir.File("in.xml"), "<ARTIST>歌手" + disc(kArtist, kToc, tracks) + disc(kArtist, kToc, trackN) +
                                           disc("", kToc, tracks) + disc(kArtist, "", tracks) + "</ARTIST>");
    ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " import " + dir.File("c.runo") + " " + dir.File("in.xml")), 0);
  }
  void TearDown() override {
    // Whatever a test did, only a command with --really asked for a real submission.
    for (const nlohmann::json& request : Requests()) {
      if (request["headers"]["Submit-Mode"] == "submit") {
        EXPECT_TRUE(m_bReally);
      }
    }
  }
  // Replaces the whole file, so a test can call it again to change the address or the server. The
  // lookup servers point at port 1 of the loopback, which keeps lookups away from real ones.
  void WriteConfig(const std::string& user, const std::string& submit) {
    WriteFileBytes(dir.File("cddb.ini"), "[cddb]\nserver = http://127.0.0.1:1/~cddb/cddb.cgi\nuser = " + user +
                                             "\nsubmit = " + submit + "\n[musicbrainz]\nserver = http://127.0.0.1:1\n");
  }
  int Tool(const std::string& args, std::string* out = nullptr) {
    // Stays set for the rest of the test, because the log that TearDown reads covers every run of
    // the tool in it.
    if (args.find("--really") != std::string::npos) m_bReally = true;
    // The variables apply to this one command. The cache lies in the test's folder, where a test
    // can plant entries read earlier. The shell empties "err" at each run, so Errors() tells of
    // the latest run alone.
    return RunCommand("RUNO_CDDB_CONFIG=" + dir.File("cddb.ini") + " XDG_CACHE_HOME=" + dir.File("cache") + " " +
                          RUNO_TOOL_PATH + " submit-cddb " + dir.File("c.runo") + " --artist 歌手 " + args + " 2>" +
                          dir.File("err"),
                      out);
  }
  std::string Errors() const { return ReadFileBytes(dir.File("err")); }
  std::vector<nlohmann::json> Requests() const {
    std::vector<nlohmann::json> requests;
    // Without a log there are no requests, so a test that expects none gets an empty list rather
    // than a failed read.
    if (!FileExists(dir.File("log"))) return requests;
    for (const std::string& line : Lines(ReadFileBytes(dir.File("log"))))
      requests.push_back(nlohmann::json::parse(line));
    return requests;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    // A last line without a newline is still returned, and a newline at the end adds no empty
    // line: "a\nb\n" and "a\nb" both give two lines.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  static inline const std::string kArtist = "テスト・アーティスト";
  static inline const std::string kToc = "150 2400 5400 9150";
  static inline const std::string kNotes = "Line one\nLine two ① ～";
  // A title of 900 bytes: DTITLE goes on over four lines.
  static inline const std::string kTitle = [] {
    std::string title;
    // Each round adds three characters of three UTF-8 bytes, so a line break placed by byte count
    // alone could fall inside a character.
    for (int i = 0; i < 100; ++i) title += "夜明け";
    return title;
  }();

  CTempDir dir;
  CTestProcess server;
  bool m_bReally = false;
};

}  // namespace

TEST_F(SubmitCddb, ATestSubmissionReachesTheServerAsAValidEntry) {
  std::string out;
  ASSERT_EQ(Tool("--disc 1 --category rock", &out), 0) << Errors();
  EXPECT_EQ(out, "{\"mode\":\"test\",\"status\":200,\"answer\":\"200 OK, test submission accepted\"}\n");
  const std::vector<nlohmann::json> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  const nlohmann::json& request = requests[0];
  EXPECT_EQ(request["problems"], nlohmann::json::array()) << request.dump();
  // The whole set of logged headers is compared, so an extra one fails too. The disc id follows
  // from the table: the starts fall at 2, 32 and 72 seconds, whose digits add up to 16 (10 in
  // hex); 122 - 2 = 120 seconds is 0078; three tracks give 03.
  EXPECT_EQ(request["headers"], (nlohmann::json{{"Category", "rock"},
                                                {"Discid", "10007803"},
                                                {"User-Email", "tester@example.org"},
                                                {"Submit-Mode", "test"},
                                                {"Charset", "UTF-8"},
                                                {"Content-Type", "text/plain"},
                                                {"Expect", nullptr}}));
  const nlohmann::json& entry = request["entry"];
  EXPECT_EQ(entry["offsets"], (nlohmann::json{150, 2400, 5400}));
  // The lead-out in seconds, 9150 / 75 = 122, which includes the two seconds before track 1.
  EXPECT_EQ(entry["length"], 122);
  EXPECT_EQ(entry["revision"], 0);
  EXPECT_EQ(entry["via"], std::string("RUNO ") + RUNO_VERSION_TEXT);
  const nlohmann::json& values = entry["values"];
  EXPECT_EQ(values["DISCID"], "10007803");
  // Compared after the server's reader has joined the continued lines, so a byte lost or doubled
  // at a break shows up here.
  EXPECT_EQ(values["DTITLE"], kArtist + " / " + kTitle);
  EXPECT_EQ(values["DYEAR"], "1999");
  EXPECT_EQ(values["DGENRE"], "rock");
  EXPECT_EQ(values["TTITLE0"], "First Light");
  EXPECT_EQ(values["TTITLE1"], "Tab\tand \\ backslash");
  EXPECT_EQ(values["TTITLE2"], "三曲目");
  EXPECT_EQ(values["EXTD"], kNotes);
  EXPECT_EQ(values["EXTT2"], "");
}

// Also checks that --email takes the place of the configured user for this run.
TEST_F(SubmitCddb, OnlyReallySubmits) {
  std::string out;
  ASSERT_EQ(Tool("--disc 1 --category misc --really --email me@example.net", &out), 0) << Errors();
  EXPECT_EQ(out, "{\"mode\":\"submit\",\"status\":200,\"answer\":\"200 OK, submission has been sent\"}\n");
  const std::vector<nlohmann::json> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["Submit-Mode"], "submit");
  EXPECT_EQ(requests[0]["headers"]["Category"], "misc");
  EXPECT_EQ(requests[0]["headers"]["User-Email"], "me@example.net");
}

// The server's answer is printed as on success, and the exit status and the message carry the
// failure. The single logged request shows that the tool doesn't try again.
TEST_F(SubmitCddb, TheServersRefusalIsPrintedAndFails) {
  std::string out;
  EXPECT_EQ(Tool("--disc 1 --category rock --email unknown@example.org", &out), 1);
  EXPECT_EQ(out, "{\"mode\":\"test\",\"status\":500,\"answer\":\"500 Unknown developer email\"}\n");
  EXPECT_NE(Errors().find("受け付けませんでした"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("(500 Unknown developer email)"), std::string::npos) << Errors();
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(SubmitCddb, AnEntryReadBeforeGoesBackAsItsNextRevision) {
  std::filesystem::create_directories(dir.File("cache/runo/cddb/rock"));
  // Planted where the tool keeps entries it has read, by category and disc id. Revision 4 here
  // must go out as 5.
  WriteFileBytes(dir.File("cache/runo/cddb/rock/10007803"),
                 "# xmcd\n#\n# Revision: 4\n# Submitted via: other 1\n#\nDISCID=10007803\n");
  ASSERT_EQ(Tool("--disc 1 --category rock"), 0) << Errors();
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0]["entry"]["revision"], 5);
  // Another category's entry is another entry.
  ASSERT_EQ(Tool("--disc 1 --category jazz"), 0) << Errors();
  EXPECT_EQ(Requests().back()["entry"]["revision"], 0);
  // An entry without a revision line is revision 0.
  std::filesystem::create_directories(dir.File("cache/runo/cddb/misc"));
  // Such an entry still counts as read, so 0 + 1 = 1 is sent, while the jazz submission above,
  // with nothing in the cache, starts at 0.
  WriteFileBytes(dir.File("cache/runo/cddb/misc/10007803"), "# xmcd\n#\nDISCID=10007803\n");
  ASSERT_EQ(Tool("--disc 1 --category misc"), 0) << Errors();
  EXPECT_EQ(Requests().back()["entry"]["revision"], 1);
}

TEST_F(SubmitCddb, NothingIsSentForAnEntryTheServersWouldRefuse) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  // Status 1 is for a disc or address that can't be submitted, 2 for bad usage such as an unknown
  // category, a missing option or disc 0. The address with a line break would add a Submit-Mode
  // header of its own if it were passed on.
  for (const Case& c :
       {Case{"--disc 2 --category rock", 1, "「Track 3」のまま"},
        Case{"--disc 3 --category rock", 1, "アーティスト名が空"},
        Case{"--disc 4 --category rock", 1, "no table of contents"}, Case{"--disc 5 --category rock", 1, "no disc 5"},
        Case{"--disc 1 --category rock --email 'a@b\r\nSubmit-Mode: submit'", 1, "正しくない"},
        Case{"--disc 1 --category pop", 2, ""}, Case{"--disc 1", 2, ""}, Case{"--category rock", 2, ""},
        Case{"--disc 0 --category rock", 2, ""}, Case{"--disc 1 --category rock --really x", 2, ""}}) {
    EXPECT_EQ(Tool(c.args), c.status) << c.args;
    EXPECT_NE(Errors().find(c.says), std::string::npos) << c.args << ": " << Errors();
  }
  // No address: the installation data has none and none is given.
  WriteConfig("", "http://127.0.0.1:" + server.FirstLine() + "/~cddb/submit.cgi");
  EXPECT_EQ(Tool("--disc 1 --category rock"), 1);
  EXPECT_NE(Errors().find("電子メール アドレスが設定されていない"), std::string::npos) << Errors();
  // The log spans all the runs above, so one request from any of them fails the test.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(SubmitCddb, AServerThatCannotBeReachedIsAnError) {
  // Nothing listens on a port that was just found free, so the connection itself fails, unlike a
  // refusal, where there is an answer to print.
  WriteConfig("tester@example.org", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/~cddb/submit.cgi");
  std::string out;
  EXPECT_EQ(Tool("--disc 1 --category rock", &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(Errors().find("接続できません"), std::string::npos) << Errors();
}
