/*
 * Serves a document's artist records to Qt views as a one-column tree. An index carries the
 * record's address, and m_nodes maps that address to a cached label, row, level, parent and child
 * order. A node's children are read from the records and sorted when rows are first asked for;
 * later row and parent queries are answered from the cache. The document reports its edits through
 * the observer methods, whose begin calls must come while the records are still unchanged and
 * whose end calls must follow the change. These methods patch the cache and emit the matching Qt
 * signals, so persistent indexes follow their rows.
 */
#include "ui/crunoartisttreemodel.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreadingorder.h"
#include "catalogue/crunoshownorder.h"
#include "kit/crunotext.h"

namespace {

constexpr const char* kRootLabel = "CD";

// The reading an artist files under; its name while it has none yet.
std::string ReadingOf(const CRUNOArtist& artist) { return CRUNOShownOrder::ArtistReading(artist); }

}  // namespace

CRUNOArtistTreeModel::CRUNOArtistTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Unregisters first, because the document would otherwise go on notifying a destroyed observer.
// The attached document must therefore still exist here, or have been detached with
// AttachDocument(nullptr).
CRUNOArtistTreeModel::~CRUNOArtistTreeModel() {
  if (m_pDoc) m_pDoc->RemoveRecordObserver(this);
}

// Swaps the document inside one model reset, so views drop all their indexes before the old
// records stop being served. Null detaches: Root() is then null, no node is made and the model has
// no rows.
void CRUNOArtistTreeModel::AttachDocument(CRUNODoc* doc) {
  beginResetModel();
  if (m_pDoc) m_pDoc->RemoveRecordObserver(this);
  m_pDoc = doc;
  if (m_pDoc) m_pDoc->AddRecordObserver(this);
  ClearNodes();
  LinkParents(Root());
  endResetModel();
}

// The array is indexed by a node's level, which AddChildNode caps at 2, so the third icon serves
// every artist below the first level.
void CRUNOArtistTreeModel::SetIcons(const QIcon& root, const QIcon& first, const QIcon& deeper) {
  m_icons[0] = root;
  m_icons[1] = first;
  m_icons[2] = deeper;
  if (Root()) emit dataChanged(GetRootIndex(), GetRootIndex(), {Qt::DecorationRole});
}

void CRUNOArtistTreeModel::Reload() {
  beginResetModel();
  ClearNodes();
  LinkParents(Root());
  endResetModel();
}

CRUNOArtist* CRUNOArtistTreeModel::Root() const { return m_pDoc ? m_pDoc->GetRoot() : nullptr; }

// The pointer is only as good as the index: callers here look it up with FindNode before they read
// the record.
CRUNOArtist* CRUNOArtistTreeModel::GetArtist(const QModelIndex& index) {
  return index.isValid() ? static_cast<CRUNOArtist*>(index.internalPointer()) : nullptr;
}

int CRUNOArtistTreeModel::GetImage(const QModelIndex& index) {
  return index.isValid() ? index.data(kImageRole).toInt() : -1;
}

QModelIndex CRUNOArtistTreeModel::GetRootIndex() const { return index(0, 0); }

// Works for an artist whose row no view has asked for yet, since the row caches on the way down
// are built as needed. Null, or an artist whose parent links do not end at this document's root,
// gives an invalid index.
QModelIndex CRUNOArtistTreeModel::IndexOf(const CRUNOArtist* artist) const {
  CRUNOArtist* root = Root();
  if (!artist || !root) return QModelIndex();
  if (artist == root) return GetRootIndex();
  // Up through the parent links to the root, then down the same way through the row caches.
  std::vector<CRUNOArtist*> parents;
  for (CRUNOArtist* node = artist->GetParent(); node; node = node->GetParent()) parents.push_back(node);
  if (parents.empty() || parents.back() != root) return QModelIndex();
  const CRUNOArtist* child = nullptr;
  Node* found = nullptr;
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    Node* parentNode = FindNode(*it);
    if (!parentNode) return QModelIndex();
    Children(*it, *parentNode);
    child = std::next(it) == parents.rend() ? artist : *std::next(it);
    found = FindNode(child);
    // A parent link left over from a record that went: no row.
    if (!found || found->pParent != *it) return QModelIndex();
  }
  return createIndex(found->nRow, 0, artist);
}

