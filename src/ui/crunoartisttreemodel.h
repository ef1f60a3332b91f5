#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/irunorecordobserver.h"

class CRUNOArtist;
class CRUNODoc;
class CRUNOReadingCollator;

// The catalogue's artists as a tree model: one top-level row for the document's root
// (labelled "CD"), below every artist its child artists, sorted by label with case ignored
// (artists whose labels are alike keep their stored order). Discs are not rows here. The
// records stay where they are: an index's internal pointer is the artist it stands for.
//
// In the reading order the children sort instead by the readings of their names (ICU's
// Japanese collation, the gojūon order; a name with no reading yet by the name itself), then
// by label. Each row's sort key is made once, when the row is first wanted in that order, and
// kept with the row until its name changes.
//
// The artists' lists are linked lists, so the model keeps for each artist whose rows were
// asked for a row cache: its children in shown order, and for each child its row and label.
// A cache is made when the rows are first wanted and follows every change the document
// reports; a reset drops them all.
//
// The model never changes records: the document does, and tells the model around each change
// (as an IRUNORecordObserver). The one thing the model keeps in the records is the artists'
// parent links, which a catalogue read from a file leaves unset; they are set at every reset.
class CRUNOArtistTreeModel final : public QAbstractItemModel, public IRUNORecordObserver {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOArtistTreeModel)

 public:
  // The picture index of a row: 0 for the root, 2 for the first level, 4 below.
  static constexpr int kImageRole = Qt::UserRole + 1;

  explicit CRUNOArtistTreeModel(QObject* parent = nullptr);
  ~CRUNOArtistTreeModel() override;

  // Shows the document's artists and follows its changes; none shows nothing.
  void AttachDocument(CRUNODoc* doc);
  // The pictures of the root, of the first level and of the deeper levels (each with its
  // selected state).
  void SetIcons(const QIcon& root, const QIcon& first, const QIcon& deeper);
  // Reads the document's artists afresh: for a caller that changed records without the
  // document's calls and then asks the views to rebuild.
  void Reload();
  // The children in the order of their readings (on) or of their labels (off). Rows keep
  // their places in the views (a layout change, not a reset).
  void SetReadingOrder(bool on);
  bool IsReadingOrder() const { return m_bReadingOrder; }
  // The readings may have changed (derived or set): the keys are made again and the rows
  // sorted by them.
  void ReadingsChanged();

  static CRUNOArtist* GetArtist(const QModelIndex& index);
  static int GetImage(const QModelIndex& index);
  QModelIndex GetRootIndex() const;
  // The row of the artist, wherever it sits; invalid when the document does not hold it.
  QModelIndex IndexOf(const CRUNOArtist* artist) const;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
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
  void OnReadingsChanged() override;

 private:
  // What the model knows of one artist it has shown as a row.
  struct Node {
    CRUNOArtist* pParent = nullptr;
    int nRow = 0;
    int nLevel = 0;  // 0 root, 1 first level, 2 deeper
    QString strLabel;
    std::string strKey;   // the reading's sort key; made in the reading order
    bool bKey = false;    // whether strKey is made
    bool bBuilt = false;  // whether `children` holds the rows below
    std::vector<CRUNOArtist*> children;
  };

  CRUNOArtist* Root() const;
  Node* FindNode(const CRUNOArtist* artist) const;
  // The node's children in shown order, made on first use.
  const std::vector<CRUNOArtist*>& Children(CRUNOArtist* artist, Node& node) const;
  Node& AddChildNode(CRUNOArtist* parent, const Node& parentNode, CRUNOArtist* child) const;
  // The stored children of `artist` in shown order: a stable sort of the list by label.
  std::vector<CRUNOArtist*> SortedChildren(const CRUNOArtist* artist) const;
  // Renumbers the rows of the node's children from `from` on.
  void Renumber(Node& node, std::size_t from) const;
  // Drops the nodes of the artist and of everything below it that has one.
  void Forget(const CRUNOArtist* artist);
  void ClearNodes();
  static void LinkParents(CRUNOArtist* root);
  static bool LabelLess(const QString& a, const QString& b);
  // The order of sibling rows: by reading key in the reading order, then by label.
  bool NodeLess(const Node* a, const Node* b) const;
  void MakeKey(const CRUNOArtist* artist, Node& node) const;
  // Sorts the children of every built row again, the views' rows following.
  void Resort();

  CRUNODoc* m_pDoc = nullptr;
  QIcon m_icons[3];
  mutable std::unordered_map<const CRUNOArtist*, Node> m_nodes;
  bool m_bReadingOrder = false;
  std::unique_ptr<CRUNOReadingCollator> m_pCollator;
  // Between the begin and the end of an insertion: how many children the parent had.
  std::size_t m_nInsertFirst = 0;
  std::size_t m_nInsertLast = 0;
};
