#include "ui/crunoartisttree.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"
#include "ui/crunotext.h"

namespace {

constexpr const char* kRootLabel = "CD";

// Items order their siblings by label, case ignored.
class CRUNOArtistItem final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
  }
};

}  // namespace

CRUNOArtistTree::CRUNOArtistTree(CRUNOFrame* frame, QWidget* parent) : QTreeWidget(parent), m_pFrame(frame) {
  setObjectName(QStringLiteral("artistTree"));
  setColumnCount(1);
  header()->hide();
  setRootIsDecorated(false);
  setSelectionMode(SingleSelection);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setEditTriggers(NoEditTriggers);
  // The selection stays visible while another pane has the focus.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChanged(current); });
}

CRUNOArtistTree::~CRUNOArtistTree() {
  if (m_pDoc) m_pDoc->RemoveView(this);
}

void CRUNOArtistTree::AttachDocument(CRUNODoc* doc) {
  m_pDoc = doc;
  doc->AddView(this);
}

void CRUNOArtistTree::OnInitialUpdate() {
  OnUpdate(nullptr, HINT_CLEAR_ALL, nullptr);
  m_pImageList.Create(QStringLiteral(":/runo/images/tree.png"), 16, QColor(128, 0, 0));
  for (int level = 0; level < 3; ++level) m_icons[level] = m_pImageList.GetIcon(level * 2, level * 2 + 1);
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
}

CRUNOArtist* CRUNOArtistTree::GetArtist(const QTreeWidgetItem* item) {
  return item ? static_cast<CRUNOArtist*>(item->data(0, kArtistRole).value<void*>()) : nullptr;
}

