#include "ui/crunodisclist.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoxml.h"
#include "kit/crunotext.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunocovergrid.h"
#include "ui/crunocovers.h"
#include "ui/crunodragdrop.h"
#include "ui/crunoframe.h"
#include "ui/crunolistsetup.h"
#include "ui/crunothumbnails.h"

CRUNODiscList::CRUNODiscList(CRUNOFrame* frame, QWidget* parent) : CJXReportList(parent), m_pFrame(frame) {
  setObjectName(QStringLiteral("discList"));
  RUNOListSetup::SetReportStyle(this, true);
  // Rows are dragged out onto the artist tree; nothing is dropped here.
  setDragEnabled(true);
  setDragDropMode(DragOnly);
  // Image files from the desktop are the only drops, taken as covers.
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  m_pGrid = new CRUNOCoverGrid(this);
  m_pGrid->hide();
  connect(this, &QTableWidget::itemSelectionChanged, this, [this] { OnItemChanged(); });
  connect(this, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
    const QList<int> rows = GetSelectedRows();
    if (!rows.isEmpty()) EditDiscRow(rows.first());
  });
}

CRUNODiscList::~CRUNODiscList() {
  if (m_pDoc) m_pDoc->RemoveView(this);
}

void CRUNODiscList::AttachDocument(CRUNODoc* doc) {
  m_pDoc = doc;
  doc->AddView(this);
}

void CRUNODiscList::OnInitialUpdate() {
  OnUpdate(nullptr, HINT_CLEAR_ALL, nullptr);
  DeleteAllRows();
  m_pImageList.Create(QStringLiteral(":/runo/images/disc.png"), 16, QColor(128, 0, 0));
  m_icon = m_pImageList.GetIcon(0);
  setColumnCount(1);
  setHorizontalHeaderLabels({QStringLiteral("Title")});
  // The one column takes the pane's whole width, whatever the pane's size.
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

CRUNODisc* CRUNODiscList::GetDisc(int row) const {
  const QTableWidgetItem* cell = item(row, 0);
  return cell ? static_cast<CRUNODisc*>(cell->data(kDiscRole).value<void*>()) : nullptr;
}

QList<int> CRUNODiscList::GetSelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The list has one column: a row is selected when its one cell is.
int CRUNODiscList::GetFirstSelectedRow() const {
  int first = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    if (range.isValid() && (first < 0 || range.top() < first)) first = range.top();
  return first;
}

int CRUNODiscList::CountSelectedRows(int limit) const {
  // The ranges may overlap: rows are counted once each.
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (!range.isValid()) continue;
    if (range.height() >= limit) return limit;
    for (int row = range.top(); row <= range.bottom(); ++row) {
      if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
      rows.push_back(row);
      if (static_cast<int>(rows.size()) >= limit) return limit;
    }
  }
  return static_cast<int>(rows.size());
}

QTableWidgetItem* CRUNODiscList::NewRowItem(CRUNODisc* disc) const {
  auto* cell = new QTableWidgetItem(m_icon, RUNOText::FromCatalogue(disc->GetTitle()));
  cell->setData(kDiscRole, QVariant::fromValue<void*>(disc));
  return cell;
}

void CRUNODiscList::InsertDiscRow(int row, CRUNODisc* disc) {
  insertRow(row);
  setItem(row, 0, NewRowItem(disc));
}

void CRUNODiscList::EditDiscRow(int row) {
  CRUNODisc* disc = GetDisc(row);
  if (!disc || !m_pFrame) return;
  if (m_pFrame->RunDiscDialog(disc) == QDialog::Accepted)
    item(row, 0)->setText(RUNOText::FromCatalogue(disc->GetTitle()));
}

void CRUNODiscList::DeleteAllRows() {
  clearContents();
  setRowCount(0);
}

void CRUNODiscList::OnUpdate(IRUNOView*, int hint, CRUNOItem* object) {
  if (hint == HINT_SHOW_ARTIST && object) {
    m_pArtist = static_cast<CRUNOArtist*>(object);
    std::vector<CRUNODisc*> discs;
    discs.reserve(m_pArtist->GetDiscCount());
    for (CRUNODisc* disc : m_pArtist->Discs()) {
      disc->SetParent(m_pArtist);
      discs.push_back(disc);
    }
    FillRows(discs);
  } else {
    m_pArtist = nullptr;
    DeleteAllRows();
    // Every record may be gone: a drag in progress no longer removes its originals, and
    // another catalogue has other covers; an undo may have put covers back.
    if (hint == HINT_CLEAR_ALL) m_dragDiscs.clear();
    if (hint == HINT_CLEAR_ALL || hint == HINT_REBUILD || hint == HINT_RESHOW) m_pGrid->GetThumbnails()->Clear();
  }
}

