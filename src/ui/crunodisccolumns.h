#pragma once

#include <span>
#include <string>

#include "kit/crunocolumns.h"

class CRUNODisc;

// One column a disc table can show: its header, how wide it is and the disc's text it shows
// (code page 932). The disc table model, its views and the sort all read a column from here
// alone, so a new column is one more entry.
struct RUNODiscColumn {
  const char* header;  // UTF-8
  CJXColumnWidth width;
  std::string (*text)(const CRUNODisc& disc);
  // The disc's field the column shows (a CRUNODisc::Field), whose exact text the views
  // show; -1 for a column made of other texts.
  int field = -1;
};

namespace RUNODiscColumns {

// The disc's own texts.
extern const RUNODiscColumn kTitle;
extern const RUNODiscColumn kArtist;
// The names of the artists that hold the disc, from below the root, joined by "/" ("CD" for
// a disc of the root).
extern const RUNODiscColumn kPath;

// The columns of the disc list pane.
std::span<const RUNODiscColumn> DiscList();
// The columns of the duplicates window: title, disc artist and the holding artists.
std::span<const RUNODiscColumn> Duplicates();

// The path text of kPath.
std::string ArtistPath(const CRUNODisc& disc);

}  // namespace RUNODiscColumns