int CRUNOArtistTree::GetImage(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

QTreeWidgetItem* CRUNOArtistTree::NewItem(QTreeWidgetItem* parent, CRUNOArtist* artist) const {
  auto* item = new CRUNOArtistItem();
  int image = 0;
  if (!parent) {
    item->setText(0, QString::fromUtf8(kRootLabel));
  } else {
    item->setText(0, RUNOText::FromCatalogue(artist->NameView()));
    image = std::min(GetImage(parent) + 2, 4);
  }
  item->setIcon(0, m_icons[image / 2]);
  item->setData(0, kImageRole, image);
  item->setData(0, kArtistRole, QVariant::fromValue<void*>(artist));
  return item;
}

QTreeWidgetItem* CRUNOArtistTree::InsertArtistItem(QTreeWidgetItem* parent, CRUNOArtist* artist) {
  QTreeWidgetItem* item = NewItem(parent, artist);
  if (parent) {
    parent->addChild(item);
    parent->sortChildren(0, Qt::AscendingOrder);
  } else {
    addTopLevelItem(item);
    sortItems(0, Qt::AscendingOrder);
  }
  return item;
}

void CRUNOArtistTree::InsertChildItems(QTreeWidgetItem* item, CRUNOArtist* artist) {
  // The children are made in label order and added in one step, which gives the same
  // tree as inserting and sorting one by one, in a fraction of the time.
  std::vector<QTreeWidgetItem*> children;
  children.reserve(artist->GetSubArtistCount());
  for (auto pos = artist->GetFirstSubArtistPosition(); pos;) {
    CRUNOArtist* sub = artist->GetNext(pos);
    sub->SetParent(artist);
    QTreeWidgetItem* child = NewItem(item, sub);
    InsertChildItems(child, sub);
    children.push_back(child);
  }
  if (children.empty()) return;
  std::stable_sort(children.begin(), children.end(),
                   [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return *a < *b; });
  item->addChildren(QList<QTreeWidgetItem*>(children.begin(), children.end()));
}

void CRUNOArtistTree::DeleteArtistItem(QTreeWidgetItem* item) {
  while (item->childCount()) DeleteArtistItem(item->child(0));
  CRUNOArtist* artist = GetArtist(item);
  QTreeWidgetItem* parent = item->parent();
  std::unique_ptr<CRUNOArtist> owned;
  if (parent) {
    CRUNOArtist* parentArtist = GetArtist(parent);
    if (parentArtist && parentArtist->FindSubArtist(artist)) owned = parentArtist->RemoveSubArtist(artist);
  }
  // An artist still linked elsewhere (the root) is not ours to destroy.
  owned.reset();
  if (item == m_hPressedItem) m_hPressedItem = nullptr;
  if (item == m_hContextItem) m_hContextItem = nullptr;
  if (item == m_hCurrentItem) m_hCurrentItem = nullptr;
  delete item;
}

QTreeWidgetItem* CRUNOArtistTree::FindChildItem(QTreeWidgetItem* item, const CRUNOArtist* artist) const {
  for (int i = 0; i < item->childCount(); ++i)
    if (GetArtist(item->child(i)) == artist) return item->child(i);
  return nullptr;
}

bool CRUNOArtistTree::CanHoldDiscs(QTreeWidgetItem* item) const {
  if (!item) item = m_hCurrentItem;
  return item && GetRootItem() && item != GetRootItem();
}

void CRUNOArtistTree::AddNewDisc(QTreeWidgetItem* item) {
  if (!item) item = m_hCurrentItem;
  CRUNOArtist* artist = GetArtist(item);
  if (!artist || !m_pFrame) return;
  auto disc = std::make_unique<CRUNODisc>(artist);
  if (m_pFrame->RunDiscDialog(disc.get()) != 1) return;
  artist->AddDisc(std::move(disc));
  if (m_pDoc) m_pDoc->UpdateAllViews(this, HINT_SHOW_ARTIST, artist);
}

void CRUNOArtistTree::ClearAll() {
  const QSignalBlocker blocker(this);
  if (QTreeWidgetItem* root = GetRootItem())
    while (root->childCount()) DeleteArtistItem(root->child(0));
  clear();
  m_hPressedItem = m_hContextItem = m_hCurrentItem = nullptr;
}

void CRUNOArtistTree::OnUpdate(IRUNOView*, int hint, CRUNOItem*) {
  if (hint == HINT_CLEAR_ALL) {
    ClearAll();
  } else if (hint == HINT_REBUILD && m_pDoc) {
    {
      const QSignalBlocker blocker(this);
      clear();
      m_hPressedItem = m_hContextItem = m_hCurrentItem = nullptr;
    }
    CRUNOArtist* root = m_pDoc->GetRoot();
    QTreeWidgetItem* rootItem = InsertArtistItem(nullptr, root);
    setCurrentItem(rootItem);
    InsertChildItems(rootItem, root);
    rootItem->setExpanded(true);
    m_pDoc->UpdateAllViews(this, HINT_SHOW_ARTIST, root);
  }
}

void CRUNOArtistTree::OnSelChanged(QTreeWidgetItem* current) {
  m_hCurrentItem = current;
  if (!m_pDoc) return;
  if (current)
    m_pDoc->UpdateAllViews(this, HINT_SHOW_ARTIST, GetArtist(current));
  else
    m_pDoc->UpdateAllViews(this, HINT_CLEAR_ALL, nullptr);
  if (m_pFrame) m_pFrame->RequestCommandUpdate();
}

bool CRUNOArtistTree::OnUpdateCommand(int id, bool& enabled) {
  switch (id) {
    case ID_ADD_DISC:
      enabled = CanHoldDiscs(m_hCurrentItem);
      return true;
    case ID_CONTEXT_ADD_DISC:
      enabled = m_hContextItem && CanHoldDiscs(m_hContextItem);
      return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
      enabled = true;
      return true;
    default:
      return false;
  }
}

bool CRUNOArtistTree::OnCommand(int id) {
  switch (id) {
    case ID_CONTEXT_ADD_DISC:
      AddNewDisc(m_hContextItem);
      return true;
    case ID_NEXT_PANE:
      m_pFrame->ActivatePane(0);
      return true;
    case ID_PREV_PANE:
      m_pFrame->ActivatePane(1);
      return true;
    default:
      // Add disc (32777) is the frame's: it asks this tree for AddNewDisc.
      return false;
  }
}

void CRUNOArtistTree::mousePressEvent(QMouseEvent* event) {
  m_hPressedItem = itemAt(event->position().toPoint());
  QTreeWidget::mousePressEvent(event);
}

void CRUNOArtistTree::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_pFrame) return;
  QPoint pos = event->globalPos();
  QTreeWidgetItem* hit = event->reason() == QContextMenuEvent::Keyboard ? nullptr : itemAt(event->pos());
  m_hContextItem = hit ? hit : m_hCurrentItem;
  // Opened from the keyboard: at the top-left corner of the pane.
  if (event->reason() == QContextMenuEvent::Keyboard) pos = viewport()->mapToGlobal(QPoint(0, 0));
  std::unique_ptr<QMenu> menu(m_pFrame->CreateContextMenu(0, this));
  menu->exec(pos);
}