// Compares addresses only and never reads the record, so null or the address of a forgotten artist
// simply yields null.
CRUNOArtistTreeModel::Node* CRUNOArtistTreeModel::FindNode(const CRUNOArtist* artist) const {
  const auto it = m_nodes.find(artist);
  return it == m_nodes.end() ? nullptr : &it->second;
}

bool CRUNOArtistTreeModel::LabelLess(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) < 0;
}

// Makes the sort key once and keeps it until bKey is cleared; comparisons then need no collation.
// Without a collator, which exists only after reading order was first switched on, the node stays
// without a key.
void CRUNOArtistTreeModel::MakeKey(const CRUNOArtist* artist, Node& node) const {
  if (node.bKey || !m_pCollator) return;
  node.strKey = m_pCollator->SortKey(ReadingOf(*artist));
  node.bKey = true;
}

// Reading keys decide first when reading order is on, and equal keys fall back to the label. With
// the order off, keys are ignored even if present. A missing node compares as a default-made one,
// so the sorts need no null checks.
bool CRUNOArtistTreeModel::NodeLess(const Node* a, const Node* b) const {
  static const Node none;
  const Node& x = a ? *a : none;
  const Node& y = b ? *b : none;
  if (m_bReadingOrder && x.strKey != y.strKey) return x.strKey < y.strKey;
  return LabelLess(x.strLabel, y.strLabel);
}

// The collator is made at the first switch to reading order and kept, as are the keys, so
// switching back and forth only recomputes keys that were cleared or not yet made.
void CRUNOArtistTreeModel::SetReadingOrder(bool on) {
  if (on == m_bReadingOrder) return;
  m_bReadingOrder = on;
  if (on && !m_pCollator) m_pCollator = std::make_unique<CRUNOReadingCollator>();
  Resort();
}

// Keys are invalidated even while label order is shown, otherwise a later switch to reading order
// would sort by stale readings.
void CRUNOArtistTreeModel::ReadingsChanged() {
  for (auto& [artist, node] : m_nodes) node.bKey = false;
  if (m_bReadingOrder) Resort();
}

// Reorders the children of every built node without rebuilding, so persistent indexes survive. New
// orders are worked out first and stored only between the two layout signals; if no order differs,
// nothing is emitted. Nodes not yet built need nothing, as Children sorts them when they are made.
void CRUNOArtistTreeModel::Resort() {
  if (m_nodes.empty()) return;
  // All keys must exist before the first comparison, since NodeLess does not make them. The root
  // is skipped because it has no siblings.
  if (m_bReadingOrder)
    for (auto& [artist, node] : m_nodes)
      if (node.pParent) MakeKey(artist, node);
  std::vector<std::pair<CRUNOArtist*, std::vector<CRUNOArtist*>>> sorted;
  for (auto& [artist, node] : m_nodes) {
    if (!node.bBuilt) continue;
    std::vector<CRUNOArtist*> children = node.children;
    // Starts from the shown order, so rows that compare equal keep their present relative places.
    std::stable_sort(children.begin(), children.end(),
                     [this](const CRUNOArtist* a, const CRUNOArtist* b) { return NodeLess(FindNode(a), FindNode(b)); });
    if (children != node.children) sorted.emplace_back(const_cast<CRUNOArtist*>(artist), std::move(children));
  }
  if (sorted.empty()) return;
  emit layoutAboutToBeChanged({}, VerticalSortHint);
  // Taken after layoutAboutToBeChanged, because views may create persistent indexes of their own
  // in answer to that signal.
  const QModelIndexList held = persistentIndexList();
  for (auto& [artist, children] : sorted) {
    Node* node = FindNode(artist);
    node->children = std::move(children);
    Renumber(*node, 0);
  }
  // The held indexes still have their old rows, but their pointers name the artists, so the new
  // row comes from the renumbered node. The root is left out, as its row is always 0.
  for (const QModelIndex& index : held) {
    CRUNOArtist* artist = GetArtist(index);
    const Node* node = FindNode(artist);
    if (node && node->pParent) changePersistentIndex(index, createIndex(node->nRow, 0, artist));
  }
  emit layoutChanged({}, VerticalSortHint);
}

