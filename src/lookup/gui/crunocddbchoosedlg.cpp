/*
 * Shows the candidates of a look-up as rows of a list and keeps the position of the one the user
 * accepts. Candidates go through RowsOf into plain RUNOChoiceRow values, and SetRows puts these
 * into the tree widget, each item carrying its position as hidden data. PreselectBarcode works on
 * the rows already shown, so it has to come after SetRows, which resets the selection, the note
 * and the choice. On OK, accept copies the current item's position into m_nChoice, where GetChoice
 * finds it.
 */
#include "lookup/gui/crunocddbchoosedlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunombsearch.h"

namespace {

// The order must match both the header labels in the constructor and the list of texts in SetRows,
// which are given by place. PreselectBarcode and the alignment of the track count use these
// numbers as column indexes.
enum Column {
  colSource,
  colArtist,
  colTitle,
  colMedium,
  colGenre,
  colYear,
  colCountry,
  colLabel,
  colCatalogNumber,
  colBarcode,
  colTracks,
  colMatch,
  colCount
};

// A disc's track count: its titles when it was read in full, else its table of contents.
int TrackCount(const CRUNOCddbDisc& disc) {
  if (disc.GetTrackCount() > 0) return disc.GetTrackCount();
  // Without a table of contents the count is unknown; 0 is shown as a blank cell.
  if (disc.m_strToc.empty()) return 0;
  try {
    return CRUNOCddbToc::Parse(disc.m_strToc).GetTrackCount();
  } catch (const CComError&) {
    return 0;  // the column stays blank; the look-up itself read this table of contents
  }
}

}  // namespace

// The widgets are given this dialog as their parent, so Qt deletes them with it.
CRUNOCddbChooseDlg::CRUNOCddbChooseDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("cddbChooseDlg"));
  setWindowTitle(QString::fromUtf8("ディスクの選択"));

  auto* label = new QLabel(QString::fromUtf8("複数のディスク情報が見つかりました。ディスクを選択してください。"), this);
  m_pList = new QTreeWidget(this);
  m_pList->setObjectName(QStringLiteral("discList"));
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setAllColumnsShowFocus(true);
  m_pList->setColumnCount(colCount);
  m_pList->setHeaderLabels({QString::fromUtf8("ソース"), QString::fromUtf8("アーチスト"), QString::fromUtf8("タイトル"),
                            QString::fromUtf8("ディスク"), QString::fromUtf8("ジャンル"), QString::fromUtf8("年"),
                            QString::fromUtf8("国"), QString::fromUtf8("レーベル"), QString::fromUtf8("品番"),
                            QString::fromUtf8("バーコード"), QString::fromUtf8("曲数"), QString::fromUtf8("一致")});
  m_pList->header()->setSectionsClickable(false);
  m_pList->setMinimumWidth(960);
  label->setBuddy(m_pList);
  // Says which row was chosen for the user because its barcode is the disc's.
  m_pBarcodeNote = new QLabel(this);
  m_pBarcodeNote->setObjectName(QStringLiteral("barcodeNote"));
  // The note contains a barcode passed in from outside the dialog; as plain text it is shown
  // literally and not read as markup.
  m_pBarcodeNote->setTextFormat(Qt::PlainText);
  m_pBarcodeNote->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CRUNOCddbChooseDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRUNOCddbChooseDlg::reject);
  // The signal's item and column are dropped, as accept takes no arguments and reads the list's
  // current item itself.
  connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CRUNOCddbChooseDlg::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(m_pBarcodeNote);
  layout->addWidget(m_pList);
  layout->addWidget(buttons);
}

CRUNOCddbChooseDlg::~CRUNOCddbChooseDlg() = default;

QString CRUNOCddbChooseDlg::MatchText(RUNOChoiceRow::Match match) {
  switch (match) {
    case RUNOChoiceRow::Match::exact:
      return QString::fromUtf8("ディスク ID");
    case RUNOChoiceRow::Match::cdtext:
      return QString::fromUtf8("CD-Text");
    case RUNOChoiceRow::Match::fuzzy:
      return QString::fromUtf8("近い TOC");
    case RUNOChoiceRow::Match::barcode:
      return QString::fromUtf8("バーコード");
  }
  // Reached only by a value outside the enumeration; the column then stays blank.
  return {};
}

namespace {

// The core's match kinds by name (the two enumerations are ordered differently).
RUNOChoiceRow::Match MatchOf(RUNOLookupMatch match) {
  // No case gives Match::barcode. RowsOf sets that kind itself from the disc's own flag.
  switch (match) {
    case RUNOLookupMatch::exact:
      return RUNOChoiceRow::Match::exact;
    case RUNOLookupMatch::fuzzy:
      return RUNOChoiceRow::Match::fuzzy;
    case RUNOLookupMatch::cdtext:
      return RUNOChoiceRow::Match::cdtext;
  }
  return RUNOChoiceRow::Match::exact;
}

}  // namespace

