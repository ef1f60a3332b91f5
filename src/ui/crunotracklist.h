#pragma once

#include <QIcon>
#include <QTableWidget>

#include "catalogue/irunoview.h"
#include "kit/cjximagelist.h"
#include "ui/irunocommandtarget.h"

class CRUNODoc;
class CRUNOFrame;
class CRUNOTrack;

// The lower right pane: the tracks of the disc selected in the disc list, read-only, with
// their index, title and time as stored, in disc order.
class CRUNOTrackList final : public QTableWidget, public IRUNOView, public IRUNOCommandTarget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOTrackList)

 public:
  static constexpr int kTrackRole = Qt::UserRole;  // the row's CRUNOTrack*

  CRUNOTrackList(CRUNOFrame* frame, QWidget* parent);
  ~CRUNOTrackList() override;

  void AttachDocument(CRUNODoc* doc);
  void OnInitialUpdate();
  void InsertTrackRow(int row, CRUNOTrack* track);

  // IRUNOView
  void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) override;
  // IRUNOCommandTarget
  bool OnUpdateCommand(int id, bool& enabled) override;
  bool OnCommand(int id) override;

 private:
  void SetRow(int row, CRUNOTrack* track);

  CRUNOFrame* m_pFrame;
  CRUNODoc* m_pDoc = nullptr;
  CJXImageList m_pImageList;
  QIcon m_icon;
};
