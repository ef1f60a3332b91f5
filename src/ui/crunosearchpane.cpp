#include "ui/crunosearchpane.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunoshownorder.h"
#include "catalogue/crunotrack.h"
#include "io/crunocodec.h"
#include "kit/crunotext.h"
#include "ui/crunoartisttree.h"
#include "ui/crunodisclist.h"
#include "ui/crunotracklist.h"

using namespace Qt::StringLiterals;

namespace {

// The field choice, in the order the box offers it.
const std::vector<RUNOSearch::Choice>& FieldChoices() {
  static const std::vector<RUNOSearch::Choice> choices = RUNOSearch::Choices();
  return choices;
}

QString KindText(const RUNOSearchResult& result) {
  switch (result.kind) {
    case RUNOSearch::Hit::Kind::artist:
      return u"アーチスト"_s;
    case RUNOSearch::Hit::Kind::disc: {
      // A hit in the disc's heading is the disc itself; any other field is named.
      const RUNODiscFields::Field* field = RUNODiscFields::SearchField(result.field);
      if (!field || field->Has(RUNODiscFields::kHeading)) return u"ディスク"_s;
      return u"ディスク ("_s +
             QString::fromUtf8(field->search.label.data(), static_cast<qsizetype>(field->search.label.size())) + u')';
    }
    case RUNOSearch::Hit::Kind::track:
      return u"曲"_s;
  }
  return {};
}

QString MatchedText(RUNONameMatch::Form form) {
  switch (form) {
    case RUNONameMatch::Form::reading:
      return u"読み"_s;
    case RUNONameMatch::Form::romaji:
      return u"ローマ字"_s;
    case RUNONameMatch::Form::text:
    case RUNONameMatch::Form::none:
      break;
  }
  return u"文字"_s;
}

}  // namespace

// The results as a table of kind, text, artist path and the form that matched. Texts are converted only for the
// rows the view asks for, so a search with many hits costs the list little.
class CRUNOSearchModel final : public QAbstractTableModel {
 public:
  explicit CRUNOSearchModel(QObject* parent) : QAbstractTableModel(parent) {}

  // The reset makes the view drop its current row and selection, so callers set m_nCurrent back to
  // -1 as well.
  void SetResults(std::vector<RUNOSearchResult> results) {
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
  }
  const std::vector<RUNOSearchResult>& Results() const { return m_results; }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_results.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const RUNOSearchResult& result = m_results[static_cast<std::size_t>(index.row())];
    // A text kept exactly says under the mouse what the file stores for it.
    if (role == Qt::ToolTipRole && index.column() == 1 && !result.exact.empty())
      return RUNOText::StoredNote(RUNOCodec::Cp932ToUtf8(result.text));
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case 0:
        return KindText(result);
      case 1:
        return result.exact.empty() ? RUNOText::FromCatalogue(result.text) : RUNOText::FromUtf8(result.exact);
      case 3:
        return MatchedText(result.matched);
      default:
        if (!result.shownPath.empty()) return RUNOText::FromUtf8(result.shownPath);
        return result.path.empty() ? QString::fromUtf8(CRUNODoc::kRootName) : RUNOText::FromCatalogue(result.path);
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"種類", "テキスト", "パス", "一致"};
    return section >= 0 && section < 4 ? QString::fromUtf8(titles[section]) : QString();
  }

 private:
  std::vector<RUNOSearchResult> m_results;
};

