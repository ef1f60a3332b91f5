#pragma once

#include <QStringList>

class QAbstractItemView;

// Column widths of report lists measured in the view's own font, so that short fixed-form
// columns (numbers, times) show their text whole whatever font the desktop gives.
namespace RUNOColumns {

// The width a column of `view` needs to show each of `texts` whole: the widest text in the
// view's font with the style's cell margins, plus `iconWidth` and its margin when the cells
// carry an icon, never less than `minimum`.
int FitWidth(const QAbstractItemView* view, const QStringList& texts, int minimum, int iconWidth = 0);

}  // namespace RUNOColumns