// Starts from a fresh node even if the address was known before, so no old children, row or key
// carry over. The row is not set here: the caller must put the child into the parent's list and
// call Renumber.
CRUNOArtistTreeModel::Node& CRUNOArtistTreeModel::AddChildNode(CRUNOArtist* parent, const Node& parentNode,
                                                               CRUNOArtist* child) const {
  Node& node = m_nodes[child];
  node = Node();
  node.pParent = parent;
  // A parent at level 1 gives 2, and a parent at level 2 gives min(3, 2), again 2.
  node.nLevel = std::min(parentNode.nLevel + 1, 2);
  node.strLabel = QString::fromStdString(RUNOExact::Name(*child));
  if (m_bReadingOrder) MakeKey(child, node);
  return node;
}

// Reads the document's list and returns it in shown order without touching the cache. The stable
// sort leaves equal artists in list order. The children's nodes must exist already, because labels
// and keys are taken from them.
std::vector<CRUNOArtist*> CRUNOArtistTreeModel::SortedChildren(const CRUNOArtist* artist) const {
  // The nodes are looked up once, not at every comparison.
  std::vector<std::pair<const Node*, CRUNOArtist*>> keyed;
  keyed.reserve(artist->GetSubArtistCount());
  for (auto pos = artist->GetFirstSubArtistPosition(); pos;) {
    CRUNOArtist* sub = const_cast<CRUNOArtist*>(artist->GetNext(pos));
    keyed.emplace_back(FindNode(sub), sub);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [this](const auto& a, const auto& b) { return NodeLess(a.first, b.first); });
  std::vector<CRUNOArtist*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& [label, sub] : keyed) sorted.push_back(sub);
  return sorted;
}

// The one place where a node's rows are first made. The order matters: the child nodes come first
// since sorting reads them, and rows are numbered last from the sorted list. Once bBuilt is set
// the records are not read again here, so later changes must be patched in by the observer
// methods.
const std::vector<CRUNOArtist*>& CRUNOArtistTreeModel::Children(CRUNOArtist* artist, Node& node) const {
  if (!node.bBuilt) {
    // Nodes live in a node-based map: `node` stays where it is while children are added.
    for (auto pos = artist->GetFirstSubArtistPosition(); pos;) AddChildNode(artist, node, artist->GetNext(pos));
    node.children = SortedChildren(artist);
    node.bBuilt = true;
    Renumber(node, 0);
  }
  return node.children;
}

// Restores the rule that a child's nRow equals its position in the parent's list. Rows before
// `from` are taken as right already. Every listed child must have a node, as the lookup is not
// checked.
void CRUNOArtistTreeModel::Renumber(Node& node, std::size_t from) const {
  for (std::size_t i = from; i < node.children.size(); ++i) FindNode(node.children[i])->nRow = static_cast<int>(i);
}

// Drops the nodes of an artist and its whole cached subtree. It walks the cache rather than the
// records, and a node's children are queued before the node is erased, since their list goes with
// it. An unbuilt node has no child nodes to follow.
void CRUNOArtistTreeModel::Forget(const CRUNOArtist* artist) {
  std::vector<const CRUNOArtist*> going{artist};
  while (!going.empty()) {
    const CRUNOArtist* next = going.back();
    going.pop_back();
    const auto it = m_nodes.find(next);
    if (it == m_nodes.end()) continue;
    if (it->second.bBuilt) going.insert(going.end(), it->second.children.begin(), it->second.children.end());
    m_nodes.erase(it);
  }
}

// Only the root gets a node, with the fixed label instead of its record's name; everything below
// is made again on demand.
void CRUNOArtistTreeModel::ClearNodes() {
  m_nodes.clear();
  if (CRUNOArtist* root = Root()) {
    Node& node = m_nodes[root];
    node.strLabel = QString::fromUtf8(kRootLabel);
  }
}

