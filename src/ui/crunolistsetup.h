#pragma once

class QAbstractItemView;
class QTableView;

namespace RUNOListSetup {

// Gives a table the look of a report list: full-row selection that stays visible without the
// focus (in the inactive selection colour), grid lines, compact rows, no row numbers and no
// in-place editing.
void SetReportStyle(QTableView* table, bool multiSelect);

// The selection of a view without the focus in the desktop's inactive selection colour; where
// the desktop paints both alike, a paler mix of the selection and the background, so the
// active pane is the one with the strong colour.
void SetSelectionColours(QAbstractItemView* view);

}  // namespace RUNOListSetup
