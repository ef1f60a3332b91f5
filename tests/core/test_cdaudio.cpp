// The CD access over libcdio on generated images, and the disc reading steps.

#include <cdio/cdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "catalogue/crunodisc.h"
#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"

namespace {

// A CD access answering from a script, counting the commands it receives.
class CScriptedCdAudio final : public IRUNOCdAudio {
 public:
  // The decimal form of 0x10007803, the freedb id of the offsets in toc, so the default script
  // describes one consistent disc.
  std::string identity = "268466179";
  int trackCount = 3;
  // At 75 frames a second these are 30, 40 and 50 seconds. Added up from offset 150 they give the
  // 2400, 5400 and 9150 of toc, so a change here needs one there too.
  std::vector<std::uint32_t> lengths = {RUNOPackMsf(2250), RUNOPackMsf(3000), RUNOPackMsf(3750)};
  // Tracks count from 1, so 0 means that no track fails.
  int failAtTrack = 0;
  std::uint32_t openError = 0, identityError = 0, tracksError = 0, formatError = 0;
  std::string toc = "150 2400 5400 9150";
  int commands = 0, opens = 0, closes = 0;
  bool open = false;

  // A refused open is still counted in commands and opens, but leaves open false, so GetDeviceId
  // keeps answering 0.
  std::uint32_t Open(const std::string&) override {
    ++commands, ++opens;
    if (openError) return openError;
    open = true;
    return 0;
  }
  std::uint32_t GetDeviceId() const override { return open ? 7 : 0; }
  std::uint32_t GetMediaIdentity(char* buffer, std::size_t size) override {
    ++commands;
    if (identityError) return identityError;
    std::strncpy(buffer, identity.c_str(), size - 1);
    return 0;
  }
  // The count is written even when an error is returned, so a caller has to go by the return value
  // and not by the number.
  std::uint32_t GetNumberOfTracks(int& count) override {
    ++commands;
    count = trackCount;
    return tracksError;
  }
  std::uint32_t SetTimeFormatMsf() override { return ++commands, formatError; }
  // The scripted failure is checked before the length is looked up. A test that raises trackCount
  // must lengthen lengths as well, because at() throws for a track without an entry.
  std::uint32_t GetTrackLength(int track, std::uint32_t& msf) override {
    ++commands;
    if (track == failAtTrack) return MCIERR_OUTOFRANGE;
    msf = lengths.at(static_cast<std::size_t>(track - 1));
    return 0;
  }
  std::uint32_t Close() override {
    ++commands, ++closes;
    open = false;
    return 0;
  }
  // There is no error code here: an empty text is how a failed read shows itself.
  std::string ReadTableOfContents() override { return ++commands, toc; }
};

// Holds what a fetch works on. The disc outlives the fetch made in Read, so a test can fill it
// beforehand and examine it afterwards.
struct Reading {
  CRecordingReporter reporter;
  CRUNOCddbControl control;
  RUNOCddbSettings settings;
  CRUNODisc disc;

  bool Read(IRUNOCdAudio& cd) {
    CRUNOCddbFetch fetch(&reporter, cd);
    fetch.SetControl(&control);
    // Replaces whatever drive the test had set. That does no harm with the scripted device, which
    // ignores the name given to Open.
    settings.drive = "/dev/cdrom";
    fetch.SetSettings(&settings);
    fetch.SetDisc(&disc);
    const bool ok = fetch.ReadCdInfo();
    // ReadCdInfo leaves the device open, so the close belongs here, after failures too. When
    // nothing was opened this sends no Close, which the tests counting closes and commands rely
    // on.
    fetch.CloseDevice();
    return ok;
  }
  std::vector<std::string> Times() {
    std::vector<std::string> times;
    // The loop has no step of its own: GetNext returns the track at pos and moves pos on.
    for (auto pos = disc.GetFirstTrackPosition(); pos;) {
      CRUNOTrack* t = disc.GetNext(pos);
      times.push_back(t->GetIndex() + "=" + t->GetTime());
    }
    return times;
  }
};

}  // namespace

