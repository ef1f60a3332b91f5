#include "ui/crunoartisttree.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "kit/crunotext.h"
#include "ui/crunoartisttreemodel.h"
#include "ui/crunocommands.h"
#include "ui/crunodragdrop.h"
#include "ui/crunolistsetup.h"
#include "ui/crunoreadingdlg.h"
#include "ui/crunotransfer.h"

namespace {

constexpr const char* kNewArtistName = "新しいフォルダ";

bool IsRoot(const QModelIndex& item) { return item.isValid() && !item.parent().isValid(); }

// Label editing and the drop highlight of the artist tree. While a label is edited every key
// goes to the edit box, so Delete, Tab, F2 and the clipboard keys act on the text and never
// reach the window's commands. A finished edit renames the artist through the tree (and so
// through the document) instead of writing into the model.
class CRUNOLabelDelegate final : public QStyledItemDelegate {
 public:
  explicit CRUNOLabelDelegate(CRUNOArtistTree* tree) : QStyledItemDelegate(tree), m_pTree(tree) {}

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) m_pTree->OnEndLabelEdit(index, edit->text());
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem look(option);
    if (index.isValid() && index == m_pTree->GetDropHighlight()) look.state |= QStyle::State_Selected;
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

}  // namespace

CRUNOArtistTree::CRUNOArtistTree(QWidget* parent) : CJXTreeViewEx2(parent), m_pModel(new CRUNOArtistTreeModel(this)) {
  setObjectName(QStringLiteral("artistTree"));
  setModel(m_pModel);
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
  // An artist that leaves the catalogue is no longer the one the disc list shows.
  connect(m_pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& under, int first, int last) {
            for (int row = first; row <= last && m_pShownArtist; ++row)
              if (m_pShownArtist->IsWithin(GetArtist(m_pModel->index(row, 0, under)))) m_pShownArtist = nullptr;
          });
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
  m_pModel->SetIcons(m_pImageList.GetIcon(0, 1), m_pImageList.GetIcon(2, 3), m_pImageList.GetIcon(4, 5));
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
}

CRUNOArtist* CRUNOArtistTree::GetArtist(const QModelIndex& index) { return CRUNOArtistTreeModel::GetArtist(index); }

int CRUNOArtistTree::GetImage(const QModelIndex& index) { return CRUNOArtistTreeModel::GetImage(index); }

QModelIndex CRUNOArtistTree::GetRootItem() const { return m_pModel->GetRootIndex(); }

QModelIndex CRUNOArtistTree::FindArtistItem(const CRUNOArtist* artist) const { return m_pModel->IndexOf(artist); }

bool CRUNOArtistTree::SelectArtist(const CRUNOArtist* artist) {
  const QModelIndex item = FindArtistItem(artist);
  if (!item.isValid()) return false;
  for (QModelIndex parent = item.parent(); parent.isValid(); parent = parent.parent()) expand(parent);
  setCurrentIndex(item);
  scrollTo(item);
  return true;
}

void CRUNOArtistTree::ForgetDragWithin(const CRUNOArtist* artist) {
  if (m_pDragArtist && m_pDragArtist->IsWithin(artist)) {
    m_pDragArtist = nullptr;
    RUNODragDrop::ForgetDrag();
  }
}

