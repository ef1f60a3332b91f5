#pragma once

#include <string>

class CRUNOCddbToc;

// The MusicBrainz disc id of a table of contents, as libdiscid computes it.
namespace RUNODiscId {

// With `lastTrackIsData` the last track is an enhanced CD's data session: the id is that of
// the audio tracks, whose lead-out lies 11400 frames before the data track. Empty when the
// TOC has no audio track.
std::string MusicBrainz(const CRUNOCddbToc& toc, bool lastTrackIsData = false);
// The audio part of a table of contents whose last track is data (the TOC itself otherwise):
// the tracks before it, with the lead-out 11400 frames before its start. Throws CComError
// RUNO_E_CDDB_BADTOC when no audio track is left.
CRUNOCddbToc AudioToc(const CRUNOCddbToc& toc, bool lastTrackIsData);

}  // namespace RUNODiscId
