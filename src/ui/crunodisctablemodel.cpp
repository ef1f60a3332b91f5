#include "ui/crunodisctablemodel.h"

#include <algorithm>
#include <unordered_set>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "kit/crunotext.h"

namespace {

// The records at places first..last of a list, read before they change.
template <class T, class List>
std::unordered_set<const T*> RecordsAt(List& list, std::size_t first, std::size_t last) {
  std::unordered_set<const T*> records;
  std::size_t index = 0;
  for (auto* record : list) {
    if (index > last) break;
    if (index++ >= first) records.insert(record);
  }
  return records;
}

}  // namespace

CRUNODiscTableModel::CRUNODiscTableModel(std::span<const RUNODiscColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns) {}

CRUNODiscTableModel::~CRUNODiscTableModel() {
  if (m_pDoc) m_pDoc->RemoveRecordObserver(this);
}

void CRUNODiscTableModel::SetColumns(std::span<const RUNODiscColumn> columns) {
  if (!m_bHeld) beginResetModel();
  m_columns = columns;
  if (!m_bHeld) endResetModel();
}

void CRUNODiscTableModel::AttachDocument(CRUNODoc* doc) {
  if (m_pDoc) m_pDoc->RemoveRecordObserver(this);
  m_pDoc = doc;
  if (m_pDoc) m_pDoc->AddRecordObserver(this);
}

void CRUNODiscTableModel::ShowArtist(CRUNOArtist* artist) {
  // While held the views already see a reset, which Release ends.
  if (!m_bHeld) beginResetModel();
  m_pArtist = artist;
  m_bFixed = false;
  m_owners.clear();
  FillFromArtist();
  if (!m_bHeld) endResetModel();
}

void CRUNODiscTableModel::ShowDiscs(const std::vector<std::pair<CRUNOArtist*, CRUNODisc*>>& discs) {
  if (!m_bHeld) beginResetModel();
  m_pArtist = nullptr;
  m_bFixed = true;
  m_rows.clear();
  m_rows.reserve(discs.size());
  for (const auto& [owner, disc] : discs) {
    if (!disc) continue;
    if (owner) disc->SetParent(owner);
    m_rows.push_back(disc);
  }
  CountOwners();
  if (!m_bHeld) endResetModel();
}

void CRUNODiscTableModel::FillFromArtist() {
  m_rows.clear();
  if (!m_pArtist) return;
  m_rows.reserve(m_pArtist->GetDiscCount());
  for (CRUNODisc* disc : m_pArtist->Discs()) {
    disc->SetParent(m_pArtist);
    m_rows.push_back(disc);
  }
}

void CRUNODiscTableModel::CountOwners() {
  m_owners.clear();
  for (const CRUNODisc* disc : m_rows) ++m_owners[disc->GetParent()];
}

CRUNODisc* CRUNODiscTableModel::GetDisc(int row) const {
  return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)] : nullptr;
}

CRUNODisc* CRUNODiscTableModel::GetDisc(const QModelIndex& index) const {
  return index.isValid() && index.model() == this ? GetDisc(index.row()) : nullptr;
}

int CRUNODiscTableModel::FindRow(const CRUNODisc* disc) const {
  const auto it = std::find(m_rows.begin(), m_rows.end(), disc);
  return disc && it != m_rows.end() ? static_cast<int>(it - m_rows.begin()) : -1;
}

std::size_t CRUNODiscTableModel::CountRowRuns(const std::vector<CRUNODisc*>& discs) const {
  const std::unordered_set<const CRUNODisc*> set(discs.begin(), discs.end());
  std::size_t runs = 0;
  bool inRun = false;
  for (const CRUNODisc* disc : m_rows) {
    const bool named = set.count(disc) != 0;
    if (named && !inRun) ++runs;
    inRun = named;
  }
  return runs;
}

void CRUNODiscTableModel::Hold() {
  if (m_bHeld) return;
  beginResetModel();
  m_bHeld = true;
}

