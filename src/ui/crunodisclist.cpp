#include "ui/crunodisclist.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "kit/crunocolumns.h"
#include "settings/crunosettings.h"
#include "ui/crunocommands.h"
#include "ui/crunocovergrid.h"
#include "ui/crunocovers.h"
#include "ui/crunodiscsortmodel.h"
#include "ui/crunodisctablemodel.h"
#include "ui/crunodragdrop.h"
#include "ui/crunolistsetup.h"
#include "ui/crunothumbnails.h"
#include "ui/crunotransfer.h"

using namespace Qt::StringLiterals;

namespace {

// More runs of neighbouring rows than this are removed with the model held: each run would
// move every row below it once.
constexpr std::size_t kMaxRuns = 64;

// Whether two columns' settings names are the same (none is no name).
bool SameKey(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

CRUNODiscList::CRUNODiscList(QWidget* parent)
    : CJXReportList(parent),
      m_pModel(new CRUNODiscTableModel(RUNODiscColumns::DiscList(), this)),
      m_pSort(new CRUNODiscSortModel(m_pModel, this)) {
  setObjectName(QStringLiteral("discList"));
  m_pModel->setObjectName(QStringLiteral("discModel"));
  m_pSort->setObjectName(QStringLiteral("discSortModel"));
  // Without a sort column the proxy keeps the model's order, the stored one; sorted rows of
  // equal text keep it too.
  m_pSort->setSortCaseSensitivity(Qt::CaseInsensitive);
  // Each column says what it sorts by: numbers as numbers, times as seconds, else the text.
  m_pSort->setSortRole(RUNODiscColumns::kSortRole);
  setModel(m_pSort);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(m_pSort, signal, this, [this] { emit ShownCountChanged(); });
  connect(m_pSort, &QAbstractItemModel::modelReset, this, [this] { emit ShownCountChanged(); });
  connect(m_pSort, &QAbstractItemModel::layoutChanged, this, [this] { emit ShownCountChanged(); });
  RUNOListSetup::SetReportStyle(this, true);
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  connect(header, &QHeaderView::sortIndicatorChanged, this,
          [this](int column, Qt::SortOrder order) { m_pSort->sort(column, order); });
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { OnHeaderMenu(pos); });
  // A header dragged elsewhere gives the columns their new order once the drag is over.
  header->setSectionsMovable(true);
  connect(
      header, &QHeaderView::sectionMoved, this, [this] { OnSectionMoved(); }, Qt::QueuedConnection);
  // Rows are dragged out onto the artist tree; nothing is dropped here.
  setDragEnabled(true);
  setDragDropMode(DragOnly);
  // Image files from the desktop are the only drops, taken as covers.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  m_pGrid = new CRUNOCoverGrid(this);
  m_pGrid->hide();
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnItemChanged(); });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
    const QList<int> rows = GetSelectedRows();
    if (!rows.isEmpty()) EditDiscRow(rows.first());
  });
  ShowColumnKeys(CRUNOSettings::LoadDiscColumns());
}

CRUNODiscList::~CRUNODiscList() {
  if (m_pDoc) m_pDoc->RemoveView(this);
  // The model stops following the document before the list goes.
  m_pModel->AttachDocument(nullptr);
}

void CRUNODiscList::AttachDocument(CRUNODoc* doc) {
  m_pDoc = doc;
  doc->AddView(this);
  m_pModel->AttachDocument(doc);
  m_pSort->SetDocument(doc);
}

QSortFilterProxyModel* CRUNODiscList::GetSortModel() const { return m_pSort; }

void CRUNODiscList::OnInitialUpdate() {
  OnUpdate(nullptr, HINT_CLEAR_ALL, nullptr);
  m_pImageList.Create(QStringLiteral(":/runo/images/disc.png"), 16, QColor(128, 0, 0));
  m_icon = m_pImageList.GetIcon(0);
  m_pModel->SetIcon(m_icon);
  FitColumns();
}

