#pragma once

#include <QPersistentModelIndex>
#include <functional>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "kit/cjxtreeviewex.h"
#include "ui/irunocommandtarget.h"

class CRUNOArtist;
class CRUNOArtistTreeModel;
class CRUNODisc;
class CRUNODoc;
class QMimeData;
struct CRUNOTransfer;

// The left pane: the catalogue's artists as a tree under one root item "CD", a view over
// CRUNOArtistTreeModel. The children of an item are sorted by label, case ignored. Selecting
// an item makes the disc list show that artist's discs.
//
// Commands go through OnUpdateCommand (their enabling, all in one switch) and OnCommand
// (their action); a command left out of both is disabled while this pane is active. Artists
// are renamed in place, added, deleted, cut, copied, pasted and dragged here; discs dragged
// from the disc list are dropped here. The view never changes records itself: every edit
// goes through the document, which tells the model. The items it remembers (pressed,
// context, current, drop highlight) are persistent indexes, so they follow the rows through
// the model's changes and go when their rows go.
//
// What the tree needs from the window comes in from outside: the pending cut or copy, the disc
// dialog, and signals for the context menu, the XML commands and a change of the commands'
// state.
class CRUNOArtistTree final : public CJXTreeViewEx2, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOArtistTree)

 public:
  // Runs the disc dialog for a disc; true after OK, which has written the disc.
  using DiscDialog = std::function<bool(CRUNODisc* disc)>;

  explicit CRUNOArtistTree(QWidget* parent = nullptr);
  ~CRUNOArtistTree() override;

  void AttachDocument(CRUNODoc* doc);
  void SetTransfer(CRUNOTransfer* transfer) { m_pTransfer = transfer; }
  void SetDiscDialog(DiscDialog dialog) { m_discDialog = std::move(dialog); }
  void OnInitialUpdate();

  CRUNOArtistTreeModel* GetModel() const { return m_pModel; }
  static CRUNOArtist* GetArtist(const QModelIndex& index);
  static int GetImage(const QModelIndex& index);
  QModelIndex GetRootItem() const;
  QModelIndex GetCurrentItem() const { return m_hCurrentItem; }
  QModelIndex GetContextItem() const { return m_hContextItem; }
  QModelIndex GetDropHighlight() const { return m_hDropHighlight; }
  CRUNOArtist* GetCurrentArtist() const { return GetArtist(m_hCurrentItem); }
  // The item that shows the artist, wherever it sits; invalid when the tree does not show it.
  QModelIndex FindArtistItem(const CRUNOArtist* artist) const;
  // Makes the artist's item current, its parents expanded and the item in view; false when
  // the tree does not show the artist.
  bool SelectArtist(const CRUNOArtist* artist);

  // True when the item (the current one when none) exists and is not the root item.
  bool CanHoldDiscs(const QModelIndex& item = QModelIndex()) const;
  // Runs the disc dialog for a new disc of the item's artist (the current one when none);
  // on OK the disc is added and the disc list shows that artist.
  void AddNewDisc(const QModelIndex& item = QModelIndex());
  // A new artist "新しいフォルダ" below the item, its label open for editing.
  QModelIndex AddNewArtist(const QModelIndex& item);
  bool CanPasteTo(const QModelIndex& item) const;
  void PasteTo(const QModelIndex& item);
  // Removes an artist with its subtree from the catalogue: the selection moves off it first,
  // a pending cut or copy of its records is dropped, and the disc list follows the selection.
  void DeleteArtistSubtree(const QModelIndex& item);
  // Opens the label of the item for editing (never the root's).
  void EditLabel(const QModelIndex& item);
  bool IsEditingLabel() const;
  // Ends an open label edit, keeping what was typed, before records may go.
  void EndLabelEdit();
  // The end of a label edit that was not cancelled: renames the artist, which moves to its
  // sorted place.
  void OnEndLabelEdit(const QModelIndex& item, const QString& text);

  // The drop side, as the drag events call it: the effect a drop of `mime` at `pos`
  // (viewport coordinates) gets, and the drop itself (true when something was added).
  Qt::DropAction OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers keys, const QPoint& pos);
  bool OnDropData(const QMimeData* mime, Qt::DropAction effect, const QPoint& pos);
  void OnDragLeaveView();
  // Starts a drag of the pressed item's artist, as the drag detection does.
  void OnBeginDragArtist();

  // Export and import of XML: asks for them for the current item's artist.
  void OnExportXml();
  void OnImportXml();

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 signals:
  // The context menu "Artist" is wanted at `globalPos`; GetContextItem() says for which item.
  void ContextMenuRequested(const QPoint& globalPos);
  // The XML export of the artist, or an import below it, is asked for.
  void ExportXmlRequested(CRUNOArtist* artist);
  void ImportXmlRequested(CRUNOArtist* artist);
  // What the commands may do has changed (the selection moved, a drag ended).
  void CommandStateChanged();
  // A new disc went to the catalogue and its artist's discs are shown: the disc is to be
  // selected in the disc list.
  void DiscAdded(CRUNODisc* disc);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void OnSelChanged(const QModelIndex& current);
  void ClearAll();
  void Rebuild();
  // After an undo or a redo the model told of: collapsed, the root current and shown, as after
  // a rebuild, with no reload.
  void Reshow();
  void ShowRoot();
  void SetDropHighlight(const QModelIndex& item);
  void SetTransferArtist(int operation, const QModelIndex& item);
  // Tells the other views to show the artist (none: to show nothing), and remembers it.
  void ShowArtist(CRUNOArtist* artist);
  void ShowCurrentArtist();
  void SetModified();
  void ForgetDragWithin(const CRUNOArtist* artist);

  CRUNOArtistTreeModel* m_pModel;
  CRUNODoc* m_pDoc = nullptr;
  CRUNOTransfer* m_pTransfer = nullptr;
  DiscDialog m_discDialog;
  CJXImageList m_pImageList;
  QPersistentModelIndex m_hPressedItem;
  QPersistentModelIndex m_hContextItem;
  QPersistentModelIndex m_hCurrentItem;
  QPersistentModelIndex m_hDropHighlight;
  // The artist this tree's drag in progress offers; cleared when the records go away.
  CRUNOArtist* m_pDragArtist = nullptr;
  // The artist the disc list was last told to show (by this tree or another view).
  CRUNOArtist* m_pShownArtist = nullptr;
  bool m_bRebuilding = false;
  bool m_bAttached = false;  // whether the model shows the document yet
};