void CRUNODiscTableModel::Release() {
  if (!m_bHeld) return;
  m_bHeld = false;
  if (!m_bFixed) FillFromArtist();
  endResetModel();
}

int CRUNODiscTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || m_bHeld ? 0 : GetRowCount();
}

int CRUNODiscTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CRUNODiscTableModel::data(const QModelIndex& index, int role) const {
  const CRUNODisc* disc = m_bHeld ? nullptr : GetDisc(index);
  if (!disc || index.column() >= columnCount()) return {};
  const RUNODiscColumn& column = m_columns[static_cast<std::size_t>(index.column())];
  const CRUNOSidecar* facts = m_pDoc ? &m_pDoc->GetSidecar() : nullptr;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      // A fact shows as the sidecar keeps it; a column of one of the disc's texts shows its
      // exact text.
      if (!column.text && column.field && column.field->kind == RUNODiscFields::Kind::kFact)
        return QString::fromStdString(RUNODiscColumns::FactText(column, *disc, facts));
      if (!column.field || column.field->kind != RUNODiscFields::Kind::kText ||
          column.field->record != RUNODiscFields::Record::kDisc) {
        const std::string text = RUNODiscColumns::Text(column, *disc, facts);
        return column.utf8 ? QString::fromStdString(text) : RUNOText::FromCatalogue(text);
      }
      const auto field = static_cast<CRUNODisc::Field>(column.field->index);
      const QString text = QString::fromStdString(RUNOExact::Text(*disc, field));
      if (role == Qt::DisplayRole) return text;
      // A text the file stores in its best-fit form says what an older program shows.
      const std::string stored = RUNOExact::StoredIfInexact(*disc, field);
      return stored.empty() ? text : text + QLatin1Char('\n') + RUNOText::StoredNote(stored);
    }
    case RUNODiscColumns::kSortRole:
      // Texts sort as they are shown.
      return column.order == RUNODiscColumn::Order::kText ? data(index, Qt::DisplayRole)
                                                          : RUNODiscColumns::SortKey(column, *disc, facts);
    case Qt::TextAlignmentRole:
      // Numbers and times line up on the right, as in a spreadsheet.
      return column.order == RUNODiscColumn::Order::kText ? QVariant()
                                                          : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::DecorationRole:
      return index.column() == 0 && !m_icon.isNull() ? QVariant(m_icon) : QVariant();
    default:
      return {};
  }
}

QVariant CRUNODiscTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  return QString::fromUtf8(m_columns[static_cast<std::size_t>(section)].header);
}

Qt::ItemFlags CRUNODiscTableModel::flags(const QModelIndex& index) const {
  // Discs are dragged out of the views; nothing is edited in place.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

template <class Going>
void CRUNODiscTableModel::RemoveRowsWhere(Going going) {
  // From the bottom, so the rows above a run keep their numbers.
  for (std::size_t end = m_rows.size(); end > 0;) {
    if (!going(m_rows[end - 1])) {
      --end;
      continue;
    }
    std::size_t begin = end - 1;
    while (begin > 0 && going(m_rows[begin - 1])) --begin;
    if (m_bFixed)
      for (std::size_t i = begin; i < end; ++i)
        if (auto it = m_owners.find(m_rows[i]->GetParent()); it != m_owners.end() && --it->second == 0)
          m_owners.erase(it);
    if (!m_bHeld) beginRemoveRows({}, static_cast<int>(begin), static_cast<int>(end - 1));
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(begin),
                 m_rows.begin() + static_cast<std::ptrdiff_t>(end));
    if (!m_bHeld) endRemoveRows();
    end = begin;
  }
}

void CRUNODiscTableModel::OnBeginReset() {
  if (!m_bHeld) beginResetModel();
}

void CRUNODiscTableModel::OnEndReset() {
  // Any record may have gone or come back: nothing is shown until the views ask again.
  m_pArtist = nullptr;
  m_bFixed = false;
  m_rows.clear();
  m_owners.clear();
  if (!m_bHeld) endResetModel();
}

