#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <cstddef>

#include "catalogue/irunorecordobserver.h"

class CRUNOArtist;
class CRUNODisc;
class CRUNODoc;
class CRUNOTrack;

// The tracks of one disc as a table of index, title and time, as stored and in disc order.
// The document's record calls keep it in step: a change of the disc shows its new tracks, and
// a disc that leaves the catalogue (or a new, opened or undone catalogue) leaves the table
// empty. The model never changes a record.
class CRUNOTrackTableModel final : public QAbstractTableModel, public IRUNORecordObserver {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOTrackTableModel)

 public:
  static constexpr int kIndexColumn = 0;
  static constexpr int kTitleColumn = 1;
  static constexpr int kTimeColumn = 2;
  static constexpr int kColumnCount = 3;

  explicit CRUNOTrackTableModel(QObject* parent = nullptr);
  ~CRUNOTrackTableModel() override;

  void AttachDocument(CRUNODoc* doc);
  void SetIcon(const QIcon& icon) { m_icon = icon; }
  // The disc whose tracks are shown; none shows no row.
  void ShowDisc(const CRUNODisc* disc);
  const CRUNODisc* GetDisc() const { return m_pDisc; }
  const CRUNOTrack* GetTrack(int row) const;
  // The track's row, or -1.
  int FindRow(const CRUNOTrack* track) const;

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // IRUNORecordObserver
  void OnBeginReset() override;
  void OnEndReset() override;
  void OnBeginRemoveArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) override;
  void OnBeginRemoveDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) override;
  void OnDiscChanged(CRUNODisc* disc) override;

 signals:
  // The shown disc changed or went.
  void discChanged();

 private:
  CRUNODoc* m_pDoc = nullptr;
  QIcon m_icon;
  const CRUNODisc* m_pDisc = nullptr;
  int m_nRows = 0;
};