void CRUNODiscList::OnItemChanged() {
  if (m_pDoc) {
    const int first = GetFirstSelectedRow();
    m_pDoc->UpdateAllViews(this, HINT_SHOW_DISC, first < 0 ? nullptr : GetDisc(first));
  }
  if (m_pFrame) m_pFrame->RequestCommandUpdate();
}

bool CRUNODiscList::OnUpdateCommand(int id, bool& enabled) {
  // Whether none, one or more are selected is all the commands ask.
  const int selected = CountSelectedRows(2);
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
      enabled = m_pFrame && m_pFrame->CanAddDisc();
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
      m_pFrame->GetArtistTree()->AddNewDisc();
      return true;
    default:
      return false;
  }
}

void CRUNODiscList::RemoveRecords(const std::vector<CRUNODisc*>& discs) {
  // The document keeps the discs for undo; each artist's list is walked once either way.
  if (m_pDoc)
    m_pDoc->RemoveDiscs(discs);
  else
    UnlinkDiscs(discs);
}

void CRUNODiscList::RemoveRecord(CRUNODisc* disc) {
  // The document keeps the disc for undo.
  if (m_pDoc)
    m_pDoc->RemoveDisc(disc);
  else if (CRUNOArtist* owner = disc->GetParent())
    owner->RemoveDisc(disc);
}

int CRUNODiscList::FindDiscRow(const CRUNODisc* disc) const {
  for (int row = 0; row < rowCount(); ++row)
    if (GetDisc(row) == disc) return row;
  return -1;
}

void CRUNODiscList::CutOrCopy(int operation) {
  if (!m_pFrame) return;
  std::vector<CRUNODisc*> discs;
  for (int row : GetSelectedRows())
    if (CRUNODisc* disc = GetDisc(row)) discs.push_back(disc);
  if (discs.empty()) return;
  // The discs themselves are named; they stay in their artist until a paste of a cut.
  m_pFrame->GetTransfer()->SetDiscs(operation, std::move(discs));
}

bool CRUNODiscList::CanPaste() const {
  const CRUNODisc* first = m_pFrame ? m_pFrame->GetTransfer()->GetFirstDisc() : nullptr;
  return first && m_pArtist && first->GetParent() != m_pArtist;
}

void CRUNODiscList::Paste() {
  if (!CanPaste()) return;
  CRUNOTransfer* transfer = m_pFrame->GetTransfer();
  CRUNOArtist* target = m_pArtist;
  if (m_pDoc) m_pDoc->BeginEdit("貼り付け");
  const std::size_t oldDiscs = target->GetDiscCount();
  for (const CRUNODisc* disc : transfer->discs) {
    auto copy = std::make_unique<CRUNODisc>(target);
    copy->CopyFrom(*disc);
    target->AddDisc(std::move(copy));
  }
  if (m_pDoc) m_pDoc->AddedAtTail(target, target->GetSubArtistCount(), oldDiscs);
  if (transfer->operation == CRUNOTransfer::OP_CUT) {
    const std::vector<CRUNODisc*> cut = transfer->discs;
    transfer->Clear();
    RemoveRecords(cut);
  }
  if (m_pDoc) {
    m_pDoc->EndEdit();
    m_pDoc->SetModifiedFlag(true);
    m_pDoc->UpdateAllViews(nullptr, HINT_SHOW_ARTIST, target);
  }
}

void CRUNODiscList::DeleteSelected() {
  // The selection is read once; the discs leave their artist in one pass and the rows go in
  // runs, so the cost follows the number of rows, not its square.
  const QList<int> rows = GetSelectedRows();
  if (rows.isEmpty()) return;
  std::vector<CRUNODisc*> discs;
  discs.reserve(static_cast<std::size_t>(rows.size()));
  for (int row : rows)
    if (CRUNODisc* disc = GetDisc(row)) discs.push_back(disc);
  CRUNOTransfer* transfer = m_pFrame ? m_pFrame->GetTransfer() : nullptr;
  if (transfer && transfer->NamesAnyDisc(discs)) transfer->Clear();
  if (m_pDoc) m_pDoc->BeginEdit("削除");
  {
    // One selection change at the end instead of one per row.
    const QSignalBlocker blocker(this);
    RemoveRows(rows);
    RemoveRecords(discs);
  }
  if (m_pDoc) m_pDoc->EndEdit();
  if (m_pDoc) m_pDoc->SetModifiedFlag(true);
  OnItemChanged();
}

