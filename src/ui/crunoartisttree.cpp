#include "ui/crunoartisttree.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <exception>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoxml.h"
#include "kit/crunotext.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunodragdrop.h"
#include "ui/crunoframe.h"
#include "ui/crunolistsetup.h"

namespace {

constexpr const char* kRootLabel = "CD";
constexpr const char* kNewArtistName = "新しいフォルダ";

// Items order their siblings by label, case ignored.
class CRUNOArtistItem final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
  }
};

}  // namespace

// Label editing and the drop highlight of the artist tree. While a label is edited every key
// goes to the edit box, so Delete, Tab, F2 and the clipboard keys act on the text and never
// reach the window's commands. A finished edit renames the artist through the tree instead
// of writing into the item.
class CRUNOLabelDelegate final : public QStyledItemDelegate {
 public:
  explicit CRUNOLabelDelegate(CRUNOArtistTree* tree) : QStyledItemDelegate(tree), m_pTree(tree) {}

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = m_pTree->itemFromIndex(index);
    if (edit && item) m_pTree->OnEndLabelEdit(item, edit->text());
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem look(option);
    if (m_pTree->GetDropHighlight() && m_pTree->itemFromIndex(index) == m_pTree->GetDropHighlight())
      look.state |= QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, look, index);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return false;
    }
    if (event->type() == QEvent::KeyPress) {
      const auto* keyEvent = static_cast<QKeyEvent*>(event);
      const int key = keyEvent->key();
      // Tab stays in the edit box instead of closing it.
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return true;
      // The line edit would replace the selected name by the empty clipboard text; with
      // nothing to paste, the paste keys do nothing.
      if (keyEvent->matches(QKeySequence::Paste) && QGuiApplication::clipboard()->text().isEmpty()) return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  CRUNOArtistTree* m_pTree;
};

CRUNOArtistTree::CRUNOArtistTree(CRUNOFrame* frame, QWidget* parent) : CJXTreeViewEx2(parent), m_pFrame(frame) {
  setObjectName(QStringLiteral("artistTree"));
  setColumnCount(1);
  header()->hide();
  setRootIsDecorated(false);
  setSelectionMode(SingleSelection);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setItemDelegate(new CRUNOLabelDelegate(this));
  // A click on the selected item opens its label, as the edit command does.
  setEditTriggers(SelectedClicked);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(DragDrop);
  setDropIndicatorShown(false);
  // The selection stays visible while another pane has the focus, in the inactive colour.
  RUNOListSetup::SetSelectionColours(this);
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
    // The root's label is fixed and it is never dragged.
    item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled));
  } else {
    item->setText(0, RUNOText::FromCatalogue(artist->NameView()));
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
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
  // The pointers into the subtree go first; each is checked by walking up from it, so the
  // cost does not grow with the size of the subtree.
  const auto inside = [item](const QTreeWidgetItem* node) {
    for (; node; node = node->parent())
      if (node == item) return true;
    return false;
  };
  for (QTreeWidgetItem** held : {&m_hPressedItem, &m_hContextItem, &m_hCurrentItem, &m_hDropHighlight})
    if (inside(*held)) *held = nullptr;
  // The subtree's artist leaves its parent in one step and takes its own subtree with it, so
  // nothing below it is looked up in a list. An artist linked nowhere (the root) is not ours
  // to destroy.
  std::unique_ptr<CRUNOArtist> owned;
  if (QTreeWidgetItem* parent = item->parent())
    if (CRUNOArtist* parentArtist = GetArtist(parent)) owned = parentArtist->RemoveSubArtist(GetArtist(item));
  // The items go first, so nothing their removal sets off meets a destroyed artist.
  delete item;
  owned.reset();
}

