// The MusicBrainz disc-id submission address of runo-tool submit-url, compared byte for byte
// with the one libdiscid itself builds for the same disc.

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cddbtestsupport.h"
#include "lookup/crunocddbtoc.h"

namespace {

// libdiscid's own address for the audio tracks first..last at `offsets` ending at `leadout`.
std::string LibdiscidUrl(int first, const std::vector<int>& offsets, int leadout) {
  const int last = first + static_cast<int>(offsets.size()) - 1;
  int table[100] = {};
  table[0] = leadout;
  for (std::size_t i = 0; i < offsets.size(); ++i) table[static_cast<std::size_t>(first) + i] = offsets[i];
  DiscId* disc = discid_new();
  std::string url = discid_put(disc, first, last, table) ? discid_get_submission_url(disc) : "refused";
  discid_free(disc);
  return url;
}

// One disc: the track lengths in frames, the first track's number and whether the last track
// is data; or a table of contents text given with --toc.
struct SubmitCase {
  const char* name;
  std::vector<std::uint32_t> frames;
  int first = 1;
  bool data = false;
  const char* toc = nullptr;
};

std::ostream& operator<<(std::ostream& out, const SubmitCase& c) { return out << c.name; }

class SubmitUrl : public ::testing::TestWithParam<SubmitCase> {
 protected:
  // libdiscid's address begins with this server, so the tool is set up with it.
  void SetUp() override { WriteCddbConfig(dir, "http://127.0.0.1:1/", "http://musicbrainz.org"); }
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
      std::snprintf(to, sizeof to, "TRACK %02d %s", n + c.first - 1, c.data && n == count ? "MODE1/2352" : "AUDIO");
      sheet.replace(sheet.find(from), std::strlen(from), to);
    }
    WriteFileBytes(cue, sheet);
    return cue;
  }
  CTempDir dir;
};

}  // namespace

TEST_P(SubmitUrl, IsLibdiscidsAddress) {
  const SubmitCase& c = GetParam();
  std::vector<int> offsets;
  int leadout = 0;
  std::string args;
  if (c.toc) {
    const CRUNOCddbToc toc = CRUNOCddbToc::Parse(c.toc);
    for (std::uint32_t offset : toc.GetOffsets()) offsets.push_back(static_cast<int>(offset));
    leadout = static_cast<int>(toc.GetLeadout());
    args = std::string("--toc '") + c.toc + "'";
  } else {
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

TEST(SubmitUrlTool, TakesTheConfiguredServerAndRefusesBadUsage) {
  CTempDir dir;
  WriteCddbConfig(dir, "http://127.0.0.1:1/", "https://mb.example.org/");
  const std::string tool = std::string(RUNO_TOOL_PATH) + " submit-url ";
  const std::string err = " 2>" + dir.File("err");
  std::string out;
  ASSERT_EQ(RunCommand(tool + "--toc '150 2400 5400 9150'" + err, &out), 0);
  EXPECT_EQ(
      out, "https://mb.example.org/cdtoc/attach?id=DfIO.4YQZ06WY10N5dH3VXE_ATo-&tracks=3&toc=1+3+9150+150+2400+5400\n");
  for (const char* bad : {"", "--toc", "--toc '150 300' --drive x", "--toc '150 300' --toc '150 300'", "--email a"})
    EXPECT_EQ(RunCommand(tool + bad + err, &out), 2) << bad;
  EXPECT_EQ(RunCommand(tool + "--toc '150 x'" + err, &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("目次"), std::string::npos);
  EXPECT_EQ(RunCommand(tool + "--drive " + dir.File("none.cue") + err, &out), 1);
  EXPECT_NE(ReadFileBytes(dir.File("err")).find("(MCI エラー: 263)"), std::string::npos);
}
