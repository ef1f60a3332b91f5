#pragma once

#include <QIcon>
#include <QTreeWidget>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "kit/cjxtreeviewex.h"
#include "ui/irunocommandtarget.h"

class CRUNOArtist;
class CRUNODoc;
class CRUNOFrame;
class QMimeData;

// The left pane: the catalogue's artists as a tree under one root item "CD". Every item's
// data is the artist it stands for; the children of an item are sorted by label, case
// ignored. Selecting an item makes the disc list show that artist's discs.
//
// Commands go through OnUpdateCommand (their enabling, all in one switch) and OnCommand
// (their action); a command left out of both is disabled while this pane is active. Artists
// are renamed in place, added, deleted, cut, copied, pasted and dragged here; discs dragged
// from the disc list are dropped here.
class CRUNOArtistTree final : public CJXTreeViewEx2, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOArtistTree)

 public:
  static constexpr int kArtistRole = Qt::UserRole;     // the item's CRUNOArtist*
  static constexpr int kImageRole = Qt::UserRole + 1;  // the item's image index (0, 2 or 4)

  CRUNOArtistTree(CRUNOFrame* frame, QWidget* parent);
  ~CRUNOArtistTree() override;

  void AttachDocument(CRUNODoc* doc);
  void OnInitialUpdate();

  static CRUNOArtist* GetArtist(const QTreeWidgetItem* item);
  static int GetImage(const QTreeWidgetItem* item);
  QTreeWidgetItem* GetRootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
  QTreeWidgetItem* GetCurrentItem() const { return m_hCurrentItem; }
  QTreeWidgetItem* GetContextItem() const { return m_hContextItem; }
  QTreeWidgetItem* GetDropHighlight() const { return m_hDropHighlight; }
  // The item that shows the artist, wherever it sits; none when the tree does not show it.
  QTreeWidgetItem* FindArtistItem(const CRUNOArtist* artist) const;

  // True when the item (the current one when none) exists and is not the root item.
  bool CanHoldDiscs(QTreeWidgetItem* item = nullptr) const;
  // Runs the disc dialog for a new disc of the item's artist (the current one when none);
  // on OK the disc is added and the disc list shows that artist.
  void AddNewDisc(QTreeWidgetItem* item = nullptr);
  // A new artist "新しいフォルダ" below the item, its label open for editing.
  QTreeWidgetItem* AddNewArtist(QTreeWidgetItem* item);
  bool CanPasteTo(QTreeWidgetItem* item) const;
  void PasteTo(QTreeWidgetItem* item);
  // Removes an artist with its subtree from the catalogue: the selection moves off it first,
  // a pending cut or copy of its records is dropped, and the disc list follows the selection.
  void DeleteArtistSubtree(QTreeWidgetItem* item);
  // Opens the label of the item for editing (never the root's).
  void EditLabel(QTreeWidgetItem* item);
  bool IsEditingLabel() const;
  // Ends an open label edit, keeping what was typed, before records may go.
  void EndLabelEdit();
  // The end of a label edit that was not cancelled: renames the artist and re-sorts.
  void OnEndLabelEdit(QTreeWidgetItem* item, const QString& text);

  // Tree building; InsertArtistItem keeps the parent's children sorted.
  QTreeWidgetItem* InsertArtistItem(QTreeWidgetItem* parent, CRUNOArtist* artist);
  void InsertChildItems(QTreeWidgetItem* item, CRUNOArtist* artist);
  // Removes the item's subtree and destroys its artists.
  void DeleteArtistItem(QTreeWidgetItem* item);
  QTreeWidgetItem* FindChildItem(QTreeWidgetItem* item, const CRUNOArtist* artist) const;

  // The drop side, as the drag events call it: the effect a drop of `mime` at `pos`
  // (viewport coordinates) gets, and the drop itself (true when something was added).
  Qt::DropAction OnDragOver(const QMimeData* mime, Qt::KeyboardModifiers keys, const QPoint& pos);
  bool OnDropData(const QMimeData* mime, Qt::DropAction effect, const QPoint& pos);
  void OnDragLeaveView();
  // Starts a drag of the pressed item's artist, as the drag detection does.
  void OnBeginDragArtist();

  // Export and import of XML (the current item's artist).
  void OnExportXml();
  void OnImportXml();

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class CRUNOLabelDelegate;
  void OnSelChanged(QTreeWidgetItem* current);
  QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, CRUNOArtist* artist) const;
  void ClearAll();
  void SetDropHighlight(QTreeWidgetItem* item);
  void SetTransferArtist(int operation, QTreeWidgetItem* item);
  void ShowCurrentArtist();
  void SetModified();

  CRUNOFrame* m_pFrame;
  CRUNODoc* m_pDoc = nullptr;
  CJXImageList m_pImageList;
  QIcon m_icons[3];
  QTreeWidgetItem* m_hPressedItem = nullptr;
  QTreeWidgetItem* m_hContextItem = nullptr;
  QTreeWidgetItem* m_hCurrentItem = nullptr;
  QTreeWidgetItem* m_hDropHighlight = nullptr;
  // The artist this tree's drag in progress offers; cleared when the records go away.
  CRUNOArtist* m_pDragArtist = nullptr;
};
