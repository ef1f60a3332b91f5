#pragma once

#include <QIcon>
#include <QTableWidget>
#include <memory>
#include <vector>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "kit/cjxreportlist.h"
#include "ui/irunocommandtarget.h"

class CRUNOArtist;
class CRUNOCoverGrid;
class CRUNODisc;
class CRUNODoc;
class CRUNOFrame;

// The upper right pane: one row per disc of the artist chosen in the tree, in the artist's
// order, with the disc's title. Each row's data is its disc. Selecting rows makes the track
// list show the first selected disc's tracks.
//
// As in the tree, enabling lives in OnUpdateCommand and actions in OnCommand. Discs are cut,
// copied, pasted, deleted, exported and dragged onto the artist tree from here.
class CRUNODiscList final : public CJXReportList, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscList)

 public:
  static constexpr int kDiscRole = Qt::UserRole;  // the row's CRUNODisc*

  CRUNODiscList(CRUNOFrame* frame, QWidget* parent);
  ~CRUNODiscList() override;

  void AttachDocument(CRUNODoc* doc);
  void OnInitialUpdate();

  CRUNOArtist* GetArtist() const { return m_pArtist; }
  CRUNODoc* GetDocument() const { return m_pDoc; }

  // Large icons: the grid of covers laid over the rows (same model, same selection), which
  // then takes the focus in the list's place.
  void SetLargeIcons(bool on);
  bool IsLargeIcons() const;
  CRUNOCoverGrid* GetCoverGrid() const { return m_pGrid; }
  // The disc's cover changed: its thumbnail is made again.
  void CoverChanged(const CRUNODisc& disc);
  // An image file dropped on the row: it becomes the disc's cover.
  void DropCoverFile(int row, const QString& file);
  CRUNODisc* GetDisc(int row) const;
  // Selected rows from the top.
  QList<int> GetSelectedRows() const;
  // The first selected row (-1: none), and how many rows are selected counted up to `limit`:
  // read from the selection's ranges, with no list of every selected row (Ctrl+A over many
  // discs selects one range).
  int GetFirstSelectedRow() const;
  int CountSelectedRows(int limit) const;
  void InsertDiscRow(int row, CRUNODisc* disc);
  // Runs the disc dialog on the row's disc; on OK the row shows the new title.
  void EditDiscRow(int row);
  // The row that shows the disc, or -1.
  int FindDiscRow(const CRUNODisc* disc) const;

  // The commands on the selected rows.
  void CutOrCopy(int operation);
  bool CanPaste() const;
  void Paste();
  void DeleteSelected();
  void OnExportXml();
  // Starts a drag of copies of the selected discs, as the drag detection does.
  void OnBeginDragDiscs();

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void resizeEvent(QResizeEvent* event) override;
  // Image files from outside are taken as covers; nothing else is dropped here.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnItemChanged();
  void DeleteAllRows();
  // Shows exactly these discs, in this order.
  void FillRows(const std::vector<CRUNODisc*>& discs);
  // Removes the rows (sorted, from the top) from the list only.
  void RemoveRows(const QList<int>& rows);
  void RemoveRecord(CRUNODisc* disc);
  void RemoveRecords(const std::vector<CRUNODisc*>& discs);
  QTableWidgetItem* NewRowItem(CRUNODisc* disc) const;

  CRUNOFrame* m_pFrame;
  CRUNODoc* m_pDoc = nullptr;
  CJXImageList m_pImageList;
  QIcon m_icon;
  CRUNOArtist* m_pArtist = nullptr;
  CRUNOCoverGrid* m_pGrid = nullptr;  // child, over the rows while shown
  // The holder of the copies this list's drag in progress offers.
  std::unique_ptr<CRUNOArtist> m_pDragHolder;
  // The discs that drag copies, removed when it ends as a move.
  std::vector<CRUNODisc*> m_dragDiscs;
};
