/*
 * Checks and compares barcodes, and builds the MusicBrainz addresses for a release search and for
 * reading one release. A search goes from its fields to a query, which is then escaped into the
 * address; a barcode is first spread over the forms it may be stored under. Nothing here sends a
 * request, and the functions keep no state between calls.
 */
#include "lookup/crunombsearch.h"

#include <algorithm>

#include "lookup/crunocddbprotocol.h"
#include "lookup/irunolookupsource.h"

namespace RUNOBarcode {

// Expects digits only, as each character is used as a number unchecked. For 490123456789 the
// weighted sum is 126, so the digit is 10 - 6 = 4. The outer % 10 turns the 10 that a sum ending
// in 0 would give into 0.
char CheckDigit(std::string_view body) {
  int sum = 0;
  int weight = 3;
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = weight == 3 ? 1 : 3;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::optional<std::string> Check(std::string_view text, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<std::string> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c != ' ' && c != '-')
      return refuse("バーコード「" + std::string(text) + "」には数字以外の文字があります。");
  }
  // The length is settled before the check digit is split off, so `digits` is never empty below.
  if (digits.size() != 8 && digits.size() != 12 && digits.size() != 13)
    return refuse("バーコード「" + std::string(text) +
                  "」の桁数が合いません。EAN-13・JAN は 13 桁、UPC-A は 12 桁、短縮 JAN は 8 桁です。");
  const char expected = CheckDigit(std::string_view(digits).substr(0, digits.size() - 1));
  if (digits.back() != expected)
    return refuse("バーコード「" + std::string(text) + "」のチェック数字が合いません (最後の桁は " +
                  std::string(1, expected) + " のはずです)。読み取り直すか、打ち間違いを確かめてください。");
  return digits;
}

namespace {
// The digits of a barcode as an EAN-13 (a UPC-A with its leading 0); empty for no barcode.
std::string Normal(std::string_view text) {
  // Neither length nor check digit is tested here, so Same also compares numbers that Check would
  // refuse.
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c != ' ' && c != '-')
      return {};
  }
  return digits.size() == 12 ? "0" + digits : digits;
}
}  // namespace

bool Same(std::string_view a, std::string_view b) {
  const std::string x = Normal(a);
  // Two texts without a barcode both normalize to empty, and must not count as equal.
  return !x.empty() && x == Normal(b);
}

std::vector<std::string> Forms(const std::string& digits) {
  // The form given comes first. An 8-digit code, or a 13-digit one not starting with 0, has a
  // single form.
  if (digits.size() == 12) return {digits, "0" + digits};
  if (digits.size() == 13 && digits.front() == '0') return {digits, digits.substr(1)};
  return {digits};
}

}  // namespace RUNOBarcode

namespace RUNOMusicBrainzSearch {

std::string Phrase(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unescaped, a quote in a title would end the phrase early and leave the rest to be read as
    // search syntax.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Query(const RUNOLookupSearch& search) {
  std::string query;
  if (!search.barcode.empty()) {
    const std::vector<std::string> forms = RUNOBarcode::Forms(search.barcode);
    for (const std::string& form : forms) query += (query.empty() ? "barcode:" : " OR barcode:") + form;
    // The parentheses make the format:CD added below apply to both forms: (barcode:012345678905 OR
    // barcode:0012345678905) AND format:CD.
    if (forms.size() > 1) query = "(" + query + ")";
  } else if (!search.catalogNumber.empty()) {
    query = "catno:" + Phrase(search.catalogNumber);
  } else {
    query = "release:" + Phrase(search.title);
    if (!search.artist.empty()) query += " AND artist:" + Phrase(search.artist);
  }
  return query + " AND format:CD";
}

namespace {
std::string Base(const std::string& server) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The path brings its own slash, so those ending the server's address are dropped first.
  return base + "/ws/2/release";
}

bool IsReleaseId(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Hex letters must be lower case; an id in capitals is refused.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}
}  // namespace

std::string SearchUrl(const std::string& server, const RUNOLookupSearch& search) {
  return Base(server) + "?query=" + RUNOCddbEscape(Query(search)) + "&limit=" + std::to_string(kLimit) + "&fmt=json";
}

std::string ReleaseUrl(const std::string& server, const std::string& releaseId) {
  // The id goes into the path unescaped, so the check also keeps characters such as / and ? out of
  // the address.
  if (!IsReleaseId(releaseId)) return {};
  return Base(server) + "/" + releaseId +
         "?inc=recordings+artist-credits+aliases+labels+release-groups+genres+discids&fmt=json";
}

}  // namespace RUNOMusicBrainzSearch
