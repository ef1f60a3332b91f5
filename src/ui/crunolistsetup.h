#pragma once

class QTableWidget;

namespace RUNOListSetup {

// Gives a table the look of a report list: full-row selection that stays visible without the
// focus, grid lines, compact rows, no row numbers and no in-place editing.
void SetReportStyle(QTableWidget* table, bool multiSelect);

}  // namespace RUNOListSetup
