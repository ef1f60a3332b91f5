#pragma once

#include <QDialog>
#include <functional>

class CRUNOCddbDisc;
class CRUNOCddbList;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The CDDB control's disc editor: the user describes a disc (artist, title, genre,
// language, label, year, notes and the track titles). On OK the texts are written into the
// disc and the result flags tell what changed: RUNO_EDIT_CHANGED for the disc's own texts,
// RUNO_EDIT_CHANGED_TRACKS for the track titles. Cancel leaves the disc as it was (flags 0).
// The CDDB category the entry is sent under is the entry's own for one read from CDDB (shown,
// not offered), else the user's pick among the eleven, kept in the disc's category.
class CRUNOCddbEditDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOCddbEditDlg)

 public:
  explicit CRUNOCddbEditDlg(QWidget* parent = nullptr);
  ~CRUNOCddbEditDlg() override;

  // The disc to edit (borrowed) and the lists its genre and language ids come from.
  void SetDisc(CRUNOCddbDisc* pDisc, const CRUNOCddbList& genres, const CRUNOCddbList& languages);
  int GetResultFlags() const { return m_nFlags; }
  // Offers "MusicBrainz に登録(M)..." beside OK, which runs `submit` (none: not offered).
  void SetMbSubmit(std::function<void()> submit);

 public slots:
  void accept() override;

 private:
  static void FillCombo(QComboBox* combo, const CRUNOCddbList& list, const std::string& id);

  CRUNOCddbDisc* m_pDisc = nullptr;
  int m_nFlags = 0;
  QLineEdit* m_pArtist = nullptr;
  QLineEdit* m_pTitle = nullptr;
  QComboBox* m_pGenre = nullptr;
  QComboBox* m_pLanguage = nullptr;
  QComboBox* m_pCategory = nullptr;
  QPushButton* m_pMbSubmit = nullptr;
  std::function<void()> m_mbSubmit;
  QLineEdit* m_pLabel = nullptr;
  QLineEdit* m_pYear = nullptr;
  QPlainTextEdit* m_pNotes = nullptr;
  QTableWidget* m_pTracks = nullptr;
};
