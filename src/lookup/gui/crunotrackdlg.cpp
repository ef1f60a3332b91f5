/*
 * Shows one track's number, title and length and lets the user change the title. Each time the
 * dialog is opened the fields are filled from the track, and OK writes the title back, while
 * Cancel leaves the track as it was. The track is used at both moments, so it must stay alive in
 * between.
 */
#include "lookup/gui/crunotrackdlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "kit/crunotext.h"

CRUNOTrackDlg::CRUNOTrackDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("トラック情報"));
  setObjectName(QStringLiteral("trackDlg"));

  m_pIndexEdit = new QLineEdit(this);
  m_pIndexEdit->setObjectName(QStringLiteral("indexEdit"));
  m_pIndexEdit->setReadOnly(true);
  m_pTitleEdit = new QLineEdit(this);
  m_pTitleEdit->setObjectName(QStringLiteral("titleEdit"));
  m_pTimeEdit = new QLineEdit(this);
  m_pTimeEdit->setObjectName(QStringLiteral("timeEdit"));
  m_pTimeEdit->setReadOnly(true);

  // Widths are counted in average characters of the dialog's font, so they grow with it.
  const int nShortWidth = fontMetrics().averageCharWidth() * 12;
  m_pIndexEdit->setFixedWidth(nShortWidth);
  m_pTimeEdit->setFixedWidth(nShortWidth);
  m_pTitleEdit->setMinimumWidth(fontMetrics().averageCharWidth() * 40);

  auto* grid = new QGridLayout;
  auto* indexLabel = new QLabel(QStringLiteral("Index"), this);
  auto* titleLabel = new QLabel(QString::fromUtf8("タイトル"), this);
  auto* timeLabel = new QLabel(QStringLiteral("Time"), this);
  indexLabel->setBuddy(m_pIndexEdit);
  titleLabel->setBuddy(m_pTitleEdit);
  timeLabel->setBuddy(m_pTimeEdit);
  grid->addWidget(indexLabel, 0, 0);
  grid->addWidget(m_pIndexEdit, 0, 1, Qt::AlignLeft);
  grid->addWidget(titleLabel, 1, 0);
  grid->addWidget(m_pTitleEdit, 1, 1);
  grid->addWidget(timeLabel, 2, 0);
  grid->addWidget(m_pTimeEdit, 2, 1, Qt::AlignLeft);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CRUNOTrackDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRUNOTrackDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  // Keeps the dialog at the size its layout asks for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

CRUNOTrackDlg::~CRUNOTrackDlg() = default;

void CRUNOTrackDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example after minimising; filling the
  // fields again then would throw away what was typed.
  if (!event->spontaneous()) OnInitDialog();
}

void CRUNOTrackDlg::OnInitDialog() {
  // Without a track the fields show whatever the string members already hold.
  if (m_pTrack != nullptr) {
    // Shown as stored, whatever the form of the number and the length.
    m_strIndex = RUNOText::FromCatalogue(m_pTrack->IndexView());
    // The title is kept twice: as the track returns it, to be written back untouched, and as text
    // for the edit.
    m_strOriginalTitle = m_pTrack->GetTitle();
    m_strTitle = QString::fromStdString(RUNOExact::Text(*m_pTrack, CRUNOTrack::kTitle));
    m_strTime = RUNOText::FromCatalogue(m_pTrack->TimeView());
  }
  // What accept compares with to tell whether the user changed the title.
  m_strShownTitle = m_strTitle;
  m_pIndexEdit->setText(m_strIndex);
  m_pTimeEdit->setText(m_strTime);
  m_pTitleEdit->setText(m_strTitle);
  m_pTitleEdit->setFocus();
  m_pTitleEdit->selectAll();
}

void CRUNOTrackDlg::accept() {
  // The number and the length come from read-only edits and go back to the members only; the track
  // is given nothing but the title.
  m_strIndex = m_pIndexEdit->text();
  m_strTime = m_pTimeEdit->text();
  m_strTitle = m_pTitleEdit->text();
  if (m_pTrack != nullptr) {
    // Exactly as typed: no trimming, any length, empty allowed.
    if (m_strTitle == m_strShownTitle)
      m_pTrack->SetTitle(m_strOriginalTitle);
    else
      RUNOExact::SetText(*m_pTrack, CRUNOTrack::kTitle, m_strTitle.toStdString());
  }
  QDialog::accept();
}
