#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/crunocddbtoc.h"
#include "lookup/crunoxmcdwriter.h"

struct RUNOCddbOptions;
struct RUNOHttpRequest;
struct RUNOHttpResult;

// What the MusicBrainz disc-id submission needs to know of a disc beyond its table of
// contents: the real number of its first track and whether its last track is an enhanced
// CD's data session.
struct RUNODiscLayout {
  int firstTrack = 1;
  CRUNOCddbToc toc;  // every track, data included, in frames with the lead-in
  bool lastTrackIsData = false;
};

// The address at which a user attaches a disc id to a MusicBrainz release: the same address
// libdiscid's discid_get_submission_url gives, under the configured server.
namespace RUNOMbSubmission {

// The MusicBrainz disc id of the layout's audio tracks, numbered from its first track.
// Empty when the layout has no audio track or its tracks run past 99.
std::string DiscId(const RUNODiscLayout& layout);
// "<server>/cdtoc/attach?id=<disc id>&tracks=<last audio track>&toc=<first>+<last>+<lead-out>
// +<offset>...": an enhanced CD's data track is left out and its lead-out moved back to 11400
// frames before the data track. Throws CComError RUNO_E_CDDB_BADTOC when no disc id can be
// made of the layout.
std::string SubmissionUrl(const std::string& server, const RUNODiscLayout& layout);
// Reads the layout of the disc in a drive or of a disc image; 0 or the CD access's error
// number (MCIERR_INVALID_DEVICE_NAME: cannot be opened, MCIERR_DEVICE_NOT_READY: no table of
// contents).
std::uint32_t ReadLayout(const std::string& drive, RUNODiscLayout& layout);

}  // namespace RUNOMbSubmission

// Sending an entry to a CDDB server's submit address: an HTTP POST of the xmcd entry with the
// headers the servers read (Category, Discid, User-Email, Submit-Mode, Charset). A test
// submission is checked by the server and then dropped; only a real one enters the database.
namespace RUNOCddbSubmission {

// What the server answered: the status code of its first line, and that line.
struct Answer {
  int status = 0;
  std::string text;
  bool Accepted() const { return status == 200; }
};

// The eleven CDDB categories an entry can be filed under, in alphabetical order.
const std::vector<std::string_view>& Categories();
bool IsCategory(std::string_view category);
// Why the entry cannot be sent as it is, in Japanese; empty when it can: the entry's own
// refusals (RUNOXmcdWriter::Refusal), a category that is not one of the eleven, no usable
// e-mail address (the servers answer only to a known one).
std::string Refusal(const RUNOXmcdEntry& entry, const std::string& category, const std::string& email);
// Sends the entry to `address` (test mode unless `really`) and returns the server's answer.
// A refused entry (Refusal), a failed transfer or a reply that is no CDDB answer throws
// CComError with the message to show.
Answer Send(const std::string& address, const RUNOXmcdEntry& entry, const std::string& category,
            const std::string& email, bool really, const RUNOCddbOptions& options);
// The same through `transfer`, which makes the HTTP exchange (a control's, cancellable and
// through its proxy); `options` name the proxy in the failure messages.
Answer Send(const std::string& address, const RUNOXmcdEntry& entry, const std::string& category,
            const std::string& email, bool really, const RUNOCddbOptions& options,
            const std::function<RUNOHttpResult(const RUNOHttpRequest&)>& transfer);
// The answer for the user, in Japanese, with the server's own words in parentheses.
std::string AnswerMessage(const Answer& answer);

}  // namespace RUNOCddbSubmission
