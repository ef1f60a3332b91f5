#include "ui/crunodiscsortmodel.h"

#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreadingorder.h"
#include "catalogue/crunoshownorder.h"
#include "catalogue/crunosidecar.h"
#include "ui/crunodisccolumns.h"
#include "ui/crunodisctablemodel.h"

namespace {

// The reading the disc's title or disc artist files under; its text when it has none yet.
std::string ReadingOf(const CRUNODisc& disc, bool artist) {
  return CRUNOShownOrder::DiscReading(disc, artist ? CRUNODisc::kArtist : CRUNODisc::kTitle);
}

}  // namespace

CRUNODiscSortModel::CRUNODiscSortModel(CRUNODiscTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_pSource(source) {
  setSourceModel(source);
  // Keys are made of the records' texts: a changed or replaced row makes its key again.
  // Another artist, or another catalogue: its covers are read afresh when a filter asks.
  connect(source, &QAbstractItemModel::modelReset, this, [this] {
    ForgetKeys();
    m_coverStems.reset();
  });
  connect(source, &QAbstractItemModel::dataChanged, this, [this] { ForgetKeys(); });
  // New readings: rows sorted by reading take their new places, and a filter's text may now
  // be found in a reading.
  connect(source, &CRUNODiscTableModel::ReadingsChanged, this, [this] {
    ForgetKeys();
    if (m_pNames || (m_bReadingOrder && sortColumn() >= 0)) invalidate();
  });
  // A disc that went may leave its address to one that comes.
  connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { ForgetKeys(); });
}

CRUNODiscSortModel::~CRUNODiscSortModel() = default;

int CRUNODiscSortModel::GetTotalCount() const { return m_pSource->rowCount(); }

void CRUNODiscSortModel::SetFilter(const RUNODiscFilter& filter) {
  if (filter == m_filter) return;
  m_filter = filter;
  m_pMatch = filter.IsEmpty() ? nullptr : std::make_unique<CRUNODiscFilterMatch>(filter);
  m_pNames.reset();
  if (m_pMatch && m_pMatch->HasText()) {
    if (!m_pRomaji) m_pRomaji = std::make_unique<CRUNORomaji>();
    m_pNames = std::make_unique<CRUNONameMatcher>(*m_pRomaji, filter.text);
  }
  Refilter();
}

void CRUNODiscSortModel::Refilter() {
  // The rows are mapped afresh in one layout change. Filtering again in place would tell the
  // views every run of rows that comes or goes on its own, which costs the view a pass over
  // all its rows per run: seconds for a filter that keeps every tenth of 100,000 discs.
  invalidate();
}

void CRUNODiscSortModel::CoversChanged() {
  m_coverStems.reset();
  if (m_pMatch && m_pMatch->NeedsCovers()) Refilter();
}

void CRUNODiscSortModel::SetFoundDiscs(std::unordered_set<const CRUNODisc*> discs) {
  m_found = std::move(discs);
  if (m_pMatch && m_pMatch->NeedsFound()) Refilter();
}

void CRUNODiscSortModel::SetReadingOrder(bool on) {
  if (on == m_bReadingOrder) return;
  m_bReadingOrder = on;
  if (on && !m_pCollator) m_pCollator = std::make_unique<CRUNOReadingCollator>();
  ForgetKeys();
  // Sorted by a column: the rows take the new order at once.
  if (sortColumn() >= 0) invalidate();
}

void CRUNODiscSortModel::ForgetKeys() {
  for (auto& keys : m_keys) keys.clear();
}

bool CRUNODiscSortModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  if (!m_pMatch) return true;
  const CRUNODisc* disc = m_pSource->GetDisc(sourceRow);
  if (!disc) return false;
  std::string_view source;
  if (m_pMatch->NeedsSource() && m_pDoc) {
    const CRUNOSidecar::Entry* entry = m_pDoc->GetSidecar().Find(disc->GetMediaId(), disc->GetToc());
    if (entry) source = entry->source;
  }
  bool hasCover = false;
  if (m_pMatch->NeedsCovers() && m_pDoc) {
    if (!m_coverStems) m_coverStems = m_pDoc->GetCovers().StemsWithCovers();
    hasCover = m_coverStems->count(CRUNOCoverStore::FileStem(disc->GetMediaId(), disc->GetToc())) != 0;
  }
  if (m_pMatch->NeedsFound() && !m_found.count(disc)) return false;
  if (!m_pMatch->AcceptsFacts(*disc, source, hasCover)) return false;
  return m_pMatch->HoldsTextOf(*disc) || ReadingsHoldText(*disc);
}

const CRUNONameForms& CRUNODiscSortModel::FormsOf(const std::string& reading) const {
  const auto it = m_forms.find(reading);
  if (it != m_forms.end()) return it->second;
  // Kept while they serve: a long session of many artists starts the store again.
  constexpr std::size_t kMaxForms = 400000;
  if (m_forms.size() >= kMaxForms) m_forms.clear();
  return m_forms.emplace(reading, RUNONameMatch::Forms(*m_pRomaji, std::string_view(), reading)).first->second;
}

bool CRUNODiscSortModel::ReadingsHoldText(const CRUNODisc& disc) const {
  if (!m_pNames) return false;
  for (const CRUNODisc::Field field : {CRUNODisc::kTitle, CRUNODisc::kArtist}) {
    if (disc.TextView(field).empty()) continue;
    if (m_pNames->Match(FormsOf(CRUNOShownOrder::DiscReading(disc, field))) != RUNONameMatch::Form::none) return true;
  }
  return false;
}

const std::string& CRUNODiscSortModel::ReadingKey(const CRUNODisc& disc, bool artist) const {
  auto& keys = m_keys[artist ? 1 : 0];
  const auto it = keys.find(&disc);
  if (it != keys.end()) return it->second;
  return keys.emplace(&disc, m_pCollator->SortKey(ReadingOf(disc, artist))).first->second;
}

bool CRUNODiscSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto columns = m_pSource->GetColumns();
  const int column = left.column();
  if (m_bReadingOrder && m_pCollator && column >= 0 && column < static_cast<int>(columns.size())) {
    const RUNODiscFields::Field* field = columns[static_cast<std::size_t>(column)].field;
    const bool title = field && field->id == RUNODiscFields::Id::title;
    const bool artist = field && field->id == RUNODiscFields::Id::artist;
    const CRUNODisc* a = m_pSource->GetDisc(left);
    const CRUNODisc* b = m_pSource->GetDisc(right);
    if ((title || artist) && a && b) return ReadingKey(*a, artist) < ReadingKey(*b, artist);
  }
  return QSortFilterProxyModel::lessThan(left, right);
}