void CRUNODiscList::SetColumns(std::span<const RUNODiscColumn> columns) {
  SortByColumn(-1, Qt::AscendingOrder);
  m_pModel->SetColumns(columns);
  m_pDragged.reset();
  FitColumns();
}

void CRUNODiscList::ShowColumnKeys(const QStringList& keys) {
  // Built apart: the model shows the current list until the new one replaces it.
  std::vector<RUNODiscColumn> shown;
  const auto has = [&shown](const char* key) {
    return std::any_of(shown.begin(), shown.end(),
                       [key](const RUNODiscColumn& column) { return SameKey(column.key, key); });
  };
  for (const QString& key : keys)
    if (const RUNODiscColumn* column = RUNODiscColumns::FindChoice(key); column && !has(column->key))
      shown.push_back(*column);
  if (!has(RUNODiscColumns::kTitle.key)) shown.insert(shown.begin(), RUNODiscColumns::kTitle);
  ApplyShownColumns(std::move(shown));
}

QStringList CRUNODiscList::GetColumnKeys() const {
  QStringList keys;
  for (const RUNODiscColumn& column : m_pModel->GetColumns())
    if (column.key) keys << QString::fromLatin1(column.key);
  return keys;
}

void CRUNODiscList::SetColumnShown(const QString& key, bool shown) {
  QStringList keys = GetColumnKeys();
  if (shown == keys.contains(key)) return;
  if (shown)
    keys << key;
  else
    keys.removeAll(key);
  ShowColumnKeys(keys);
  (void)CRUNOSettings::SaveDiscColumns(GetColumnKeys());
}

void CRUNODiscList::OnSectionMoved() {
  QHeaderView* header = horizontalHeader();
  const auto columns = m_pModel->GetColumns();
  QStringList keys;
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || logical >= static_cast<int>(columns.size()) || !columns[static_cast<std::size_t>(logical)].key)
      return;  // a table of columns not offered keeps the headers where they were dragged
    keys << QString::fromLatin1(columns[static_cast<std::size_t>(logical)].key);
  }
  if (keys == GetColumnKeys()) return;
  ShowColumnKeys(keys);
  (void)CRUNOSettings::SaveDiscColumns(GetColumnKeys());
}

void CRUNODiscList::ApplyShownColumns(std::vector<RUNODiscColumn> shown) {
  // The sort follows its column by name (the keys are the column table's own texts, which
  // outlive any list of columns).
  const int sorted = GetSortColumn();
  const auto before = m_pModel->GetColumns();
  const char* sortKey =
      sorted >= 0 && sorted < static_cast<int>(before.size()) ? before[static_cast<std::size_t>(sorted)].key : nullptr;
  const Qt::SortOrder order = horizontalHeader()->sortIndicatorOrder();
  // The model keeps a view of the list it shows: the old list lives on until the model has
  // been given the new one.
  const std::vector<RUNODiscColumn> old = std::exchange(m_shown, std::move(shown));
  SetColumns(m_shown);
  // The model's columns are in the shown order: the headers stand where their columns are.
  QHeaderView* header = horizontalHeader();
  {
    const QSignalBlocker quiet(header);
    for (int logical = 0; logical < header->count(); ++logical)
      if (header->visualIndex(logical) != logical) header->moveSection(header->visualIndex(logical), logical);
  }
  int title = 0;
  for (std::size_t i = 0; i < m_shown.size(); ++i) {
    if (SameKey(m_shown[i].key, sortKey)) SortByColumn(static_cast<int>(i), order);
    if (SameKey(m_shown[i].key, RUNODiscColumns::kTitle.key)) title = static_cast<int>(i);
  }
  // The grid of covers names each disc by its title.
  m_pGrid->setModelColumn(title);
}

