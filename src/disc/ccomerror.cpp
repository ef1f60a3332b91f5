/*
 * Gives a failed call two texts. The one passed to std::runtime_error is fixed at construction:
 * the description, or the code in hex when that is empty. ErrorMessage ignores the description,
 * looks the code up through RUNOSystemMessageText on its first call and keeps the result for later
 * calls.
 */
#include "disc/ccomerror.h"

#include <cstdio>

namespace {

std::string WhatOf(std::uint32_t hr, const std::string& description) {
  if (!description.empty()) return description;
  char buf[32];
  std::snprintf(buf, sizeof buf, "COM error 0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace

std::optional<std::string> RUNOSystemMessageText(std::uint32_t hr) {
  struct Entry {
    std::uint32_t hr;
    const char* text;
  };
  static constexpr Entry kTexts[] = {
      {0x80004001, "実装されていません\r\n"},
      {0x80004003, "無効なポインターです\r\n"},
      {RUNO_E_ABORT, "操作は中止されました\r\n"},
      {RUNO_E_FAIL, "エラーを特定できません\r\n"},
      {0x8000FFFF, "致命的なエラーです\r\n"},
      {0x8007000E, "この操作を完了するのに十分な記憶域がありません。\r\n"},
      {0x80070057, "パラメーターが間違っています。\r\n"},
      {RUNO_E_CDDB_CONFIG, "CDDB のインストール データが見つからないか、不完全です。"},
      {RUNO_E_CDDB_HELLO,
       "CDDB サーバがクライアントの電子メール アドレスを受け付けませんでした。\n"
       "オプションの「CD データベース」に有効な電子メール アドレスを設定してください。"},
      {RUNO_E_CDDB_CONNECT, "CDDB サーバに接続できません。"},
      {RUNO_E_CDDB_PROXY, "プロキシ サーバが接続を拒否しました。"},
      {RUNO_E_CDDB_TIMEOUT, "CDDB サーバが時間内に応答しませんでした。"},
      {RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません。"},
      {RUNO_E_CDDB_SERVER, "CDDB サーバがエラーを返しました。"},
      {RUNO_E_CDDB_NOTFOUND, "CDDB サーバにディスク情報がありません。"},
      {RUNO_E_CDDB_BADTOC, "目次 (TOC) の形式が正しくありません。"},
      {RUNO_E_CDDB_NOTREADY, "CDDB コントロールの準備ができませんでした。"},
  };
  for (const Entry& entry : kTexts)
    if (entry.hr == hr) return std::string(entry.text);
  return std::nullopt;
}

// The base class is built first, so WhatOf reads the description before the last initializer moves
// it away.
CComError::CComError(std::uint32_t hr, std::string description)
    : std::runtime_error(WhatOf(hr, description)), m_hr(hr), m_strDescription(std::move(description)) {}

const std::string& CComError::ErrorMessage() const {
  if (m_strMessage) return *m_strMessage;
  if (auto text = RUNOSystemMessageText(m_hr)) {
    std::string& t = *text;
    // Only one final line break goes, CR LF or a lone LF; breaks inside a text stay.
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0)
      t.resize(t.size() - 2);
    else if (!t.empty() && t.back() == '\n')
      t.pop_back();
    m_strMessage = std::move(t);
  } else {
    char buf[32];  // at most 31 characters
    // Codes from 0x80040201 to 0x8004FFFF are shown as their distance from 0x80040200: 0x80040210
    // gives "IDispatch error #16". 0x80040200 itself would be number 0 and so falls to the
    // "Unknown error" form.
    const unsigned code = (m_hr - 0x200u) & 0xFFFFu;
    if (m_hr >= 0x80040200u && m_hr <= 0x8004FFFFu && code != 0)
      std::snprintf(buf, sizeof buf, "IDispatch error #%d", static_cast<int>(code));
    else
      std::snprintf(buf, sizeof buf, "Unknown error 0x%0lX", static_cast<unsigned long>(m_hr));
    m_strMessage = buf;
  }
  return *m_strMessage;
}