void CRUNOArtistTree::DeleteArtistSubtree(const QModelIndex& item) {
  // Held as a persistent index: finishing a label edit may move the row.
  const QPersistentModelIndex going(item);
  if (!going.isValid() || IsRoot(going) || !m_pDoc) return;
  EndLabelEdit();
  // The selection leaves the subtree first, to the next sibling, the one before, or the
  // parent, so the disc list never shows an artist that is about to go.
  bool currentInside = false;
  for (QModelIndex node = m_hCurrentItem; node.isValid(); node = node.parent())
    if (node == going) currentInside = true;
  if (currentInside) {
    const QModelIndex parent = going.parent();
    const int row = going.row();
    const QModelIndex next = row + 1 < m_pModel->rowCount(parent) ? m_pModel->index(row + 1, 0, parent)
                             : row > 0                            ? m_pModel->index(row - 1, 0, parent)
                                                                  : parent;
    setCurrentIndex(next);
  }
  CRUNOArtist* artist = GetArtist(going);
  if (m_pTransfer && m_pTransfer->NamesWithin(artist)) m_pTransfer->Clear();
  ForgetDragWithin(artist);
  // The disc list may show an artist of the subtree (one that got a disc through the
  // context menu); it then goes back to the selected artist.
  const bool shownInside = m_pShownArtist && m_pShownArtist->IsWithin(artist);
  // The document keeps the artists for undo; the model drops their rows.
  m_pDoc->RemoveArtist(artist);
  if (shownInside) ShowCurrentArtist();
  SetModified();
}

bool CRUNOArtistTree::CanHoldDiscs(const QModelIndex& item) const {
  const QModelIndex held = item.isValid() ? item : QModelIndex(m_hCurrentItem);
  return held.isValid() && !IsRoot(held);
}

void CRUNOArtistTree::SetModified() {
  if (m_pDoc) m_pDoc->SetModifiedFlag(true);
}

void CRUNOArtistTree::ShowArtist(CRUNOArtist* artist) {
  m_pShownArtist = artist;
  if (!m_pDoc) return;
  if (artist)
    m_pDoc->UpdateAllViews(this, HINT_SHOW_ARTIST, artist);
  else
    m_pDoc->UpdateAllViews(this, HINT_CLEAR_ALL, nullptr);
}

void CRUNOArtistTree::ShowCurrentArtist() { ShowArtist(GetArtist(m_hCurrentItem)); }

void CRUNOArtistTree::AddNewDisc(const QModelIndex& item) {
  CRUNOArtist* artist = GetArtist(item.isValid() ? item : QModelIndex(m_hCurrentItem));
  if (!artist || !m_pDoc || !m_discDialog) return;
  auto disc = std::make_unique<CRUNODisc>(artist);
  // The disc, with what its dialog's OK set beside it (the facts of a look-up, a cover), is
  // one edit. The dialog's OK marks the catalogue modified.
  m_pDoc->BeginEdit("追加");
  const bool accepted = m_discDialog(disc.get());
  CRUNODisc* added = accepted ? disc.get() : nullptr;
  if (accepted) {
    std::vector<std::unique_ptr<CRUNODisc>> discs;
    discs.push_back(std::move(disc));
    m_pDoc->AppendRecords(artist, {}, std::move(discs));
  }
  m_pDoc->EndEdit();
  if (!added) return;
  ShowArtist(artist);
  emit DiscAdded(added);
}

QModelIndex CRUNOArtistTree::AddNewArtist(const QModelIndex& item) {
  CRUNOArtist* parent = GetArtist(item);
  if (!parent || !m_pDoc) return QModelIndex();
  // A name still being typed lands on its own artist before the new artist's edit opens.
  EndLabelEdit();
  auto artist = std::make_unique<CRUNOArtist>(parent);
  artist->SetName(RUNOText::ToCatalogue(QString::fromUtf8(kNewArtistName)));
  CRUNOArtist* raw = artist.get();
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  artists.push_back(std::move(artist));
  m_pDoc->AppendRecords(parent, std::move(artists), {});
  expand(FindArtistItem(parent));
  const QModelIndex added = FindArtistItem(raw);
  SetModified();
  // The new artist is the selected one while it is named and after, so its discs show and a
  // disc can be added to it straight away.
  setCurrentIndex(added);
  EditLabel(added);
  return added;
}

void CRUNOArtistTree::EditLabel(const QModelIndex& item) {
  if (!item.isValid() || IsRoot(item)) return;
  scrollTo(item);
  edit(item);
}

