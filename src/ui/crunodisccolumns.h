#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <span>
#include <string>

#include "catalogue/crunodiscfields.h"
#include "kit/crunocolumns.h"

class CRUNODisc;
class CRUNOSidecar;

// One column a disc table can show: its header, how wide it is and the disc's text it shows
// (code page 932). The disc table model, its views and the sort all read a column from here
// alone, so a new column is one more entry.
struct RUNODiscColumn {
  // How a header click orders the rows by the column.
  enum class Order { kText, kNumber, kTime };

  const char* header;  // UTF-8
  CJXColumnWidth width;
  // The disc's text; null for a column of a sidecar fact (`field`).
  std::string (*text)(const CRUNODisc& disc);
  Order order = Order::kText;
  // The column's name in the settings; null for a column the disc list does not offer.
  const char* key = nullptr;
  // The field of the disc-field table the column shows, if it is one of them.
  const RUNODiscFields::Field* field = nullptr;
  // The text is UTF-8, as shown, instead of code page 932.
  bool utf8 = false;
};

namespace RUNODiscColumns {

// The model's role that gives what a column sorts by: text, a number, or seconds (nothing for
// an empty cell, which then sorts after every other).
inline constexpr int kSortRole = Qt::UserRole + 7;

// The disc's own texts.
extern const RUNODiscColumn kTitle;
extern const RUNODiscColumn kArtist;
// The names of the artists that hold the disc as shown (exact where kept so; UTF-8), from
// below the root, joined by "/" ("CD" for a disc of the root).
extern const RUNODiscColumn kPath;

// The columns of the disc list pane by default: "Title" alone.
std::span<const RUNODiscColumn> DiscList();
// Every column the disc list offers in its header's menu, in the menu's order: title, disc
// artist, year, genre, language, label, tracks, total time, barcode, catalogue number, and the
// disc's place in a release of several.
std::span<const RUNODiscColumn> DiscListChoices();
// The offered column of that settings name, or null.
const RUNODiscColumn* FindChoice(const QString& key);
// The columns of the duplicates window: title, disc artist and the holding artists.
std::span<const RUNODiscColumn> Duplicates();

// The column's text for the disc; a sidecar fact is read from `facts` (none: empty).
std::string Text(const RUNODiscColumn& column, const CRUNODisc& disc, const CRUNOSidecar* facts);
// A sidecar fact's column as the sidecar keeps it (UTF-8); empty for a column of the record.
std::string FactText(const RUNODiscColumn& column, const CRUNODisc& disc, const CRUNOSidecar* facts);
// What the column sorts the disc by.
QVariant SortKey(const RUNODiscColumn& column, const CRUNODisc& disc, const CRUNOSidecar* facts);

// The path text of kPath.
std::string ArtistPath(const CRUNODisc& disc);
// A sum of seconds as the track times show it: "m:ss" (minutes may pass 59).
std::string TimeText(std::uint64_t seconds);

}  // namespace RUNODiscColumns
