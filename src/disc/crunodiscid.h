#pragma once

#include <string>

class CRUNOCddbToc;

// The MusicBrainz disc id of a table of contents, as libdiscid computes it.
namespace RUNODiscId {

// `dataTracks` tracks at the end of the disc hold data (an enhanced CD's data session): the
// id is that of the audio tracks, whose lead-out lies 11400 frames before the first of them.
// The TOC's first track number counts (a disc whose tracks begin at 2). Empty when the TOC
// has no audio track.
std::string MusicBrainz(const CRUNOCddbToc& toc, int dataTracks = 0);
// The audio part of a table of contents ending in `dataTracks` data tracks (the TOC itself
// for 0): the tracks before them, with the lead-out 11400 frames before the first one's
// start. Throws CComError RUNO_E_CDDB_BADTOC when no audio track is left.
CRUNOCddbToc AudioToc(const CRUNOCddbToc& toc, int dataTracks);

}  // namespace RUNODiscId