void CRUNODiscList::FitColumns() {
  QHeaderView* header = horizontalHeader();
  const auto columns = m_pModel->GetColumns();
  // The columns that are not stretched keep a width the user dragged; the others follow
  // their rule: a fixed width, or the widest text shown.
  QList<int> sized;
  for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
    const bool stretch = columns[static_cast<std::size_t>(column)].width.rule == CJXColumnWidth::kStretch;
    header->setSectionResizeMode(column, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (!stretch) sized.append(column);
  }
  if (!m_pDragged) m_pDragged = std::make_unique<CJXDraggedWidths>(header, sized);
  QList<int> widths;
  for (int column : sized) {
    const CJXColumnWidth& width = columns[static_cast<std::size_t>(column)].width;
    if (width.rule == CJXColumnWidth::kFixed) {
      widths.append(width.pixels);
      continue;
    }
    QStringList texts{m_pModel->headerData(column, Qt::Horizontal).toString()};
    for (int row = 0; row < m_pModel->GetRowCount(); ++row)
      texts.append(m_pModel->index(row, column).data().toString());
    widths.append(RUNOColumns::FitWidth(this, texts, width.pixels, column == 0 ? iconSize().width() : 0));
  }
  m_pDragged->Fit(widths);
}

CRUNOArtist* CRUNODiscList::GetArtist() const { return m_pModel->GetArtist(); }

int CRUNODiscList::GetRowCount() const { return m_pSort->rowCount(); }

CRUNODisc* CRUNODiscList::GetDisc(int row) const { return GetDisc(m_pSort->index(row, 0)); }

CRUNODisc* CRUNODiscList::GetDisc(const QModelIndex& index) const {
  return index.isValid() && index.model() == m_pSort ? m_pModel->GetDisc(m_pSort->mapToSource(index)) : nullptr;
}

QList<int> CRUNODiscList::GetSelectedRows() const {
  // Every row with a selected cell: the grid selects whole rows, the table too.
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return QList<int>(rows.begin(), rows.end());
}

int CRUNODiscList::GetSelectedCount() const {
  // The selection's ranges, joined where they share rows: a few ranges however many rows.
  std::vector<std::pair<int, int>> spans;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    spans.emplace_back(range.top(), range.bottom());
  std::sort(spans.begin(), spans.end());
  int count = 0;
  int covered = -1;  // the last row counted
  for (const auto& [top, bottom] : spans) {
    if (bottom <= covered) continue;
    count += bottom - std::max(top, covered + 1) + 1;
    covered = bottom;
  }
  return count;
}

std::vector<CRUNODisc*> CRUNODiscList::GetSelectedDiscs() const {
  std::vector<CRUNODisc*> discs;
  const QList<int> rows = GetSelectedRows();
  discs.reserve(static_cast<std::size_t>(rows.size()));
  for (int row : rows)
    if (CRUNODisc* disc = GetDisc(row)) discs.push_back(disc);
  return discs;
}

void CRUNODiscList::EditDiscRow(int row) {
  CRUNODisc* disc = GetDisc(row);
  if (!disc || !m_discDialog) return;
  // The dialog's OK records the change with the document, which tells the model.
  m_discDialog(disc);
}

int CRUNODiscList::FindDiscRow(const CRUNODisc* disc) const {
  const int row = m_pModel->FindRow(disc);
  return row < 0 ? -1 : m_pSort->mapFromSource(m_pModel->index(row, 0)).row();
}

void CRUNODiscList::SelectDiscRow(int row) {
  const QModelIndex index = m_pSort->index(row, 0);
  if (!index.isValid()) return;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
  if (IsLargeIcons()) m_pGrid->scrollTo(index);
}

void CRUNODiscList::SortByColumn(int column, Qt::SortOrder order) {
  // The header's indicator drives the proxy, so both always agree.
  horizontalHeader()->setSortIndicator(column, order);
}

int CRUNODiscList::GetSortColumn() const { return m_pSort->sortColumn(); }

