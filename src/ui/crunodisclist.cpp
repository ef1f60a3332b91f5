#include "ui/crunodisclist.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <algorithm>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"
#include "ui/crunolistsetup.h"
#include "ui/crunotext.h"

CRUNODiscList::CRUNODiscList(CRUNOFrame* frame, QWidget* parent) : QTableWidget(parent), m_pFrame(frame) {
  setObjectName(QStringLiteral("discList"));
  RUNOListSetup::SetReportStyle(this, true);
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
  horizontalHeader()->resizeSection(0, std::max(0, viewport()->width() - 20));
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
  if (m_pFrame->RunDiscDialog(disc) == 1) item(row, 0)->setText(RUNOText::FromCatalogue(disc->GetTitle()));
}

void CRUNODiscList::DeleteAllRows() {
  clearContents();
  setRowCount(0);
}

void CRUNODiscList::OnUpdate(IRUNOView*, int hint, CRUNOItem* object) {
  if (hint == HINT_SHOW_ARTIST && object) {
    DeleteAllRows();
    m_pArtist = static_cast<CRUNOArtist*>(object);
    // All rows are made first and filled in one pass; a large artist shows at once.
    setUpdatesEnabled(false);
    setRowCount(static_cast<int>(m_pArtist->GetDiscCount()));
    int row = 0;
    for (auto pos = m_pArtist->GetFirstDiscPosition(); pos; ++row) {
      CRUNODisc* disc = m_pArtist->GetNext(pos);
      disc->SetParent(m_pArtist);
      setItem(row, 0, NewRowItem(disc));
    }
    setUpdatesEnabled(true);
  } else {
    m_pArtist = nullptr;
    DeleteAllRows();
  }
}

void CRUNODiscList::OnItemChanged() {
  if (m_pDoc) {
    const QList<int> rows = GetSelectedRows();
    m_pDoc->UpdateAllViews(this, HINT_SHOW_DISC, rows.isEmpty() ? nullptr : GetDisc(rows.first()));
  }
  if (m_pFrame) m_pFrame->RequestCommandUpdate();
}

bool CRUNODiscList::OnUpdateCommand(int id, bool& enabled) {
  switch (id) {
    case ID_EDIT_ITEM:
    case ID_CONTEXT_EDIT:
      enabled = selectionModel()->selectedRows().size() == 1;
      return true;
    case ID_ADD_DISC:
    case ID_CONTEXT_ADD_DISC:
      enabled = m_pFrame && m_pFrame->CanAddDisc();
      return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
      enabled = true;
      return true;
    default:
      return false;
  }
}

bool CRUNODiscList::OnCommand(int id) {
  switch (id) {
    case ID_EDIT_ITEM:
    case ID_CONTEXT_EDIT: {
      const QList<int> rows = GetSelectedRows();
      if (!rows.isEmpty()) EditDiscRow(rows.first());
      return true;
    }
    case ID_CONTEXT_ADD_DISC:
      m_pFrame->GetArtistTree()->AddNewDisc(nullptr);
      return true;
    case ID_NEXT_PANE:
      m_pFrame->ActivatePane(0);
      return true;
    case ID_PREV_PANE:
      m_pFrame->ActivatePane(1);
      return true;
    default:
      return false;
  }
}

void CRUNODiscList::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_pFrame) return;
  QPoint pos = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) pos = viewport()->mapToGlobal(QPoint(0, 0));
  std::unique_ptr<QMenu> menu(m_pFrame->CreateContextMenu(1, this));
  menu->exec(pos);
}
