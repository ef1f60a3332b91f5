#include "kit/crunocolumns.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStringList>
#include <QStyle>
#include <algorithm>

namespace RUNOColumns {

int FitWidth(const QAbstractItemView* view, const QStringList& texts, int minimum, int iconWidth) {
  const QFontMetrics metrics(view->font());
  int text = 0;
  for (const QString& sample : texts) text = std::max(text, metrics.horizontalAdvance(sample));
  // The item delegate keeps this margin on each side of the text and of the icon; two more
  // pixels hold the grid line and the rounding of the text's layout.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  int width = text + 2 * margin + 2;
  if (iconWidth > 0) width += iconWidth + 2 * margin;
  return std::max(width, minimum);
}

}  // namespace RUNOColumns
