/*
 * Finds the duplicate discs of the catalogue and shows them as a tree of branches, groups and
 * discs. The search result is flattened into one list of discs for a table model; the tree model
 * keeps their row numbers, group by group, and takes its disc cells from the table. When rows
 * leave the table, the tree resets and renumbers its groups, and the dialog then spans the
 * headings and expands the tree again. Choosing an entry goes the way back, from tree index to
 * table row to disc, and on to the main window.
 */
#include "ui/crunoduplicatesdlg.h"

#include <QAbstractItemModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunosearch.h"
#include "catalogue/crunoshownorder.h"
#include "kit/crunotext.h"
#include "ui/crunodisccolumns.h"
#include "ui/crunodisctablemodel.h"
#include "ui/crunoframe.h"

using namespace Qt::StringLiterals;

// The duplicate groups as a tree over the rows of a disc table model: branches at the top,
// their groups below them, and below each group its discs, whose cells are the disc model's.
// Internal ids: 0 a branch, 1 + branch a group of that branch, 3 + the group's number over
// both branches a disc of that group.
class CRUNODuplicateTreeModel final : public QAbstractItemModel {
 public:
  CRUNODuplicateTreeModel(CRUNODiscTableModel* discs, QObject* parent) : QAbstractItemModel(parent), m_pDiscs(discs) {
    // The disc model's rows only ever go (the dialog is modal): the groups are laid out again.
    connect(discs, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { beginResetModel(); });
    // Ends the reset begun in rowsAboutToBeRemoved, once the row numbers fit the shortened table.
    connect(discs, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
      DropRows(first, last);
      endResetModel();
    });
    connect(discs, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(discs, &QAbstractItemModel::modelReset, this, [this] {
      // After a reset the old row numbers may stand for other discs, so they go. The emptied
      // groups keep their places, because m_firstGroup and m_groupCount still count them.
      for (auto& group : m_groups) group.clear();
      endResetModel();
    });
  }

  // The branches' titles and, for each branch, its groups as rows of the disc model.
  void SetGroups(std::vector<QString> titles, std::vector<std::vector<std::vector<int>>> branches) {
    beginResetModel();
    m_titles = std::move(titles);
    m_groups.clear();
    m_firstGroup.clear();
    m_groupCount.clear();
    for (auto& branch : branches) {
      // The groups of both branches lie in one list: with 2 and 3 groups, m_firstGroup becomes {0,
      // 2} and m_groupCount {2, 3}.
      m_firstGroup.push_back(m_groups.size());
      m_groupCount.push_back(branch.size());
      for (auto& group : branch) m_groups.push_back(std::move(group));
    }
    // The views read the new layout from here on; the dialog answers modelReset with SpanHeadings.
    endResetModel();
  }