CRUNOSearchPane::CRUNOSearchPane(QWidget* parent)
    : QWidget(parent),
      m_pSearchBox(new QLineEdit),
      m_pFieldBox(new QComboBox),
      m_pResultView(new QTableView(this)),
      m_pStatus(new QLabel(this)),
      m_pModel(new CRUNOSearchModel(this)),
      m_pDebounce(new QTimer(this)) {
  setObjectName(u"searchPane"_s);
  // The box and the field choice go to the toolbar, which takes them over.
  m_pSearchBox->setObjectName(u"searchBox"_s);
  m_pSearchBox->setPlaceholderText(u"検索"_s);
  m_pSearchBox->setClearButtonEnabled(true);
  m_pSearchBox->setMaximumWidth(220);
  m_pFieldBox->setObjectName(u"searchField"_s);
  for (const RUNOSearch::Choice& choice : FieldChoices())
    m_pFieldBox->addItem(QString::fromUtf8(choice.label.data(), static_cast<qsizetype>(choice.label.size())));

  m_pResultView->setObjectName(u"searchResults"_s);
  m_pResultView->setModel(m_pModel);
  m_pResultView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pResultView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pResultView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pResultView->setShowGrid(false);
  m_pResultView->setWordWrap(false);
  m_pResultView->verticalHeader()->hide();
  m_pResultView->verticalHeader()->setDefaultSectionSize(m_pResultView->fontMetrics().height() + 4);
  // The path takes the room the others leave.
  m_pResultView->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  m_pResultView->setColumnWidth(0, 130);
  m_pResultView->setColumnWidth(1, 260);
  m_pResultView->setColumnWidth(3, 70);
  m_pStatus->setObjectName(u"searchStatus"_s);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(m_pResultView);
  layout->addWidget(m_pStatus);

  m_pDebounce->setObjectName(u"searchDebounce"_s);
  m_pDebounce->setSingleShot(true);
  connect(m_pDebounce, &QTimer::timeout, this, [this] { StartSearch(); });
  // A new text or field is a new question: an Enter given for the old one is forgotten.
  connect(m_pSearchBox, &QLineEdit::textChanged, this, [this] {
    m_bStepOnResults = false;
    ScheduleSearch(kDebounceMs);
  });
  connect(m_pFieldBox, &QComboBox::currentIndexChanged, this, [this] {
    m_bStepOnResults = false;
    ScheduleSearch(0);
  });
  // Enter in the box goes to the next result, as F3 does.
  connect(m_pSearchBox, &QLineEdit::returnPressed, this, &CRUNOSearchPane::OnEnter);
  connect(m_pResultView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) ShowResult(current.row());
          });
  SetStatus();
}

CRUNOSearchPane::~CRUNOSearchPane() {
  StopWorker();
  if (m_pDoc) {
    m_pDoc->RemoveView(this);
    m_pDoc->RemoveRecordObserver(this);
  }
}

void CRUNOSearchPane::AttachDocument(CRUNODoc* doc) {
  m_pDoc = doc;
  if (m_pDoc) {
    m_pDoc->AddView(this);
    m_pDoc->AddRecordObserver(this);
  }
}

void CRUNOSearchPane::OnReadingsChanged() {
  if (!m_pSearchBox->text().isEmpty()) ScheduleSearch(0);
}

void CRUNOSearchPane::SetReadingOrder(bool on) {
  if (on == m_bReadingOrder) return;
  m_bReadingOrder = on;
  // The results come again in the new order.
  if (!m_pSearchBox->text().isEmpty()) ScheduleSearch(0);
}

int CRUNOSearchPane::GetResultCount() const { return static_cast<int>(m_pModel->Results().size()); }

// Returns null for a row outside the results. The pointer holds until the next SetResults, which
// replaces the vector.
const RUNOSearchResult* CRUNOSearchPane::GetResult(int row) const {
  const auto& results = m_pModel->Results();
  return row >= 0 && row < static_cast<int>(results.size()) ? &results[static_cast<std::size_t>(row)] : nullptr;
}

bool CRUNOSearchPane::IsPending() const { return m_pDebounce->isActive() || IsSearching(); }

// Any counted change to the document makes the results stale, even one that touches none of their
// records, because the pane cannot tell which pointers survived.
bool CRUNOSearchPane::IsCurrent() const { return m_pDoc && m_pDoc->GetChangeCount() == m_nResultChanges; }

void CRUNOSearchPane::OnFind() {
  if (QWidget* dock = parentWidget()) dock->show();
  if (QWidget* bar = m_pSearchBox->parentWidget()) bar->show();
  m_pSearchBox->setFocus(Qt::ShortcutFocusReason);
  m_pSearchBox->selectAll();
}

bool CRUNOSearchPane::CanStep() const { return GetResultCount() > 0 && IsCurrent(); }

void CRUNOSearchPane::OnEnter() {
  if (m_pDebounce->isActive()) {
    // Typed a moment ago: no need to wait for the pause.
    m_pDebounce->stop();
    StartSearch();
  } else if (!IsSearching() && !IsCurrent()) {
    // The results are of the catalogue as it was.
    StartSearch();
  }
  if (IsSearching()) {
    m_bStepOnResults = true;
    return;
  }
  if (CanStep()) Step(+1);
}