void CRUNOArtistTree::DeleteArtistSubtree(QTreeWidgetItem* item) {
  if (!item || !item->parent()) return;
  EndLabelEdit();
  // The selection leaves the subtree first, to the next sibling, the one before, or the
  // parent, so the disc list never shows an artist that is about to go.
  bool currentInside = false;
  for (QTreeWidgetItem* node = m_hCurrentItem; node; node = node->parent())
    if (node == item) currentInside = true;
  if (currentInside) {
    QTreeWidgetItem* parent = item->parent();
    const int index = parent->indexOfChild(item);
    QTreeWidgetItem* next = index + 1 < parent->childCount() ? parent->child(index + 1)
                            : index > 0                      ? parent->child(index - 1)
                                                             : parent;
    setCurrentItem(next);
  }
  CRUNOArtist* artist = GetArtist(item);
  if (m_pFrame && m_pFrame->GetTransfer()->NamesWithin(artist)) m_pFrame->GetTransfer()->Clear();
  if (m_pDragArtist && m_pDragArtist->IsWithin(artist)) {
    m_pDragArtist = nullptr;
    RUNODragDrop::ForgetDrag();
  }
  // The disc list may show an artist of the subtree (one that got a disc through the
  // context menu); it then goes back to the selected artist.
  const CRUNODiscList* list = m_pFrame ? m_pFrame->GetDiscList() : nullptr;
  const bool shownInside = list && list->GetArtist() && list->GetArtist()->IsWithin(artist);
  if (m_pDoc) {
    // The items go; the document keeps the artists for undo.
    std::vector<QTreeWidgetItem*> items{item};
    for (std::size_t i = 0; i < items.size(); ++i)
      for (int c = 0; c < items[i]->childCount(); ++c) items.push_back(items[i]->child(c));
    for (QTreeWidgetItem* node : items)
      for (QTreeWidgetItem** kept : {&m_hPressedItem, &m_hContextItem, &m_hCurrentItem, &m_hDropHighlight})
        if (*kept == node) *kept = nullptr;
    delete item;
    m_pDoc->RemoveArtist(artist);
  } else {
    DeleteArtistItem(item);
  }
  if (shownInside) ShowCurrentArtist();
  SetModified();
}

QTreeWidgetItem* CRUNOArtistTree::FindChildItem(QTreeWidgetItem* item, const CRUNOArtist* artist) const {
  for (int i = 0; i < item->childCount(); ++i)
    if (GetArtist(item->child(i)) == artist) return item->child(i);
  return nullptr;
}

QTreeWidgetItem* CRUNOArtistTree::FindArtistItem(const CRUNOArtist* artist) const {
  QTreeWidgetItem* root = GetRootItem();
  if (!artist || !root) return nullptr;
  // Up through the parent links to the root, then down the same way through the items.
  std::vector<const CRUNOArtist*> path;
  for (const CRUNOArtist* node = artist; node; node = node->GetParent()) path.push_back(node);
  if (path.back() != GetArtist(root)) return nullptr;
  QTreeWidgetItem* item = root;
  for (auto it = std::next(path.rbegin()); it != path.rend() && item; ++it) item = FindChildItem(item, *it);
  return item;
}

bool CRUNOArtistTree::CanHoldDiscs(QTreeWidgetItem* item) const {
  if (!item) item = m_hCurrentItem;
  return item && GetRootItem() && item != GetRootItem();
}

void CRUNOArtistTree::SetModified() {
  if (m_pDoc) m_pDoc->SetModifiedFlag(true);
}

void CRUNOArtistTree::ShowCurrentArtist() {
  if (!m_pDoc) return;
  if (m_hCurrentItem)
    m_pDoc->UpdateAllViews(this, HINT_SHOW_ARTIST, GetArtist(m_hCurrentItem));
  else
    m_pDoc->UpdateAllViews(this, HINT_CLEAR_ALL, nullptr);
}

void CRUNOArtistTree::AddNewDisc(QTreeWidgetItem* item) {
  if (!item) item = m_hCurrentItem;
  CRUNOArtist* artist = GetArtist(item);
  if (!artist || !m_pFrame) return;
  auto disc = std::make_unique<CRUNODisc>(artist);
  // The dialog's OK marks the catalogue modified.
  if (m_pFrame->RunDiscDialog(disc.get()) != QDialog::Accepted) return;
  const std::size_t oldDiscs = artist->GetDiscCount();
  artist->AddDisc(std::move(disc));
  if (m_pDoc) {
    m_pDoc->AddedAtTail(artist, artist->GetSubArtistCount(), oldDiscs);
    m_pDoc->UpdateAllViews(this, HINT_SHOW_ARTIST, artist);
  }
}

