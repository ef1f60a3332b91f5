#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <cstddef>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/irunorecordobserver.h"
#include "ui/crunodisccolumns.h"

class CRUNOArtist;
class CRUNODisc;
class CRUNODoc;

// The discs as a table: one row per disc, one column per entry of a column table. It shows
// either the discs of one artist, in the artist's stored order and following its list, or a
// fixed list of discs of any artists (search results, duplicates), from which a disc drops
// out when it leaves the catalogue. The records stay where they are: the rows are a cache of
// disc pointers, so a row is reached at once although the artist's list is linked, and the
// document's record calls keep it in step. The model never changes a record.
class CRUNODiscTableModel final : public QAbstractTableModel, public IRUNORecordObserver {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscTableModel)

 public:
  explicit CRUNODiscTableModel(std::span<const RUNODiscColumn> columns, QObject* parent = nullptr);
  ~CRUNODiscTableModel() override;

  // Follows the document's changes of its records (none: the rows change only when told).
  void AttachDocument(CRUNODoc* doc);
  CRUNODoc* GetDocument() const { return m_pDoc; }
  // The picture of every row, in the first column.
  void SetIcon(const QIcon& icon) { m_icon = icon; }

  std::span<const RUNODiscColumn> GetColumns() const { return m_columns; }
  // Shows these columns instead (the table must outlive the model).
  void SetColumns(std::span<const RUNODiscColumn> columns);
  // The discs of the artist, in stored order; none shows no row. Discs read from a file have
  // no parent link until they are shown: the shown discs' links are made current here.
  void ShowArtist(CRUNOArtist* artist);
  // Exactly these discs, each with the artist that holds it (whose link it gets), in this
  // order.
  void ShowDiscs(const std::vector<std::pair<CRUNOArtist*, CRUNODisc*>>& discs);
  // The artist whose discs are shown, or none (also while a fixed list is shown).
  CRUNOArtist* GetArtist() const { return m_pArtist; }
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  CRUNODisc* GetDisc(int row) const;
  CRUNODisc* GetDisc(const QModelIndex& index) const;
  // The disc's row, or -1.
  int FindRow(const CRUNODisc* disc) const;
  // How many runs of neighbouring rows the discs shown here among these fill.
  std::size_t CountRowRuns(const std::vector<CRUNODisc*>& discs) const;
  // While held, the rows stand for nothing and views see an empty model: many scattered
  // removals (each a change of its own) then cost one refill at Release instead of one
  // move of every later row each.
  void Hold();
  void Release();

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
  void OnEndRemoveArtists(CRUNOArtist* parent) override;
  void OnBeginInsertArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) override;
  void OnEndInsertArtists(CRUNOArtist* parent) override;
  void OnBeginRemoveDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) override;
  void OnEndRemoveDiscs(CRUNOArtist* owner) override;
  void OnBeginInsertDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) override;
  void OnEndInsertDiscs(CRUNOArtist* owner) override;
  void OnArtistChanged(CRUNOArtist* artist) override;
  void OnDiscChanged(CRUNODisc* disc) override;
  void OnFactsChanged(const std::string& mediaId, const std::string& toc) override;
  // Tells ReadingsChanged: the texts shown are the same, what sorts by reading is not.
  void OnReadingsChanged() override;

 signals:
  // Readings of names were derived or set.
  void ReadingsChanged();

 private:
  // Fills the rows from the shown artist's list.
  void FillFromArtist();
  // Takes out the rows whose disc `going` names, in runs from the bottom.
  template <class Going>
  void RemoveRowsWhere(Going going);
  void CountOwners();

  std::span<const RUNODiscColumn> m_columns;
  CRUNODoc* m_pDoc = nullptr;
  QIcon m_icon;
  CRUNOArtist* m_pArtist = nullptr;
  bool m_bFixed = false;  // a fixed list, not an artist's discs
  std::vector<CRUNODisc*> m_rows;
  // A fixed list's owners, with how many of its discs each holds.
  std::unordered_map<const CRUNOArtist*, std::size_t> m_owners;
  // The rows an insertion brings, told before they exist.
  std::size_t m_nInsertFirst = 0;
  std::size_t m_nInsertLast = 0;
  bool m_bInserting = false;
  // A removal that did not match the rows: they are read again when it ends.
  bool m_bRefill = false;
  bool m_bHeld = false;
};