// Goes round at both ends. With 5 results, +1 from row 4 gives (4 + 1 + 5) % 5 = 0, and -1 from
// row 0 gives 4; adding the count keeps the sum from going negative. With nothing shown yet, it
// starts at the first or last row by direction.
void CRUNOSearchPane::Step(int direction) {
  const int count = GetResultCount();
  if (count == 0 || !IsCurrent()) return;
  int row = m_nCurrent < 0 ? (direction > 0 ? 0 : count - 1) : (m_nCurrent + direction + count) % count;
  const QModelIndex index = m_pModel->index(row, 0);
  // Setting the row that is already current sends no signal, so the record is shown directly. This
  // happens, for one, when a single result is stepped through again.
  if (m_pResultView->currentIndex().row() == row)
    ShowResult(row);
  else
    m_pResultView->setCurrentIndex(index);  // shows it through the current-row signal
  m_pResultView->scrollTo(index);
}

bool CRUNOSearchPane::ShowResult(int row) {
  const RUNOSearchResult* result = GetResult(row);
  // A stale result's records may be gone: the search is running again for fresh ones.
  if (!result || !IsCurrent()) return false;
  m_nCurrent = row;
  return ShowRecord(m_pTree, m_pDiscs, m_pTracks, result->pArtist, result->pDisc, result->pTrack);
}

void CRUNOSearchPane::SetPanes(CRUNOArtistTree* tree, CRUNODiscList* discs, CRUNOTrackList* tracks) {
  m_pTree = tree;
  m_pDiscs = discs;
  m_pTracks = tracks;
}

bool CRUNOSearchPane::ShowRecord(CRUNOArtistTree* tree, CRUNODiscList* discs, CRUNOTrackList* tracks,
                                 const CRUNOArtist* artist, const CRUNODisc* disc, const CRUNOTrack* track) {
  // Selecting the item fills the disc list with the artist's discs.
  if (!tree || !discs || !tracks || !tree->SelectArtist(artist)) return false;
  if (!disc) {
    // The artist itself: none of its discs stays selected.
    discs->clearSelection();
    return true;
  }
  const int discRow = discs->FindDiscRow(disc);
  if (discRow < 0) return false;
  // Selecting the row fills the track list with the disc's tracks.
  discs->SelectDiscRow(discRow);
  if (!track) {
    tracks->clearSelection();
    return true;
  }
  const int trackRow = tracks->FindTrackRow(track);
  if (trackRow < 0) return false;
  tracks->SelectTrackRow(trackRow);
  return true;
}

// start() also restarts a timer that is already running, so requests merge into one. A delay of 0
// still waits for the event loop, which lets the present event finish first.
void CRUNOSearchPane::ScheduleSearch(int delayMs) {
  m_pDebounce->start(delayMs);
  SetStatus();
}

