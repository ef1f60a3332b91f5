/*
 * Builds a modal list of candidate discs and reports the chosen one as its position in the disc
 * collection, not as a row number. SetDiscs has to run before exec, since it fills the rows and
 * clears the previous choice. OK and a double-click both end in accept, which stores the position
 * for GetChoice to return after the dialog closes.
 */
#include "cddb/gui/crunocddbchoosedlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cddb/crunocddbdisc.h"

CRUNOCddbChooseDlg::CRUNOCddbChooseDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("cddbChooseDlg"));
  setWindowTitle(QString::fromUtf8("ディスクの選択"));

  auto* label = new QLabel(QString::fromUtf8("複数のディスク情報が見つかりました。ディスクを選択してください。"), this);
  m_pList = new QTreeWidget(this);
  m_pList->setObjectName(QStringLiteral("discList"));
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setAllColumnsShowFocus(true);
  m_pList->setHeaderLabels({QString::fromUtf8("アーチスト"), QString::fromUtf8("タイトル"),
                            QString::fromUtf8("ジャンル"), QString::fromUtf8("年")});
  m_pList->header()->setSectionsClickable(false);
  m_pList->setMinimumWidth(480);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CRUNOCddbChooseDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRUNOCddbChooseDlg::reject);
  // The slot drops the clicked item and column; accept reads the list's current item instead.
  connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CRUNOCddbChooseDlg::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(m_pList);
  layout->addWidget(buttons);
}

CRUNOCddbChooseDlg::~CRUNOCddbChooseDlg() = default;

void CRUNOCddbChooseDlg::SetDiscs(const CRUNOCddbDiscs& discs, const CRUNOCddbList& genres) {
  m_pList->clear();
  // Cancel does not touch m_nChoice, so without this reset a choice from an earlier run would be
  // returned again.
  m_nChoice = 0;
  for (int n = 1; n <= discs.GetCount(); ++n) {
    const CRUNOCddbDiscPtr disc = discs.GetDisc(n);
    // A missing disc gets no row but still uses up its position.
    if (!disc) continue;
    const std::string genre =
        disc->m_strGenreId.empty() ? std::string(kRUNOCddbUnknown) : genres.GetNameForId(disc->m_strGenreId);
    auto* item = new QTreeWidgetItem(
        m_pList, {QString::fromStdString(disc->m_strArtist), QString::fromStdString(disc->m_strTitle),
                  QString::fromStdString(genre), QString::fromStdString(disc->m_strYear)});
    // Row and position can differ: if disc 2 is null, the second row holds 3, and 3 is what
    // GetChoice must return.
    item->setData(0, Qt::UserRole, n);
  }
  for (int c = 0; c < m_pList->columnCount(); ++c) m_pList->resizeColumnToContents(c);
  // Preselects the first row, so OK pressed straight away chooses a disc.
  if (m_pList->topLevelItemCount() > 0) m_pList->setCurrentItem(m_pList->topLevelItem(0));
}

void CRUNOCddbChooseDlg::accept() {
  const QTreeWidgetItem* item = m_pList->currentItem();
  // With an empty list there is no current item, and OK then gives 0, the same as no choice.
  m_nChoice = item ? item->data(0, Qt::UserRole).toInt() : 0;
  QDialog::accept();
}
