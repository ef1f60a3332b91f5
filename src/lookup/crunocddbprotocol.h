#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lookup/irunocddbcontrol.h"

// The text side of the CDDB protocol over HTTP, without a network: the request address of
// a command and the reading of a reply. The control, the tests and the fuzzer share them.

// One reply of cddb.cgi: the status line and, for the multi-line replies, the lines after
// it up to the closing ".".
struct RUNOCddbReply {
  int code = 0;                    // the three-digit status code
  std::string status;              // the first line, without its line end
  std::vector<std::string> lines;  // the lines after it, up to the closing "."
  bool terminated = false;         // the closing "." was there
};

// Reads a reply body (lines ending in LF or CRLF). Throws CComError RUNO_E_CDDB_REPLY when
// the first line does not begin with a status code.
RUNOCddbReply RUNOParseCddbReply(std::string_view body);

// The address of one command at the server of `info`: cmd (the command's words joined by
// '+'), hello (user, host, client and version, each defaulted when empty) and proto=6,
// every word percent-encoded on its own.
std::string RUNOCddbRequestUrl(const RUNOCddbClientInfo& info, std::string_view command);

// Percent-encoding of everything but letters, digits and "-._~" (RFC 3986 unreserved).
std::string RUNOCddbEscape(std::string_view text);

// A server text as UTF-8 (old entries may be Latin-1), cut to a length a message box holds.
std::string RUNOCddbServerText(std::string_view text);