void CRUNODiscList::OnHeaderMenu(const QPoint& pos) {
  QMenu menu(this);
  QAction* stored = menu.addAction(QStringLiteral("保存された順(&O)"));
  stored->setObjectName(QStringLiteral("storedOrderAction"));
  stored->setCheckable(true);
  stored->setChecked(GetSortColumn() < 0);
  connect(stored, &QAction::triggered, this, [this] { SortByColumn(-1, Qt::AscendingOrder); });
  // The offered columns, "Title" always shown.
  menu.addSeparator();
  const QStringList shown = GetColumnKeys();
  for (const RUNODiscColumn& column : RUNODiscColumns::DiscListChoices()) {
    const QString key = QString::fromLatin1(column.key);
    QAction* action = menu.addAction(QString::fromUtf8(column.header));
    action->setObjectName(u"columnAction_"_s + key);
    action->setCheckable(true);
    action->setChecked(shown.contains(key));
    action->setEnabled(!SameKey(column.key, RUNODiscColumns::kTitle.key));
    connect(action, &QAction::toggled, this, [this, key](bool on) { SetColumnShown(key, on); });
  }
  menu.exec(horizontalHeader()->viewport()->mapToGlobal(pos));
}

void CRUNODiscList::OnUpdate(IRUNOView*, int hint, CRUNOItem* object) {
  if (hint == HINT_SHOW_ARTIST && object) {
    m_pModel->ShowArtist(static_cast<CRUNOArtist*>(object));
    FitColumns();
    // The grid lays its cells out now rather than at its next timer, so the first paint after
    // the artist is shown already shows its discs.
    if (IsLargeIcons()) m_pGrid->doItemsLayout();
  } else {
    m_pModel->ShowArtist(nullptr);
    // Every record may be gone: a drag in progress no longer removes its originals, and
    // another catalogue has other covers; an undo may have put covers back.
    if (hint == HINT_CLEAR_ALL) m_dragDiscs.clear();
    if (hint == HINT_CLEAR_ALL || hint == HINT_REBUILD || hint == HINT_RESHOW) m_pGrid->GetThumbnails()->Clear();
  }
}

void CRUNODiscList::OnItemChanged() {
  if (m_bQuiet) return;
  if (m_pDoc) {
    const QList<int> rows = GetSelectedRows();
    m_pDoc->UpdateAllViews(this, HINT_SHOW_DISC, rows.isEmpty() ? nullptr : GetDisc(rows.first()));
  }
  emit CommandStateChanged();
}

bool CRUNODiscList::OnUpdateCommand(int id, bool& enabled) {
  const int selected = GetSelectedCount();
  switch (id) {
    case ID_EXPORT_XML:
    case ID_EDIT_CUT:
    case ID_CONTEXT_CUT:
    case ID_EDIT_COPY:
    case ID_CONTEXT_COPY:
    case ID_DELETE_ITEM:
    case ID_CONTEXT_DELETE:
      enabled = selected > 0;
      return true;
    case ID_EDIT_PASTE:
    case ID_CONTEXT_PASTE:
      enabled = CanPaste();
      return true;
    case ID_EDIT_ITEM:
    case ID_CONTEXT_EDIT:
      enabled = selected == 1;
      return true;
    case ID_ADD_DISC:
    case ID_CONTEXT_ADD_DISC:
      enabled = m_canAddDisc && m_canAddDisc();
      return true;
    default:
      return false;
  }
}

bool CRUNODiscList::OnCommand(int id) {
  switch (id) {
    case ID_EXPORT_XML:
      OnExportXml();
      return true;
    case ID_EDIT_CUT:
    case ID_CONTEXT_CUT:
      CutOrCopy(CRUNOTransfer::OP_CUT);
      return true;
    case ID_EDIT_COPY:
    case ID_CONTEXT_COPY:
      CutOrCopy(CRUNOTransfer::OP_COPY);
      return true;
    case ID_EDIT_PASTE:
    case ID_CONTEXT_PASTE:
      Paste();
      return true;
    case ID_DELETE_ITEM:
    case ID_CONTEXT_DELETE:
      DeleteSelected();
      return true;
    case ID_EDIT_ITEM:
    case ID_CONTEXT_EDIT: {
      const QList<int> rows = GetSelectedRows();
      if (!rows.isEmpty()) EditDiscRow(rows.first());
      return true;
    }
    case ID_CONTEXT_ADD_DISC:
      emit AddDiscRequested();
      return true;
    default:
      return false;
  }
}

