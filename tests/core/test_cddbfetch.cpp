// The fetch steps against the test CDDB server, without a window.

#include <gtest/gtest.h>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/crunocddbtoc.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunotakein.h"

namespace {

class CRecordingUI final : public IRUNOFetchChoices {
 public:
  // The number of the candidate to take, counted from 1; 0 means that nothing was chosen.
  int choose = 0;
  int chooseCalls = 0, editorCalls = 0, editorFlags = -1, editorTracks = -1;
  std::string editorToc;
  int ChooseDisc(const CRUNOCddbDiscs&) override { return ++chooseCalls, choose; }
  // Notes the disc as the editor would receive it and leaves it unchanged, yet answers that it was
  // changed, so the fetch goes on as after an edit.
  int EditDisc(CRUNOCddbDisc& disc, int flags) override {
    ++editorCalls;
    editorFlags = flags;
    editorTracks = disc.GetTrackCount();
    editorToc = disc.m_strToc;
    return RUNO_EDIT_CHANGED;
  }
};

class CCountingProgress final : public IRUNOFetchProgress {
 public:
  // A count rather than a flag, so that a second Finish for the same fetch would show up.
  int finished = 0;
  void Finish() override { ++finished; }
};

std::string Utf8(const std::string& cp932) { return RUNOCodec::Cp932ToUtf8(cp932); }

class CddbFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    control.SetClientInfo(TestClientInfo(server.Url()));
    RUNOCddbOptions options;
    options.cacheFolder = cache.Path();
    control.SetOptions(options);
    RUNOWaitForCddb(control);
  }
  // Runs the fetch on `toc` played as the disc in the drive.
  void Fetch(const std::string& toc, IRUNOCddbControl* cddb = nullptr, const std::string& drive = "toc") {
    CRUNOTocCdAudio cd(CRUNOCddbToc::Parse(toc));
    // Null here stands for the fixture's own control. A test that wants no control at all has to
    // call the other overload.
    Fetch(cd, cddb ? cddb : &control, drive);
  }
  void Fetch(IRUNOCdAudio& cd, IRUNOCddbControl* cddb, const std::string& drive) {
    CRUNOCddbFetch fetch(&reporter, cd);
    fetch.SetControl(cddb);
    // The settings, record and progress are passed as pointers, so they are set before the fetch
    // starts and belong to the fixture, which outlives the fetch.
    settings.drive = drive;
    fetch.SetSettings(&settings);
    fetch.SetDisc(&disc);
    fetch.SetProgress(&progress);
    fetch.OnFetchDiscInfo(&ui);
    // Checked after every fetch, including those that end in an error: the drive must not stay
    // open.
    EXPECT_FALSE(fetch.IsDeviceOpen());
    cddbDisc = fetch.GetCddbDisc();
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    // GetNext returns the current track and moves the position on, which is why the loop has no
    // step of its own.
    for (auto pos = disc.GetFirstTrackPosition(); pos;) titles.push_back(Utf8(disc.GetNext(pos)->GetTitle()));
    return titles;
  }
  std::vector<std::string> Texts() {
    return {Utf8(disc.GetTitle()), Utf8(disc.GetArtist()), Utf8(disc.GetGenre()), Utf8(disc.GetLanguage()),
            Utf8(disc.GetLabel()), Utf8(disc.GetYear()),   Utf8(disc.GetNotes())};
  }

  // Declared first because SetUp needs its address; it is also destroyed last, after the control
  // that talks to it.
  CTestCddbServer server;
  CTempDir cache;
  CRUNOCddbControl control;
  CRecordingUI ui;
  CRecordingReporter reporter;
  CCountingProgress progress;
  RUNOCddbSettings settings;
  CRUNODisc disc;
  CRUNOCddbDiscPtr cddbDisc;
};

}  // namespace