void CRUNOSearchPane::StartSearch() {
  StopWorker();
  ++m_nSerial;
  const std::string needle = m_pSearchBox->text().toStdString();
  if (!m_pDoc || needle.empty()) {
    m_nResultChanges = m_pDoc ? m_pDoc->GetChangeCount() : 0;
    m_nCurrent = -1;
    m_pModel->SetResults({});
    SetStatus();
    emit resultsReady();
    emit CommandStateChanged();
    return;
  }
  const RUNOSearch::Field field =
      FieldChoices()[static_cast<std::size_t>(std::max(0, m_pFieldBox->currentIndex()))].field;
  const std::uint64_t serial = m_nSerial;
  const std::uint64_t changes = m_pDoc->GetChangeCount();
  const std::uint64_t readings = RUNOReadings::Generation();
  if (!m_pSnapshot || m_nSnapshotChanges != changes || m_nSnapshotReadings != readings ||
      m_bSnapshotReading != m_bReadingOrder) {
    // The artists in the tree's order, and the names' readings, read here; the worker folds
    // them, taking over the forms the last snapshot folded, so only those of changed names
    // are folded again (and the window does not wait for them).
    const CRUNOShownOrder order(m_bReadingOrder ? CRUNOShownOrder::Order::reading : CRUNOShownOrder::Order::label);
    RUNOSearch::CSnapshot::Options options;
    options.order = &order;
    options.readings = true;
    options.foldLater = true;
    options.facts = &m_pDoc->GetSidecar();
    auto snapshot =
        std::make_shared<RUNOSearch::CSnapshot>(*m_pDoc->GetRoot(), RUNOSearch::CSnapshot::Texts::copied, options);
    // A snapshot whose folding was never finished has nothing to hand over.
    if (m_pSnapshot && m_pSnapshot->HasReadings()) m_pPrevious = std::move(m_pSnapshot);
    m_pSnapshot = std::move(snapshot);
    m_nSnapshotChanges = changes;
    m_nSnapshotReadings = readings;
    m_bSnapshotReading = m_bReadingOrder;
  }
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  m_pCancel = cancel;
  m_worker =
      std::thread([this, snapshot = m_pSnapshot, previous = m_pPrevious, needle, field, serial, changes, cancel] {
        // Only this worker touches the snapshot now: the next search starts after it has ended.
        snapshot->FoldReadings(previous.get(), cancel.get());
        if (cancel->load(std::memory_order_relaxed)) return;
        auto results = std::make_shared<std::vector<RUNOSearchResult>>();
        const std::vector<RUNOSearch::Hit> hits = RUNOSearch::Find(*snapshot, needle, field, cancel.get());
        results->reserve(hits.size());
        for (const RUNOSearch::Hit& hit : hits) {
          if (cancel->load(std::memory_order_relaxed)) return;
          results->push_back({hit.kind, hit.field, hit.pArtist, hit.pDisc, hit.pTrack, std::string(hit.text), hit.path,
                              std::string(hit.exact), hit.shownPath, hit.matched});
        }
        if (cancel->load(std::memory_order_relaxed)) return;
        // Handed to the GUI thread; dropped there when a newer search has started since.
        QMetaObject::invokeMethod(
            this, [this, serial, changes, results] { OnResults(serial, changes, results); }, Qt::QueuedConnection);
      });
  SetStatus();
}

void CRUNOSearchPane::StopWorker() {
  if (m_pCancel) m_pCancel->store(true);
  if (m_worker.joinable()) m_worker.join();
  m_pCancel.reset();
}

void CRUNOSearchPane::OnResults(std::uint64_t serial, std::uint64_t changes,
                                std::shared_ptr<std::vector<RUNOSearchResult>> results) {
  if (serial != m_nSerial) return;
  StopWorker();
  if (!m_pDoc || changes != m_pDoc->GetChangeCount()) {
    ScheduleSearch(0);
    return;
  }
  // The snapshot is folded now: the one before it has served.
  if (m_pSnapshot && m_pSnapshot->HasReadings()) m_pPrevious.reset();
  m_nResultChanges = changes;
  m_nCurrent = -1;
  m_pModel->SetResults(std::move(*results));
  SetStatus();
  if (std::exchange(m_bStepOnResults, false) && CanStep()) Step(+1);
  emit resultsReady();
  emit CommandStateChanged();
}

// Asks for a new search when the shown results are stale. If one is already waiting or running it
// does nothing, as OnResults makes its own check of the change count.
void CRUNOSearchPane::CheckCatalogue() {
  if (!m_pDoc || IsCurrent() || m_pDebounce->isActive() || IsSearching()) return;
  // The results' records may have changed or gone; find them again.
  ScheduleSearch(0);
}

void CRUNOSearchPane::OnUpdate(IRUNOView*, int hint, CRUNOItem*) {
  // A running worker reads its own snapshot, whatever happens to the records; results found
  // before the change are stale and found again. A snapshot of a catalogue as it no longer is
  // serves no search, but its folded readings serve the next snapshot: it stays until then.
  // A catalogue replaced (new, open, undo of all) shares nothing with the old one.
  if (m_pSnapshot && m_pDoc && m_nSnapshotChanges != m_pDoc->GetChangeCount() && hint == HINT_CLEAR_ALL) {
    m_pSnapshot.reset();
    m_pPrevious.reset();
  }
  CheckCatalogue();
}

void CRUNOSearchPane::SetStatus() {
  QString text;
  if (IsPending())
    text = u"検索中..."_s;
  else if (!m_pSearchBox->text().isEmpty())
    text = QStringLiteral("%1 件").arg(RUNOText::Count(static_cast<unsigned long long>(GetResultCount())));
  m_pStatus->setText(text);
}