bool CRUNOArtistTree::IsEditingLabel() const { return state() == EditingState; }

void CRUNOArtistTree::EndLabelEdit() {
  if (!IsEditingLabel()) return;
  for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>()) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void CRUNOArtistTree::OnEndLabelEdit(const QModelIndex& item, const QString& text) {
  CRUNOArtist* artist = GetArtist(item);
  if (!artist || IsRoot(item) || !m_pDoc) return;
  // An empty name is a name like any other. The document renames (and so marks the catalogue
  // modified); the model moves the row to its sorted place. An edit that ends with the name
  // it began with changes nothing.
  bool exact = true;
  std::string name = RUNOExact::Stored(text.toStdString(), &exact);
  std::string exactName = exact ? std::string() : text.toStdString();
  if (name != artist->NameView() || exactName != artist->ExactNameView())
    m_pDoc->RenameArtist(artist, std::move(name), std::move(exactName));
}

bool CRUNOArtistTree::CanPasteTo(const QModelIndex& item) const {
  if (!m_pTransfer || !m_pDoc || !item.isValid()) return false;
  if (m_pTransfer->kind == CRUNOTransfer::KIND_ARTIST && m_pTransfer->object) {
    // Never into the held artist itself or anywhere below it.
    return !GetArtist(item)->IsWithin(m_pTransfer->object);
  }
  if (m_pTransfer->kind == CRUNOTransfer::KIND_DISCS) {
    const CRUNODisc* first = m_pTransfer->GetFirstDisc();
    return first && !IsRoot(item) && GetArtist(item) != first->GetParent();
  }
  return false;
}

void CRUNOArtistTree::PasteTo(const QModelIndex& item) {
  if (!CanPasteTo(item)) return;
  CRUNOTransfer* transfer = m_pTransfer;
  CRUNOArtist* target = GetArtist(item);
  // The copies and the removal of what was cut are one edit.
  m_pDoc->BeginEdit("貼り付け");
  if (transfer->kind == CRUNOTransfer::KIND_ARTIST) {
    auto copy = std::make_unique<CRUNOArtist>(target);
    copy->CopyFrom(*transfer->object);
    std::vector<std::unique_ptr<CRUNOArtist>> artists;
    artists.push_back(std::move(copy));
    m_pDoc->AppendRecords(target, std::move(artists), {});
  } else {
    std::vector<std::unique_ptr<CRUNODisc>> discs;
    discs.reserve(transfer->discs.size());
    for (const CRUNODisc* disc : transfer->discs) {
      auto copy = std::make_unique<CRUNODisc>(target);
      copy->CopyFrom(*disc);
      discs.push_back(std::move(copy));
    }
    m_pDoc->AppendRecords(target, {}, std::move(discs));
  }
  if (transfer->operation == CRUNOTransfer::OP_CUT) {
    if (transfer->kind == CRUNOTransfer::KIND_ARTIST) {
      // A cut moves the artist wherever it sits in the tree.
      const QModelIndex source = FindArtistItem(transfer->object);
      transfer->Clear();
      DeleteArtistSubtree(source);
    } else {
      const std::vector<CRUNODisc*> cut = transfer->discs;
      transfer->Clear();
      m_pDoc->RemoveDiscs(cut);
    }
  }
  m_pDoc->EndEdit();
  SetModified();
  ShowCurrentArtist();
}

void CRUNOArtistTree::SetTransferArtist(int operation, const QModelIndex& item) {
  if (!item.isValid() || IsRoot(item) || !m_pTransfer) return;
  // Nothing moves yet: a cut artist stays in place until it is pasted.
  m_pTransfer->SetArtist(operation, GetArtist(item));
}