QTreeWidgetItem* CRUNOArtistTree::AddNewArtist(QTreeWidgetItem* item) {
  CRUNOArtist* parent = GetArtist(item);
  if (!parent) return nullptr;
  // A name still being typed lands on its own artist before the new artist's edit opens.
  EndLabelEdit();
  auto artist = std::make_unique<CRUNOArtist>(parent);
  artist->SetName(RUNOText::ToCatalogue(QString::fromUtf8(kNewArtistName)));
  CRUNOArtist* raw = artist.get();
  const std::size_t oldArtists = parent->GetSubArtistCount();
  parent->AddSubArtist(std::move(artist));
  if (m_pDoc) m_pDoc->AddedAtTail(parent, oldArtists, parent->GetDiscCount());
  QTreeWidgetItem* added = InsertArtistItem(item, raw);
  item->setExpanded(true);
  SetModified();
  EditLabel(added);
  return added;
}

void CRUNOArtistTree::EditLabel(QTreeWidgetItem* item) {
  if (!item || item == GetRootItem()) return;
  scrollToItem(item);
  editItem(item, 0);
}

bool CRUNOArtistTree::IsEditingLabel() const { return state() == EditingState; }

void CRUNOArtistTree::EndLabelEdit() {
  if (!IsEditingLabel()) return;
  for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>()) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void CRUNOArtistTree::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text) {
  CRUNOArtist* artist = GetArtist(item);
  if (!artist || item == GetRootItem()) return;
  // An empty name is a name like any other.
  std::string name = RUNOText::ToCatalogue(text);
  if (m_pDoc && name != artist->NameView())
    m_pDoc->RenameArtist(artist, std::move(name));
  else
    artist->SetName(std::move(name));
  item->setText(0, text);
  if (QTreeWidgetItem* parent = item->parent()) parent->sortChildren(0, Qt::AscendingOrder);
  SetModified();
}

bool CRUNOArtistTree::CanPasteTo(QTreeWidgetItem* item) const {
  const CRUNOTransfer* transfer = m_pFrame ? m_pFrame->GetTransfer() : nullptr;
  if (!transfer || !item) return false;
  if (transfer->kind == CRUNOTransfer::KIND_ARTIST && transfer->object) {
    // Never into the held artist itself or anywhere below it.
    return !GetArtist(item)->IsWithin(transfer->object);
  }
  if (transfer->kind == CRUNOTransfer::KIND_DISCS) {
    const CRUNODisc* first = transfer->GetFirstDisc();
    return first && item != GetRootItem() && GetArtist(item) != first->GetParent();
  }
  return false;
}

void CRUNOArtistTree::PasteTo(QTreeWidgetItem* item) {
  if (!CanPasteTo(item)) return;
  CRUNOTransfer* transfer = m_pFrame->GetTransfer();
  CRUNOArtist* target = GetArtist(item);
  // The copies and the removal of what was cut are one edit.
  if (m_pDoc) m_pDoc->BeginEdit("貼り付け");
  const std::size_t oldArtists = target->GetSubArtistCount();
  const std::size_t oldDiscs = target->GetDiscCount();
  if (transfer->kind == CRUNOTransfer::KIND_ARTIST) {
    auto copy = std::make_unique<CRUNOArtist>(target);
    copy->CopyFrom(*transfer->object);
    CRUNOArtist* raw = copy.get();
    target->AddSubArtist(std::move(copy));
    InsertChildItems(InsertArtistItem(item, raw), raw);
  } else {
    for (const CRUNODisc* disc : transfer->discs) {
      auto copy = std::make_unique<CRUNODisc>(target);
      copy->CopyFrom(*disc);
      target->AddDisc(std::move(copy));
    }
  }
  if (m_pDoc) m_pDoc->AddedAtTail(target, oldArtists, oldDiscs);
  if (transfer->operation == CRUNOTransfer::OP_CUT) {
    if (transfer->kind == CRUNOTransfer::KIND_ARTIST) {
      // A cut moves the artist wherever it sits in the tree.
      QTreeWidgetItem* source = FindArtistItem(transfer->object);
      transfer->Clear();
      DeleteArtistSubtree(source);
    } else {
      const std::vector<CRUNODisc*> cut = transfer->discs;
      transfer->Clear();
      if (m_pDoc)
        m_pDoc->RemoveDiscs(cut);
      else
        UnlinkDiscs(cut);
    }
  }
  if (m_pDoc) m_pDoc->EndEdit();
  SetModified();
  ShowCurrentArtist();
}

