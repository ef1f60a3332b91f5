/*
 * Serves one disc's tracks to the views as table rows, and follows the document's record calls so
 * that the borrowed disc pointer is dropped before the disc is removed. ShowDisc sets the disc and
 * a fixed row count, and GetTrack checks each row against both that count and the disc. ShowDisc
 * does not emit discChanged; the observer calls emit it themselves once the model has been reset.
 */
#include "ui/crunotracktablemodel.h"

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "kit/crunotext.h"

CRUNOTrackTableModel::CRUNOTrackTableModel(QObject* parent) : QAbstractTableModel(parent) {}

CRUNOTrackTableModel::~CRUNOTrackTableModel() {
  if (m_pDoc) m_pDoc->RemoveRecordObserver(this);
}

// Leaves the former document before joining the new one, so the model is registered with one at a
// time; null only detaches.
void CRUNOTrackTableModel::AttachDocument(CRUNODoc* doc) {
  if (m_pDoc) m_pDoc->RemoveRecordObserver(this);
  m_pDoc = doc;
  if (m_pDoc) m_pDoc->AddRecordObserver(this);
}

void CRUNOTrackTableModel::ShowDisc(const CRUNODisc* disc) {
  beginResetModel();
  m_pDisc = disc;
  // The count is kept, so the rows stay what the views were told even if the disc's tracks
  // were replaced before its change is reported.
  m_nRows = disc ? static_cast<int>(disc->GetTrackCount()) : 0;
  endResetModel();
}

const CRUNOTrack* CRUNOTrackTableModel::GetTrack(int row) const {
  // Both bounds matter while a change is not yet reported: with 12 rows told to the views and 10
  // tracks left, rows 10 and 11 give null and data() returns nothing for them.
  return m_pDisc && row >= 0 && row < m_nRows && static_cast<std::size_t>(row) < m_pDisc->GetTrackCount()
             ? m_pDisc->GetTrackAt(static_cast<std::size_t>(row))
             : nullptr;
}

int CRUNOTrackTableModel::FindRow(const CRUNOTrack* track) const {
  for (int row = 0; row < m_nRows; ++row)
    if (GetTrack(row) == track) return row;
  return -1;
}

// A valid parent is a cell, and cells have no children in a table.
int CRUNOTrackTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nRows; }

int CRUNOTrackTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant CRUNOTrackTableModel::data(const QModelIndex& index, int role) const {
  const CRUNOTrack* track = index.isValid() ? GetTrack(index.row()) : nullptr;
  if (!track) return {};
  if (role == Qt::DecorationRole)
    return index.column() == kIndexColumn && !m_icon.isNull() ? QVariant(m_icon) : QVariant();
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  CRUNOTrack::Field field;
  switch (index.column()) {
    case kIndexColumn:
      field = CRUNOTrack::kIndex;
      break;
    case kTitleColumn:
      field = CRUNOTrack::kTitle;
      break;
    case kTimeColumn:
      field = CRUNOTrack::kTime;
      break;
    default:
      return {};
  }
  const QString text = QString::fromStdString(RUNOExact::Text(*track, field));
  if (role == Qt::DisplayRole) return text;
  // Only a text the file stores in another form has a tooltip: what an older program shows.
  const std::string stored = RUNOExact::StoredIfInexact(*track, field);
  return stored.empty() ? QVariant() : QVariant(text + QLatin1Char('\n') + RUNOText::StoredNote(stored));
}

QVariant CRUNOTrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kIndexColumn:
      return QStringLiteral("Index");
    case kTitleColumn:
      return QStringLiteral("Title");
    case kTimeColumn:
      return QStringLiteral("Time");
    default:
      return {};
  }
}

Qt::ItemFlags CRUNOTrackTableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CRUNOTrackTableModel::OnBeginReset() { beginResetModel(); }

// Closes the reset begun in OnBeginReset, so the fields are cleared directly: ShowDisc would begin
// a second one. The old disc may be gone by now, so its pointer is only compared with null. The
// signal waits until endResetModel, when listeners find the empty table.
void CRUNOTrackTableModel::OnEndReset() {
  const bool had = m_pDisc != nullptr;
  m_pDisc = nullptr;
  m_nRows = 0;
  endResetModel();
  if (had) emit discChanged();
}

// Runs while the artists are still linked, as the test climbs from the disc's parent.
void CRUNOTrackTableModel::OnBeginRemoveArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) {
  if (!m_pDisc) return;
  std::size_t index = 0;
  for (const CRUNOArtist* artist : parent->SubArtists()) {
    if (index > last) break;
    // Both ends of the range count: with first 1 and last 2, artist 0 is passed over, 1 and 2 are
    // tested, and the loop breaks at 3.
    if (index++ >= first && m_pDisc->GetParent() && m_pDisc->GetParent()->IsWithin(artist)) {
      ShowDisc(nullptr);
      emit discChanged();
      return;
    }
  }
}

void CRUNOTrackTableModel::OnBeginRemoveDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) {
  if (!m_pDisc || m_pDisc->GetParent() != owner) return;
  // The disc must still be in its owner's list for this index to be found, hence the work before
  // the removal.
  const std::size_t at = owner->IndexOfDisc(m_pDisc);
  if (at < first || at > last) return;
  ShowDisc(nullptr);
  emit discChanged();
}

void CRUNOTrackTableModel::OnDiscChanged(CRUNODisc* disc) {
  if (!m_pDisc || disc != m_pDisc) return;
  // The same pointer is shown again to take the new track count and make the views read every row
  // afresh.
  ShowDisc(disc);
  emit discChanged();
}
