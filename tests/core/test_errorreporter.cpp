// The CD and CDDB error messages: texts, icons, buttons.

#include <gtest/gtest.h>

#include "disc/ccomerror.h"
#include "lookup/crunoerrorreporter.h"
#include "runotestsupport.h"

namespace {

// One expected message. Rows that leave out the caption get the failure caption, so only the
// information rows name their own.
struct MessageCase {
  std::uint32_t code;
  const char* text;
  RUNOMessage::Icon icon;
  RUNOMessage::Buttons buttons;
  const char* caption = "エラー";  // a failure's caption, shown with the warning icon
};

// Compares the four visible parts and ignores the code, so callers without a numbered error can
// pass any value for it.
void ExpectMessage(const RUNOMessage& m, const MessageCase& c) {
  EXPECT_EQ(m.caption, c.caption);
  EXPECT_EQ(m.text, c.text);
  EXPECT_EQ(m.icon, c.icon);
  EXPECT_EQ(m.buttons, c.buttons);
}

constexpr auto kEx = RUNOMessage::iconExclamation;
constexpr auto kInfo = RUNOMessage::iconInformation;
constexpr auto kOK = RUNOMessage::buttonsOK;

}  // namespace

class NumberedError : public ::testing::TestWithParam<MessageCase> {};

// The reporter shows nothing itself but passes the message to its owner, here a recorder, where
// exactly one must arrive.
TEST_P(NumberedError, ShowsItsTextIconAndButtons) {
  CRecordingReporter owner;
  CRUNOErrorReporter reporter(&owner);
  reporter.ShowError(GetParam().code);
  ASSERT_EQ(owner.Messages().size(), 1u);
  ExpectMessage(owner.Messages()[0], GetParam());
}

// Codes 24 and 21 get the general text here: 21 has a text of its own only when it is reported as
// an MCI error, as the next table shows.
INSTANTIATE_TEST_SUITE_P(
    Codes, NumberedError,
    ::testing::Values(MessageCase{11, "CDDB Control が貼り付けられていません。", kEx, kOK},
                      MessageCase{12, "IUnknown のインターフェイスポインタの取得に失敗しました。", kEx, kOK},
                      MessageCase{13, "CDDB コントロールのインターフェイスの取得に失敗しました。", kEx, kOK},
                      MessageCase{22, "CD-ROM ドライブが見つかりません。", kEx, kOK},
                      MessageCase{23, "Audio CD 情報が利用できません。\nメディアを確認してください。", kEx, kOK},
                      MessageCase{35, "該当するディスク情報が見つかりませんでした。", kInfo, kOK, "情報"},
                      MessageCase{36, "関数が予期しないエラーを返しました。", kEx, kOK},
                      MessageCase{41, "データは更新されています。\nCDDB サーバ上のデータを更新しますか？", kInfo,
                                  RUNOMessage::buttonsOKCancel, "情報"},
                      MessageCase{24, "エラーが発生しました。", kEx, kOK},
                      MessageCase{21, "エラーが発生しました。", kEx, kOK}));