void CRUNOArtistTree::ClearAll() {
  // A name being typed lands on its artist before the artists go.
  EndLabelEdit();
  // Every record goes, so a pending cut or copy and a drag in progress go too.
  if (m_pTransfer) m_pTransfer->Clear();
  if (m_pDragArtist) {
    m_pDragArtist = nullptr;
    RUNODragDrop::ForgetDrag();
  }
  m_pShownArtist = nullptr;
  // The rows go with the document's reset, which follows.
  m_hPressedItem = m_hContextItem = m_hCurrentItem = m_hDropHighlight = QPersistentModelIndex();
}

void CRUNOArtistTree::Rebuild() {
  // The records may have changed without the document's calls (a whole catalogue put in
  // place), so the model reads them afresh; everything but the root is collapsed.
  m_bRebuilding = true;
  // The tree is empty until its first rebuild, which shows the document's artists.
  if (!m_bAttached) {
    m_pModel->AttachDocument(m_pDoc);
    m_bAttached = true;
  } else {
    m_pModel->Reload();
  }
  m_hPressedItem = m_hContextItem = m_hCurrentItem = m_hDropHighlight = QPersistentModelIndex();
  m_bRebuilding = false;
  ShowRoot();
}

void CRUNOArtistTree::Reshow() {
  // The model was told of every change: its rows stand. The tree looks as after a rebuild.
  m_bRebuilding = true;
  collapseAll();
  m_hPressedItem = m_hContextItem = m_hCurrentItem = m_hDropHighlight = QPersistentModelIndex();
  m_bRebuilding = false;
  ShowRoot();
}

void CRUNOArtistTree::ShowRoot() {
  const QModelIndex root = GetRootItem();
  if (!root.isValid()) return;
  setCurrentIndex(root);
  expand(root);
  ShowArtist(GetArtist(root));
}

void CRUNOArtistTree::OnUpdate(IRUNOView*, int hint, CRUNOItem* object) {
  if (hint == HINT_CLEAR_ALL) {
    ClearAll();
  } else if (hint == HINT_REBUILD && m_pDoc) {
    Rebuild();
  } else if (hint == HINT_RESHOW && m_pDoc) {
    if (m_bAttached)
      Reshow();
    else
      Rebuild();
  } else if (hint == HINT_SHOW_ARTIST) {
    // Another view has the disc list show an artist.
    m_pShownArtist = static_cast<CRUNOArtist*>(object);
  }
}

void CRUNOArtistTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  CJXTreeViewEx2::currentChanged(current, previous);
  if (!m_bRebuilding) OnSelChanged(current);
}

void CRUNOArtistTree::OnSelChanged(const QModelIndex& current) {
  m_hCurrentItem = current;
  SetDropHighlight(QModelIndex());
  if (!m_pDoc) return;
  ShowArtist(GetArtist(current));
  emit CommandStateChanged();
}

bool CRUNOArtistTree::OnUpdateCommand(int id, bool& enabled) {
  const QModelIndex current = m_hCurrentItem;
  const QModelIndex context = m_hContextItem;
  switch (id) {
    case ID_IMPORT_XML:
    case ID_EXPORT_XML:
    case ID_ADD_ARTIST:
      enabled = current.isValid();
      return true;
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_SET_READING:
      enabled = current.isValid() && !IsRoot(current);
      return true;
    case ID_EDIT_PASTE:
      enabled = CanPasteTo(current);
      return true;
    case ID_ADD_DISC:
    case ID_EDIT_ITEM:
    case ID_DELETE_ITEM:
      enabled = CanHoldDiscs(current);
      return true;
    case ID_CONTEXT_ADD_ARTIST:
      enabled = context.isValid();
      return true;
    case ID_CONTEXT_ADD_DISC:
    case ID_CONTEXT_EDIT:
    case ID_CONTEXT_DELETE:
      enabled = context.isValid() && CanHoldDiscs(context);
      return true;
    case ID_CONTEXT_CUT:
    case ID_CONTEXT_COPY:
      enabled = context.isValid() && !IsRoot(context);
      return true;
    case ID_CONTEXT_PASTE:
      enabled = CanPasteTo(context);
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
    case ID_SET_READING:
      if (m_pDoc && !IsRoot(m_hCurrentItem))
        CRUNOReadingDlg::SetArtistReading(this, *m_pDoc, GetArtist(m_hCurrentItem));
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
  if (CRUNOArtist* artist = GetArtist(m_hCurrentItem)) emit ExportXmlRequested(artist);
}

void CRUNOArtistTree::OnImportXml() {
  if (CRUNOArtist* artist = GetArtist(m_hCurrentItem)) emit ImportXmlRequested(artist);
}

void CRUNOArtistTree::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_hPressedItem = indexAt(event->position().toPoint());
  CJXTreeViewEx2::mousePressEvent(event);
}