void CRUNODiscList::RemoveRows(const QList<int>& rows) {
  // Rows in a few runs (a range chosen with Shift, or all of them) go run by run from the
  // bottom; a scattered choice would move the rows below once per run, so the list is then
  // filled again from what is left.
  constexpr int kMaxRuns = 64;
  std::vector<std::pair<int, int>> runs;
  for (int row : rows) {
    if (!runs.empty() && runs.back().first + runs.back().second == row)
      ++runs.back().second;
    else
      runs.emplace_back(row, 1);
  }
  if (runs.size() <= kMaxRuns) {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) model()->removeRows(it->first, it->second);
    return;
  }
  std::vector<CRUNODisc*> kept;
  kept.reserve(static_cast<std::size_t>(rowCount()));
  auto next = rows.begin();
  for (int row = 0; row < rowCount(); ++row) {
    if (next != rows.end() && *next == row) {
      ++next;
      continue;
    }
    kept.push_back(GetDisc(row));
  }
  FillRows(kept);
}

void CRUNODiscList::FillRows(const std::vector<CRUNODisc*>& discs) {
  DeleteAllRows();
  // All rows are made first and filled in one pass; a large artist shows at once.
  setUpdatesEnabled(false);
  setRowCount(static_cast<int>(discs.size()));
  for (int row = 0; row < static_cast<int>(discs.size()); ++row)
    setItem(row, 0, NewRowItem(discs[static_cast<std::size_t>(row)]));
  setUpdatesEnabled(true);
}

void CRUNODiscList::OnExportXml() {
  if (!m_pArtist || !m_pFrame) return;
  std::vector<const CRUNODisc*> discs;
  for (int row : GetSelectedRows())
    if (const CRUNODisc* disc = GetDisc(row)) discs.push_back(disc);
  if (discs.empty()) return;
  const QString path = m_pFrame->AskFileName(ID_EXPORT_XML, QString());
  if (path.isEmpty()) return;
  try {
    RUNOXml::ExportDiscs(m_pArtist->NameView(), discs, RUNOText::PathToNative(path));
  } catch (const std::exception&) {
    m_pFrame->ReportXmlError();
  }
}

void CRUNODiscList::startDrag(Qt::DropActions) { OnBeginDragDiscs(); }

void CRUNODiscList::OnBeginDragDiscs() {
  const QList<int> rows = GetSelectedRows();
  if (rows.isEmpty() || !m_pFrame || m_pDragHolder) return;
  m_pFrame->GetTransfer()->Clear();
  // The drag carries fresh copies in a holder outside the catalogue; a drop adopts them.
  auto holder = std::make_unique<CRUNOArtist>(nullptr);
  m_dragDiscs.clear();
  for (int row : rows) {
    CRUNODisc* disc = GetDisc(row);
    if (!disc) continue;
    m_dragDiscs.push_back(disc);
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
    // The drop may have rebuilt this list, even for another artist: go by the records. The
    // rows that still show a dragged disc are found in one pass over the list.
    const std::unordered_set<const CRUNODisc*> going(dragged.begin(), dragged.end());
    QList<int> shown;
    for (int row = 0; row < rowCount(); ++row)
      if (going.count(GetDisc(row))) shown.append(row);
    {
      const QSignalBlocker blocker(this);
      RemoveRows(shown);
    }
    RemoveRecords(dragged);
    if (!shown.isEmpty()) OnItemChanged();
  }
  if (m_pDoc) m_pDoc->EndEdit();
  m_pFrame->RequestCommandUpdate();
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
  m_pGrid->viewport()->update();
}

void CRUNODiscList::DropCoverFile(int row, const QString& file) {
  CRUNODisc* disc = GetDisc(row);
  if (!disc || !m_pFrame) return;
  RUNOCovers::SetFromFile(*m_pFrame, *disc, file);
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
  if (!m_pFrame) return;
  QPoint pos = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) pos = viewport()->mapToGlobal(QPoint(0, 0));
  std::unique_ptr<QMenu> menu(m_pFrame->CreateContextMenu(CRUNOFrame::ContextMenu::Disc, this));
  menu->exec(pos);
}