  // The disc model's row of a disc index, or -1.
  int DiscRow(const QModelIndex& index) const {
    // Ids below 3 are headings, which have no row in the table.
    if (!index.isValid() || index.internalId() < 3) return -1;
    const auto& group = m_groups[index.internalId() - 3];
    return index.row() < static_cast<int>(group.size()) ? group[static_cast<std::size_t>(index.row())] : -1;
  }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= rowCount(parent)) return {};
    if (!parent.isValid()) return createIndex(row, column, quintptr(0));
    if (parent.internalId() == 0) return createIndex(row, column, quintptr(1 + parent.row()));
    if (parent.internalId() < 3) {
      const std::size_t branch = parent.internalId() - 1;
      // With branch starts {0, 2}, the group at row 1 of the second branch is number 3 over both,
      // so its discs carry id 6.
      return createIndex(row, column, quintptr(3 + m_firstGroup[branch] + static_cast<std::size_t>(parent.row())));
    }
    return {};
  }

  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid() || child.internalId() == 0) return {};
    if (child.internalId() < 3) return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
    const std::size_t group = child.internalId() - 3;
    // The last branch that starts at or before the group holds it: with starts {0, 2}, group 3
    // gives branch 1 and row 1. An empty first branch gives starts {0, 0}, and group 0 still lands
    // in branch 1.
    std::size_t branch = 0;
    while (branch + 1 < m_firstGroup.size() && m_firstGroup[branch + 1] <= group) ++branch;
    return createIndex(static_cast<int>(group - m_firstGroup[branch]), 0, quintptr(1 + branch));
  }

  int rowCount(const QModelIndex& parent) const override {
    if (!parent.isValid()) return static_cast<int>(m_titles.size());
    // By Qt's convention children hang under column 0, which is also where parent() makes its
    // indexes.
    if (parent.column() != 0) return 0;
    if (parent.internalId() == 0) return static_cast<int>(m_groupCount[static_cast<std::size_t>(parent.row())]);
    if (parent.internalId() < 3) {
      const std::size_t branch = parent.internalId() - 1;
      return static_cast<int>(m_groups[m_firstGroup[branch] + static_cast<std::size_t>(parent.row())].size());
    }
    return 0;
  }

  int columnCount(const QModelIndex&) const override { return m_pDiscs->columnCount(); }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // Each role is passed on, not just the text. A row of -1 makes an invalid table index, whose
    // data is an empty value.
    if (index.internalId() >= 3) return m_pDiscs->index(DiscRow(index), index.column()).data(role);
    if (role != Qt::DisplayRole || index.column() != 0) return {};
    if (index.internalId() == 0) {
      const auto branch = static_cast<std::size_t>(index.row());
      return QStringLiteral("%1 (%2 組)").arg(m_titles[branch], RUNOText::Count(m_groupCount[branch]));
    }
    const std::size_t group = m_firstGroup[index.internalId() - 1] + static_cast<std::size_t>(index.row());
    // The number counts from 1 within the branch, so each branch has its own first group.
    return QStringLiteral("グループ %1 (%2 枚)")
        .arg(RUNOText::Count(static_cast<unsigned long long>(index.row()) + 1),
             RUNOText::Count(m_groups[group].size()));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    return m_pDiscs->headerData(section, orientation, role);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

 private:
  // The disc model's rows first..last went: they leave their groups, later rows move up.
  void DropRows(int first, int last) {
    // Removing rows 2 to 3 turns a group {1, 3, 5} into {1, 3}: 3 is erased and 5 moves up by 2. A
    // group left with one disc or none stays, so the branch offsets and the ids built on them
    // hold.
    const int count = last - first + 1;
    for (auto& group : m_groups) {
      std::erase_if(group, [&](int row) { return row >= first && row <= last; });
      for (int& row : group)
        if (row > last) row -= count;
    }
  }

  CRUNODiscTableModel* m_pDiscs;
  std::vector<QString> m_titles;
  std::vector<std::size_t> m_firstGroup;  // each branch's first group in m_groups
  std::vector<std::size_t> m_groupCount;
  std::vector<std::vector<int>> m_groups;
};