TEST(CdAudio, ReadsACueImageThroughLibcdio) {
  CTempDir dir;
  // 30 s, 40 s, 50 s 12 frames: offsets 150 2400 5400, lead-out 9162.
  const std::string cue = WriteAudioImage(dir, "x", {2250, 3000, 3762});
  CCdAudio cd;
  ASSERT_EQ(cd.Open(cue), 0u);
  EXPECT_NE(cd.GetDeviceId(), 0u);
  char identity[16] = {};
  ASSERT_EQ(cd.GetMediaIdentity(identity, sizeof identity), 0u);
  // The identity is the disc id as decimal text. The 12 extra frames do not alter it, since the id
  // counts whole seconds: 9162 / 75 is 122, just as for 9150.
  EXPECT_STREQ(identity, std::to_string(0x10007803u).c_str());
  int count = 0;
  ASSERT_EQ(cd.GetNumberOfTracks(count), 0u);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(cd.SetTimeFormatMsf(), 0u);
  std::uint32_t msf = 0;
  ASSERT_EQ(cd.GetTrackLength(3, msf), 0u);
  // Minutes are in the low byte, seconds in the next and frames in the third: 3762 frames are 50 *
  // 75 + 12, hence 0:50 and 12 frames.
  EXPECT_EQ(msf, 0u | (50u << 8) | (12u << 16));
  EXPECT_EQ(cd.GetTrackLength(4, msf), MCIERR_OUTOFRANGE);
  EXPECT_EQ(cd.ReadTableOfContents(), "150 2400 5400 9162");
  EXPECT_EQ(cd.Close(), 0u);
  // After the first Close there is no device any more, so a second Close and any query are refused
  // with the same error.
  EXPECT_EQ(cd.Close(), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(cd.GetNumberOfTracks(count), MCIERR_INVALID_DEVICE_ID);
}

TEST(ReadDisc, OneReadGivesEverythingTheDiscHas) {
  CTempDir dir;
  // An enhanced CD: three audio tracks, a data session, a catalogue number and CD-Text lines.
  std::string cue = WriteAudioImage(dir, "enhanced", {14850, 15000, 26400, 3600});
  std::string sheet = ReadFileBytes(cue);
  // 14 is the length of the text replaced. The sector size stays 2352 bytes, so the image file
  // still fits and the offsets do not move. If the text were missing, replace would throw on npos
  // and the test would stop here.
  sheet.replace(sheet.find("TRACK 04 AUDIO"), 14, "TRACK 04 MODE1/2352");
  // Both lines go in front of the first TRACK, where a cue sheet's title applies to the whole disc
  // and not to one track.
  WriteFileBytes(cue, "CATALOG 4988006123456\nTITLE \"Album\"\n" + sheet);
  const RUNODiscRead read = RUNOReadDisc(cue);
  ASSERT_TRUE(read.Ok());
  const RUNODiscInfo& info = read.info;
  ASSERT_TRUE(info.HasToc());
  // The data track is listed like the others: 56400 is its start and 60000, 3600 frames later, the
  // lead-out.
  EXPECT_EQ(info.toc.Text(), "150 15000 30000 56400 60000");
  EXPECT_EQ(info.freedbId, info.toc.GetDiscIdText());
  EXPECT_TRUE(info.lastTrackData);
  // The MusicBrainz id is that of the audio tracks.
  EXPECT_EQ(info.mbDiscId, "ohhlX44vA82K1SAvWfO52oJ_ZxQ-");
  EXPECT_EQ(info.GetCatalogueNumber(), "4988006123456");
  ASSERT_FALSE(info.cdText.blocks.empty());
  EXPECT_EQ(info.cdText.blocks.front().title, "Album");
  // CCdAudio answers its commands from that read.
  CCdAudio cd;
  ASSERT_EQ(cd.Open(cue), 0u);
  ASSERT_TRUE(cd.GetDiscInfo());
  EXPECT_EQ(cd.GetDiscInfo()->mbDiscId, info.mbDiscId);
  EXPECT_EQ(cd.ReadCdText().catalogue, "4988006123456");
  // A second Open is refused while the device is open and does not disturb it: the Close below
  // still succeeds.
  EXPECT_EQ(cd.Open(cue), MCIERR_DEVICE_OPEN);
  EXPECT_EQ(cd.Close(), 0u);
  EXPECT_FALSE(cd.GetDiscInfo());
  // A drive that cannot be opened is an error, not a disc.
  EXPECT_EQ(RUNOReadDisc(dir.File("missing.cue")).error, MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(RUNOReadDisc("").error, MCIERR_INVALID_DEVICE_NAME);
}

TEST(CdAudio, ListsTheDrivesLibcdioFindsSortedAndOnce) {
  std::vector<std::string> expected;
  RUNOQuietCdio();
  // The expected list comes from libcdio itself, so the test also holds on a machine without a
  // drive, where both lists are empty.
  if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
    for (char** device = devices; *device != nullptr; ++device) expected.emplace_back(*device);
    cdio_free_device_list(devices);
  }
  std::sort(expected.begin(), expected.end());
  // unique drops only equal neighbours, so the sort has to come first.
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  const std::vector<std::string> drives = CCdAudio::ListDrives();
  EXPECT_EQ(drives, expected);
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
  EXPECT_EQ(std::adjacent_find(drives.begin(), drives.end()), drives.end());
}

TEST(CdAudio, ADriveThatCannotBeOpenedGives263) {
  CTempDir dir;
  CCdAudio cd;
  EXPECT_EQ(cd.Open(dir.File("missing.cue")), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(cd.Open(""), MCIERR_INVALID_DEVICE_NAME);
  // A folder, or a file that is no disc image: libcdio's complaint must not end the process.
  EXPECT_EQ(cd.Open(dir.Path()), MCIERR_INVALID_DEVICE_NAME);
  WriteFileBytes(dir.File("notes.txt"), "not a disc");
  EXPECT_EQ(cd.Open(dir.File("notes.txt")), MCIERR_INVALID_DEVICE_NAME);
  // The failed attempts leave nothing open. That is also why each new Open above gets the name
  // error and not MCIERR_DEVICE_OPEN.
  EXPECT_EQ(cd.GetDeviceId(), 0u);
}

TEST(ReadCdInfo, FillsIdentityTracksAndTocFromAnImage) {
  CTempDir dir;
  const std::string cue = WriteAudioImage(dir, "x", {2250, 3000, 3750});
  CCdAudio cd;
  Reading r;
  // The fetch is wired by hand in this test because Reading::Read would overwrite the drive with
  // its own.
  r.settings.drive = cue;
  CRUNOCddbFetch fetch(&r.reporter, cd);
  fetch.SetControl(&r.control);
  fetch.SetSettings(&r.settings);
  fetch.SetDisc(&r.disc);
  ASSERT_TRUE(fetch.ReadCdInfo());
  EXPECT_TRUE(fetch.IsDeviceOpen());
  fetch.CloseDevice();
  EXPECT_FALSE(fetch.IsDeviceOpen());
  EXPECT_EQ(r.disc.GetMediaId(), "10007803");
  EXPECT_EQ(r.disc.GetToc(), "150 2400 5400 9150");
  EXPECT_EQ(r.Times(), (std::vector<std::string>{"1=00:30", "2=00:40", "3=00:50"}));
  EXPECT_TRUE(r.reporter.Messages().empty());
}

TEST(ReadCdInfo, StoredIdentityAndTocSendNoDeviceCommand) {
  CScriptedCdAudio cd;
  Reading r;
  // With an identity and a table of contents already on the disc there is nothing left to ask, so
  // the device is not even opened.
  r.disc.SetMediaId("abc");
  r.disc.SetToc("150 300");
  EXPECT_TRUE(r.Read(cd));
  EXPECT_EQ(cd.commands, 0);
  EXPECT_EQ(r.disc.GetToc(), "150 300");
}

TEST(ReadCdInfo, StoredIdentityOpensOnlyForTheToc) {
  CScriptedCdAudio cd;
  Reading r;
  r.disc.SetMediaId("1");
  // A stored identity means the track list is kept. Rereading it would replace this single track
  // with the three of the script.
  auto keep = std::make_unique<CRUNOTrack>();
  keep->SetTitle("kept");
  r.disc.AddTrack(std::move(keep));
  EXPECT_TRUE(r.Read(cd));
  EXPECT_EQ(cd.opens, 1);
  EXPECT_EQ(cd.closes, 1);
  EXPECT_EQ(cd.commands, 3);  // open, table of contents, close
  EXPECT_EQ(r.disc.GetTrackCount(), 1u);
  EXPECT_EQ(r.disc.GetToc(), "150 2400 5400 9150");
}

TEST(ReadCdInfo, StoredTocRereadsTracksWithoutAskingForAToc) {
  CScriptedCdAudio cd;
  cd.toc = "";  // asking would fail
  Reading r;
  r.disc.SetToc("150 2400 5400 9150");
  EXPECT_TRUE(r.Read(cd));
  EXPECT_EQ(r.disc.GetMediaId(), "10007803");
  EXPECT_EQ(r.disc.GetTrackCount(), 3u);
  EXPECT_TRUE(r.reporter.Messages().empty());
}

struct IdentityCase {
  const char* text;
  const char* mediaId;
};
class ReadCdInfoIdentity : public ::testing::TestWithParam<IdentityCase> {};

// The identity text is read as a decimal number, cut to 32 bits and stored as lowercase hex
// without leading zeros.
TEST_P(ReadCdInfoIdentity, ConvertsLikeTheCLibrary) {
  CScriptedCdAudio cd;
  cd.identity = GetParam().text;
  Reading r;
  EXPECT_TRUE(r.Read(cd));
  EXPECT_EQ(r.disc.GetMediaId(), GetParam().mediaId);
}

// Text without digits gives 0, leading blanks and a sign are accepted, and reading stops at the
// first other character. 4294967297 is 2^32 + 1 and wraps to 1, while 3037674764 lies above the
// signed range and must not be clamped.
INSTANTIATE_TEST_SUITE_P(Texts, ReadCdInfoIdentity,
                         ::testing::Values(IdentityCase{"255", "ff"}, IdentityCase{"abc", "0"},
                                           IdentityCase{"-1", "ffffffff"}, IdentityCase{"  +16x", "10"},
                                           IdentityCase{"4294967297", "1"}, IdentityCase{"3037674764", "b50f3d0c"}));

TEST(ReadCdInfo, ZeroTracksEmptiesTheListAndStillReadsTheToc) {
  CScriptedCdAudio cd;
  cd.trackCount = 0;
  Reading r;
  r.disc.AddTrack(std::make_unique<CRUNOTrack>());
  EXPECT_TRUE(r.Read(cd));
  EXPECT_EQ(r.disc.GetTrackCount(), 0u);
  EXPECT_EQ(r.disc.GetToc(), "150 2400 5400 9150");
}

TEST(ReadCdInfo, LongTracksKeepAllMinuteDigitsAndDropFrames) {
  CScriptedCdAudio cd;
  cd.trackCount = 3;
  // 74 frames are almost a second, yet 72:05 is not rounded up. Minutes are padded to two digits
  // but may take three, and are not turned into hours.
  cd.lengths = {72u | (5u << 8) | (74u << 16), 100u | (5u << 8), 4u | (7u << 8) | (60u << 16)};
  Reading r;
  EXPECT_TRUE(r.Read(cd));
  EXPECT_EQ(r.Times(), (std::vector<std::string>{"1=72:05", "2=100:05", "3=04:07"}));
}

TEST(ReadCdInfo, AFailureAtTrackFiveKeepsTracksOneToFour) {
  CScriptedCdAudio cd;
  cd.trackCount = 12;
  cd.lengths.assign(12, RUNOPackMsf(4500));
  cd.failAtTrack = 5;
  Reading r;
  EXPECT_FALSE(r.Read(cd));
  EXPECT_EQ(r.disc.GetTrackCount(), 4u);
  // The identity is stored before the tracks are read and the table of contents after them, so a
  // failure in between leaves the first set and the second empty.
  EXPECT_EQ(r.disc.GetMediaId(), "10007803");
  EXPECT_TRUE(r.disc.GetToc().empty());
  ASSERT_EQ(r.reporter.Messages().size(), 1u);
  EXPECT_EQ(r.reporter.Messages()[0].text,
            "トラック長の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 282)");
  EXPECT_EQ(cd.closes, 1);
}

struct FailureCase {
  const char* name;
  // Points to the error field of the script that the case sets, so one test body serves four
  // commands.
  std::uint32_t CScriptedCdAudio::*error;
  const char* text;
  // 0 when the open itself fails, as there is nothing to close, and 1 once the device was open.
  int closes;
};
class ReadCdInfoFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReadCdInfoFailure, ReportsTheCommandAndItsNumber) {
  CScriptedCdAudio cd;
  // The call and the member access bind before .*, so this sets the field of cd that the case
  // names.
  cd.*GetParam().error = MCIERR_DEVICE_NOT_READY;
  Reading r;
  EXPECT_FALSE(r.Read(cd));
  ASSERT_EQ(r.reporter.Messages().size(), 1u);
  EXPECT_EQ(r.reporter.Messages()[0].text, GetParam().text);
  EXPECT_EQ(cd.closes, GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ReadCdInfoFailure,
    ::testing::Values(
        FailureCase{"open", &CScriptedCdAudio::openError,
                    "オーディオデバイスを開けません。ドライブにオーディオ CD が入っているか確認してください。\n(MCI "
                    "エラー: 276)",
                    0},
        FailureCase{
            "identity", &CScriptedCdAudio::identityError,
            "ディスク情報の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 276)", 1},
        FailureCase{
            "tracks", &CScriptedCdAudio::tracksError,
            "トラック数の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 276)", 1},
        FailureCase{
            "format", &CScriptedCdAudio::formatError,
            "トラック情報の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 276)",
            1}),
    [](const auto& row) { return std::string(row.param.name); });

// The message carries no MCI number, unlike the other failures, because the device returns a text
// here and no error code.
TEST(ReadCdInfo, AnEmptyTocIsReport23) {
  CScriptedCdAudio cd;
  cd.toc = "";
  Reading r;
  EXPECT_FALSE(r.Read(cd));
  ASSERT_EQ(r.reporter.Messages().size(), 1u);
  EXPECT_EQ(r.reporter.Messages()[0].text, "Audio CD 情報が利用できません。\nメディアを確認してください。");
  EXPECT_TRUE(r.disc.GetToc().empty());
  EXPECT_EQ(cd.closes, 1);
}

struct TocCase {
  const char* toc;
  const char* discid;
  std::uint32_t seconds;
};
class CddbToc : public ::testing::TestWithParam<TocCase> {};

// Text must give back the parsed string unchanged, and GetSeconds is the lead-out in whole
// seconds, counted from frame 0.
TEST_P(CddbToc, GivesTheFreedbDiscId) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(GetParam().toc);
  EXPECT_EQ(toc.GetDiscIdText(), GetParam().discid);
  EXPECT_EQ(toc.GetSeconds(), GetParam().seconds);
  EXPECT_EQ(toc.Text(), GetParam().toc);
}

// For the second row the starts are 2, 133, 266 and 400 seconds. Their digits add up to 27, or 1b,
// the length 533 - 2 = 531 is 0213, and 04 is the number of tracks.
INSTANTIATE_TEST_SUITE_P(Known, CddbToc,
                         ::testing::Values(TocCase{"150 2400 5400 9150", "10007803", 122},
                                           TocCase{"150 10000 20000 30000 40000", "1b021304", 533},
                                           TocCase{"150 21052 41257 300000", "160f9e03", 4000},
                                           TocCase{"182 300", "02000201", 4}));

// A valid text has at least one track and a lead-out, single spaces with none at the ends, and
// strictly rising unsigned numbers that fit their type.
TEST(CddbToc, RejectsMalformedTexts) {
  for (const char* bad : {"", "150", "150  300", " 150 300", "150 300 ", "150 x 300", "300 150", "150 150 300",
                          "150 99999999999", "-150 300"}) {
    try {
      CRUNOCddbToc::Parse(bad);
      // Does not end the test, so the remaining texts are still tried. The quotes make leading and
      // trailing spaces visible in the message.
      ADD_FAILURE() << "accepted \"" << bad << '"';
    } catch (const CComError& e) {
      EXPECT_EQ(e.Error(), RUNO_E_CDDB_BADTOC) << bad;
    }
  }
}
