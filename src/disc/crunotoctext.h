#pragma once

#include <string>
#include <string_view>

#include "disc/crunocddbtoc.h"

// A table of contents given as text by the user: pasted from a rip log or typed as numbers.
// The rip logs' own TOC tables are read, wherever they stand in the log:
//   - Exact Audio Copy and XLD: "Track | Start | Length | Start sector | End sector" rows
//     (any language of the log: only the rows' numbers are read);
//   - whipper: the "TOC:" block's "Start sector:" and "End sector:" entries per track;
// and numbers alone as offsets:
//   - the TOC text of this program: track starts then the lead-out, in frames with the
//     150-frame lead-in ("150 21052 41257 300000");
//   - MusicBrainz's form: first track, last track, lead-out, then the track starts
//     ("1 3 300000 150 21052 41257"), spaces or "+" between them.
// A log's sectors count from the first track's start (0); the TOC adds the lead-in, and the
// lead-out follows the last track's end sector.
namespace RUNOTocText {

enum class Format { eacTable, whipper, offsets, musicBrainz };

struct Result {
  CRUNOCddbToc toc;
  Format format = Format::offsets;
};

// Reads the first table of contents in `text`; throws CComError RUNO_E_CDDB_BADTOC with a
// Japanese description when the text holds none or its tracks do not follow each other.
Result Parse(std::string_view text);

}  // namespace RUNOTocText
