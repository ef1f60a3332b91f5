#pragma once

#include <QIcon>
#include <QTreeWidget>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "ui/irunocommandtarget.h"

class CRUNOArtist;
class CRUNODoc;
class CRUNOFrame;

// The left pane: the catalogue's artists as a tree under one root item "CD". Every item's
// data is the artist it stands for; the children of an item are sorted by label, case
// ignored. Selecting an item makes the disc list show that artist's discs.
//
// Commands go through OnUpdateCommand (their enabling, all in one switch) and OnCommand
// (their action); a command left out of both is disabled while this pane is active.
class CRUNOArtistTree final : public QTreeWidget, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOArtistTree)

 public:
  static constexpr int kArtistRole = Qt::UserRole;      // the item's CRUNOArtist*
  static constexpr int kImageRole = Qt::UserRole + 1;   // the item's image index (0, 2 or 4)

  CRUNOArtistTree(CRUNOFrame* frame, QWidget* parent);
  ~CRUNOArtistTree() override;

  void AttachDocument(CRUNODoc* doc);
  void OnInitialUpdate();

  static CRUNOArtist* GetArtist(const QTreeWidgetItem* item);
  static int GetImage(const QTreeWidgetItem* item);
  QTreeWidgetItem* GetRootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
  QTreeWidgetItem* GetCurrentItem() const { return m_hCurrentItem; }
  QTreeWidgetItem* GetContextItem() const { return m_hContextItem; }

  // True when the item (the current one when none) exists and is not the root item.
  bool CanHoldDiscs(QTreeWidgetItem* item = nullptr) const;
  // Runs the disc dialog for a new disc of the item's artist (the current one when none);
  // on OK the disc is added and the disc list shows that artist.
  void AddNewDisc(QTreeWidgetItem* item = nullptr);

  // Tree building; InsertArtistItem keeps the parent's children sorted.
  QTreeWidgetItem* InsertArtistItem(QTreeWidgetItem* parent, CRUNOArtist* artist);
  void InsertChildItems(QTreeWidgetItem* item, CRUNOArtist* artist);
  // Removes the item's subtree and destroys its artists.
  void DeleteArtistItem(QTreeWidgetItem* item);
  QTreeWidgetItem* FindChildItem(QTreeWidgetItem* item, const CRUNOArtist* artist) const;

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnSelChanged(QTreeWidgetItem* current);
  QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, CRUNOArtist* artist) const;
  void ClearAll();

  CRUNOFrame* m_pFrame;
  CRUNODoc* m_pDoc = nullptr;
  CJXImageList m_pImageList;
  QIcon m_icons[3];
  QTreeWidgetItem* m_hPressedItem = nullptr;
  QTreeWidgetItem* m_hContextItem = nullptr;
  QTreeWidgetItem* m_hCurrentItem = nullptr;
};
