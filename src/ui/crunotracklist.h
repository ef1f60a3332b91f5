#pragma once

#include <QIcon>
#include <QTableWidget>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "kit/cjxreportlist.h"
#include "kit/crunocolumns.h"
#include "ui/irunocommandtarget.h"

class CRUNODisc;
class CRUNODoc;
class QLabel;
class CRUNOFrame;
class CRUNOTrack;

// The lower right pane: the tracks of the disc selected in the disc list, read-only, with
// their index, title and time as stored, in disc order.
class CRUNOTrackList final : public CJXReportList, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOTrackList)

 public:
  static constexpr int kTrackRole = Qt::UserRole;  // the row's CRUNOTrack*

  CRUNOTrackList(CRUNOFrame* frame, QWidget* parent);
  ~CRUNOTrackList() override;

  void AttachDocument(CRUNODoc* doc);
  void OnInitialUpdate();
  void InsertTrackRow(int row, CRUNOTrack* track);

  // The columns: Index and Time fit their widest text (never below kNarrowColumn), Title takes
  // the rest of the pane. A width the user dragged stays as dragged; the two widths (0 where
  // not dragged) come from and go to the window's layout.
  static constexpr int kIndexColumn = 0;
  static constexpr int kTitleColumn = 1;
  static constexpr int kTimeColumn = 2;
  static constexpr int kNarrowColumn = 40;
  QList<int> GetDraggedWidths() const { return m_dragged.Widths(); }
  void SetDraggedWidths(const QList<int>& widths);

  // The label above the list that shows the shown disc's cover (hidden while it has none).
  void SetCoverLabel(QLabel* label) { m_pCoverLabel = label; }
  QLabel* GetCoverLabel() const { return m_pCoverLabel; }
  // Shows the disc's cover again (it changed).
  void RefreshCover();
  static constexpr int kCoverHeight = 120;

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 protected:
 private:
  void SetRow(int row, CRUNOTrack* track);
  void FitColumns();

  CRUNOFrame* m_pFrame;
  CRUNODoc* m_pDoc = nullptr;
  CJXImageList m_pImageList;
  QIcon m_icon;
  // Index and Time as the user dragged them.
  CJXDraggedWidths m_dragged;
  QLabel* m_pCoverLabel = nullptr;
  const CRUNODisc* m_pShownDisc = nullptr;
};