std::vector<RUNOChoiceRow> CRUNOCddbChooseDlg::RowsOf(const CRUNOCddbDiscs& discs, const CRUNOCddbList& genres) {
  std::vector<RUNOChoiceRow> rows;
  for (int n = 1; n <= discs.GetCount(); ++n) {
    const CRUNOCddbDiscPtr disc = discs.GetDisc(n);
    // A missing disc is skipped but its number is still used up: with the second of three missing,
    // the two rows have positions 1 and 3. A row's index therefore cannot stand in for its
    // position.
    if (!disc) continue;
    RUNOChoiceRow row;
    row.source = QString::fromStdString(RUNOLookupSources::TitleOf(disc->m_source));
    // A candidate that several sources gave names them all in one cell, such as "CDDB,
    // MusicBrainz".
    for (const std::string& also : disc->m_alsoFrom)
      row.source += QStringLiteral(", ") + QString::fromStdString(RUNOLookupSources::TitleOf(also));
    row.artist = QString::fromStdString(disc->m_strArtist);
    row.title = QString::fromStdString(disc->m_strTitle);
    // A disc without a genre id shows the unknown label and is not looked up in the list.
    row.genre = QString::fromStdString(disc->m_strGenreId.empty() ? std::string(kRUNOCddbUnknown)
                                                                  : genres.GetNameForId(disc->m_strGenreId));
    row.year = QString::fromStdString(disc->m_strYear);
    row.label = QString::fromStdString(disc->m_strLabel);
    row.country = QString::fromStdString(disc->m_strCountry);
    row.catalogNumber = QString::fromStdString(disc->m_strCatalogNumber);
    row.barcode = QString::fromStdString(disc->m_strBarcode);
    // The place is shown only when there is something to tell apart: disc 2 of 3 gives "2 / 3",
    // while a single disc or an unknown position leaves it blank.
    if (disc->m_nMediumCount > 1 && disc->m_nMediumPosition > 0)
      row.medium = QStringLiteral("%1 / %2").arg(disc->m_nMediumPosition).arg(disc->m_nMediumCount);
    // The candidate's own count goes first; TrackCount, which may have to parse the table of
    // contents, is the fallback.
    row.tracks = disc->GetCandidateTrackCount() > 0 ? disc->GetCandidateTrackCount() : TrackCount(*disc);
    row.match = MatchOf(disc->m_match);
    // Comes after MatchOf so that a find by barcode replaces the kind set there.
    if (disc->m_bByBarcode) row.match = RUNOChoiceRow::Match::barcode;
    row.position = n;
    rows.push_back(std::move(row));
  }
  return rows;
}

void CRUNOCddbChooseDlg::SetDiscs(const CRUNOCddbDiscs& discs, const CRUNOCddbList& genres) {
  SetRows(RowsOf(discs, genres));
}

void CRUNOCddbChooseDlg::SetRows(std::vector<RUNOChoiceRow> rows) {
  // Deletes the old items, so pointers to them must not be kept across this call.
  m_pList->clear();
  m_nChoice = 0;
  for (const RUNOChoiceRow& row : rows) {
    auto* item =
        new QTreeWidgetItem(m_pList, {row.source, row.artist, row.title, row.medium, row.genre, row.year, row.country,
                                      row.label, row.catalogNumber, row.barcode,
                                      row.tracks > 0 ? QString::number(row.tracks) : QString(), MatchText(row.match)});
    item->setTextAlignment(colTracks, Qt::AlignRight | Qt::AlignVCenter);
    // accept reads the position back from this same column and role; the two places have to change
    // together.
    item->setData(0, Qt::UserRole, row.position);
  }
  // The widths depend on the texts, so this waits until the rows are in.
  for (int c = 0; c < m_pList->columnCount(); ++c) m_pList->resizeColumnToContents(c);
  // Selecting the first row means that OK pressed at once takes the first candidate.
  if (m_pList->topLevelItemCount() > 0) m_pList->setCurrentItem(m_pList->topLevelItem(0));
  // A note from an earlier PreselectBarcode would speak of a row that is gone.
  m_pBarcodeNote->hide();
}

// Compares with the text shown in the barcode column, so that cell must keep the bare barcode.
// Without a match the selection and the note stay as they were.
bool CRUNOCddbChooseDlg::PreselectBarcode(const std::string& barcode) {
  for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_pList->topLevelItem(i);
    if (!RUNOBarcode::Same(item->text(colBarcode).toStdString(), barcode)) continue;
    m_pList->setCurrentItem(item);
    // The matching row may lie below the visible part of the list.
    m_pList->scrollToItem(item);
    m_pBarcodeNote->setText(QString::fromUtf8("このディスクのバーコード %1 と一致する候補を選んであります。")
                                .arg(QString::fromStdString(barcode)));
    m_pBarcodeNote->show();
    return true;
  }
  return false;
}

// This is the place in the list, counted from 0, and not the position that GetChoice returns.
int CRUNOCddbChooseDlg::GetCurrentRow() const {
  QTreeWidgetItem* item = m_pList->currentItem();
  return item ? m_pList->indexOfTopLevelItem(item) : -1;
}

void CRUNOCddbChooseDlg::accept() {
  const QTreeWidgetItem* item = m_pList->currentItem();
  // The choice is stored before the base class closes the dialog and emits its signals, so that a
  // slot on them already sees it. With no current item the choice is 0 although the dialog is
  // accepted.
  m_nChoice = item ? item->data(0, Qt::UserRole).toInt() : 0;
  QDialog::accept();
}