class MciError : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MciError, ShowsTheDriverNumber) {
  CRecordingReporter owner;
  // The driver number is the same for every row. It appears in the texts for 21 and 31 to 34,
  // while 35 falls back to the general text without it.
  CRUNOErrorReporter(&owner).ShowMciError(GetParam().code, 263);
  ASSERT_EQ(owner.Messages().size(), 1u);
  ExpectMessage(owner.Messages()[0], GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MciError,
    ::testing::Values(
        MessageCase{21,
                    "オーディオデバイスを開けません。ドライブにオーディオ CD が入っているか確認してください。\n(MCI "
                    "エラー: 263)",
                    kEx, kOK},
        MessageCase{
            31, "ディスク情報の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 263)",
            kEx, kOK},
        MessageCase{
            32, "トラック数の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 263)",
            kEx, kOK},
        MessageCase{
            33, "トラック情報の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 263)",
            kEx, kOK},
        MessageCase{
            34, "トラック長の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: 263)",
            kEx, kOK},
        MessageCase{35, "エラーが発生しました。", kEx, kOK}));

// An empty description makes the reporter find a text for the code itself; a given one is shown in
// its place.
struct ComCase {
  std::uint32_t hr;
  const char* description;
  const char* text;
};
class ComError : public ::testing::TestWithParam<ComCase> {};

TEST_P(ComError, ShowsCodeAndText) {
  CRecordingReporter owner;
  CRUNOErrorReporter(&owner).ShowComError(CComError(GetParam().hr, GetParam().description));
  ASSERT_EQ(owner.Messages().size(), 1u);
  // The 0 only fills the code field, which the comparison does not read.
  ExpectMessage(owner.Messages()[0], {0, GetParam().text, kEx, kOK});
}

// The IDispatch number is the distance from 0x80040200: 0x80040201 gives 1, and 0x8004FFFF gives
// 65535 - 512 = 65023. The base itself has distance 0 and is shown as an unknown error. The code
// in the last line is lower-case hex without leading zeros, so 0x00000001 appears as 1.
INSTANTIATE_TEST_SUITE_P(
    Codes, ComError,
    ::testing::Values(
        ComCase{0x80040306, "CDDB サーバの応答が正しくありません: x",
                "CDDB サーバの応答が正しくありません: x\n(COM エラー 80040306)"},
        ComCase{0x80004005, "", "エラーを特定できません\n(COM エラー 80004005)"},
        ComCase{0x80070057, "", "パラメーターが間違っています。\n(COM エラー 80070057)"},
        ComCase{0x80040201, "",
                "処理を完了できませんでした。もう一度操作してください。\n(IDispatch error #1)\n(COM エラー 80040201)"},
        ComCase{
            0x8004FFFF, "",
            "処理を完了できませんでした。もう一度操作してください。\n(IDispatch error #65023)\n(COM エラー 8004ffff)"},
        ComCase{0x80040200, "",
                "処理を完了できませんでした。もう一度操作してください。\n(Unknown error 0x80040200)\n(COM エラー "
                "80040200)"},
        ComCase{0x00000001, "",
                "処理を完了できませんでした。もう一度操作してください。\n(Unknown error 0x1)\n(COM エラー 1)"},
        ComCase{RUNO_E_CDDB_CONNECT, "", "CDDB サーバに接続できません。\n(COM エラー 80040303)"},
        ComCase{RUNO_E_ABORT, "", "操作は中止されました\n(COM エラー 80004004)"}));

TEST(ComError, OwnTextsExistForEveryOwnCode) {
  // Walks every value between the two ends, so the codes have to stay consecutive.
  for (std::uint32_t hr = RUNO_E_CDDB_CONFIG; hr <= RUNO_E_CDDB_NOTREADY; ++hr) {
    const CComError e(hr);
    EXPECT_EQ(e.ErrorMessage(), RUNOSystemMessageText(hr).value_or("?")) << std::hex << hr;
    // These codes lie above 0x80040200, so one without its own text could fall back to a bare
    // number: 0x80040303 would become IDispatch error #259.
    EXPECT_EQ(e.ErrorMessage().find("IDispatch"), std::string::npos);
  }
}

TEST(ErrorReporter, OnlyQuestion41OffersTwoButtonsAndReturnsTheAnswer) {
  CRecordingReporter owner;
  owner.SetAnswer(answerCancel);
  CRUNOErrorReporter reporter(&owner);
  // The owner's answer must come back unchanged, so both possible answers are tried.
  EXPECT_EQ(reporter.ShowError(41), answerCancel);
  owner.SetAnswer(answerOK);
  EXPECT_EQ(reporter.ShowError(41), answerOK);
  // Asks for the message alone, without showing it, since only the buttons matter here.
  for (std::uint32_t code : {11u, 12u, 13u, 22u, 23u, 35u, 36u, 99u})
    EXPECT_EQ(CRUNOErrorReporter::ErrorMessage(code).buttons, kOK) << code;
}
