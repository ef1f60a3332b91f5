/*
 * Edits seven texts of one disc in a modal form. The caller names the disc with SetDisc and then
 * calls exec, which fills the fields; accept writes them back. The dialog keeps only a pointer, so
 * the disc must outlive the run.
 */
#include "ui/crunodisceditdlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "catalogue/crunodisc.h"
#include "ui/crunotext.h"

CRUNODiscEditDlg::CRUNODiscEditDlg(QWidget* parent)
    : QDialog(parent), m_pTitle(new QLineEdit(this)), m_pArtist(new QLineEdit(this)),
      m_pGenre(new QLineEdit(this)), m_pLanguage(new QLineEdit(this)), m_pLabel(new QLineEdit(this)),
      m_pYear(new QLineEdit(this)), m_pNotes(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("discEditDlg"));
  setWindowTitle(tr("ディスク情報"));
  m_pTitle->setObjectName(QStringLiteral("title"));
  auto* form = new QFormLayout;
  // The ampersand makes Alt+T jump to the field, as addRow ties the label to it.
  form->addRow(tr("タイトル(&T):"), m_pTitle);
  form->addRow(tr("アーティスト(&A):"), m_pArtist);
  form->addRow(tr("ジャンル(&G):"), m_pGenre);
  form->addRow(tr("言語(&L):"), m_pLanguage);
  form->addRow(tr("レーベル(&B):"), m_pLabel);
  form->addRow(tr("年(&Y):"), m_pYear);
  form->addRow(tr("メモ(&N):"), m_pNotes);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // QDialog::accept is virtual, so OK reaches the override below that writes the fields.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

CRUNODiscEditDlg::~CRUNODiscEditDlg() = default;

int CRUNODiscEditDlg::exec() {
  // With no disc nothing is shown, and the caller sees the same as after Cancel.
  if (!m_pDisc) return Rejected;
  // Filled on each run, which drops text left from a cancelled run or another disc.
  m_pTitle->setText(RUNOText::FromCatalogue(m_pDisc->GetTitle()));
  m_pArtist->setText(RUNOText::FromCatalogue(m_pDisc->GetArtist()));
  m_pGenre->setText(RUNOText::FromCatalogue(m_pDisc->GetGenre()));
  m_pLanguage->setText(RUNOText::FromCatalogue(m_pDisc->GetLanguage()));
  m_pLabel->setText(RUNOText::FromCatalogue(m_pDisc->GetLabel()));
  m_pYear->setText(RUNOText::FromCatalogue(m_pDisc->GetYear()));
  m_pNotes->setPlainText(RUNOText::FromCatalogue(m_pDisc->GetNotes()));
  m_pTitle->setFocus();
  return QDialog::exec();
}

// All seven texts are written, changed or not, before QDialog::accept ends the run, so the caller
// finds the new values in the disc when exec returns.
void CRUNODiscEditDlg::accept() {
  if (m_pDisc) {
    m_pDisc->SetTitle(RUNOText::ToCatalogue(m_pTitle->text()));
    m_pDisc->SetArtist(RUNOText::ToCatalogue(m_pArtist->text()));
    m_pDisc->SetGenre(RUNOText::ToCatalogue(m_pGenre->text()));
    m_pDisc->SetLanguage(RUNOText::ToCatalogue(m_pLanguage->text()));
    m_pDisc->SetLabel(RUNOText::ToCatalogue(m_pLabel->text()));
    m_pDisc->SetYear(RUNOText::ToCatalogue(m_pYear->text()));
    m_pDisc->SetNotes(RUNOText::ToCatalogue(m_pNotes->toPlainText()));
  }
  QDialog::accept();
}
