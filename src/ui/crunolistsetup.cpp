#include "ui/crunolistsetup.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

namespace RUNOListSetup {

void SetReportStyle(QTableWidget* table, bool multiSelect) {
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(true);
  table->setWordWrap(false);
  table->setIconSize(QSize(16, 16));
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(std::max(18, table->fontMetrics().height() + 4));
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->horizontalHeader()->setStretchLastSection(false);
  QPalette pal = table->palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  table->setPalette(pal);
}

}  // namespace RUNOListSetup