// Sets the parent link of every artist below the root, which IndexOf relies on to climb from a
// record. It uses its own stack, so the depth of the tree does not burden the call stack.
void CRUNOArtistTreeModel::LinkParents(CRUNOArtist* root) {
  if (!root) return;
  std::vector<CRUNOArtist*> open{root};
  while (!open.empty()) {
    CRUNOArtist* artist = open.back();
    open.pop_back();
    for (auto pos = artist->GetFirstSubArtistPosition(); pos;) {
      CRUNOArtist* sub = artist->GetNext(pos);
      sub->SetParent(artist);
      open.push_back(sub);
    }
  }
}

// The only top-level row is row 0, the root. Below it, asking for a child may build the parent's
// row cache.
QModelIndex CRUNOArtistTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return QModelIndex();
  if (!parent.isValid()) return row == 0 && Root() ? createIndex(0, 0, Root()) : QModelIndex();
  CRUNOArtist* artist = GetArtist(parent);
  Node* node = FindNode(artist);
  if (!node) return QModelIndex();
  const std::vector<CRUNOArtist*>& children = Children(artist, *node);
  return static_cast<std::size_t>(row) < children.size() ? createIndex(row, 0, children[row]) : QModelIndex();
}

// Answered from the cache alone. The root has no pParent, and a forgotten artist has no node, so
// both give an invalid index.
QModelIndex CRUNOArtistTreeModel::parent(const QModelIndex& child) const {
  const Node* node = FindNode(GetArtist(child));
  if (!node || !node->pParent) return QModelIndex();
  const Node* parentNode = FindNode(node->pParent);
  return parentNode ? createIndex(parentNode->nRow, 0, node->pParent) : QModelIndex();
}

int CRUNOArtistTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return Root() ? 1 : 0;
  if (parent.column() != 0) return 0;
  CRUNOArtist* artist = GetArtist(parent);
  Node* node = FindNode(artist);
  return node ? static_cast<int>(Children(artist, *node).size()) : 0;
}

int CRUNOArtistTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool CRUNOArtistTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return Root() != nullptr;
  if (parent.column() != 0) return false;
  const CRUNOArtist* artist = GetArtist(parent);
  const Node* node = FindNode(artist);
  if (!node) return false;
  // Asked for every shown row: answered without making the row cache.
  return node->bBuilt ? !node->children.empty() : artist->GetSubArtistCount() != 0;
}

QVariant CRUNOArtistTreeModel::data(const QModelIndex& index, int role) const {
  const Node* node = FindNode(GetArtist(index));
  if (!node) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return node->strLabel;
    case Qt::ToolTipRole: {
      // Only a name the file stores in another form has a tooltip: what an older program shows.
      const std::string stored = RUNOExact::StoredIfInexact(*GetArtist(index));
      return stored.empty() ? QVariant() : QVariant(node->strLabel + QLatin1Char('\n') + RUNOText::StoredNote(stored));
    }
    case Qt::DecorationRole:
      return m_icons[node->nLevel];
    case kImageRole:
      // Levels 0, 1 and 2 give 0, 2 and 4.
      return node->nLevel * 2;
    default:
      return QVariant();
  }
}

Qt::ItemFlags CRUNOArtistTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
  // The root's label is fixed and it is never dragged.
  if (GetArtist(index) == Root()) return flags;
  return flags | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

// Even the root's node goes, so a query before OnEndReset finds no node and does not read records
// that are being replaced.
void CRUNOArtistTreeModel::OnBeginReset() {
  beginResetModel();
  m_nodes.clear();
}

void CRUNOArtistTreeModel::OnEndReset() {
  ClearNodes();
  LinkParents(Root());
  endResetModel();
}

