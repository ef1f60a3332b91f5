#pragma once

#include <QDialog>
#include <QModelIndex>

class CRUNODiscTableModel;
class CRUNODuplicateTreeModel;
class CRUNOFrame;
class QTreeView;

// The duplicate discs "重複ディスク": two branches, the discs that share a table of contents
// (the same pressing) and the discs with the same artist and title but other tables of
// contents, each with its groups and every group's discs (title, disc artist, artist path).
// The discs are the rows of a disc table model over the duplicate discs (the duplicates
// window's columns of the column table); a small tree model lays its rows out in branches and
// groups. Choosing a disc (double-click or Enter) selects it in the window behind; the dialog
// stays open. It is modal; a disc that left the catalogue all the same leaves its group.
class CRUNODuplicatesDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODuplicatesDlg)

 public:
  explicit CRUNODuplicatesDlg(CRUNOFrame* frame);
  ~CRUNODuplicatesDlg() override;

  QTreeView* GetList() const { return m_pList; }
  CRUNODiscTableModel* GetDiscModel() const { return m_pDiscs; }
  // Selects the disc of the index in the window; false for a branch or group.
  bool ChooseItem(const QModelIndex& index);

 private:
  void OnInitDialog();
  void SpanHeadings();

  CRUNOFrame* m_pFrame;
  QTreeView* m_pList;
  CRUNODiscTableModel* m_pDiscs;
  CRUNODuplicateTreeModel* m_pTree;
};