// The tree model's constructor connects to m_pDiscs, so the header must go on declaring m_pDiscs
// before m_pTree.
CRUNODuplicatesDlg::CRUNODuplicatesDlg(CRUNOFrame* frame)
    : QDialog(frame),
      m_pFrame(frame),
      m_pList(new QTreeView(this)),
      m_pDiscs(new CRUNODiscTableModel(RUNODiscColumns::Duplicates(), this)),
      m_pTree(new CRUNODuplicateTreeModel(m_pDiscs, this)) {
  setObjectName(u"CRUNODuplicatesDlg"_s);
  setWindowTitle(u"重複ディスク"_s);
  m_pDiscs->AttachDocument(frame->GetDocument());
  m_pList->setObjectName(u"duplicateList"_s);
  m_pList->setModel(m_pTree);
  m_pList->setUniformRowHeights(true);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->header()->setStretchLastSection(true);
  auto* hint = new QLabel(u"ディスクをダブルクリックすると、ウィンドウでそのディスクを選択します。"_s, this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* close = buttons->button(QDialogButtonBox::Close);
  close->setText(u"閉じる"_s);
  // Enter chooses the disc in the list; it does not close the dialog.
  close->setAutoDefault(false);
  close->setDefault(false);
  // The standard Close button has the reject role, so a click on it arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_pList, &QTreeView::activated, this, [this](const QModelIndex& index) { ChooseItem(index); });
  // Connected after setModel, so the view has handled the reset itself before the headings are
  // spanned; the other way round it would drop the spans again.
  connect(m_pTree, &QAbstractItemModel::modelReset, this, [this] { SpanHeadings(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pList);
  layout->addWidget(hint);
  layout->addWidget(buttons);
  resize(640, 420);
  // Comes last, since filling the models relies on the view and the connections above.
  OnInitDialog();
}

// The models are child objects and outlive this body, so the table stops following the document
// before the widgets are torn down.
CRUNODuplicatesDlg::~CRUNODuplicatesDlg() { m_pDiscs->AttachDocument(nullptr); }

void CRUNODuplicatesDlg::OnInitDialog() {
  // The groups in the order the tree shows the artists.
  const CRUNOShownOrder order(m_pFrame->IsReadingOrder() ? CRUNOShownOrder::Order::reading
                                                         : CRUNOShownOrder::Order::label);
  const RUNOSearch::Duplicates found = RUNOSearch::FindDuplicates(*m_pFrame->GetDocument()->GetRoot(), &order);
  // The search reads the catalogue through a const view; the records are the document's own.
  std::vector<std::pair<CRUNOArtist*, CRUNODisc*>> discs;
  std::vector<std::vector<std::vector<int>>> branches;
  // The branches are built in this order, and the titles given to SetGroups must keep to it.
  for (const auto* groups : {&found.sameToc, &found.sameTitle}) {
    auto& branch = branches.emplace_back();
    for (const RUNOSearch::DuplicateGroup& group : *groups) {
      auto& rows = branch.emplace_back();
      for (const RUNOSearch::DuplicateDisc& disc : group) {
        // The row is the list's size before the disc is added. Groups of 2 and 3 discs take rows
        // 0-1 and 2-4, and the next branch goes on at 5; a disc found in both branches gets a row
        // in each.
        rows.push_back(static_cast<int>(discs.size()));
        discs.emplace_back(const_cast<CRUNOArtist*>(disc.pArtist), const_cast<CRUNODisc*>(disc.pDisc));
      }
    }
  }
  // The table is filled before the groups are set: a reset of the table empties the groups.
  m_pDiscs->ShowDiscs(discs);
  m_pTree->SetGroups({u"同じ目次のディスク (同じプレス)"_s, u"同じアーチストとタイトルで目次が異なるディスク"_s},
                     std::move(branches));
  m_pList->expandAll();
  // Measured after expanding, because the view sizes a column by the rows it has laid out.
  m_pList->resizeColumnToContents(0);
  m_pList->resizeColumnToContents(1);
}

void CRUNODuplicatesDlg::SpanHeadings() {
  // Branch and group headings run across the columns.
  for (int b = 0; b < m_pTree->rowCount({}); ++b) {
    const QModelIndex branch = m_pTree->index(b, 0, {});
    m_pList->setFirstColumnSpanned(b, {}, true);
    for (int g = 0; g < m_pTree->rowCount(branch); ++g) m_pList->setFirstColumnSpanned(g, branch, true);
  }
  // A reset leaves the tree collapsed, so it is opened again, including groups the user had
  // closed.
  m_pList->expandAll();
}

bool CRUNODuplicatesDlg::ChooseItem(const QModelIndex& index) {
  CRUNODisc* disc = m_pDiscs->GetDisc(m_pTree->DiscRow(index));
  if (!disc) return false;
  // The artist comes from the disc's parent link, which ShowDiscs sets from the pairs it is given.
  // The dialog stays open whatever the result.
  return m_pFrame->ShowRecord(disc->GetParent(), disc, nullptr);
}
