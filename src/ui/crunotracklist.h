#pragma once

#include <QIcon>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "kit/cjxreportlist.h"
#include "kit/crunocolumns.h"
#include "ui/irunocommandtarget.h"

class CRUNOCoverLoader;
class CRUNODisc;
class CRUNODoc;
class QLabel;
class CRUNOTrack;
class CRUNOTrackTableModel;

// The lower right pane: a view of the tracks of the disc selected in the disc list,
// read-only, with their index, title and time as stored, in disc order. The rows come from a
// track model over that disc, which the document's record calls keep in step.
class CRUNOTrackList final : public CJXReportList, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOTrackList)

 public:
  explicit CRUNOTrackList(QWidget* parent = nullptr);
  ~CRUNOTrackList() override;

  void AttachDocument(CRUNODoc* doc);
  void OnInitialUpdate();
  CRUNOTrackTableModel* GetTrackModel() const { return m_pModel; }
  int GetRowCount() const;
  const CRUNOTrack* GetTrack(int row) const;
  // The row that shows the track, or -1.
  int FindTrackRow(const CRUNOTrack* track) const;
  // Selects the row (and makes it current) and scrolls to it.
  void SelectTrackRow(int row);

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
  // Shows the disc's cover again (it changed). The picture is decoded off the GUI thread: the
  // label stays hidden until it has come.
  void RefreshCover();
  static constexpr int kCoverHeight = 120;
  CRUNOCoverLoader* GetCoverLoader() const { return m_pCoverLoader; }

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 private:
  void FitColumns();

  CRUNODoc* m_pDoc = nullptr;
  CJXImageList m_pImageList;
  QIcon m_icon;
  CRUNOTrackTableModel* m_pModel;
  // Index and Time as the user dragged them.
  CJXDraggedWidths m_dragged;
  QLabel* m_pCoverLabel = nullptr;
  CRUNOCoverLoader* m_pCoverLoader;
};