void CRUNOArtistTree::contextMenuEvent(QContextMenuEvent* event) {
  QPoint pos = event->globalPos();
  const QModelIndex hit = event->reason() == QContextMenuEvent::Keyboard ? QModelIndex() : indexAt(event->pos());
  m_hContextItem = hit.isValid() ? hit : QModelIndex(m_hCurrentItem);
  // Opened from the keyboard: at the top-left corner of the pane.
  if (event->reason() == QContextMenuEvent::Keyboard) pos = viewport()->mapToGlobal(QPoint(0, 0));
  emit ContextMenuRequested(pos);
}

void CRUNOArtistTree::SetDropHighlight(const QModelIndex& item) {
  if (m_hDropHighlight == item) return;
  m_hDropHighlight = item;
  viewport()->update();
}

void CRUNOArtistTree::startDrag(Qt::DropActions) { OnBeginDragArtist(); }

void CRUNOArtistTree::OnBeginDragArtist() {
  OnBeginDrag();
  const QModelIndex pressed = m_hPressedItem;
  if (pressed.isValid() && !IsRoot(pressed)) {
    if (m_pTransfer) m_pTransfer->Clear();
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
  SetDropHighlight(QModelIndex());
  emit CommandStateChanged();
}

Qt::DropAction CRUNOArtistTree::OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers keys, const QPoint& pos) {
  const QModelIndex item = indexAt(pos);
  SetDropHighlight(item);
  if (!item.isValid()) return Qt::IgnoreAction;
  const Qt::DropAction effect = keys & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
  // Discs first: never onto the root nor onto the selected artist, where they come from.
  if (RUNODragDrop::GetDraggedArtist(mime, RUNODragDrop::DiscFormat()))
    return IsRoot(item) || item == m_hCurrentItem ? Qt::IgnoreAction : effect;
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
  SetDropHighlight(QModelIndex());
  if (!allowed || !m_pDoc) return false;
  CRUNOArtist* target = GetArtist(indexAt(pos));
  CRUNOArtist* holder = RUNODragDrop::GetDraggedArtist(mime, RUNODragDrop::DiscFormat());
  const CRUNOArtist* dragged = holder ? nullptr : RUNODragDrop::GetDraggedArtist(mime, RUNODragDrop::ArtistFormat());
  if (!holder && !dragged) return false;
  m_pDoc->BeginEdit("ドラッグ");
  if (holder) {
    // The disc list made fresh copies for the drag; they are adopted here.
    m_pDoc->AppendRecords(target, {}, holder->RemoveAllDiscs());
  } else {
    auto copy = std::make_unique<CRUNOArtist>(nullptr);
    copy->CopyFrom(*dragged);
    std::vector<std::unique_ptr<CRUNOArtist>> artists;
    artists.push_back(std::move(copy));
    m_pDoc->AppendRecords(target, std::move(artists), {});
  }
  m_pDoc->EndEdit();
  SetModified();
  ShowCurrentArtist();
  return true;
}

void CRUNOArtistTree::OnDragLeaveView() {
  SetDropHighlight(QModelIndex());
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
