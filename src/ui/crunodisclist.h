#pragma once

#include <QIcon>
#include <QTableWidget>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "ui/irunocommandtarget.h"

class CRUNOArtist;
class CRUNODisc;
class CRUNODoc;
class CRUNOFrame;

// The upper right pane: one row per disc of the artist chosen in the tree, in the artist's
// order, with the disc's title. Each row's data is its disc. Selecting rows makes the track
// list show the first selected disc's tracks.
//
// As in the tree, enabling lives in OnUpdateCommand and actions in OnCommand.
class CRUNODiscList final : public QTableWidget, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscList)

 public:
  static constexpr int kDiscRole = Qt::UserRole;  // the row's CRUNODisc*

  CRUNODiscList(CRUNOFrame* frame, QWidget* parent);
  ~CRUNODiscList() override;

  void AttachDocument(CRUNODoc* doc);
  void OnInitialUpdate();

  CRUNOArtist* GetArtist() const { return m_pArtist; }
  CRUNODisc* GetDisc(int row) const;
  // Selected rows from the top.
  QList<int> GetSelectedRows() const;
  void InsertDiscRow(int row, CRUNODisc* disc);
  // Runs the disc dialog on the row's disc; on OK the row shows the new title.
  void EditDiscRow(int row);

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnItemChanged();
  void DeleteAllRows();
  QTableWidgetItem* NewRowItem(CRUNODisc* disc) const;

  CRUNOFrame* m_pFrame;
  CRUNODoc* m_pDoc = nullptr;
  CJXImageList m_pImageList;
  QIcon m_icon;
  CRUNOArtist* m_pArtist = nullptr;
};
