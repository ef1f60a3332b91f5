#pragma once

#include <QString>
#include <string>

#include "catalogue/crunosidecar.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunosubmission.h"
#include "lookup/crunoxmcdwriter.h"

class CRUNODisc;

// What the disc dialog needs to give a disc back to the databases: the layout behind the
// MusicBrainz disc-id address, the private file of the release seeding page, the CDDB entry
// as OK stores the disc, and the line that says what was given back before.
namespace RUNODiscSubmit {

// The layout of a catalogue disc: its table of contents, numbered from its first track's
// number when that is one. False when the disc has no table of contents that reads.
bool LayoutOf(const CRUNODisc& disc, RUNODiscLayout& layout);
// Writes the seeding page as a new file that only the user may read and write, in a folder of
// the user's own (the runtime folder, else the cache), and returns its path; empty when it
// could not be written, `error` then says why. Pages of earlier days are removed.
QString WriteSeedPage(const std::string& page, QString* error);
// The CDDB category an entry is sent under: the disc's own when it is one of the eleven (an
// entry read from CDDB, or one the user picked in the editor), else the one its genre id
// names, else "misc".
std::string CategoryOf(const CRUNOCddbDisc& disc);
// True when the disc was read from CDDB (the server or its cache): its category is its own.
bool IsFromCddb(const CRUNOCddbDisc& disc);
// The entry of a disc as OK stores it (exact texts where it keeps them), whose table of
// contents is the disc's; `revision` as RUNOXmcdWriter::FromDisc takes it. Throws CComError
// RUNO_E_CDDB_BADTOC when the disc has no table of contents that reads.
RUNOXmcdEntry EntryOf(const CRUNODisc& disc, int revision);
// What the sidecar records of the disc, a line each: "2027-01-02 に MusicBrainz の登録ページを開きました",
// "2027-01-03 に CDDB へ送信済み (200 OK)" (or that the server refused it, with its answer);
// empty when nothing was given back.
QString SubmissionsText(const CRUNOSidecar::Entry& facts);
// Today as the sidecar records it, "YYYY-MM-DD".
std::string Today();

}  // namespace RUNODiscSubmit
