#pragma once

#include <QDialog>

class CRUNOCddbDiscs;
class CRUNOCddbList;
class QTreeWidget;

// The choice among several discs that match one table of contents: one row per disc with
// its artist, title, genre and year, so that discs of the same name can be told apart.
// OK (or a double-click) takes the selected row; Cancel takes none.
class CRUNOCddbChooseDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOCddbChooseDlg)

 public:
  explicit CRUNOCddbChooseDlg(QWidget* parent = nullptr);
  ~CRUNOCddbChooseDlg() override;

  // Fills the rows; genre ids are shown by their names in `genres`.
  void SetDiscs(const CRUNOCddbDiscs& discs, const CRUNOCddbList& genres);
  // The chosen disc's position from 1, or 0 when none was chosen.
  int GetChoice() const { return m_nChoice; }

 public slots:
  void accept() override;

 private:
  QTreeWidget* m_pList = nullptr;
  int m_nChoice = 0;
};