void CRUNOArtistTree::SetTransferArtist(int operation, QTreeWidgetItem* item) {
  if (!item || item == GetRootItem() || !m_pFrame) return;
  // Nothing moves yet: a cut artist stays in place until it is pasted.
  m_pFrame->GetTransfer()->SetArtist(operation, GetArtist(item));
}

void CRUNOArtistTree::ClearAll() {
  // A name being typed lands on its artist before the artists go.
  EndLabelEdit();
  const QSignalBlocker blocker(this);
  // Every record goes, so a pending cut or copy and a drag in progress go too.
  if (m_pFrame) m_pFrame->GetTransfer()->Clear();
  if (m_pDragArtist) {
    m_pDragArtist = nullptr;
    RUNODragDrop::ForgetDrag();
  }
  // The items go in one step; the artists stay with the document, which destroys the whole
  // catalogue with its root right after this.
  clear();
  m_hPressedItem = m_hContextItem = m_hCurrentItem = m_hDropHighlight = nullptr;
}

void CRUNOArtistTree::OnUpdate(IRUNOView*, int hint, CRUNOItem*) {
  if (hint == HINT_CLEAR_ALL) {
    ClearAll();
  } else if (hint == HINT_REBUILD && m_pDoc) {
    {
      const QSignalBlocker blocker(this);
      clear();
      m_hPressedItem = m_hContextItem = m_hCurrentItem = m_hDropHighlight = nullptr;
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
  SetDropHighlight(nullptr);
  if (!m_pDoc) return;
  if (current)
    m_pDoc->UpdateAllViews(this, HINT_SHOW_ARTIST, GetArtist(current));
  else
    m_pDoc->UpdateAllViews(this, HINT_CLEAR_ALL, nullptr);
  if (m_pFrame) m_pFrame->RequestCommandUpdate();
}

bool CRUNOArtistTree::OnUpdateCommand(int id, bool& enabled) {
  QTreeWidgetItem* root = GetRootItem();
  switch (id) {
    case ID_IMPORT_XML:
    case ID_EXPORT_XML:
    case ID_ADD_ARTIST:
      enabled = m_hCurrentItem != nullptr;
      return true;
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
      enabled = m_hCurrentItem && m_hCurrentItem != root;
      return true;
    case ID_EDIT_PASTE:
      enabled = CanPasteTo(m_hCurrentItem);
      return true;
    case ID_ADD_DISC:
    case ID_EDIT_ITEM:
    case ID_DELETE_ITEM:
      enabled = CanHoldDiscs(m_hCurrentItem);
      return true;
    case ID_CONTEXT_ADD_ARTIST:
      enabled = m_hContextItem != nullptr;
      return true;
    case ID_CONTEXT_ADD_DISC:
    case ID_CONTEXT_EDIT:
    case ID_CONTEXT_DELETE:
      enabled = m_hContextItem && CanHoldDiscs(m_hContextItem);
      return true;
    case ID_CONTEXT_CUT:
    case ID_CONTEXT_COPY:
      enabled = m_hContextItem && m_hContextItem != root;
      return true;
    case ID_CONTEXT_PASTE:
      enabled = CanPasteTo(m_hContextItem);
      return true;
    default:
      return false;
  }
}

bool CRUNOArtistTree::OnCommand(int id) {
  switch (id) {
    case ID_IMPORT_XML:
      OnImportXml();
      return true;
    case ID_EXPORT_XML:
      OnExportXml();
      return true;
    case ID_EDIT_CUT:
      SetTransferArtist(CRUNOTransfer::OP_CUT, m_hCurrentItem);
      return true;
    case ID_EDIT_COPY:
      SetTransferArtist(CRUNOTransfer::OP_COPY, m_hCurrentItem);
      return true;
    case ID_EDIT_PASTE:
      PasteTo(m_hCurrentItem);
      return true;
    case ID_ADD_ARTIST:
      AddNewArtist(m_hCurrentItem);
      return true;
    case ID_EDIT_ITEM:
      EditLabel(m_hCurrentItem);
      return true;
    case ID_DELETE_ITEM:
      DeleteArtistSubtree(m_hCurrentItem);
      return true;
    case ID_CONTEXT_ADD_ARTIST:
      AddNewArtist(m_hContextItem);
      return true;
    case ID_CONTEXT_ADD_DISC:
      AddNewDisc(m_hContextItem);
      return true;
    case ID_CONTEXT_EDIT:
      EditLabel(m_hContextItem);
      return true;
    case ID_CONTEXT_DELETE:
      DeleteArtistSubtree(m_hContextItem);
      return true;
    case ID_CONTEXT_CUT:
      SetTransferArtist(CRUNOTransfer::OP_CUT, m_hContextItem);
      return true;
    case ID_CONTEXT_COPY:
      SetTransferArtist(CRUNOTransfer::OP_COPY, m_hContextItem);
      return true;
    case ID_CONTEXT_PASTE:
      PasteTo(m_hContextItem);
      return true;
    default:
      // Adding a disc is the frame's command: it asks this tree for AddNewDisc.
      return false;
  }
}

void CRUNOArtistTree::OnExportXml() {
  CRUNOArtist* artist = GetArtist(m_hCurrentItem);
  if (!artist || !m_pFrame) return;
  const QString path = m_pFrame->AskFileName(ID_EXPORT_XML, QString());
  if (path.isEmpty()) return;
  try {
    RUNOXml::ExportArtist(*artist, RUNOText::PathToNative(path));
  } catch (const std::exception&) {
    m_pFrame->ReportXmlError();
  }
}

void CRUNOArtistTree::OnImportXml() {
  CRUNOArtist* artist = GetArtist(m_hCurrentItem);
  if (!artist || !m_pFrame || !m_pDoc) return;
  const QString path = m_pFrame->AskFileName(ID_IMPORT_XML, QString());
  if (path.isEmpty()) return;
  // A failed or cancelled import adds nothing, so there is nothing to undo.
  const std::size_t oldArtists = artist->GetSubArtistCount();
  const std::size_t oldDiscs = artist->GetDiscCount();
  if (!m_pFrame->ImportXml(*artist, path)) return;
  m_pDoc->BeginEdit("インポート");
  m_pDoc->AddedAtTail(artist, oldArtists, oldDiscs);
  m_pDoc->EndEdit();
  SetModified();
  m_pDoc->UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
}

void CRUNOArtistTree::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_hPressedItem = itemAt(event->position().toPoint());
  CJXTreeViewEx2::mousePressEvent(event);
}

void CRUNOArtistTree::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_pFrame) return;
  QPoint pos = event->globalPos();
  QTreeWidgetItem* hit = event->reason() == QContextMenuEvent::Keyboard ? nullptr : itemAt(event->pos());
  m_hContextItem = hit ? hit : m_hCurrentItem;
  // Opened from the keyboard: at the top-left corner of the pane.
  if (event->reason() == QContextMenuEvent::Keyboard) pos = viewport()->mapToGlobal(QPoint(0, 0));
  std::unique_ptr<QMenu> menu(m_pFrame->CreateContextMenu(CRUNOFrame::ContextMenu::Artist, this));
  menu->exec(pos);
}

