/*
 * Shows one disc's tracks as table rows and its cover in a label outside the table. OnUpdate
 * drives it: each notification empties the table, and only HINT_SHOW_DISC with a disc fills it
 * again, through SetRow and then FitColumns. The disc shown is remembered as a borrowed pointer,
 * so RefreshCover can run on its own later; an update must therefore replace that pointer before
 * the disc is destroyed. OnInitialUpdate has to run before rows are shown, because it creates the
 * three columns and the row icon.
 */
#include "ui/crunotracklist.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "kit/crunocolumns.h"
#include "kit/crunotext.h"
#include "ui/crunocommands.h"
#include "ui/crunocovers.h"
#include "ui/crunoframe.h"
#include "ui/crunolistsetup.h"

CRUNOTrackList::CRUNOTrackList(CRUNOFrame* frame, QWidget* parent)
    : CJXReportList(parent), m_pFrame(frame), m_dragged(horizontalHeader(), {kIndexColumn, kTimeColumn}) {
  setObjectName(QStringLiteral("trackList"));
  RUNOListSetup::SetReportStyle(this, true);
}

// The document pointer is used here, so an attached document must outlive this pane.
CRUNOTrackList::~CRUNOTrackList() {
  if (m_pDoc) m_pDoc->RemoveView(this);
}

void CRUNOTrackList::AttachDocument(CRUNODoc* doc) {
  m_pDoc = doc;
  doc->AddView(this);
}

void CRUNOTrackList::OnInitialUpdate() {
  // With this hint the update returns before it fills rows or fits columns, so it can run while
  // the table has no columns yet.
  OnUpdate(nullptr, HINT_CLEAR_ALL, nullptr);
  m_pImageList.Create(QStringLiteral(":/runo/images/track.png"), 16, QColor(128, 0, 0));
  m_icon = m_pImageList.GetIcon(0);
  setColumnCount(3);
  setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("Title"), QStringLiteral("Time")});
  horizontalHeader()->setSectionResizeMode(kIndexColumn, QHeaderView::Interactive);
  horizontalHeader()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(kTimeColumn, QHeaderView::Interactive);
  FitColumns();
}

void CRUNOTrackList::SetDraggedWidths(const QList<int>& widths) {
  m_dragged.SetWidths(widths);
  // Widths may arrive before OnInitialUpdate has made the columns; they are then only stored, and
  // the fit at the end of OnInitialUpdate applies them.
  if (columnCount() == 3) FitColumns();
}

void CRUNOTrackList::FitColumns() {
  // The widest index and time shown, and never less than two digits and "00:00".
  QStringList indexes{QStringLiteral("00")};
  QStringList times{QStringLiteral("00:00")};
  for (int row = 0; row < rowCount(); ++row) {
    // item() gives null for a cell that was never set, hence the test.
    if (const QTableWidgetItem* cell = item(row, kIndexColumn)) indexes.append(cell->text());
    if (const QTableWidgetItem* cell = item(row, kTimeColumn)) times.append(cell->text());
  }
  // The widths go in the order the constructor named the columns, Index then Time. Only Index
  // passes the icon's width, since its cells alone carry the icon.
  m_dragged.Fit({RUNOColumns::FitWidth(this, indexes, kNarrowColumn, iconSize().width()),
                 RUNOColumns::FitWidth(this, times, kNarrowColumn)});
}

void CRUNOTrackList::SetRow(int row, CRUNOTrack* track) {
  auto* index = new QTableWidgetItem(m_icon, RUNOText::FromCatalogue(track->IndexView()));
  // The row borrows the track: the pointer is valid only while the catalogue keeps that record.
  index->setData(kTrackRole, QVariant::fromValue<void*>(track));
  setItem(row, 0, index);
  setItem(row, 1, new QTableWidgetItem(RUNOText::FromCatalogue(track->TitleView())));
  setItem(row, 2, new QTableWidgetItem(RUNOText::FromCatalogue(track->TimeView())));
}

// Columns are not refitted here, unlike in OnUpdate.
void CRUNOTrackList::InsertTrackRow(int row, CRUNOTrack* track) {
  insertRow(row);
  SetRow(row, track);
}

void CRUNOTrackList::OnUpdate(IRUNOView*, int hint, CRUNOItem* object) {
  clearContents();
  setRowCount(0);
  // Set before RefreshCover, which reads it; any other hint leaves null and so hides the cover.
  m_pShownDisc = hint == HINT_SHOW_DISC ? static_cast<const CRUNODisc*>(object) : nullptr;
  RefreshCover();
  if (hint != HINT_SHOW_DISC || !object) return;
  const auto* disc = static_cast<const CRUNODisc*>(object);
  setRowCount(static_cast<int>(disc->GetTrackCount()));
  int row = 0;
  // GetNext returns the track at the cursor and advances it, so track 0 lands in row 0 and the
  // rows keep disc order.
  for (auto pos = disc->GetFirstTrackPosition(); pos; ++row) SetRow(row, disc->GetNext(pos));
  FitColumns();
}

void CRUNOTrackList::RefreshCover() {
  if (!m_pCoverLabel) return;
  QPixmap cover;
  if (m_pShownDisc && m_pDoc)
    cover = RUNOCovers::Load(
        QString::fromStdString(m_pDoc->GetCovers().Find(m_pShownDisc->GetMediaId(), m_pShownDisc->GetToc())),
        kCoverHeight);
  m_pCoverLabel->setPixmap(cover);
  m_pCoverLabel->setVisible(!cover.isNull());
}

bool CRUNOTrackList::OnUpdateCommand(int id, bool& enabled) {
  switch (id) {
    case ID_ADD_ARTIST:
    case ID_ADD_DISC:
      enabled = false;
      return true;
    default:
      return false;
  }
}

// Claims both add commands without doing anything, which keeps them from reaching the frame while
// this pane is active, in line with OnUpdateCommand reporting them as disabled.
bool CRUNOTrackList::OnCommand(int id) {
  switch (id) {
    case ID_ADD_ARTIST:
    case ID_ADD_DISC:
      return true;
    default:
      return false;
  }
}
