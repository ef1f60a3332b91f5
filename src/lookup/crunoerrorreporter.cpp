/*
 * Turns error numbers, driver errors and CComError into message boxes with a text, a caption, an
 * icon and buttons. The static functions only build a message; the Show functions pass it to the
 * owner and return the pressed button. Messages built here go through one helper, which keeps
 * caption and icon in step.
 */
#include "lookup/crunoerrorreporter.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "disc/ccomerror.h"

namespace {

constexpr const char* kGeneric = "エラーが発生しました。";

// The caption follows the icon: a report that says how things are is "情報", every failure
// "エラー" with the warning icon.
RUNOMessage Make(std::string text, RUNOMessage::Icon icon, RUNOMessage::Buttons buttons = RUNOMessage::buttonsOK) {
  RUNOMessage m;
  m.caption = icon == RUNOMessage::iconInformation ? "情報" : "エラー";
  // The stop icon is only a request: it is shown as the exclamation icon, so no message leaves
  // here with it.
  if (icon == RUNOMessage::iconStop) icon = RUNOMessage::iconExclamation;
  m.text = std::move(text);
  m.icon = icon;
  m.buttons = buttons;
  return m;
}

}  // namespace

RUNOMessage CRUNOErrorReporter::ErrorMessage(std::uint32_t code) {
  using M = RUNOMessage;
  // Codes 21 and 31 to 34 get the general text here, since their sentences need a driver number
  // and are built in MciErrorMessage.
  switch (code) {
    case 11:
      return Make("CDDB Control が貼り付けられていません。", M::iconExclamation);
    case 12:
      return Make("IUnknown のインターフェイスポインタの取得に失敗しました。", M::iconExclamation);
    case 13:
      return Make("CDDB コントロールのインターフェイスの取得に失敗しました。", M::iconExclamation);
    case 22:
      return Make("CD-ROM ドライブが見つかりません。", M::iconExclamation);
    case 23:
      return Make("Audio CD 情報が利用できません。\nメディアを確認してください。", M::iconExclamation);
    case 35:
      return Make("該当するディスク情報が見つかりませんでした。", M::iconInformation);
    case 36:
      return Make("関数が予期しないエラーを返しました。", M::iconStop);
    // The one report that asks something: its caller has to look at the returned button.
    case 41:
      return Make("データは更新されています。\nCDDB サーバ上のデータを更新しますか？", M::iconInformation,
                  M::buttonsOKCancel);
    default:
      return Make(kGeneric, M::iconStop);
  }
}

RUNOMessage CRUNOErrorReporter::MciErrorMessage(std::uint32_t code, std::uint32_t mciError) {
  using M = RUNOMessage;
  // Every case that reaches the formatting below has set this; an unknown code returns before it.
  const char* format = nullptr;
  M::Icon icon = M::iconStop;
  switch (code) {
    case 21:
      format =
          "オーディオデバイスを開けません。ドライブにオーディオ CD が入っているか確認してください。\n(MCI エラー: %d)";
      icon = M::iconExclamation;
      break;
    case 31:
      format = "ディスク情報の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: %d)";
      break;
    case 32:
      format = "トラック数の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: %d)";
      break;
    case 33:
      format = "トラック情報の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: %d)";
      break;
    case 34:
      format = "トラック長の取得に失敗しました。ディスクを入れ直して、もう一度取得してください。\n(MCI エラー: %d)";
      break;
    default:
      return Make(kGeneric, M::iconStop);
  }
  // Must hold the longest sentence in bytes, not characters: a kana or kanji takes three in UTF-8,
  // and snprintf cuts what does not fit.
  char buf[256];
  std::snprintf(buf, sizeof buf, format, static_cast<int>(mciError));
  return Make(buf, icon);
}

RUNOMessage CRUNOErrorReporter::ComErrorMessage(const CComError& error) {
  // The description that came with this error goes first; the general text of its code stands in
  // when that is empty.
  const std::string& text = error.Description().empty() ? error.ErrorMessage() : error.Description();
  // Eight hex digits and the end mark fit: 0x80004005 is shown as "80004005".
  char code[16];
  std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(error.Error()));
  // The code goes after a sentence that says what happened; a text of the system's table that
  // is no Japanese sentence (an English fallback) gets one before it.
  const bool japanese =
      std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // One byte of 0x80 or above counts as Japanese, so only a pure ASCII text is put in brackets
  // after the general sentence.
  const std::string sentence =
      japanese ? text : "処理を完了できませんでした。もう一度操作してください。\n(" + text + ")";
  return Make(sentence + "\n(COM エラー " + code + ")", RUNOMessage::iconStop);
}

int CRUNOErrorReporter::Show(const RUNOMessage& message) const {
  // Without an owner nothing is shown and the answer is OK, which for the question of code 41
  // means consent.
  return m_pOwner ? m_pOwner->ShowMessage(message) : answerOK;
}

int CRUNOErrorReporter::ShowError(std::uint32_t code) const { return Show(ErrorMessage(code)); }

int CRUNOErrorReporter::ShowMciError(std::uint32_t code, std::uint32_t mciError) const {
  return Show(MciErrorMessage(code, mciError));
}

int CRUNOErrorReporter::ShowComError(const CComError& error) const { return Show(ComErrorMessage(error)); }

int CRUNOErrorReporter::ShowImageError(const std::string& text) const {
  return Show(Make("ディスク イメージを開けません。\n" + text, RUNOMessage::iconStop));
}
