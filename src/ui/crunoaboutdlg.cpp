#include "ui/crunoaboutdlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/cjxversioninfo.h"
#include "ui/crunoversion.h"

namespace {

// Draws the cells without the current cell's focus frame: the list only shows the record.
class CNoFocusDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
  }
};

}  // namespace

// The pictures live in a resource of the static GUI library: make sure it is linked in.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

CRUNOAboutDlg::CRUNOAboutDlg(QWidget* parent) : QDialog(parent) {
  InitDialogResources();
  setWindowTitle(QStringLiteral("バージョン情報"));
  setObjectName(QStringLiteral("CRUNOAboutDlg"));

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("picture"));
  picture->setPixmap(QPixmap(QStringLiteral(":/runo/about.png")));
  picture->setAlignment(Qt::AlignCenter);

  m_listInfo = new QTableWidget(0, 2, this);
  m_listInfo->setObjectName(QStringLiteral("listInfo"));
  m_listInfo->horizontalHeader()->hide();
  m_listInfo->verticalHeader()->hide();
  m_listInfo->setShowGrid(true);
  m_listInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_listInfo->setSelectionMode(QAbstractItemView::SingleSelection);
  m_listInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listInfo->setWordWrap(false);
  m_listInfo->horizontalHeader()->setStretchLastSection(false);
  // Wide enough that the longest row name fits in the first third.
  const int longestName = m_listInfo->fontMetrics().horizontalAdvance(QStringLiteral("OriginalFilename"));
  m_listInfo->setMinimumWidth(std::max(300, 3 * (longestName + 16) + 2 * m_listInfo->frameWidth()));
  // Rows as high as their text (and the grid line); no cell shows the focus frame.
  const int rowHeight = m_listInfo->fontMetrics().height() + 2;
  m_listInfo->verticalHeader()->setMinimumSectionSize(rowHeight);
  m_listInfo->verticalHeader()->setDefaultSectionSize(rowHeight);
  m_listInfo->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_listInfo->setItemDelegate(new CNoFocusDelegate(m_listInfo));
  // Tall enough for the twelve rows, so no scroll bar takes from the columns' width.
  m_listInfo->setMinimumHeight(12 * rowHeight + 2 * m_listInfo->frameWidth());
  m_listInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_listInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("buttonOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CRUNOAboutDlg::accept);

  auto* right = new QVBoxLayout;
  right->addWidget(m_listInfo, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(picture, 0, Qt::AlignTop);
  layout->addLayout(right, 1);
  // The dialog's size in dialog units, 314 x 145, converted with the font's base units: a
  // quarter of the average character width across, an eighth of the character height down.
  const QSize units = DialogBaseUnits(fontMetrics());
  resize((kWidthUnits * units.width() + 2) / 4, (kHeightUnits * units.height() + 4) / 8);
}

QSize CRUNOAboutDlg::DialogBaseUnits(const QFontMetrics& metrics) {
  // The average width of the 52 Latin letters, rounded, and the font's height.
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

void CRUNOAboutDlg::AddRow(const QString& name, const QString& value) {
  const int row = m_listInfo->rowCount();
  m_listInfo->insertRow(row);
  m_listInfo->setItem(row, 0, new QTableWidgetItem(name));
  m_listInfo->setItem(row, 1, new QTableWidgetItem(value));
}

void CRUNOAboutDlg::setVisible(bool visible) {
  const bool opening = visible && !isVisible();
  QDialog::setVisible(visible);
  // Filled once laid out, so the columns can share the list's real width.
  if (opening) OnInitDialog();
}

void CRUNOAboutDlg::OnInitDialog() {
  const CJXVersionInfo info(&RUNOVersionRecord());
  const int third = m_listInfo->viewport()->width() / 3;
  m_listInfo->setColumnWidth(0, third);
  m_listInfo->setColumnWidth(1, 2 * third);
  m_listInfo->setRowCount(0);
  AddRow(QStringLiteral("Comments"), info.GetComments());
  AddRow(QStringLiteral("CompanyName"), info.GetCompanyName());
  AddRow(QStringLiteral("FileDescription"), info.GetFileDescription());
  AddRow(QStringLiteral("FileVersion"), info.GetFileVersion());
  AddRow(QStringLiteral("InternalName"), info.GetInternalName());
  AddRow(QStringLiteral("LegalCopyright"), info.GetLegalCopyright());
  AddRow(QStringLiteral("LegalTrademarks"), info.GetLegalTrademarks());
  AddRow(QStringLiteral("OriginalFilename"), info.GetOriginalFilename());
  AddRow(QStringLiteral("PrivateBuild"), info.GetPrivateBuild());
  AddRow(QStringLiteral("ProductName"), info.GetProductName());
  AddRow(QStringLiteral("ProductVersion"), info.GetProductVersion());
  AddRow(QStringLiteral("SpecialBuild"), info.GetSpecialBuild());
}
