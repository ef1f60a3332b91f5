/*
 * Builds the web address that carries a CDDB command and takes the body that comes back apart into
 * a status code and lines. It holds no state between calls: the caller fetches the address and
 * hands the body to the parser. The escaping serves the address builder word by word, and the
 * parser uses the text conversion to quote a reply it rejects.
 */
#include "lookup/crunocddbprotocol.h"

#include "disc/ccomerror.h"
#include "io/crunocodec.h"
#include "runoversion.h"

namespace {

constexpr std::size_t kShownServerText = 200;

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool IsStatusLine(std::string_view s) {
  // `low` is the smallest digit taken, so with the '5' test "210 ok" and "200" pass, while "099",
  // "610" and "2100" fail.
  auto digit = [](char c, char low) { return c >= low && c <= '9'; };
  return s.size() >= 3 && digit(s[0], '1') && s[0] <= '5' && digit(s[1], '0') && digit(s[2], '0') &&
         (s.size() == 3 || s[3] == ' ');
}

}  // namespace

std::string RUNOCddbServerText(std::string_view text) {
  std::string utf8 = RUNOCodec::IsValidUtf8(text) ? std::string(text) : RUNOCodec::Latin1ToUtf8(text);
  if (utf8.size() > kShownServerText) utf8 = utf8.substr(0, kShownServerText) + "…";
  return utf8;
}

RUNOCddbReply RUNOParseCddbReply(std::string_view body) {
  RUNOCddbReply reply;
  std::size_t start = 0;
  bool first = true;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // After a last line without LF this is one past the end, which stops the loop; a final LF adds
    // no empty line.
    start = end + 1;
    if (first) {
      reply.status = line;
      first = false;
      continue;
    }
    // What follows the dot is dropped. A body that ends without it still parses, and only
    // `terminated` tells the caller.
    if (line == ".") {
      reply.terminated = true;
      break;
    }
    reply.lines.emplace_back(line);
  }
  // An empty body leaves the status empty and is rejected here as well.
  if (!IsStatusLine(reply.status))
    throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + RUNOCddbServerText(reply.status));
  reply.code = (reply.status[0] - '0') * 100 + (reply.status[1] - '0') * 10 + (reply.status[2] - '0');
  return reply;
}

std::string RUNOCddbEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so that the shift gives an index from 0 to 15: byte 0xE3 becomes "%E3".
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string RUNOCddbRequestUrl(const RUNOCddbClientInfo& info, std::string_view command) {
  // Each word of the command is escaped on its own; '+' separates them.
  std::string cmd;
  std::size_t start = 0;
  // With `<=` a trailing space still yields a last, empty word.
  while (start <= command.size()) {
    std::size_t space = command.find(' ', start);
    if (space == std::string_view::npos) space = command.size();
    if (start > 0) cmd += '+';
    cmd += RUNOCddbEscape(command.substr(start, space - start));
    start = space + 1;
  }
  auto orDefault = [](const std::string& value, std::string_view fallback) {
    return RUNOCddbEscape(value.empty() ? fallback : std::string_view(value));
  };
  // The user has no fallback and goes in as it is, even when empty.
  const std::string hello = RUNOCddbEscape(info.user) + '+' + orDefault(info.host, "localhost") + '+' +
                            orDefault(info.client, "RUNO") + '+' + orDefault(info.version, RUNO_VERSION_TEXT);
  const char* joint = info.server.find('?') == std::string::npos ? "?" : "&";
  return info.server + joint + "cmd=" + cmd + "&hello=" + hello + "&proto=6";
}