void CRUNODiscList::RemoveRecords(const std::vector<CRUNODisc*>& discs) {
  if (discs.empty()) return;
  // Scattered discs of the shown artist (many runs of its list) go with the model held, so
  // the rows are made once afterwards instead of moving once per run.
  const bool hold = !m_pDoc || m_pModel->CountRowRuns(discs) > kMaxRuns;
  if (hold) m_pModel->Hold();
  // The document keeps the discs for undo and tells the model; each artist's list is walked
  // once either way.
  if (m_pDoc)
    m_pDoc->RemoveDiscs(discs);
  else
    UnlinkDiscs(discs);
  if (hold) m_pModel->Release();
}

void CRUNODiscList::CutOrCopy(int operation) {
  if (!m_pTransfer) return;
  std::vector<CRUNODisc*> discs = GetSelectedDiscs();
  if (discs.empty()) return;
  // The discs themselves are named; they stay in their artist until a paste of a cut.
  m_pTransfer->SetDiscs(operation, std::move(discs));
}

bool CRUNODiscList::CanPaste() const {
  const CRUNODisc* first = m_pTransfer ? m_pTransfer->GetFirstDisc() : nullptr;
  return first && GetArtist() && first->GetParent() != GetArtist();
}

void CRUNODiscList::Paste() {
  if (!CanPaste()) return;
  CRUNOTransfer* transfer = m_pTransfer;
  CRUNOArtist* target = GetArtist();
  std::vector<std::unique_ptr<CRUNODisc>> copies;
  copies.reserve(transfer->discs.size());
  for (const CRUNODisc* disc : transfer->discs) {
    auto copy = std::make_unique<CRUNODisc>(target);
    copy->CopyFrom(*disc);
    copies.push_back(std::move(copy));
  }
  if (!m_pDoc) {
    m_pModel->Hold();
    for (auto& copy : copies) target->AddDisc(std::move(copy));
    m_pModel->Release();
    return;
  }
  // The copies come and a cut's originals go as one edit; the document tells the models.
  m_pDoc->BeginEdit("貼り付け");
  m_pDoc->AppendRecords(target, {}, std::move(copies));
  if (transfer->operation == CRUNOTransfer::OP_CUT) {
    const std::vector<CRUNODisc*> cut = transfer->discs;
    transfer->Clear();
    RemoveRecords(cut);
  }
  m_pDoc->EndEdit();
  m_pDoc->UpdateAllViews(nullptr, HINT_SHOW_ARTIST, target);
}

void CRUNODiscList::DeleteSelected() {
  // The selection is read once; the discs leave their artist in one pass, which tells the
  // model in runs, so the cost follows the number of rows, not its square.
  const std::vector<CRUNODisc*> discs = GetSelectedDiscs();
  if (discs.empty()) return;
  if (m_pTransfer && m_pTransfer->NamesAnyDisc(discs)) m_pTransfer->Clear();
  {
    // One selection change at the end instead of one per run.
    const QScopedValueRollback quiet(m_bQuiet, true);
    RemoveRecords(discs);
  }
  OnItemChanged();
}

void CRUNODiscList::OnExportXml() {
  if (GetArtist() && GetSelectedCount() > 0) emit ExportXmlRequested();
}

void CRUNODiscList::startDrag(Qt::DropActions) { OnBeginDragDiscs(); }

