#pragma once

#include <QDialog>

class CRUNODisc;
class QLineEdit;
class QPlainTextEdit;

// A plain editor of a disc's texts (title, artist, genre, language, label, year, notes). It
// copies the disc into its fields when it runs and writes them back only on OK. The frame
// keeps one and runs it again for every disc.
class CRUNODiscEditDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscEditDlg)

 public:
  explicit CRUNODiscEditDlg(QWidget* parent = nullptr);
  ~CRUNODiscEditDlg() override;

  void SetDisc(CRUNODisc* disc) { m_pDisc = disc; }
  CRUNODisc* GetDisc() const { return m_pDisc; }
  int exec() override;
  void accept() override;

 private:
  CRUNODisc* m_pDisc = nullptr;
  QLineEdit* m_pTitle;
  QLineEdit* m_pArtist;
  QLineEdit* m_pGenre;
  QLineEdit* m_pLanguage;
  QLineEdit* m_pLabel;
  QLineEdit* m_pYear;
  QPlainTextEdit* m_pNotes;
};