// `first` and `last` are inclusive positions in the document's list, not rows. With the list C, A,
// B shown as A, B, C, removing positions 0 to 1 takes C from row 2 and then A from row 0.
void CRUNOArtistTreeModel::OnBeginRemoveArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) {
  Node* node = FindNode(parent);
  // A parent that is no row yet: its rows are made from the changed records when asked for.
  if (!node) return;
  // Otherwise its rows are made from the records as they still are, and the removal is told
  // at once: the rows are served from the cache, so nothing reads the records until the
  // document has finished.
  Children(parent, *node);
  std::vector<CRUNOArtist*> going;
  std::size_t at = 0;
  for (auto pos = parent->GetFirstSubArtistPosition(); pos && at <= last; ++at) {
    CRUNOArtist* sub = parent->GetNext(pos);
    if (at >= first) going.push_back(sub);
  }
  const QModelIndex parentIndex = createIndex(node->nRow, 0, parent);
  // The rows go one by one: neighbours in the list need not be neighbours in label order.
  for (CRUNOArtist* sub : going) {
    const Node* subNode = FindNode(sub);
    if (!subNode) continue;
    // Read anew for each artist, because every earlier removal may have shifted it, and copied
    // because Forget erases the node.
    const int row = subNode->nRow;
    beginRemoveRows(parentIndex, row, row);
    // The artist leaves the list before Renumber and Forget, so that no listed child is ever
    // without a node.
    node->children.erase(node->children.begin() + row);
    Renumber(*node, static_cast<std::size_t>(row));
    Forget(sub);
    endRemoveRows();
  }
}

// The rows were already removed in the begin call.
void CRUNOArtistTreeModel::OnEndRemoveArtists(CRUNOArtist*) {}

// The range is kept because the end call names only the parent.
void CRUNOArtistTreeModel::OnBeginInsertArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) {
  m_nInsertFirst = first;
  m_nInsertLast = last;
  // A parent that shows rows has its cache made from the records as they still are, so the
  // new rows are told as insertions.
  if (Node* node = FindNode(parent)) Children(parent, *node);
}

// The list now holds the new artists at the positions remembered by the begin call. An unbuilt
// parent is left alone: its rows will include them when they are first made.
void CRUNOArtistTreeModel::OnEndInsertArtists(CRUNOArtist* parent) {
  Node* node = FindNode(parent);
  if (!node || !node->bBuilt) return;
  std::vector<CRUNOArtist*> coming;
  std::size_t at = 0;
  for (auto pos = parent->GetFirstSubArtistPosition(); pos && at <= m_nInsertLast; ++at) {
    CRUNOArtist* sub = parent->GetNext(pos);
    if (at >= m_nInsertFirst) coming.push_back(sub);
  }
  if (coming.empty()) return;
  const QModelIndex parentIndex = createIndex(node->nRow, 0, parent);
  if (coming.size() == 1) {
    // One new artist goes after the siblings whose labels sort before its own, and among
    // alike labels by its place in the list (an undo puts an artist back where it was).
    CRUNOArtist* sub = coming.front();
    const Node* added = &AddChildNode(parent, *node, sub);
    // An artist appended to the list goes after all its equals, so the map of list positions is
    // needed only for an insertion further up.
    const bool last = m_nInsertFirst + 1 == parent->GetSubArtistCount();
    std::unordered_map<const CRUNOArtist*, std::size_t> places;
    if (!last) {
      std::size_t place = 0;
      for (auto pos = parent->GetFirstSubArtistPosition(); pos;) places[parent->GetNext(pos)] = place++;
    }
    // Finds the first sibling that must come after the new artist. If it has list position 1 and
    // two siblings with the same sort values have 0 and 2, the test 1 < 0 passes the first, 1 < 2
    // stops at the second, and the new row lies between them.
    const auto place = std::upper_bound(node->children.begin(), node->children.end(), added,
                                        [&](const Node* key, const CRUNOArtist* other) {
                                          const Node* otherNode = FindNode(other);
                                          if (NodeLess(key, otherNode)) return true;
                                          if (last || NodeLess(otherNode, key)) return false;
                                          return m_nInsertFirst < places[other];
                                        });
    // Computed before the insertion, which invalidates the iterator.
    const int row = static_cast<int>(place - node->children.begin());
    beginInsertRows(parentIndex, row, row);
    node->children.insert(place, sub);
    Renumber(*node, static_cast<std::size_t>(row));
    endInsertRows();
    return;
  }
  // Many: they come at the end, then the rows are put in order in one step. Sorting the
  // shown order, the new ones last, keeps alike labels in list order.
  const int end = static_cast<int>(node->children.size());
  // Qt wants the inclusive range of new rows: with 3 rows shown and 2 coming, it is 3 to 4.
  beginInsertRows(parentIndex, end, end + static_cast<int>(coming.size()) - 1);
  for (CRUNOArtist* sub : coming) {
    AddChildNode(parent, *node, sub);
    node->children.push_back(sub);
  }
  Renumber(*node, static_cast<std::size_t>(end));
  endInsertRows();
  std::vector<std::pair<const Node*, CRUNOArtist*>> keyed;
  keyed.reserve(node->children.size());
  for (CRUNOArtist* sub : node->children) keyed.emplace_back(FindNode(sub), sub);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [this](const auto& a, const auto& b) { return NodeLess(a.first, b.first); });
  std::vector<CRUNOArtist*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& [label, sub] : keyed) sorted.push_back(sub);
  if (sorted == node->children) return;
  emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)}, VerticalSortHint);
  node->children = std::move(sorted);
  Renumber(*node, 0);
  const QModelIndexList held = persistentIndexList();
  for (const QModelIndex& index : held) {
    CRUNOArtist* artist = GetArtist(index);
    const Node* heldNode = FindNode(artist);
    // Only rows under this parent have moved; indexes elsewhere, deeper descendants included, keep
    // their row numbers.
    if (heldNode && heldNode->pParent == parent) changePersistentIndex(index, createIndex(heldNode->nRow, 0, artist));
  }
  emit layoutChanged({QPersistentModelIndex(parentIndex)}, VerticalSortHint);
}