void CRUNODiscList::OnBeginDragDiscs() {
  const std::vector<CRUNODisc*> selected = GetSelectedDiscs();
  if (selected.empty() || m_pDragHolder) return;
  if (m_pTransfer) m_pTransfer->Clear();
  // The drag carries fresh copies in a holder outside the catalogue; a drop adopts them.
  auto holder = std::make_unique<CRUNOArtist>(nullptr);
  m_dragDiscs = selected;
  for (const CRUNODisc* disc : selected) {
    auto copy = std::make_unique<CRUNODisc>(holder.get());
    copy->CopyFrom(*disc);
    holder->AddDisc(std::move(copy));
  }
  m_pDragHolder = std::move(holder);
  // The drop's copies and the removal of moved originals are one edit.
  if (m_pDoc) m_pDoc->BeginEdit("ドラッグ");
  const Qt::DropAction effect = RUNODragDrop::RunDrag(this, RUNODragDrop::DiscFormat(), m_pDragHolder.get());
  // Copies no drop took go with the holder.
  m_pDragHolder.reset();
  const std::vector<CRUNODisc*> dragged = std::move(m_dragDiscs);
  m_dragDiscs.clear();
  if (effect == Qt::MoveAction && !dragged.empty()) {
    // The drop may have shown another artist here: the document goes by the records and
    // tells the model which rows go.
    bool shown = false;
    for (const CRUNODisc* disc : dragged) shown = shown || disc->GetParent() == GetArtist();
    {
      const QScopedValueRollback quiet(m_bQuiet, true);
      RemoveRecords(dragged);
    }
    if (shown) OnItemChanged();
  }
  if (m_pDoc) m_pDoc->EndEdit();
  emit CommandStateChanged();
}

void CRUNODiscList::SetLargeIcons(bool on) {
  if (on == m_pGrid->isVisible()) return;
  const bool focused = hasFocus() || m_pGrid->hasFocus();
  m_pGrid->setGeometry(rect());
  m_pGrid->setVisible(on);
  // The grid takes the focus in the list's place, so the keys move the same selection.
  setFocusProxy(on ? m_pGrid : nullptr);
  if (on) {
    m_pGrid->raise();
    if (currentIndex().isValid()) m_pGrid->scrollTo(currentIndex());
  } else if (currentIndex().isValid()) {
    scrollTo(currentIndex());
  }
  if (focused) (on ? static_cast<QWidget*>(m_pGrid) : static_cast<QWidget*>(this))->setFocus();
}

bool CRUNODiscList::IsLargeIcons() const { return m_pGrid->isVisibleTo(this); }

void CRUNODiscList::CoverChanged(const CRUNODisc& disc) {
  m_pGrid->GetThumbnails()->Forget(disc.GetMediaId(), disc.GetToc());
  m_pSort->CoversChanged();
  m_pGrid->viewport()->update();
}

void CRUNODiscList::DropCoverFile(int row, const QString& file) {
  CRUNODisc* disc = GetDisc(row);
  if (disc) emit CoverFileDropped(disc, file);
}

void CRUNODiscList::resizeEvent(QResizeEvent* event) {
  CJXReportList::resizeEvent(event);
  m_pGrid->setGeometry(rect());
}

void CRUNODiscList::dragEnterEvent(QDragEnterEvent* event) { RUNOCovers::AcceptDroppedImage(event, true); }

void CRUNODiscList::dragMoveEvent(QDragMoveEvent* event) {
  RUNOCovers::AcceptDroppedImage(event, rowAt(event->position().toPoint().y()) >= 0);
}

void CRUNODiscList::dropEvent(QDropEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  const QString file = RUNOCovers::AcceptDroppedImage(event, row >= 0);
  if (!file.isEmpty()) DropCoverFile(row, file);
}

void CRUNODiscList::contextMenuEvent(QContextMenuEvent* event) {
  QPoint pos = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) pos = viewport()->mapToGlobal(QPoint(0, 0));
  emit ContextMenuRequested(pos);
}
