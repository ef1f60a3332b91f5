#pragma once

#include <cstdint>
#include <string>

#include "lookup/crunocddbtoc.h"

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