void CRUNOArtistTree::SetDropHighlight(QTreeWidgetItem* item) {
  if (m_hDropHighlight == item) return;
  m_hDropHighlight = item;
  viewport()->update();
}

void CRUNOArtistTree::startDrag(Qt::DropActions) { OnBeginDragArtist(); }

void CRUNOArtistTree::OnBeginDragArtist() {
  OnBeginDrag();
  QTreeWidgetItem* pressed = m_hPressedItem;
  if (pressed && pressed != GetRootItem() && m_pFrame) {
    m_pFrame->GetTransfer()->Clear();
    m_pDragArtist = GetArtist(pressed);
    // The drop's copy and the removal of a moved original are one edit.
    if (m_pDoc) m_pDoc->BeginEdit("ドラッグ");
    const Qt::DropAction effect = RUNODragDrop::RunDrag(this, RUNODragDrop::ArtistFormat(), m_pDragArtist);
    // Whatever happened meanwhile cleared m_pDragArtist if the artist went away.
    CRUNOArtist* dragged = m_pDragArtist;
    m_pDragArtist = nullptr;
    // A move: the drop made the copy, the original leaves its parent.
    if (effect == Qt::MoveAction && dragged) DeleteArtistSubtree(FindArtistItem(dragged));
    if (m_pDoc) m_pDoc->EndEdit();
  }
  // The drag is over wherever it ended, so the hover timers stop here too.
  OnDragLeave();
  SetDropHighlight(nullptr);
  if (m_pFrame) m_pFrame->RequestCommandUpdate();
}

