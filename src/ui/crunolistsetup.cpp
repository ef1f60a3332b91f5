/*
 * Styles item views through Qt's own setters and keeps no state. SetReportStyle sets up a table
 * and ends by calling SetSelectionColours, which also works alone on other kinds of item view.
 */
#include "ui/crunolistsetup.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

namespace RUNOListSetup {

void SetReportStyle(QTableView* table, bool multiSelect) {
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(true);
  table->setWordWrap(false);
  table->setIconSize(QSize(16, 16));
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Leaves 2 pixels above and below the text and at least 18 for the 16-pixel icons: a font height
  // of 12 gives 18, one of 20 gives 24.
  table->verticalHeader()->setDefaultSectionSize(std::max(18, table->fontMetrics().height() + 4));
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->horizontalHeader()->setStretchLastSection(false);
  SetSelectionColours(table);
}

void SetSelectionColours(QAbstractItemView* view) {
  QPalette pal = view->palette();
  const QColor active = pal.color(QPalette::Active, QPalette::Highlight);
  if (pal.color(QPalette::Inactive, QPalette::Highlight) == active) {
    const QColor base = pal.color(QPalette::Active, QPalette::Base);
    // Two parts highlight to three parts background, per channel: 0 over 255 gives 765 / 5 = 153.
    const auto mix = [](int a, int b) { return (a * 2 + b * 3) / 5; };
    pal.setColor(
        QPalette::Inactive, QPalette::Highlight,
        QColor(mix(active.red(), base.red()), mix(active.green(), base.green()), mix(active.blue(), base.blue())));
    // The strong highlight's text colour could vanish on the paler mix, so ordinary text colour
    // replaces it.
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::Text));
  }
  view->setPalette(pal);
}

}  // namespace RUNOListSetup