TEST_F(CddbFetch, ExactMatchFillsTheRecord) {
  Fetch("150 2400 5400 9150");
  EXPECT_TRUE(reporter.Messages().empty());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"夜明けのアルバム", "テスト・アーティスト", "ロック", "不明", "", "1999",
                                               "Line one\nLine two continued"}));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"First Light", "A Title Split Over Two Lines", "Tab\tand\\backslash"}));
  EXPECT_EQ(disc.GetMediaId(), "10007803");
  EXPECT_EQ(disc.GetToc(), "150 2400 5400 9150");
  auto first = disc.GetFirstTrackPosition();
  ASSERT_TRUE(first);
  // Track 1 runs from frame 150 to 2400, so 2250 frames at 75 per second make 30 seconds.
  EXPECT_EQ(disc.GetNext(first)->GetTime(), "00:30");
  EXPECT_EQ(progress.finished, 1);
  EXPECT_EQ(ui.editorCalls, 0);
}

TEST_F(CddbFetch, SeveralMatchesFetchTheChosenDiscInFull) {
  ui.choose = 2;
  Fetch("150 10000 20000 30000 40000");
  EXPECT_EQ(ui.chooseCalls, 1);
  EXPECT_TRUE(reporter.Messages().empty());
  EXPECT_EQ(Utf8(disc.GetTitle()), "Another Disc");
  EXPECT_EQ(Utf8(disc.GetGenre()), "Shibuya-kei");  // no Japanese name: shown as itself
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Uno", "Dos", "Tres", "Cuatro"}));
  ASSERT_TRUE(cddbDisc);
  EXPECT_TRUE(cddbDisc->m_bComplete);
}

TEST_F(CddbFetch, SeveralMatchesAndNoChoiceIsReport35) {
  ui.choose = 0;
  Fetch("150 10000 20000 30000 40000");
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text, "該当するディスク情報が見つかりませんでした。");
  EXPECT_TRUE(disc.GetTitle().empty());
  // Declining the choice still finishes the progress once, so a waiting display is released.
  EXPECT_EQ(progress.finished, 1);
}

TEST_F(CddbFetch, NoMatchReports35ThenOpensTheEditor) {
  Fetch("150 3000 6000 9000");
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text, "該当するディスク情報が見つかりませんでした。");
  EXPECT_EQ(ui.editorCalls, 1);
  EXPECT_EQ(ui.editorFlags, 2);
  // Three tracks from four offsets: the editor gets an empty disc already shaped by the table of
  // contents.
  EXPECT_EQ(ui.editorTracks, 3);
  EXPECT_EQ(ui.editorToc, "150 3000 6000 9000");
  EXPECT_TRUE(disc.GetTitle().empty());
  // The track records exist although nothing was found, so there are three blank titles rather
  // than an empty list.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"", "", ""}));
  ASSERT_TRUE(cddbDisc);
  EXPECT_TRUE(cddbDisc->m_strCategory.empty());
}

TEST_F(CddbFetch, AServerErrorIsACommonErrorReport) {
  Fetch("150 7000 14000");
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text,
            "CDDB: サーバに接続できませんでした。\nCDDB サーバがエラーを返しました: 402 Server error.\n(COM エラー "
            "80040307)");
  EXPECT_EQ(reporter.Messages()[0].icon, RUNOMessage::iconExclamation);
  EXPECT_EQ(progress.finished, 1);
}

TEST_F(CddbFetch, AStoredTocIsLookedUpWithNoCdInTheDrive) {
  disc.SetMediaId("10007803");
  disc.SetToc("150 2400 5400 9150");
  CTempDir empty;
  CCdAudio cd;
  // The path names a file that is not there, so no disc can be read, but it is not empty: an empty
  // drive name would end the fetch before the stored table of contents is used.
  Fetch(cd, &control, empty.File("no-disc.cue"));
  EXPECT_TRUE(reporter.Messages().empty());
  EXPECT_EQ(Utf8(disc.GetTitle()), "夜明けのアルバム");
}

TEST_F(CddbFetch, ADiscKnownByItsBarcodeAloneIsReadWhenItsCdIsInTheDrive) {
  // Taken in without a drive: an id of its own, no tracks, no TOC. The CD in the drive gives
  // them, and the look-up fills the tracks it made.
  disc.SetMediaId(RUNOTakeInBarcodeMediaId("4988001000011"));
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse("150 2400 5400 9150"));
  Fetch(cd, &control, "toc");
  EXPECT_TRUE(reporter.Messages().empty());
  // The id read from the CD replaces the one made from the barcode.
  EXPECT_EQ(disc.GetMediaId(), "10007803");
  EXPECT_EQ(disc.GetToc(), "150 2400 5400 9150");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"First Light", "A Title Split Over Two Lines", "Tab\tand\\backslash"}));
}