void CRUNODiscTableModel::OnBeginRemoveArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) {
  const auto going = RecordsAt<CRUNOArtist>(parent->SubArtists(), first, last);
  const auto inside = [&going](const CRUNOArtist* artist) {
    for (const CRUNOArtist* node = artist; node; node = node->GetParent())
      if (going.count(node)) return true;
    return false;
  };
  if (!m_bFixed) {
    if (m_pArtist && inside(m_pArtist)) ShowArtist(nullptr);
    return;
  }
  bool any = false;
  for (const auto& [owner, count] : m_owners) any = any || inside(owner);
  if (any) RemoveRowsWhere([&inside](const CRUNODisc* disc) { return inside(disc->GetParent()); });
}

void CRUNODiscTableModel::OnEndRemoveArtists(CRUNOArtist*) {}

void CRUNODiscTableModel::OnBeginInsertArtists(CRUNOArtist*, std::size_t, std::size_t) {}

void CRUNODiscTableModel::OnEndInsertArtists(CRUNOArtist*) {}

void CRUNODiscTableModel::OnBeginRemoveDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) {
  if (!m_bFixed) {
    if (owner != m_pArtist || m_bHeld) return;
    // The rows are the artist's places. Rows that do not match them (records changed without
    // the document) are read again once the change is made.
    if (last >= m_rows.size() || first > last) {
      beginResetModel();
      m_bRefill = true;
      return;
    }
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                 m_rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    endRemoveRows();
    return;
  }
  if (!m_owners.count(owner)) return;
  const auto going = RecordsAt<CRUNODisc>(owner->Discs(), first, last);
  RemoveRowsWhere([&going](const CRUNODisc* disc) { return going.count(disc) != 0; });
}

void CRUNODiscTableModel::OnEndRemoveDiscs(CRUNOArtist*) {
  if (!m_bRefill) return;
  m_bRefill = false;
  FillFromArtist();
  endResetModel();
}

void CRUNODiscTableModel::OnBeginInsertDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) {
  if (m_bFixed || owner != m_pArtist || m_bHeld || first > m_rows.size() || first > last) return;
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
  m_nInsertFirst = first;
  m_nInsertLast = last;
  m_bInserting = true;
}

void CRUNODiscTableModel::OnEndInsertDiscs(CRUNOArtist* owner) {
  if (!m_bInserting || owner != m_pArtist) return;
  m_bInserting = false;
  std::vector<CRUNODisc*> come;
  come.reserve(m_nInsertLast - m_nInsertFirst + 1);
  std::size_t index = 0;
  for (CRUNODisc* disc : owner->Discs()) {
    if (index > m_nInsertLast) break;
    if (index++ >= m_nInsertFirst) come.push_back(disc);
  }
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(m_nInsertFirst), come.begin(), come.end());
  endInsertRows();
}

void CRUNODiscTableModel::OnArtistChanged(CRUNOArtist*) {
  // A name may show in a column (the path): the shown rows are painted again.
  if (!m_bHeld && !m_rows.empty())
    emit dataChanged(index(0, 0), index(GetRowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

void CRUNODiscTableModel::OnReadingsChanged() { emit ReadingsChanged(); }

void CRUNODiscTableModel::OnDiscChanged(CRUNODisc* disc) {
  if (m_bHeld) return;
  const int row = FindRow(disc);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void CRUNODiscTableModel::OnFactsChanged(const std::string& mediaId, const std::string& toc) {
  if (m_bHeld) return;
  // Every shown disc kept by that media id and table of contents shows its facts again.
  for (std::size_t row = 0; row < m_rows.size(); ++row) {
    const CRUNODisc* disc = m_rows[row];
    if (disc->TextView(CRUNODisc::kMediaId) != mediaId || disc->TextView(CRUNODisc::kToc) != toc) continue;
    const int at = static_cast<int>(row);
    emit dataChanged(index(at, 0), index(at, columnCount() - 1));
  }
}
