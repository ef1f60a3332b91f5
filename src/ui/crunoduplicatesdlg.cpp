/*
 * Builds the tree of duplicates once, in the constructor, and turns a chosen row back into its
 * disc. FindDuplicates fills m_duplicates, AddBranch lays out each of its two group lists as
 * branch, group and disc items, and a disc item carries three numbers instead of pointers.
 * ChooseItem looks those numbers up in m_duplicates, so that result must stay unchanged while the
 * items exist.
 */
#include "ui/crunoduplicatesdlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "kit/crunotext.h"
#include "ui/crunoframe.h"
#include "ui/crunosearchpane.h"

using namespace Qt::StringLiterals;

CRUNODuplicatesDlg::CRUNODuplicatesDlg(CRUNOFrame* frame)
    : QDialog(frame), m_pFrame(frame), m_pList(new QTreeWidget(this)) {
  setObjectName(u"CRUNODuplicatesDlg"_s);
  setWindowTitle(u"重複ディスク"_s);
  m_pList->setObjectName(u"duplicateList"_s);
  m_pList->setColumnCount(3);
  m_pList->setHeaderLabels({u"タイトル"_s, u"アーチスト"_s, u"パス"_s});
  m_pList->setUniformRowHeights(true);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->header()->setStretchLastSection(true);
  auto* hint = new QLabel(u"ディスクをダブルクリックすると、ウィンドウでそのディスクを選択します。"_s, this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* close = buttons->button(QDialogButtonBox::Close);
  close->setText(u"閉じる"_s);
  // Enter chooses the disc in the list; it does not close the dialog.
  close->setAutoDefault(false);
  close->setDefault(false);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Activation covers Enter as well as the double-click, so one handler serves both.
  connect(m_pList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ChooseItem(item); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pList);
  layout->addWidget(hint);
  layout->addWidget(buttons);
  resize(640, 420);
  OnInitDialog();
}

void CRUNODuplicatesDlg::OnInitDialog() {
  m_duplicates = RUNOSearch::FindDuplicates(*m_pFrame->GetDocument()->GetRoot());
  // The last argument ends up on the disc items: ChooseItem reads 1 as sameTitle and other values
  // as sameToc, so both places must agree.
  AddBranch(u"同じ目次のディスク (同じプレス)"_s, m_duplicates.sameToc, 0);
  AddBranch(u"同じアーチストとタイトルで目次が異なるディスク"_s, m_duplicates.sameTitle, 1);
  // Expanding comes first because the columns are fitted to laid-out rows, and discs in collapsed
  // groups would not count.
  m_pList->expandAll();
  m_pList->resizeColumnToContents(0);
  m_pList->resizeColumnToContents(1);
}

void CRUNODuplicatesDlg::AddBranch(const QString& title, const std::vector<RUNOSearch::DuplicateGroup>& groups,
                                   int kind) {
  auto* branch = new QTreeWidgetItem(m_pList, {QStringLiteral("%1 (%2 組)").arg(title).arg(groups.size())});
  branch->setFirstColumnSpanned(true);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const RUNOSearch::DuplicateGroup& group = groups[g];
    auto* groupItem = new QTreeWidgetItem(branch, {QStringLiteral("グループ %1 (%2 枚)").arg(g + 1).arg(group.size())});
    groupItem->setFirstColumnSpanned(true);
    for (std::size_t d = 0; d < group.size(); ++d) {
      const RUNOSearch::DuplicateDisc& disc = group[d];
      // An empty path is shown as the root's name.
      const QString path =
          disc.path.empty() ? QString::fromUtf8(CRUNODoc::kRootName) : RUNOText::FromCatalogue(disc.path);
      auto* item = new QTreeWidgetItem(groupItem, {RUNOText::FromCatalogue(disc.pDisc->GetTitle()),
                                                   RUNOText::FromCatalogue(disc.pDisc->GetArtist()), path});
      // These places count from 0, unlike the group's label: the third disc of the second
      // sameTitle group stores 1, 1 and 2 under a label numbered 2.
      item->setData(0, kBranchRole, kind);
      item->setData(0, kGroupRole, static_cast<int>(g));
      item->setData(0, kDiscRole, static_cast<int>(d));
    }
  }
}

bool CRUNODuplicatesDlg::ChooseItem(QTreeWidgetItem* item) {
  // Only disc items have kDiscRole set, so a branch or group item gives an invalid value and stops
  // here.
  if (!item || !item->data(0, kDiscRole).isValid()) return false;
  const auto& groups = item->data(0, kBranchRole).toInt() == 1 ? m_duplicates.sameTitle : m_duplicates.sameToc;
  const auto group = static_cast<std::size_t>(item->data(0, kGroupRole).toInt());
  const auto place = static_cast<std::size_t>(item->data(0, kDiscRole).toInt());
  // A negative number would become huge in the cast to size_t, so the upper bound check catches it
  // too.
  if (group >= groups.size() || place >= groups[group].size()) return false;
  const RUNOSearch::DuplicateDisc& disc = groups[group][place];
  return CRUNOSearchPane::ShowRecord(m_pFrame, disc.pArtist, disc.pDisc, nullptr);
}