TEST_F(CddbFetch, NoControlOrNoDriveEndsAtOnce) {
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse("150 300"));
  Fetch(cd, nullptr, "toc");  // no control
  disc.SetMediaId("x");
  disc.SetToc("150 300");
  Fetch(cd, &control, "");  // no drive, even with a stored toc
  ASSERT_EQ(reporter.Messages().size(), 2u);
  EXPECT_EQ(reporter.Messages()[0].text, "CDDB コントロールのインターフェイスの取得に失敗しました。");
  EXPECT_EQ(reporter.Messages()[1].text, "CD-ROM ドライブが見つかりません。");
  // Both early ends report an error and still call Finish, one for each of the two fetches.
  EXPECT_EQ(progress.finished, 2);
  EXPECT_EQ(cd.GetDeviceId(), 0u);
}

struct FillCase {
  const char* name;
  // The number of track records already in the disc, each titled "old" so that an untouched one
  // can be recognised.
  int records;
  std::vector<std::string> cddbTracks;
  std::vector<std::string> titles;
};
class FillFromCddbDisc : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillFromCddbDisc, TitlesFollowTheShorterList) {
  CRUNODisc disc;
  for (int i = 0; i < GetParam().records; ++i) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetTitle("old");
    disc.AddTrack(std::move(track));
  }
  CRUNOCddbDisc source;
  source.m_trackTitles = GetParam().cddbTracks;
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse("150 300"));
  CRecordingReporter reporter;
  CRUNOCddbFetch fetch(&reporter, cd);
  fetch.SetDisc(&disc);
  // Filling neither adds nor removes records. With 3 records and the single title "a" the result
  // is a, old, old; with 2 records and three titles, the third title is dropped.
  fetch.FillFromCddbDisc(source);
  std::vector<std::string> titles;
  for (auto pos = disc.GetFirstTrackPosition(); pos;) titles.push_back(disc.GetNext(pos)->GetTitle());
  EXPECT_EQ(titles, GetParam().titles);
  // The source has no genre or language id, and the record gets the word for unknown instead of an
  // empty text.
  EXPECT_EQ(Utf8(disc.GetGenre()), "不明");
  EXPECT_EQ(Utf8(disc.GetLanguage()), "不明");
}

INSTANTIATE_TEST_SUITE_P(Counts, FillFromCddbDisc,
                         ::testing::Values(FillCase{"moreCddbTracks", 2, {"a", "b", "c"}, {"a", "b"}},
                                           FillCase{"fewerCddbTracks", 3, {"a"}, {"a", "old", "old"}},
                                           FillCase{"noRecords", 0, {"a"}, {}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FillFromCddbDiscTexts, ConvertsToCodePage932AndNamesGenreAndLanguage) {
  CRUNODisc disc;
  CRUNOCddbDisc source;
  source.m_strTitle = "①～";
  source.m_strGenreId = "JAZZ";
  source.m_strLanguageId = "ja";
  source.m_strLabel = "レーベル";
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse("150 300"));
  // A null reporter is enough here because filling the record has nothing to report.
  CRUNOCddbFetch fetch(nullptr, cd);
  fetch.SetDisc(&disc);
  fetch.FillFromCddbDisc(source);
  // Compared as bytes: the circled digit is 87 40 and the full-width tilde 81 60, which a
  // comparison after converting back could not prove.
  EXPECT_EQ(disc.GetTitle(), FromHex("87 40 81 60"));
  EXPECT_EQ(Utf8(disc.GetGenre()), "ジャズ");
  EXPECT_EQ(Utf8(disc.GetLanguage()), "日本語");
  EXPECT_EQ(Utf8(disc.GetLabel()), "レーベル");
  // Of these two flags only 0x400 counts as a change of the disc; 0x200 alone does not.
  EXPECT_TRUE(RUNOIsDiscChanged(0x400));
  EXPECT_FALSE(RUNOIsDiscChanged(0x200));
}
