/*
 * Measures how wide a column must be for its sample texts, and keeps the widths a user drags apart
 * from those set by code. Header resize signals fill the stored widths, and Fit applies them,
 * falling back to the measured ones.
 */
#include "kit/crunocolumns.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <algorithm>
#include <utility>

namespace RUNOColumns {

int FitWidth(const QAbstractItemView* view, const QStringList& texts, int minimum, int iconWidth) {
  const QFontMetrics metrics(view->font());
  int text = 0;
  for (const QString& sample : texts) text = std::max(text, metrics.horizontalAdvance(sample));
  // The item delegate keeps this margin on each side of the text and of the icon; two more
  // pixels hold the grid line and the rounding of the text's layout.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  // With a text of 50, a margin of 3 and an icon of 16 this gives 58, then 80.
  int width = text + 2 * margin + 2;
  if (iconWidth > 0) width += iconWidth + 2 * margin;
  return std::max(width, minimum);
}

}  // namespace RUNOColumns

CJXDraggedWidths::CJXDraggedWidths(QHeaderView* header, QList<int> columns)
    : m_pHeader(header), m_columns(std::move(columns)), m_widths(m_columns.size(), 0) {
  m_connection = QObject::connect(header, &QHeaderView::sectionResized, header, [this](int column, int, int width) {
    const qsizetype at = m_columns.indexOf(column);
    // resizeSection emits this signal during Fit, and the flag keeps those widths from being
    // stored as drags.
    if (m_bFitting || at < 0) return;
    m_widths[at] = width;
    m_bDragged = true;
  });
}

CJXDraggedWidths::~CJXDraggedWidths() { QObject::disconnect(m_connection); }

void CJXDraggedWidths::Fit(const QList<int>& fitted) {
  m_bFitting = true;
  for (qsizetype i = 0; i < m_columns.size(); ++i)
    m_pHeader->resizeSection(m_columns[i], m_widths[i] > 0 ? m_widths[i] : fitted.value(i));
  m_bFitting = false;
}

// The list keeps one entry per watched column whatever the input's length. The header changes only
// at the next Fit.
void CJXDraggedWidths::SetWidths(const QList<int>& widths) {
  for (qsizetype i = 0; i < m_widths.size(); ++i) m_widths[i] = std::max(widths.value(i), 0);
}

bool CJXDraggedWidths::TakeDragged() { return std::exchange(m_bDragged, false); }
