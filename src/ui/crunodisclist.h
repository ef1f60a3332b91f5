#pragma once

#include <QIcon>
#include <QModelIndex>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "kit/cjxreportlist.h"
#include "ui/crunodisccolumns.h"
#include "ui/irunocommandtarget.h"

class CJXDraggedWidths;
class CRUNOArtist;
class CRUNOCoverGrid;
class CRUNODisc;
class CRUNODiscSortModel;
class CRUNODiscTableModel;
class CRUNODoc;
class QSortFilterProxyModel;
struct CRUNOTransfer;

// The upper right pane: a view of the discs of the artist chosen in the tree, one row per
// disc with the columns of the disc list's column table ("Title" alone by default), in the
// artist's stored order. The header's menu shows or hides the other columns the table offers
// (disc artist, year, genre, language, label, tracks, total time, barcode); the shown ones and
// their order (a header dragged elsewhere) are kept in the settings. A click on a header sorts
// the rows by that column (numbers as numbers, times as times; a second click reverses); the
// header's menu brings the stored order back. Sorting never reorders the records: a
// sort proxy stands between the disc table model and the view. Selecting rows makes the track
// list show the first selected disc's tracks.
//
// The view changes no record: delete, cut and paste, the drag that moves discs and the disc
// dialog's OK go through the document, which tells the model. Rows here are the view's rows
// (in the shown order). As in the tree, enabling lives in OnUpdateCommand and actions in
// OnCommand.
//
// What the list needs from the window comes in from outside: the pending cut or copy, the disc
// dialog, whether a disc can be added, and signals for the context menu, the XML export, a
// new disc, a dropped cover and a change of the commands' state.
class CRUNODiscList final : public CJXReportList, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscList)

 public:
  // Runs the disc dialog for a disc; true after OK, which has written the disc.
  using DiscDialog = std::function<bool(CRUNODisc* disc)>;
  // Whether a new disc can be added (the tree's current artist can hold discs).
  using CanAddDisc = std::function<bool()>;

  explicit CRUNODiscList(QWidget* parent = nullptr);
  ~CRUNODiscList() override;

  void AttachDocument(CRUNODoc* doc);
  void SetTransfer(CRUNOTransfer* transfer) { m_pTransfer = transfer; }
  void SetDiscDialog(DiscDialog dialog) { m_discDialog = std::move(dialog); }
  void SetCanAddDisc(CanAddDisc canAdd) { m_canAddDisc = std::move(canAdd); }
  void OnInitialUpdate();

  CRUNOArtist* GetArtist() const;
  CRUNODoc* GetDocument() const { return m_pDoc; }
  // The discs of the shown artist, and the sorted order the view shows them in.
  CRUNODiscTableModel* GetDiscModel() const { return m_pModel; }
  QSortFilterProxyModel* GetSortModel() const;
  // The same, with its filter and its reading order.
  CRUNODiscSortModel* GetDiscSortModel() const { return m_pSort; }
  // The columns shown, from the disc list's column table unless set (the table must outlive
  // the list); setting them shows the stored order.
  void SetColumns(std::span<const RUNODiscColumn> columns);
  // Shows the offered columns of these settings names, in this order ("Title" always, first
  // when not named); unknown names are passed over. The sort stays on its column while it is
  // shown.
  void ShowColumnKeys(const QStringList& keys);
  // The settings names of the shown columns, in their order.
  QStringList GetColumnKeys() const;
  // Shows or hides the offered column and keeps the choice in the settings.
  void SetColumnShown(const QString& key, bool shown);

  // Large icons: the grid of covers laid over the rows (same model, same selection), which
  // then takes the focus in the list's place.
  void SetLargeIcons(bool on);
  bool IsLargeIcons() const;
  CRUNOCoverGrid* GetCoverGrid() const { return m_pGrid; }
  // The disc's cover changed: its thumbnail is made again.
  void CoverChanged(const CRUNODisc& disc);
  // An image file dropped on the row: it becomes the disc's cover.
  void DropCoverFile(int row, const QString& file);
  int GetRowCount() const;
  CRUNODisc* GetDisc(int row) const;
  // The disc of an index of this view's model (the sorted rows), or none.
  CRUNODisc* GetDisc(const QModelIndex& index) const;
  // Selected rows from the top.
  QList<int> GetSelectedRows() const;
  // How many rows are selected.
  int GetSelectedCount() const;
  // The selected discs from the top.
  std::vector<CRUNODisc*> GetSelectedDiscs() const;
  // Runs the disc dialog on the row's disc; on OK the document tells the model the disc
  // changed, and the row shows the new texts.
  void EditDiscRow(int row);
  // The row that shows the disc, or -1.
  int FindDiscRow(const CRUNODisc* disc) const;
  // Selects the row (and makes it current) and scrolls to it.
  void SelectDiscRow(int row);

  // Sorting by a column (its header's click), or the stored order (column -1).
  void SortByColumn(int column, Qt::SortOrder order);
  int GetSortColumn() const;

  // The commands on the selected rows.
  void CutOrCopy(int operation);
  bool CanPaste() const;
  void Paste();
  void DeleteSelected();
  // Asks for the XML export of the selected discs.
  void OnExportXml();
  // Starts a drag of copies of the selected discs, as the drag detection does.
  void OnBeginDragDiscs();

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 signals:
  // The context menu "Disc" is wanted at `globalPos`.
  void ContextMenuRequested(const QPoint& globalPos);
  // The selected discs of the shown artist are to be exported as XML.
  void ExportXmlRequested();
  // A new disc is asked for (the tree's current artist gets it).
  void AddDiscRequested();
  // An image file was dropped on the disc, to become its cover.
  void CoverFileDropped(CRUNODisc* disc, const QString& file);
  // What the commands may do has changed (the selection moved, a drag ended).
  void CommandStateChanged();
  // The number of rows shown or of discs held may have changed (a filter, another artist).
  void ShownCountChanged();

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
  void OnHeaderMenu(const QPoint& pos);
  // A header was dragged to another place: that order is kept.
  void OnSectionMoved();
  // Shows these columns (kept in m_shown, which the model views), keeping the sort on its column.
  void ApplyShownColumns(std::vector<RUNODiscColumn> shown);
  // Sets the columns' widths by the column table's rules.
  void FitColumns();
  // Removes the discs through the document (or from their artists when there is none).
  void RemoveRecords(const std::vector<CRUNODisc*>& discs);

  CRUNODoc* m_pDoc = nullptr;
  CRUNOTransfer* m_pTransfer = nullptr;
  DiscDialog m_discDialog;
  CanAddDisc m_canAddDisc;
  CJXImageList m_pImageList;
  QIcon m_icon;
  // The offered columns shown, in their order.
  std::vector<RUNODiscColumn> m_shown;
  CRUNODiscTableModel* m_pModel;
  CRUNODiscSortModel* m_pSort;
  CRUNOCoverGrid* m_pGrid = nullptr;  // child, over the rows while shown
  // The widths the user dragged for the columns that are not stretched.
  std::unique_ptr<CJXDraggedWidths> m_pDragged;
  // The holder of the copies this list's drag in progress offers.
  std::unique_ptr<CRUNOArtist> m_pDragHolder;
  // The discs that drag copies, removed when it ends as a move.
  std::vector<CRUNODisc*> m_dragDiscs;
  // Set while rows go in runs: the selection is told once afterwards.
  bool m_bQuiet = false;
};
