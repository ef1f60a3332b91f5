/*
 * Builds a small modal form in code and turns its answer into one edit of the catalogue.
 * SetArtistReading drives it: it fills the dialog through SetName, runs it, and hands GetReading
 * to RUNOReadingEdit::SetArtist only after OK. An empty reading means the derived one both on the
 * way in and on the way out.
 */
#include "ui/crunoreadingdlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoreadingedit.h"
#include "catalogue/crunoreadings.h"
#include "lookup/gui/crunoreadingfields.h"

CRUNOReadingDlg::CRUNOReadingDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("読みの設定"));
  setObjectName(QStringLiteral("readingDlg"));

  m_pNameEdit = new QLineEdit(this);
  m_pNameEdit->setObjectName(QStringLiteral("nameEdit"));
  m_pNameEdit->setReadOnly(true);
  m_pReadingEdit = new QLineEdit(this);
  m_pReadingEdit->setObjectName(QStringLiteral("readingEdit"));
  // Measured in the dialog's own font, so the edits hold about 44 average characters at whatever
  // font size.
  const int width = fontMetrics().averageCharWidth() * 44;
  m_pNameEdit->setMinimumWidth(width);
  m_pReadingEdit->setMinimumWidth(width);

  auto* grid = new QGridLayout;
  auto* nameLabel = new QLabel(QString::fromUtf8("名前"), this);
  auto* readingLabel = new QLabel(QString::fromUtf8("読み(&Y)"), this);
  nameLabel->setBuddy(m_pNameEdit);
  // The buddy makes Alt+Y in the label put the focus in the reading edit.
  readingLabel->setBuddy(m_pReadingEdit);
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(m_pNameEdit, 0, 1);
  grid->addWidget(readingLabel, 1, 0);
  grid->addWidget(m_pReadingEdit, 1, 1);
  auto* note = new QLabel(
      QString::fromUtf8(
          "読みの順に並べるときと、読みで検索するときに使います。\n空欄にすると、名前から付けた読みを使います。"),
      this);
  note->setObjectName(QStringLiteral("readingNote"));
  note->setEnabled(false);
  grid->addWidget(note, 2, 1);
  grid->setColumnStretch(1, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &CRUNOReadingDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRUNOReadingDlg::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  // The window keeps to the layout's size hint and cannot be resized, so the minimum widths above
  // decide how wide it is.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

CRUNOReadingDlg::~CRUNOReadingDlg() = default;

void CRUNOReadingDlg::SetName(const QString& name, const QString& reading, const QString& derived) {
  m_pNameEdit->setText(name);
  m_pReadingEdit->setText(reading);
  m_pReadingEdit->setPlaceholderText(derived);
  // With the whole reading selected, the first key typed replaces it; once the edit is empty the
  // placeholder appears.
  m_pReadingEdit->selectAll();
  m_pReadingEdit->setFocus(Qt::OtherFocusReason);
}

// Trimming makes a reading of nothing but spaces count as empty.
QString CRUNOReadingDlg::GetReading() const { return m_pReadingEdit->text().trimmed(); }

void CRUNOReadingDlg::SetArtistReading(QWidget* parent, CRUNODoc& doc, CRUNOArtist* artist) {
  if (!artist) return;
  const QString name = QString::fromStdString(RUNOReadings::NameText(*artist));
  CRUNOReadingDlg dlg(parent);
  // A reading that is not set goes in as empty, not as the derived text: put in the edit, that
  // text would come back on OK as a reading of the artist's own.
  dlg.SetName(name, RUNOReadings::IsSet(*artist) ? QString::fromStdString(RUNOReadings::Artist(*artist)) : QString(),
              CRUNOReadingFields::Derived(name));
  if (dlg.exec() != QDialog::Accepted) return;
  RUNOReadingEdit::SetArtist(doc, artist, dlg.GetReading().toStdString());
}
