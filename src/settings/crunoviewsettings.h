#pragma once

#include <QList>
#include <QString>

#include "catalogue/crunodiscfilter.h"

// How the user looks at the catalogue, kept in the program's key of the settings store
// beside CRUNOSettings' values, each standing alone (one never stored keeps its default):
//   "ReadingOrder" 1: the tree and the disc list in the order of the names' readings;
//                  0 (default): the names' own order
//   "FilterBar"    1: the filter bar over the disc list is shown; 0 (default): hidden
//   "DiscFilters"  the filters saved by name, as a JSON array of objects
//                  {"name","text","genre","language","yearFrom","yearTo","cover","filled","source",
//                  "found"}
namespace RUNOViewSettings {

struct NamedFilter {
  QString name;
  RUNODiscFilter filter;
  bool operator==(const NamedFilter&) const = default;
};

bool LoadReadingOrder();
bool SaveReadingOrder(bool on);
bool LoadFilterBar();
bool SaveFilterBar(bool shown);
// The saved filters in the user's order; entries that do not read are passed over.
QList<NamedFilter> LoadFilters();
bool SaveFilters(const QList<NamedFilter>& filters);

}  // namespace RUNOViewSettings
