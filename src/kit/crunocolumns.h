#pragma once

#include <QList>
#include <QMetaObject>
#include <QStringList>

class QAbstractItemView;
class QHeaderView;

// How wide a column of a report list is: it takes the room the other columns leave, it fits
// its widest text (never below `pixels`), or it keeps `pixels`.
struct CJXColumnWidth {
  enum Rule { kStretch, kFit, kFixed };
  Rule rule = kStretch;
  int pixels = 0;
};

// Column widths of report lists measured in the view's own font, so that short fixed-form
// columns (numbers, times) show their text whole whatever font the desktop gives.
namespace RUNOColumns {

// The width a column of `view` needs to show each of `texts` whole: the widest text in the
// view's font with the style's cell margins, plus `iconWidth` and its margin when the cells
// carry an icon, never less than `minimum`.
int FitWidth(const QAbstractItemView* view, const QStringList& texts, int minimum, int iconWidth = 0);

}  // namespace RUNOColumns

// The widths the user drags for some columns of a header, which then keep them: each of the
// other watched columns follows its text. Widths set through Fit are no drag.
class CJXDraggedWidths final {
 public:
  // Watches `columns` of `header`, which must outlive this object.
  CJXDraggedWidths(QHeaderView* header, QList<int> columns);
  CJXDraggedWidths(const CJXDraggedWidths&) = delete;
  CJXDraggedWidths& operator=(const CJXDraggedWidths&) = delete;
  ~CJXDraggedWidths();

  // Sets each watched column to its dragged width, or else to its `fitted` one (in the
  // order of the columns given to the constructor).
  void Fit(const QList<int>& fitted);
  // The dragged widths in the columns' order, 0 for a column that follows its text.
  QList<int> Widths() const { return m_widths; }
  // Takes stored widths; a missing one, or one of 0 or less, follows the text.
  void SetWidths(const QList<int>& widths);
  // True when the user dragged a watched column since the last call.
  bool TakeDragged();

 private:
  QHeaderView* m_pHeader;
  QList<int> m_columns;
  QList<int> m_widths;
  bool m_bFitting = false;
  bool m_bDragged = false;
  QMetaObject::Connection m_connection;
};