Qt::DropAction CRUNOArtistTree::OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers keys, const QPoint& pos) {
  QTreeWidgetItem* item = itemAt(pos);
  SetDropHighlight(item);
  if (!item) return Qt::IgnoreAction;
  const Qt::DropAction effect = keys & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
  // Discs first: never onto the root nor onto the selected artist, where they come from.
  if (RUNODragDrop::GetDraggedArtist(mime, RUNODragDrop::DiscFormat()))
    return item == GetRootItem() || item == m_hCurrentItem ? Qt::IgnoreAction : effect;
  if (const CRUNOArtist* dragged = RUNODragDrop::GetDraggedArtist(mime, RUNODragDrop::ArtistFormat())) {
    const CRUNOArtist* target = GetArtist(item);
    // Not onto itself, its own parent or anywhere below itself.
    return target->IsWithin(dragged) || target == dragged->GetParent() ? Qt::IgnoreAction : effect;
  }
  return Qt::IgnoreAction;
}

bool CRUNOArtistTree::OnDropData(const QMimeData* mime, Qt::DropAction effect, const QPoint& pos) {
  OnDrop();
  const Qt::KeyboardModifiers keys = effect == Qt::CopyAction ? Qt::ControlModifier : Qt::NoModifier;
  // The drop checks again what the drag-over allowed.
  const bool allowed = OnDragOver(mime, keys, pos) != Qt::IgnoreAction;
  SetDropHighlight(nullptr);
  if (!allowed) return false;
  QTreeWidgetItem* item = itemAt(pos);
  CRUNOArtist* target = GetArtist(item);
  const std::size_t oldArtists = target->GetSubArtistCount();
  const std::size_t oldDiscs = target->GetDiscCount();
  if (CRUNOArtist* holder = RUNODragDrop::GetDraggedArtist(mime, RUNODragDrop::DiscFormat())) {
    // The disc list made fresh copies for the drag; they are adopted here.
    for (auto& disc : holder->RemoveAllDiscs()) {
      disc->SetParent(target);
      target->AddDisc(std::move(disc));
    }
  } else if (const CRUNOArtist* dragged = RUNODragDrop::GetDraggedArtist(mime, RUNODragDrop::ArtistFormat())) {
    auto copy = std::make_unique<CRUNOArtist>(nullptr);
    copy->CopyFrom(*dragged);
    copy->SetParent(target);
    CRUNOArtist* raw = copy.get();
    target->AddSubArtist(std::move(copy));
    InsertChildItems(InsertArtistItem(item, raw), raw);
  } else {
    return false;
  }
  if (m_pDoc) {
    m_pDoc->BeginEdit("ドラッグ");
    m_pDoc->AddedAtTail(target, oldArtists, oldDiscs);
    m_pDoc->EndEdit();
  }
  SetModified();
  ShowCurrentArtist();
  return true;
}

void CRUNOArtistTree::OnDragLeaveView() {
  SetDropHighlight(nullptr);
  OnDragLeave();
}

void CRUNOArtistTree::dragEnterEvent(QDragEnterEvent* event) {
  // Only our own drags get further drag events; the effect is decided at each move.
  if (RUNODragDrop::GetDraggedArtist(event->mimeData(), RUNODragDrop::DiscFormat()) ||
      RUNODragDrop::GetDraggedArtist(event->mimeData(), RUNODragDrop::ArtistFormat())) {
    event->setDropAction(OnDragOver(event->mimeData(), event->modifiers(), event->position().toPoint()));
    event->accept();
  } else {
    event->ignore();
  }
}

void CRUNOArtistTree::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint pos = event->position().toPoint();
  OnDragMove(pos);
  const Qt::DropAction effect = OnDragOver(event->mimeData(), event->modifiers(), pos);
  if (effect == Qt::IgnoreAction) {
    event->ignore();
  } else {
    event->setDropAction(effect);
    event->accept();
  }
}

void CRUNOArtistTree::dragLeaveEvent(QDragLeaveEvent* event) {
  OnDragLeaveView();
  event->accept();
}

void CRUNOArtistTree::dropEvent(QDropEvent* event) {
  const Qt::DropAction effect = event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
  if (OnDropData(event->mimeData(), effect, event->position().toPoint())) {
    event->setDropAction(effect);
    event->accept();
  } else {
    event->ignore();
  }
}
