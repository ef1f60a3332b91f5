#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// Result codes of the CDDB control's own failures. Each has a Japanese text of its own
// (RUNOSystemMessageText), used when an error carries no description.
enum : std::uint32_t {
  RUNO_E_FAIL = 0x80004005,           // unspecified failure
  RUNO_E_ABORT = 0x80004004,          // the call was cancelled
  RUNO_E_CDDB_CONFIG = 0x80040301,    // installation data missing or incomplete
  RUNO_E_CDDB_HELLO = 0x80040302,     // the server refused our hello (e-mail address)
  RUNO_E_CDDB_CONNECT = 0x80040303,   // the CDDB server cannot be reached
  RUNO_E_CDDB_PROXY = 0x80040304,     // the proxy refused the connection or the credentials
  RUNO_E_CDDB_TIMEOUT = 0x80040305,   // no answer within the time bound
  RUNO_E_CDDB_REPLY = 0x80040306,     // the reply is not a valid CDDB reply (or cut off)
  RUNO_E_CDDB_SERVER = 0x80040307,    // the server answered with an error code
  RUNO_E_CDDB_NOTFOUND = 0x80040308,  // the entry asked for does not exist
  RUNO_E_CDDB_BADTOC = 0x80040309,    // the table of contents text is malformed
  RUNO_E_CDDB_NOTREADY = 0x8004030A,  // the control did not become ready
};

// The system's message text for a result code, or none. Texts may end with a line break,
// as the system's message table gives them.
std::optional<std::string> RUNOSystemMessageText(std::uint32_t hr);

// A failed call into the CDDB control: a result code and an optional description
// (UTF-8). The message text is derived from the code once, when first asked for.
class CComError final : public std::runtime_error {
 public:
  explicit CComError(std::uint32_t hr, std::string description = {});

  std::uint32_t Error() const { return m_hr; }
  const std::string& Description() const { return m_strDescription; }
  // The system's text for the code without its final line break, or the fallback
  // "IDispatch error #%d" / "Unknown error 0x%0lX".
  const std::string& ErrorMessage() const;

 private:
  std::uint32_t m_hr;
  std::string m_strDescription;
  mutable std::optional<std::string> m_strMessage;
};
