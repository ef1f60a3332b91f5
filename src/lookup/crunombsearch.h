#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/crunocddbdisc.h"

class CRUNOCddbToc;
struct RUNOLookupSearch;

// The barcodes printed on a CD's case: EAN-13 (JAN in Japan, 45/49...), UPC-A (12 digits,
// also written as an EAN-13 with a leading 0) and EAN-8 (the short JAN).
namespace RUNOBarcode {

// The digits of `text` (spaces and hyphens between them dropped) when they are a barcode
// whose check digit is right; none otherwise, with the reason in `why` (Japanese, for the
// user).
std::optional<std::string> Check(std::string_view text, std::string* why = nullptr);
// The check digit the digits before it call for (the GTIN rule: weights 3 and 1 from the
// right).
char CheckDigit(std::string_view body);
// The forms one barcode is stored under: a UPC-A and its EAN-13 with a leading 0.
std::vector<std::string> Forms(const std::string& digits);
// True when two texts name the same barcode: their digits (spaces and hyphens dropped) are
// equal, a UPC-A equal to its EAN-13 with a leading 0. Texts with other characters, or
// without digits, are no barcode and never the same.
bool Same(std::string_view a, std::string_view b);

}  // namespace RUNOBarcode

// The MusicBrainz release search: the query of a search, its address, and the mapping of its
// reply onto candidates (not yet complete: the chosen one is read in full by its release id).
namespace RUNOMusicBrainzSearch {

// The most releases one search lists.
inline constexpr int kLimit = 25;

// A text as one phrase of the search syntax: in double quotes, with the quote and the
// backslash escaped by a backslash.
std::string Phrase(std::string_view text);
// The query of a search: by barcode (every form), else catalogue number, else title (and
// artist), always of CD releases.
std::string Query(const RUNOLookupSearch& search);
// "<server>/ws/2/release?query=<query>&limit=25&fmt=json".
std::string SearchUrl(const std::string& server, const RUNOLookupSearch& search);
// "<server>/ws/2/release/<id>?inc=...+discids&fmt=json"; empty for an id that is not one.
std::string ReleaseUrl(const std::string& server, const std::string& releaseId);

// Maps a search reply onto candidates, one per CD medium of each release: with a table of
// contents only the media of its track count. A candidate of a barcode search is an exact
// match (the barcode names the release), others close ones. None when the text is not a
// search reply.
std::optional<std::vector<CRUNOCddbDiscPtr>> ParseReply(std::string_view json, const RUNOLookupSearch& search,
                                                        const CRUNOCddbToc& toc);

}  // namespace RUNOMusicBrainzSearch