// Refreshes the cached label and key before sorting, since SortedChildren compares cached values.
// The root is ignored because its label is fixed.
void CRUNOArtistTreeModel::OnArtistChanged(CRUNOArtist* artist) {
  Node* node = FindNode(artist);
  if (!node || !node->pParent) return;
  node->strLabel = QString::fromStdString(RUNOExact::Name(*artist));
  // A new name may have a new reading.
  node->bKey = false;
  if (m_bReadingOrder) MakeKey(artist, *node);
  CRUNOArtist* parent = node->pParent;
  Node* parentNode = FindNode(parent);
  if (!parentNode || !parentNode->bBuilt) return;
  // The renamed row moves to its place among its siblings; the others keep their order.
  std::vector<CRUNOArtist*> sorted = SortedChildren(parent);
  if (sorted != parentNode->children) {
    const int from = node->nRow;
    const int to = static_cast<int>(std::find(sorted.begin(), sorted.end(), artist) - sorted.begin());
    const QModelIndex parentIndex = createIndex(parentNode->nRow, 0, parent);
    // Qt takes the destination as the row to insert before, counted while the moved row is still
    // in place. Moving from row 1 to row 3 therefore passes 4, while moving from 3 to 1 passes 1.
    if (beginMoveRows(parentIndex, from, from, parentIndex, to > from ? to + 1 : to)) {
      parentNode->children = std::move(sorted);
      Renumber(*parentNode, 0);
      endMoveRows();
    } else {
      parentNode->children = std::move(sorted);
      Renumber(*parentNode, 0);
    }
  }
  // Built after the move, so the signal names the artist's new row.
  const QModelIndex changed = createIndex(node->nRow, 0, artist);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

// Discs have no rows in this tree, so the disc notifications change nothing here.
void CRUNOArtistTreeModel::OnBeginRemoveDiscs(CRUNOArtist*, std::size_t, std::size_t) {}
void CRUNOArtistTreeModel::OnEndRemoveDiscs(CRUNOArtist*) {}
void CRUNOArtistTreeModel::OnBeginInsertDiscs(CRUNOArtist*, std::size_t, std::size_t) {}
void CRUNOArtistTreeModel::OnEndInsertDiscs(CRUNOArtist*) {}
void CRUNOArtistTreeModel::OnDiscChanged(CRUNODisc*) {}
void CRUNOArtistTreeModel::OnReadingsChanged() { ReadingsChanged(); }
